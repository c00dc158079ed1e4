/*
 * Connects the sharing and sync-settings screens to the shell by filling in callbacks that those
 * features hold in shared hook objects. Registration only stores the callbacks; screens, flows and
 * exchanges are created later, when a callback runs. Most hook sets are copied, changed and stored
 * back, so entries not touched here keep their values. The running cloud-data flow and the device
 * exchange live in function-local statics, which keep them alive between calls.
 */
#include "app/shell/program/SharingShellHooks.h"

#include "app/core/model/UserAccount.h"
#include "app/domain/exchange/peer/DeviceToDeviceSync.h"
#include "app/domain/exchange/peer/OpenProfilePeer.h"
#include "app/features/account/sharing/OVCSharedProfileDataModel.h"
#include "app/features/account/sharing/OVCSharedProfileViewController.h"
#include "app/features/account/sharing/OVCSyncSharingScreens.h"
#include "app/features/account/syncsettings/SyncSettingsPeerScreens.h"
#include "app/features/account/syncsettings/SyncSettingsServices.h"
#include "app/features/account/syncsettings/SyncSettingsViewController.h"
#include "app/features/lists/profiles/ProfileScreensHooks.h"
#include "app/features/privacy/dsr/OVSyncGDPRCoordinator.h"
#include "app/features/more/support/MoreHooks.h"
#include "app/shell/app/lock/AuthApplicationDelegate.h"
#include "app/shell/app/lock/PasscodeViewController.h"
#include "platform/ui/NavigationController.h"

namespace orv {

void registerSharingShellHooks() {
    registerSyncSharingScreens();
    // This is a local copy, so the new maker takes effect only with the setShared call below.
    ProfileScreensHooks screens = ProfileScreensHooks::shared();
    screens.makeSharedProfileScreen = [](const std::shared_ptr<UserAccount>& profile) -> std::shared_ptr<ui::ViewController> {
        return OVCSharedProfileViewController::makeForProfile(profile);
    };
    ProfileScreensHooks::setShared(std::move(screens));
    SharedProfileServices services = SharedProfileServices::standard();
    services.reopenProfile = [] {
        // The delegate is looked up at call time, and with none present the reopening does
        // nothing.
        if (auto delegate = AuthApplicationDelegate::shared()) delegate->reloadAccount();
    };
    SharedProfileServices::setShared(std::move(services));

    // The sync settings, opened by the More tab's sync row; a protected profile other than the
    // open one is shared after the profile lock's password screen.
    SyncSettingsServices settings = SyncSettingsServices::standard();
    settings.askProfilePassword = [](const SyncSettingsServices::Navigation& navigation,
                                     const std::shared_ptr<UserAccount>& profile, SyncSettingsServices::Done given) {
        auto passcode = PasscodeViewController::instance();
        auto over = navigation ? navigation->topViewController() : nullptr;
        // Without a passcode screen, a top screen to show it over, or a profile, nothing is shown
        // and `given` is not called.
        if (!passcode || !over || !profile) return;
        passcode->setUserAccountOrBackupFileInfo(profile);
        passcode->setIsSimple(profile->isSimplePassword());
        passcode->setSuccessHandler(std::move(given));
        // Setting an empty handler replaces one left on this instance by an earlier use.
        passcode->setCancelHandler({});
        passcode->showForSharingInViewController(over);
    };
    settings.startCloudData = [](const SyncSettingsServices::Navigation& navigation) {
        // One flow at a time, kept until the next one starts.
        static std::shared_ptr<OVSyncGDPRCoordinator> running;
        // The assignment releases the previous flow before the new one starts.
        running = std::make_shared<OVSyncGDPRCoordinator>(navigation);
        running->start();
    };
    // Offered once the program's device-to-device sync is registered: one exchange at a time,
    // the one before it ended when the button starts another.
    if (PeerSyncHooks::shared().deviceToDeviceAvailable()) {
        static std::shared_ptr<DeviceToDeviceSync> running;
        settings.startPeerSync = [](const SyncSettingsServices::Navigation& navigation) {
            // Both callbacks share `running`. The old session is cleared before its replacement is
            // made, and startSync may give null, hence the second check.
            if (running) running->clearSession();
            running = PeerSyncHooks::shared().startSync(std::make_shared<SyncSettingsPeerScreens>(navigation));
            if (running) running->startBrowser();
        };
        settings.stopPeerSync = [] {
            if (running) running->clearSession();
            // After the reset a repeated stop does nothing, and the next start has no old session
            // to clear.
            running.reset();
        };
    }
    SyncSettingsServices::setShared(std::move(settings));
    MoreHooks::shared().makeSyncSettingsScreen = []() -> std::shared_ptr<ui::ViewController> {
        auto screen = SyncSettingsViewController::instantiate();
        if (screen) screen->setMakeSharedProfileScreen([](const std::shared_ptr<UserAccount>& profile) {
            return std::static_pointer_cast<ui::ViewController>(OVCSharedProfileViewController::makeForProfile(profile));
        });
        return screen;
    };
}

}  // namespace orv
