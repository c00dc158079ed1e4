#include "app/features/account/signin/OVAAuthenticationScreens.h"

#include "app/features/account/signin/OVAProviderOptionsViewController.h"
#include "app/features/account/signin/OVASignInViewController.h"
#include "app/features/account/signin/OVASignUpOptionsViewController.h"

namespace orv {

void registerAuthenticationScreens() {
    OVAProviderOptionsViewController::registerLayout();
    OVASignInViewController::registerLayout();
    OVASignUpOptionsViewController::registerLayout();
}

}  // namespace orv
