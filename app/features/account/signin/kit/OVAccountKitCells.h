#pragma once

namespace orv {

// Registers the account forms' rows under their class names: "OVPasswordCell" and
// "UserImageTableViewCell". Once, from the program's start-up (and tests).
void registerAccountKitCells();

}  // namespace orv
