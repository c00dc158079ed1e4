#include "app/features/account/verification/OVAVerificationScreens.h"

#include "app/features/account/verification/AWSSecurityCodeSettingsViewController.h"
#include "app/features/account/verification/AWSSecurityCodeViewController.h"
#include "app/features/account/verification/OVAVerifyUserEmailViewController.h"
#include "app/features/account/verification/OVCVerifyCodeViewController.h"

namespace orv {

void registerVerificationScreens() {
    OVAVerifyUserEmailViewController::registerLayout();
    AWSSecurityCodeViewController::registerLayout();
    AWSSecurityCodeSettingsViewController::registerLayout();
    OVCVerifyCodeViewController::registerLayout();
}

}  // namespace orv
