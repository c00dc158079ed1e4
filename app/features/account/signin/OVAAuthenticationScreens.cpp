/*
 * Gathers the layout registration of the sign-in screens in one call, so that start-up code need
 * not know the single controllers; a screen added to the flow must be registered here too before
 * it can be created by name.
 */
#include "app/features/account/signin/OVAAuthenticationScreens.h"

#include "app/features/account/signin/OVAProviderOptionsViewController.h"
#include "app/features/account/signin/OVASignInViewController.h"
#include "app/features/account/signin/OVASignUpOptionsViewController.h"
#include "app/features/account/signin/OVASignUpViewController.h"
#include "app/features/account/signin/OVWelcomeLoggedInUserViewController.h"

namespace orv {

void registerAuthenticationScreens() {
    OVAProviderOptionsViewController::registerLayout();
    OVASignInViewController::registerLayout();
    OVASignUpOptionsViewController::registerLayout();
    OVASignUpViewController::registerLayout();
    OVWelcomeLoggedInUserViewController::registerLayout();
}

}  // namespace orv
