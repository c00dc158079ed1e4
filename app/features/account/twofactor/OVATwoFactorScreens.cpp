/*
 * Registers the layouts and controllers of the two-factor screens by calling each class's
 * registerLayout in turn. In the recovery-key screen that call fills both the layout table and the
 * controller registry, so it must come before that screen is instantiated by name.
 */
#include "app/features/account/twofactor/OVATwoFactorScreens.h"

#include "app/features/account/twofactor/OVASubmitMFACodeViewController.h"
#include "app/features/account/twofactor/OVASubmitRecoveryCodeViewController.h"
#include "app/features/account/twofactor/OVCMFAConfirmedViewController.h"
#include "app/features/account/twofactor/OVCMFASetupViewController.h"
#include "app/features/account/twofactor/OVMFAPasswordViewController.h"
#include "app/features/account/twofactor/OVMFASettingsViewController.h"
#include "app/features/account/twofactor/OVMFARecoveryCodeViewController.h"

namespace orv {

void registerTwoFactorScreens() {
    OVASubmitMFACodeViewController::registerLayout();
    OVASubmitRecoveryCodeViewController::registerLayout();
    OVCMFASetupViewController::registerLayout();
    OVCMFAConfirmedViewController::registerLayout();
    OVMFARecoveryCodeViewController::registerLayout();
    OVMFASettingsViewController::registerLayout();
    OVMFAPasswordViewController::registerLayout();
}

}  // namespace orv
