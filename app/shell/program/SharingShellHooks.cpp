#include "app/shell/program/SharingShellHooks.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/model/UserAccount.h"
#include "app/domain/exchange/peer/DeviceToDeviceSync.h"
#include "app/domain/exchange/peer/OpenProfilePeer.h"
#include "app/features/account/sharing/OVCSharedProfileDataModel.h"
#include "app/features/account/sharing/OVCSharedProfileViewController.h"
#include "app/features/account/sharing/OVCSyncSharingScreens.h"
#include "app/features/account/syncsettings/SyncSettingsServices.h"
#include "app/features/account/syncsettings/SyncSettingsViewController.h"
#include "app/features/lists/profiles/ProfileScreensHooks.h"
#include "app/features/privacy/dsr/OVSyncGDPRCoordinator.h"
#include "app/features/more/support/MoreHooks.h"
#include "app/shell/app/lock/AuthApplicationDelegate.h"
#include "app/shell/app/lock/PasscodeViewController.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/NavigationController.h"

namespace orv {
namespace {

// Device-to-device sync as the sync settings' button starts it: the browser of nearby devices
// presented over the settings, the invitation of another device and the question of two
// profiles that never met as alerts with the user's answers, and how the exchange ended.
class SyncSettingsPeerScreens : public DeviceToDeviceScreens {
public:
    explicit SyncSettingsPeerScreens(std::weak_ptr<ui::NavigationController> navigation)
        : navigation_(std::move(navigation)) {}

    void presentBrowser(const std::shared_ptr<mc::BrowserViewController>& browser) override {
        browser_ = browser;
        present(browser);
    }
    void dismissBrowser() override {
        if (auto browser = browser_.lock();
            browser && browser->presentingViewController() && !browser->isBeingDismissed()) {
            browser->dismissViewControllerAnimated(true, {});
        }
    }
    void showInvitation(const std::string& displayName, const std::string& code,
                        std::function<void(bool accept)> answer) override {
        auto alert = ui::AlertController::alertControllerWithTitle(
            std::nullopt, formatLocalized(localizedText("PeerInvitationMessage"), {displayName, code}),
            ui::AlertControllerStyle::Alert);
        auto shared = std::make_shared<std::function<void(bool)>>(std::move(answer));
        for (const bool accept : {false, true}) {
            auto action = ui::AlertAction::actionWithTitle(
                localizedText(accept ? "AcceptButtonTitle" : "DeclineButtonTitle"),
                accept ? ui::AlertActionStyle::Default : ui::AlertActionStyle::Cancel,
                [shared, accept](ui::AlertAction&) {
                    if (*shared) (*shared)(accept);
                });
            action->setAccessibilityIdentifier(accept ? "peer.invitation.accept" : "peer.invitation.decline");
            alert->addAction(action);
        }
        invitation_ = alert;
        present(alert);
    }
    void hideInvitation() override { dismiss(invitation_); }
    void showFirstSyncQuestion(std::function<void(Answer)> answer) override {
        auto alert = ui::AlertController::alertControllerWithTitle(
            std::nullopt, localizedText("FirstSyncQuestionTitle"), ui::AlertControllerStyle::Alert);
        auto shared = std::make_shared<std::function<void(Answer)>>(std::move(answer));
        const struct {
            const char* title;
            const char* id;
            Answer answer;
            ui::AlertActionStyle style;
        } choices[] = {{"SyncMerge", "peer.question.merge", Answer::Merge, ui::AlertActionStyle::Default},
                       {"SyncReplace", "peer.question.replace", Answer::Replace, ui::AlertActionStyle::Destructive},
                       {"CancelButtonTitle", "peer.question.cancel", Answer::Cancel, ui::AlertActionStyle::Cancel}};
        for (const auto& choice : choices) {
            auto action = ui::AlertAction::actionWithTitle(localizedText(choice.title), choice.style,
                                                           [shared, given = choice.answer](ui::AlertAction&) {
                                                               if (*shared) (*shared)(given);
                                                           });
            action->setAccessibilityIdentifier(choice.id);
            alert->addAction(action);
        }
        question_ = alert;
        present(alert);
    }
    void hideFirstSyncQuestion() override { dismiss(question_); }
    void showSuccess() override { inform(localizedText("SyncSuccess")); }
    void showError() override { inform(localizedText("SyncErrorTitle")); }
    void showOldVersion() override { inform(localizedText("OldVersionSyncDevice")); }
    void showBackupError() override { inform(localizedText("ErrorDirectConnectHeader")); }

private:
    // Over whatever is shown on top of the settings (the browser, once it is up).
    void present(const std::shared_ptr<ui::ViewController>& controller) { presentOver(navigation_, controller); }
    // A screen still coming or going (the browser closing as the exchange starts) takes nothing
    // over it: the presentation waits for it, a tenth of a second at a time, up to five seconds.
    static void presentOver(const std::weak_ptr<ui::NavigationController>& navigation,
                            const std::shared_ptr<ui::ViewController>& controller, int tries = 50) {
        std::shared_ptr<ui::ViewController> over = navigation.lock();
        while (over && over->presentedViewController()) over = over->presentedViewController();
        if (!over) return;
        if ((over->isBeingDismissed() || over->isBeingPresented()) && tries > 0) {
            fnd::DispatchQueue::main().asyncAfter(
                0.1, [navigation, controller, tries] { presentOver(navigation, controller, tries - 1); });
            return;
        }
        over->presentViewController(controller, true, {});
    }
    static void dismiss(std::weak_ptr<ui::AlertController>& held) {
        if (auto alert = held.lock(); alert && alert->presentingViewController()) {
            alert->dismissViewControllerAnimated(true, {});
        }
        held.reset();
    }
    void inform(const std::string& message) {
        auto alert = ui::AlertController::alertControllerWithTitle(std::nullopt, message,
                                                                   ui::AlertControllerStyle::Alert);
        auto ok = ui::AlertAction::actionWithTitle(localizedText("OkButtonTitle"), ui::AlertActionStyle::Default, nullptr);
        ok->setAccessibilityIdentifier("peer.outcome.ok");
        alert->addAction(ok);
        // Over the settings once the browser has gone, not over the browser going away with it.
        if (auto browser = browser_.lock();
            browser && browser->presentingViewController() && !browser->isBeingDismissed()) {
            browser->dismissViewControllerAnimated(true, [navigation = navigation_, alert] { presentOver(navigation, alert); });
        } else {
            present(alert);
        }
    }

