#pragma once

namespace orv {

// Registers the device lists at the sign-in limit: their layouts under their class names, the
// newer step's controller as "OVAAuthentication/OVAResolveDeviceLimitViewController" and the
// older one's as "AWS/OVAuthorizationDeviceListViewController". Once, from the program's
// start-up (and tests).
void registerDeviceScreens();

}  // namespace orv
