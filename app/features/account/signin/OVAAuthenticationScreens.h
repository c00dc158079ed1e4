#pragma once

namespace orv {

// Registers the newer flow's screens: their layouts under their class names and their
// controllers as "OVAAuthentication/<class>". Once, from the program's start-up (and tests).
void registerAuthenticationScreens();

}  // namespace orv
