/*
 * Registers the layouts and controllers of both device screens, and so has to run before either is
 * instantiated by name.
 */
#include "app/features/account/devices/OVADeviceScreens.h"

#include "app/features/account/devices/OVAResolveDeviceLimitViewController.h"
#include "app/features/account/devices/OVAuthorizationDeviceListViewController.h"

namespace orv {

void registerDeviceScreens() {
    OVAResolveDeviceLimitViewController::registerLayout();
    OVAuthorizationDeviceListViewController::registerLayout();
}

}  // namespace orv
