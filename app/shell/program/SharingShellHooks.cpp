#include "app/shell/program/SharingShellHooks.h"

#include "app/features/account/sharing/OVCSharedProfileDataModel.h"
#include "app/features/account/sharing/OVCSharedProfileViewController.h"
#include "app/features/account/sharing/OVCSyncSharingScreens.h"
#include "app/features/lists/profiles/ProfileScreensHooks.h"
#include "app/shell/app/lock/AuthApplicationDelegate.h"

namespace orv {

void registerSharingShellHooks() {
    registerSyncSharingScreens();
    ProfileScreensHooks screens = ProfileScreensHooks::shared();
    screens.makeSharedProfileScreen = [](const std::shared_ptr<UserAccount>& profile) -> std::shared_ptr<ui::ViewController> {
        return OVCSharedProfileViewController::makeForProfile(profile);
    };
    ProfileScreensHooks::setShared(std::move(screens));
    SharedProfileServices services = SharedProfileServices::standard();
    services.reopenProfile = [] {
        if (auto delegate = AuthApplicationDelegate::shared()) delegate->reloadAccount();
    };
    SharedProfileServices::setShared(std::move(services));
}

}  // namespace orv
