/*
 * Gathers the password screens' registrations behind one call, so start-up code and tests need not
 * know the individual controllers.
 */
#include "app/features/account/password/OVAPasswordScreens.h"

#include "app/features/account/password/OVARequestResetPasswordViewController.h"
#include "app/features/account/password/OVCChangePasswordViewController.h"
#include "app/features/account/signin/kit/OVAccountKitCells.h"
#include "app/features/account/password/OVCEnterPasswordRecoveryCodeViewController.h"
#include "app/features/account/password/OVCEnterPasswordViewController.h"
#include "app/features/account/password/OVCEnterRecoveryEmailViewController.h"
#include "app/features/account/password/OVCPasswordRecoveryMasterViewController.h"
#include "app/features/account/password/OVAResetPasswordViewController.h"

namespace orv {

// Each call makes a screen's layout available by name, and for the request step also its
// controller factory. It must run before a screen is instantiated through the registry; the
// account kit's cells are registered alongside the screens.
void registerPasswordScreens() {
    OVARequestResetPasswordViewController::registerLayout();
    OVAResetPasswordViewController::registerLayout();
    OVCEnterRecoveryEmailViewController::registerLayout();
    OVCEnterPasswordRecoveryCodeViewController::registerLayout();
    OVCEnterPasswordViewController::registerLayout();
    OVCPasswordRecoveryMasterViewController::registerLayout();
    registerAccountKitCells();
    OVCChangePasswordViewController::registerLayout();
}

}  // namespace orv
