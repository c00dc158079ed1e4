#pragma once

namespace orv {

// Registers the account editing screen ("AWS/OVCEditProfileViewController") with the change of
// password and the account forms' rows it shows. Once, from the program's start-up (and tests).
void registerProfileScreens();

}  // namespace orv
