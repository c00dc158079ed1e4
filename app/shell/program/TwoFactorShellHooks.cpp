#include "app/shell/program/TwoFactorShellHooks.h"

#include <cstdio>
#include <memory>
#include <string>

#include "app/domain/account/session/OVCAuth.h"
#include "app/domain/sync/cloud/engine/OVCSyncManager.h"
#include "app/domain/sync/cloud/store/OVCUser.h"
#include "app/features/account/signin/OVWelcomeLoggedInUserCoordinator.h"
#include "app/features/account/signin/OVWelcomeLoggedInUserViewController.h"
#include "app/features/account/twofactor/OVCMFACoordinator.h"
#include "app/features/more/support/MoreHooks.h"
#include "app/shell/app/launch/AppDelegate.h"
#include "app/shell/app/launch/CommonAppDelegate.h"
#include "app/shell/program/CloudServiceShellHooks.h"
#include "platform/ui/Application.h"
#include "platform/ui/HostCommands.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"

namespace orv {
namespace two_factor_shell {

using Call = ui::HostCommandCall;

constexpr const char* kNotConfigured = "error: the cloud service is not configured";
constexpr const char* kSignedOut = "error: No user is signed in";

// The welcome screen after a registration: the stand-alone welcome coordinator, whose
// two-factor row here starts the presented two-factor flow as the registration container does,
// the row following the session's user when that flow ends.
class WelcomeAfterRegistration : public OVWelcomeLoggedInUserCoordinator, public OVCMFACoordinatorDelegate {
public:
    using OVWelcomeLoggedInUserCoordinator::OVWelcomeLoggedInUserCoordinator;

    void welcomeLoggedInUserViewModelPresentMFASettings(OVWelcomeLoggedInUserViewModel&) override {
        mfaCoordinator()->startMFASettings();
    }
    void welcomeLoggedInUserViewModelConfigureMFA(OVWelcomeLoggedInUserViewModel&) override {
        mfaCoordinator()->startMFASetup();
    }
    void mfaCoordinatorDidFinishSetup(OVCMFACoordinator&) override { updateRow(); }
    void mfaCoordinatorDidCancelSetup(OVCMFACoordinator&) override { updateRow(); }

private:
    // Made on first use, presenting from the welcome screen's own stack.
    const std::shared_ptr<OVCMFAWelcomeCoordinator>& mfaCoordinator() {
        if (!mfaCoordinator_) {
            mfaCoordinator_ = std::make_shared<OVCMFAWelcomeCoordinator>(navigationController());
            auto self = std::static_pointer_cast<WelcomeAfterRegistration>(shared_from_this());
            mfaCoordinator_->setDelegate(std::weak_ptr<OVCMFACoordinatorDelegate>(self));
        }
        return mfaCoordinator_;
    }
    void updateRow() {
        auto session = cloudServiceSession();
        if (auto user = session ? session->user() : nullptr) {
            initialViewController()->updateUIAfterSetupMFA(*user);
        }
    }

    std::shared_ptr<OVCMFAWelcomeCoordinator> mfaCoordinator_;
};

// The flows the program started, kept while their screens may call back.
struct Flows {
    std::shared_ptr<WelcomeAfterRegistration> welcome;
    std::shared_ptr<OVCMFACoordinator> account;
};

Flows& flows() {
    static auto* shared = new Flows;
    return *shared;
}

// The screen on top of the key window: its root, or what is presented over it last.
std::shared_ptr<ui::ViewController> topScreen() {
    auto application = ui::Application::sharedApplication();
    auto window = application ? application->keyWindow() : nullptr;
    auto top = window ? window->rootViewController() : nullptr;
    while (top && top->presentedViewController()) {
        top = top->presentedViewController();
    }
    return top;
}

// Why the signed-in user's two-factor screens cannot open, or "" when they can.
std::string refusal() {
    auto session = cloudServiceSession();
    if (!cloudServiceEngine() || !session) {
        return kNotConfigured;
    }
    if (!session->isLoggedIn() || !session->user()) {
        return kSignedOut;
    }
    return "";
}

void settle(const Call& call) {
    if (call.settle) {
        call.settle();
    }
}

std::string openWelcome(const Call& call) {
    if (auto refused = refusal(); !refused.empty()) {
        return refused;
    }
    auto presenter = topScreen();
    if (!presenter) {
        return "error: no screen shows";
    }
    auto welcome = std::make_shared<WelcomeAfterRegistration>(presenter);
    welcome->setSources({[] {
                             auto session = cloudServiceSession();
                             return session ? session->user() : nullptr;
                         },
                         {}});
    flows().welcome = welcome;
    welcome->start();
    settle(call);
    return "ok";
}

std::string openTwoFactorSettings(const Call& call) {
    if (auto refused = refusal(); !refused.empty()) {
        return refused;
    }
    auto delegate = CommonAppDelegate::shared();
    if (!delegate) {
        return "error: no screen shows";
    }
    // The More menu registers itself with the application when its view first loads: the tab
    // comes forward first, as a person would go there.
    auto application = ui::Application::sharedApplication();
    auto window = application ? application->keyWindow() : nullptr;
    auto root = window ? window->rootViewController() : nullptr;
    if (root && !root->childViewControllers().empty()) {
        if (auto tabs = std::dynamic_pointer_cast<ui::TabBarController>(root->childViewControllers().front())) {
            tabs->setSelectedIndex(AppDelegate::kMoreTab);
            settle(call);
        }
    }
    delegate->openMFASettings();
    settle(call);
    return "ok";
}

// The account screen's part in the two-factor screens: set-up or settings pushed on the menu's
// stack by the signed-in user's state.
void startCloudProfile(const std::shared_ptr<ui::NavigationController>& navigation,
                       const std::shared_ptr<ui::View>&, const fnd::Rect&, bool needOpenMFASettings) {
    auto session = cloudServiceSession();
    auto user = session ? session->user() : nullptr;
    if (!needOpenMFASettings || !navigation || !user) {
        return;
    }
    // One two-factor coordinator for the menu's stack, made on first use, as the account
    // screen keeps one: screens of an earlier flow still on the stack keep theirs.
    auto& flow = flows().account;
    if (!flow || flow->navigationController() != navigation) {
        flow = std::make_shared<OVCMFACoordinator>(navigation);
    }
    if (user->isMFAEnabled()) {
        flow->startMFASettings();
    } else {
        flow->startMFASetup();
    }
}

ui::HostCommand command(const char* name, std::string (*handler)(const Call&)) {
    ui::HostCommand made;
    made.name = name;
    made.handler = handler;
    return made;
}

}  // namespace two_factor_shell

void registerTwoFactorShellHooks() {
    namespace tf = two_factor_shell;
    static bool registered = false;
    if (registered) {
        return;
    }
    registered = true;
    auto& more = MoreHooks::shared();
    if (!more.startCloudProfile) {
        more.startCloudProfile = tf::startCloudProfile;
    }
    for (const auto& each : {tf::command("cloud welcome", tf::openWelcome),
                             tf::command("cloud mfa", tf::openTwoFactorSettings)}) {
        std::string error;
        if (!ui::HostCommands::shared().add(each, &error)) {
            std::fprintf(stderr, "orvane: %s\n", error.c_str());
        }
    }
}

}  // namespace orv