    std::weak_ptr<ui::NavigationController> navigation_;
    std::weak_ptr<mc::BrowserViewController> browser_;
    std::weak_ptr<ui::AlertController> invitation_;
    std::weak_ptr<ui::AlertController> question_;
};

}  // namespace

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

    // The sync settings, opened by the More tab's sync row; a protected profile other than the
    // open one is shared after the profile lock's password screen.
    SyncSettingsServices settings = SyncSettingsServices::standard();
    settings.askProfilePassword = [](const SyncSettingsServices::Navigation& navigation,
                                     const std::shared_ptr<UserAccount>& profile, SyncSettingsServices::Done given) {
        auto passcode = PasscodeViewController::instance();
        auto over = navigation ? navigation->topViewController() : nullptr;
        if (!passcode || !over || !profile) return;
        passcode->setUserAccountOrBackupFileInfo(profile);
        passcode->setIsSimple(profile->isSimplePassword());
        passcode->setSuccessHandler(std::move(given));
        passcode->setCancelHandler({});
        passcode->showForSharingInViewController(over);
    };
    settings.startCloudData = [](const SyncSettingsServices::Navigation& navigation) {
        // One flow at a time, kept until the next one starts.
        static std::shared_ptr<OVSyncGDPRCoordinator> running;
        running = std::make_shared<OVSyncGDPRCoordinator>(navigation);
        running->start();
    };
    // Offered once the program's device-to-device sync is registered: one exchange at a time,
    // the one before it ended when the button starts another.
    if (PeerSyncHooks::shared().deviceToDeviceAvailable()) {
        static std::shared_ptr<DeviceToDeviceSync> running;
        settings.startPeerSync = [](const SyncSettingsServices::Navigation& navigation) {
            if (running) running->clearSession();
            running = PeerSyncHooks::shared().startSync(std::make_shared<SyncSettingsPeerScreens>(navigation));
            if (running) running->startBrowser();
        };
        settings.stopPeerSync = [] {
            if (running) running->clearSession();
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
