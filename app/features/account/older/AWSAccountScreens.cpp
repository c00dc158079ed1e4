/*
 * Makes the older account flow's controllers available to code that instantiates them by layout
 * and class name, the way the coordinator builds its switcher and recovery sheet. It first runs
 * the registration functions of the four shared screen groups, then registers the flow's own six
 * layouts. It has to run before the first such lookup.
 */
#include "app/features/account/older/AWSAccountScreens.h"

#include "app/features/account/devices/OVADeviceScreens.h"
#include "app/features/account/older/AWSAuthorizationMasterViewController.h"
#include "app/features/account/older/AWSAuthorizationRegistrationMasterViewController.h"
#include "app/features/account/older/AWSAuthorizationViewController.h"
#include "app/features/account/older/AWSRegistrationDataViewController.h"
#include "app/features/account/older/AWSRegistrationMasterViewController.h"
#include "app/features/account/older/AWSRegistrationPasswordViewController.h"
#include "app/features/account/password/OVAPasswordScreens.h"
#include "app/features/account/signin/OVAAuthenticationScreens.h"
#include "app/features/account/twofactor/OVATwoFactorScreens.h"

namespace orv {

void registerAWSAccountScreens() {
    registerAuthenticationScreens();
    registerPasswordScreens();
    registerTwoFactorScreens();
    registerDeviceScreens();
    AWSAuthorizationViewController::registerLayout();
    AWSAuthorizationMasterViewController::registerLayout();
    AWSRegistrationPasswordViewController::registerLayout();
    AWSRegistrationDataViewController::registerLayout();
    // This class has no include under its own name; its declaration arrives through one of the
    // headers above.
    AWSRegistrationViewController::registerLayout();
    AWSRegistrationMasterViewController::registerLayout();
    AWSAuthorizationRegistrationMasterViewController::registerLayout();
}

}  // namespace orv
