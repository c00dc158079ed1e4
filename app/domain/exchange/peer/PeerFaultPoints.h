#pragma once

#include "app/core/foundation/files/FaultPoints.h"

namespace orv {

// The points of a device-to-device exchange where a test may stop the program (FaultPoints):
// a received transfer file written into the receive folder, before the next one is asked for;
// a received data file's merges committed, before the next file is applied.
namespace peer_fault_points {
constexpr const char* kFileReceived = "peer.receive.file";
constexpr const char* kFileApplied = "peer.apply.file";
}  // namespace peer_fault_points

}  // namespace orv
