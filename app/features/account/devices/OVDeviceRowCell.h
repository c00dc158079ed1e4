#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace orv {

class OVAccessoryButtonCell;
class OVButtonPresentable;

// A device row as both device lists show it: black text, a half-black separator along the
// bottom, and its remove button reachable as "<screen>.row.<n>.remove".
void configureDeviceRowCell(OVAccessoryButtonCell& cell, std::shared_ptr<OVButtonPresentable> row,
                            const std::string& screen, int64_t index);

}  // namespace orv
