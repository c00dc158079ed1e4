/*
 * Prepares the account screens by running the password, editing, table-kit and account
 * registrations one after another, so a single call covers what these screens show.
 */
#include "app/features/account/profile/OVCProfileScreens.h"

#include "app/features/account/password/OVAPasswordScreens.h"
#include "app/features/account/profile/AWSProfileViewController.h"
#include "app/features/account/profile/OVCEditProfileViewController.h"
#include "app/kit/uikit/tablekit/UIKitTableKit.h"

namespace orv {

void registerProfileScreens() {
    registerPasswordScreens();
    OVCEditProfileViewController::registerLayout();
    UIKitTableKit::registerServices();
    AWSProfileViewController::registerLayout();
}

}  // namespace orv
