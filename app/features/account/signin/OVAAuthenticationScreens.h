#pragma once

namespace orv {

// Registers the newer flow's screens: their layouts under their class names and their
// controllers as "OVAAuthentication/<class>", and the welcome screen after sign-in with its
// navigation controller under "OVLogin". Once, from the program's start-up (and tests).
void registerAuthenticationScreens();

}  // namespace orv
