#pragma once

namespace orv {

// Registers the newer e-mail verification step (its layout under its class name, its controller
// as "OVAAuthentication/OVAVerifyUserEmailViewController") and the two older security-code
// screens and the account's code screen "OVCVerifyCodeViewController" ("AWS/<class>"). Once, from the program's start-up (and tests).
void registerVerificationScreens();

}  // namespace orv
