#pragma once

namespace orv {

// Registers the account screen ("AWS/AWSProfileViewController") with its rows, the account
// editing screen ("AWS/OVCEditProfileViewController"), the change of
// password and the account forms' rows it shows. Once, from the program's start-up (and tests).
void registerProfileScreens();

}  // namespace orv
