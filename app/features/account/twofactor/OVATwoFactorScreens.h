#pragma once

namespace orv {

// Registers the newer flow's two-factor code and recovery-key steps: their layouts under their
// class names and their controllers as "OVAAuthentication/<class>"; and the authenticator set-up
// screen as "OVMFA/<class>". Once, from the program's start-up (and tests).
void registerTwoFactorScreens();

}  // namespace orv
