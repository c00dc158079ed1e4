// The two-factor flows end to end, driven through their coordinators against orvane-cloud on
// both stores: the welcome coordinator's set-up pairs an authenticator (the QR code read by
// zbarimg, the code from oathtool), the confirmed screen shows a recovery key from the server and
// shares it; the account flow ends where it started; turning two-factor sign-in off asks for the
// password and a fresh code, and an old sign-in alone is refused; a new recovery key voids the
// one before (checked with the disable request).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/domain/sync/cloud/store/OVCUser.h"
#include "app/features/account/password/OVAPasswordScreens.h"
#include "app/features/account/password/OVCEnterPasswordRecoveryCodeViewController.h"
#include "app/features/account/signin/kit/testing/SignInServerFixture.h"
#include "app/features/account/twofactor/OVATwoFactorScreens.h"
#include "app/features/account/twofactor/OVCMFAConfirmedViewController.h"
#include "app/features/account/twofactor/OVCMFACoordinator.h"
#include "app/features/account/twofactor/OVCMFAEnterRecoveryCodeColorViewModel.h"
#include "app/features/account/twofactor/OVCMFAEnterRecoveryCodeViewModel.h"
#include "app/features/account/twofactor/OVCMFASetupViewController.h"
#include "app/features/account/twofactor/OVMFAEnterCodeColorViewModel.h"
#include "app/features/account/twofactor/OVMFAPasswordViewController.h"
#include "app/features/account/twofactor/OVMFAReauthenticationCodeViewModel.h"
#include "app/features/account/twofactor/OVMFARecoveryCodeViewController.h"
#include "app/features/account/twofactor/OVMFASettingsViewController.h"
#include "app/kit/uikit/pickers/OVViewModelCells.h"
#include "app/kit/uikit/cells/FormCellLayouts.h"
#include "app/kit/uikit/pickers/UIKitPickers.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/graphics/Image.h"
#include "platform/qr/testing/ZbarReading.h"
#include "platform/ui/ActivityViewController.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"
#include "platform/ui/testing/Input.h"
#include "platform/ui/testing/Presentations.h"

namespace orv {
namespace {

// What the owner of a flow heard.
class FlowOwner : public OVCMFACoordinatorDelegate {
public:
    void mfaCoordinatorDidFinishSetup(OVCMFACoordinator&) override { calls.push_back("finish"); }
    void mfaCoordinatorDidCancelSetup(OVCMFACoordinator&) override { calls.push_back("cancel"); }
    std::vector<std::string> calls;
};

// The query part of an authenticator link: the secret.
std::string secretOfLink(const std::string& link) {
    const auto start = link.find("secret=");
    if (start == std::string::npos) return {};
    const auto end = link.find('&', start);
    return link.substr(start + 7, end == std::string::npos ? std::string::npos : end - start - 7);
}

class MFAFlowsOnServerTest : public testing::SignInServerTest {
protected:
    void SetUp() override {
        testing::SignInServerTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        scope_.clock()->setNow(fnd::Date(static_cast<double>(serverNow())));
        FormCellLayouts::registerLayouts();
        UIKitPickers::registerServices();
        registerPasswordScreens();
        registerTwoFactorScreens();
        ui::Pasteboard::generalPasteboard().reset();
        owner_ = std::make_shared<FlowOwner>();
    }
    void TearDown() override {
        if (window_) window_->setRootViewController(nullptr);
        window_.reset();
        coordinator_.reset();
        ui::Pasteboard::generalPasteboard().reset();
        testing::SignInServerTest::TearDown();
    }
    // A window on the device whose root is `root`.
    void showRoot(const std::shared_ptr<ui::ViewController>& root, const ui::Environment& environment) {
        scope_.setEnvironment(environment);
        window_ = ui::create<ui::Window>(fnd::Rect(0, 0, environment.screenSize.width, environment.screenSize.height));
        window_->setRootViewController(root);
        window_->makeKeyAndVisible();
        window_->layoutIfNeeded();
        ui::testing::runUntilIdle();
    }
    // Runs the main queue, and the manual clock on in small steps (transitions), until `done`.
    static bool waitUntil(const std::function<bool()>& done) {
        for (int step = 0; step < 600; ++step) {
            if (fnd::testing::runMainUntil(done, 0.1)) return true;
            ui::testing::advance(0.05);
        }
        return done();
    }
    template <typename Screen>
    static std::shared_ptr<Screen> topAs(const std::shared_ptr<ui::NavigationController>& navigation) {
        return navigation ? std::dynamic_pointer_cast<Screen>(navigation->topViewController()) : nullptr;
    }
    // The set-up screen's secret, read back from its QR code by zbarimg.
    static std::string secretReadFromQR(const OVCMFASetupViewController& screen) {
        auto qr = std::const_pointer_cast<cg::Image>(screen.qrCodeImageView.lock()->image());
        return secretOfLink(qr::testing::zbarimgReading(*qr, ORVANE_ZBARIMG));
    }
    // The code of the authenticator the secret paired, for the server's present time step.
    std::string codeFor(const std::string& secret) { return testing::totpCodeAt(secret, serverNow()); }
    // A code of the next time step: the server takes it, and it differs from one just used.
    std::string nextCodeFor(const std::string& secret) { return testing::totpCodeAt(secret, serverNow() + 30); }
    // Signs in through the authenticator with the fixture's secret.
    void signInWithCode(const std::string& email, const std::string& password) {
        signInUpToTheCode(email, password);
        if (HasFatalFailure()) return;
        testing::ResultBox confirmed;
        service_->confirmSignInWithMFACode(codeFor(testing::kSecret), confirmed.handler());
        const auto signedIn = confirmed.next();
        ASSERT_TRUE(signedIn);
        ASSERT_EQ(signedIn->type(), OVASignInResult::kSignedIn);
    }
    // Taps the alert's button once it shows.
    static bool tapAlert(const std::string& title) {
        return waitUntil([&] { return ui::testing::tapAlertButton(title); });
    }
    // The switch row of the settings screen on top.
    static std::shared_ptr<ui::Switch> settingsSwitch(const OVMFASettingsViewController& screen) {
        auto table = screen.tableView.lock();
        if (!table) return nullptr;
        auto cell = std::dynamic_pointer_cast<OVSwitchCell>(table->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 0)));
        return cell ? cell->switchControl() : nullptr;
    }
    void toggleOff(const OVMFASettingsViewController& screen) {
        auto control = settingsSwitch(screen);
        ASSERT_TRUE(control);
        ASSERT_TRUE(control->isOn());
        // Once the switch shows (a presentation may still be under way).
        ASSERT_TRUE(waitUntil([] { return ui::testing::findView("mfaSettings.switch") != nullptr; }));
        ui::testing::tap("mfaSettings.switch");
        ASSERT_TRUE(waitUntil([] { return ui::testing::presentedAlert() != nullptr; }));
        auto alert = ui::testing::presentedAlert();
        EXPECT_EQ(alert->alertTitle(), std::optional<std::string>(localizedText("MFATitle")));
        EXPECT_EQ(alert->message(), std::optional<std::string>(localizedText("MFADisableMessage")));
    }

    ui::testing::EnvironmentScope scope_;
    std::shared_ptr<FlowOwner> owner_;
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<OVCMFACoordinator> coordinator_;
};

TEST_P(MFAFlowsOnServerTest, TheWelcomeFlowPairsAnAuthenticatorAndSharesTheRecoveryKey) {
    createUser("welcome@example.com", "Abcdef12");
    ASSERT_EQ(signIn("welcome@example.com", "Abcdef12")->type(), OVASignInResult::kSignedIn);
    auto presenter = ui::create<ui::ViewController>();
    showRoot(presenter, ui::Environment::phone());
    auto welcome = std::make_shared<OVCMFAWelcomeCoordinator>(presenter);
    welcome->setOvcAuth(session_);
    welcome->setDelegate(owner_);
    coordinator_ = welcome;
    welcome->startMFASetup();

    // Presented in a white stack of its own, full screen on a phone, with Close.
    auto navigation = welcome->navigationController();
    ASSERT_TRUE(navigation);
    EXPECT_EQ(presenter->presentedViewController(), navigation);
    EXPECT_NE(navigation->modalPresentationStyle(), ui::ModalPresentationStyle::FormSheet);
    EXPECT_EQ(navigation->view()->backgroundColor(), std::optional(cg::Color::white()));
    auto setUp = topAs<OVCMFASetupViewController>(navigation);
    ASSERT_TRUE(setUp);
    EXPECT_EQ(setUp->leftItem()->title(), std::optional<std::string>(localizedText("CloseButtonTitle")));
    ASSERT_TRUE(waitUntil([&] { return setUp->nextItem()->isEnabled(); }));
    const std::string secret = secretReadFromQR(*setUp);
    ASSERT_FALSE(secret.empty());
    EXPECT_EQ(secret, setUp->keyLabel.lock()->text());

    // Copy goes to the pasteboard through the coordinator.
    ui::testing::tap("mfaSetup.copy");
    EXPECT_EQ(ui::Pasteboard::generalPasteboard().string(), std::optional<std::string>(secret));

    // Next: the code step in the white set; the code from oathtool turns two-factor sign-in on.
    ui::testing::tap(setUp->nextItem());
    auto code = topAs<OVCEnterPasswordRecoveryCodeViewController>(navigation);
    ASSERT_TRUE(code);
    EXPECT_TRUE(std::dynamic_pointer_cast<OVMFAEnterCodeColorViewModel>(code->colorViewModel()));
    EXPECT_TRUE(std::dynamic_pointer_cast<OVCMFAEnterRecoveryCodeViewModel>(code->viewModel()));
    code->viewModel()->nextWithCode(codeFor(secret));
    ASSERT_TRUE(waitUntil([&] { return topAs<OVCMFAConfirmedViewController>(navigation) != nullptr; }));
    ASSERT_TRUE(session_->user());
    EXPECT_TRUE(session_->user()->isMFAEnabled());
    EXPECT_TRUE(session_->fetchUserFromStore(session_->user()->userId(), false)->isMFAEnabled())
        << "the stored record reads two-factor on";

    // The confirmed screen shows a key from the server; share hands the key to the sheet.
    auto confirmed = topAs<OVCMFAConfirmedViewController>(navigation);
    ASSERT_TRUE(waitUntil([&] { return confirmed->viewModel()->recoveryKey().has_value(); }));
    const std::string key = *confirmed->viewModel()->recoveryKey();
    EXPECT_EQ(key.size(), 12u) << key;
    EXPECT_EQ(confirmed->recoveryKeyLabel.lock()->text(), key);
    ui::testing::tap("mfaConfirmed.share");
    auto sheet = std::dynamic_pointer_cast<ui::ActivityViewController>(navigation->presentedViewController());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(window_->ownTintColor(), std::optional(UIColorOrvane::standartButtonTintColor()));
    const auto delivery = sheet->performActivity(ui::kActivityTypeCopyToPasteboard);
    ASSERT_TRUE(delivery);
    ASSERT_EQ(delivery->items.size(), 1u);
    EXPECT_EQ(delivery->items[0], ui::ActivityItem::text(key));
    EXPECT_EQ(window_->ownTintColor(), UIColorOrvane::tintColor());
    sheet->dismissViewControllerAnimated(false, {});
    ASSERT_TRUE(waitUntil([&] { return !navigation->presentedViewController(); }));

    // Done: the owner hears the end once and the stack is dismissed.
    ui::testing::tap(confirmed->doneItem());
    ASSERT_TRUE(waitUntil([&] { return !presenter->presentedViewController(); }));
    EXPECT_EQ(owner_->calls, std::vector<std::string>{"finish"});

    // The server asks the next sign-in for a code.
    signOutHere();
    const auto asked = signIn("welcome@example.com", "Abcdef12");
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->type(), OVASignInResult::kMultiFactorAuthenticationRequired);
}

// Pushed on the account screens: a cancel pops one screen; a set-up ends where it started. Back
// on the confirmed step returns to the code step with two-factor sign-in still on; the pairing
// is done, so a further code there is refused.
TEST_P(MFAFlowsOnServerTest, TheAccountFlowEndsWhereItStartedAndBackOnTheConfirmedStepKeepsTwoFactorOn) {
    createUser("account@example.com", "Abcdef12");
    ASSERT_EQ(signIn("account@example.com", "Abcdef12")->type(), OVASignInResult::kSignedIn);
    auto account = ui::create<ui::ViewController>();
    auto profile = ui::create<ui::ViewController>();
    auto navigation = ui::create<ui::NavigationController>(account);
    navigation->pushViewController(profile, false);
    showRoot(navigation, ui::Environment::phone());
    coordinator_ = std::make_shared<OVCMFACoordinator>(navigation);
    coordinator_->setOvcAuth(session_);

    // A cancel from the set-up pops exactly one screen; without a delegate nothing else happens.
    coordinator_->startMFASetup();
    auto setUp = topAs<OVCMFASetupViewController>(navigation);
    ASSERT_TRUE(setUp);
    EXPECT_EQ(coordinator_->rootViewController(), profile);
    ASSERT_TRUE(waitUntil([&] { return setUp->nextItem()->isEnabled(); }));
    EXPECT_NE(setUp->leftItem()->title(), std::optional<std::string>(localizedText("CloseButtonTitle")))
        << "pushed, the set-up has the back arrow";
    ui::testing::tap(setUp->leftItem());
    ASSERT_TRUE(waitUntil([&] { return navigation->topViewController() == profile; }));
    EXPECT_EQ(navigation->viewControllers().size(), 2u);

    // With the owner listening: set-up, code, confirmed, Done: back at the screen on top at the
    // start, not merely one screen back.
    coordinator_->setDelegate(owner_);
    // `step` 0 the code of the present time step, 1 the next one's (each step is taken once).
    const auto pairUpToTheConfirmedStep = [&](int step) {
        coordinator_->startMFASetup();
        auto screen = topAs<OVCMFASetupViewController>(navigation);
        EXPECT_TRUE(screen);
        if (!screen || !waitUntil([&] { return screen->nextItem()->isEnabled(); })) return std::string();
        const std::string secret = secretReadFromQR(*screen);
        ui::testing::tap(screen->nextItem());
        auto code = topAs<OVCEnterPasswordRecoveryCodeViewController>(navigation);
        EXPECT_TRUE(code);
        if (!code) return std::string();
        EXPECT_TRUE(std::dynamic_pointer_cast<OVCMFAEnterRecoveryCodeColorViewModel>(code->colorViewModel()));
        code->viewModel()->nextWithCode(step == 0 ? codeFor(secret) : nextCodeFor(secret));
        EXPECT_TRUE(waitUntil([&] {
            auto confirmed = topAs<OVCMFAConfirmedViewController>(navigation);
            return confirmed && confirmed->viewModel()->recoveryKey().has_value();
        }));
        return secret;
    };
    ASSERT_FALSE(pairUpToTheConfirmedStep(0).empty());
    auto confirmed = topAs<OVCMFAConfirmedViewController>(navigation);
    ASSERT_TRUE(confirmed);
    ui::testing::tap(confirmed->doneItem());
    ASSERT_TRUE(waitUntil([&] { return navigation->topViewController() == profile; }));
    EXPECT_EQ(navigation->viewControllers(), (std::vector<std::shared_ptr<ui::ViewController>>{account, profile}));
    EXPECT_EQ(owner_->calls, std::vector<std::string>{"finish"});

    // Pairing again, then back on the confirmed step: the code step, two-factor sign-in on.
    const std::string secret = pairUpToTheConfirmedStep(1);
    ASSERT_FALSE(secret.empty());
    confirmed = topAs<OVCMFAConfirmedViewController>(navigation);
    ASSERT_TRUE(confirmed);
    confirmed->backButtonClick();
    ASSERT_TRUE(waitUntil([&] { return topAs<OVCEnterPasswordRecoveryCodeViewController>(navigation) != nullptr; }));
    auto code = topAs<OVCEnterPasswordRecoveryCodeViewController>(navigation);
    EXPECT_TRUE(session_->user()->isMFAEnabled()) << "back leaves two-factor sign-in on";
    code->viewModel()->nextWithCode(testing::totpCodeAt(secret, serverNow() + 60));
    ASSERT_TRUE(waitUntil([] { return ui::testing::presentedAlert() != nullptr; }));
    EXPECT_EQ(ui::testing::presentedAlert()->message(), std::optional<std::string>(localizedText("MFAInvalidCodeError")));
    ASSERT_TRUE(tapAlert(localizedText("OkButtonTitle")));
    EXPECT_EQ(navigation->topViewController(), code);
    EXPECT_TRUE(session_->user()->isMFAEnabled());
    EXPECT_EQ(owner_->calls, std::vector<std::string>{"finish"});
}

// The switch, Cancel, OK, the password (a wrong one first), the code (a wrong one first), then
// two-factor sign-in is off: the welcome coordinator on a tablet, in its white set.
TEST_P(MFAFlowsOnServerTest, TurningTwoFactorOffAsksForThePasswordAndAFreshCode) {
    createUser("off@example.com", "Abcdef12", testing::kSecret);
    signInWithCode("off@example.com", "Abcdef12");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(session_->user()->isMFAEnabled());
    auto presenter = ui::create<ui::ViewController>();
    showRoot(presenter, ui::Environment::pad());
    auto welcome = std::make_shared<OVCMFAWelcomeCoordinator>(presenter);
    welcome->setOvcAuth(session_);
    welcome->setDelegate(owner_);
    coordinator_ = welcome;
    welcome->startMFASettings();
    auto navigation = welcome->navigationController();
    ASSERT_TRUE(navigation);
    EXPECT_EQ(navigation->modalPresentationStyle(), ui::ModalPresentationStyle::FormSheet);
    auto settings = topAs<OVMFASettingsViewController>(navigation);
    ASSERT_TRUE(settings);
    ASSERT_TRUE(waitUntil([&] { return settingsSwitch(*settings) != nullptr; }));
    EXPECT_TRUE(settings->closeItem()) << "the only screen of a presented stack";
    EXPECT_TRUE(std::dynamic_pointer_cast<OVMFASettingsWhiteColorViewModel>(settings->colorViewModel()));

    // Cancel: the switch flips back and nothing reaches the session.
    toggleOff(*settings);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(tapAlert(localizedText("CancelButtonTitle")));
    EXPECT_TRUE(settingsSwitch(*settings)->isOn());
    EXPECT_EQ(navigation->topViewController(), settings);
    EXPECT_TRUE(session_->user()->isMFAEnabled());

    // OK: the password step.
    toggleOff(*settings);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(tapAlert(localizedText("OkButtonTitle")));
    ASSERT_TRUE(waitUntil([&] { return topAs<OVMFAPasswordViewController>(navigation) != nullptr; }));
    auto password = topAs<OVMFAPasswordViewController>(navigation);
    EXPECT_FALSE(password->nextItem()->isEnabled()) << "no password yet";

    // A wrong password: its error, and the step stays for another.
    password->passwordField.lock()->setText("Wrong999");
    password->nextButtonClick();
    ASSERT_TRUE(waitUntil([] { return ui::testing::presentedAlert() != nullptr; }));
    EXPECT_FALSE(ui::testing::presentedAlert()->message().value_or("").empty());
    ASSERT_TRUE(tapAlert(localizedText("OkButtonTitle")));
    EXPECT_EQ(navigation->topViewController(), password);
    EXPECT_TRUE(session_->isLoggedIn()) << "a refused password keeps the session";

    // The right one: the code step; a wrong code is refused there, the right one ends it.
    password->passwordField.lock()->setText("Abcdef12");
    password->nextButtonClick();
    ASSERT_TRUE(waitUntil([&] { return topAs<OVCEnterPasswordRecoveryCodeViewController>(navigation) != nullptr; }));
    auto code = topAs<OVCEnterPasswordRecoveryCodeViewController>(navigation);
    ASSERT_TRUE(std::dynamic_pointer_cast<OVMFAReauthenticationCodeViewModel>(code->viewModel()));
    const std::string right = nextCodeFor(testing::kSecret);
    code->viewModel()->nextWithCode(right == "000000" ? "111111" : "000000");
    ASSERT_TRUE(waitUntil([] { return ui::testing::presentedAlert() != nullptr; }));
    EXPECT_EQ(ui::testing::presentedAlert()->message(), std::optional<std::string>(localizedText("MFAInvalidCodeError")));
    ASSERT_TRUE(tapAlert(localizedText("OkButtonTitle")));
    EXPECT_EQ(navigation->topViewController(), code);
    code->viewModel()->nextWithCode(right);

    // Turned off: the flow ends like Done, once.
    ASSERT_TRUE(waitUntil([&] { return !presenter->presentedViewController(); }));
    EXPECT_EQ(owner_->calls, std::vector<std::string>{"finish"});
    EXPECT_FALSE(session_->user()->isMFAEnabled());
    signOutHere();
    const auto next = signIn("off@example.com", "Abcdef12");
    ASSERT_TRUE(next);
    EXPECT_EQ(next->type(), OVASignInResult::kSignedIn) << "no code asked any more";
}

// Six minutes after the sign-in the identity service refuses to turn the authenticator off: the
// switch comes back on with the error; a sign-in anew through the password step is taken.
TEST_P(MFAFlowsOnServerTest, AnOldSignInAloneCannotTurnTwoFactorOff) {
    createUser("old@example.com", "Abcdef12", testing::kSecret);
    signInWithCode("old@example.com", "Abcdef12");
    if (HasFatalFailure()) return;
    moveServerClock(6 * 60);
    scope_.clock()->setNow(fnd::Date(static_cast<double>(serverNow())));
    auto account = ui::create<ui::ViewController>();
    auto navigation = ui::create<ui::NavigationController>(account);
    showRoot(navigation, ui::Environment::phone());
    coordinator_ = std::make_shared<OVCMFACoordinator>(navigation);
    coordinator_->setOvcAuth(session_);
    coordinator_->setDelegate(owner_);
    coordinator_->startMFASettings();
    auto settings = topAs<OVMFASettingsViewController>(navigation);
    ASSERT_TRUE(settings);
    EXPECT_FALSE(settings->closeItem()) << "pushed, no Close";
    ASSERT_TRUE(waitUntil([&] { return settingsSwitch(*settings) != nullptr; }));

    // Straight to the request, as a tap on OK once did: refused.
    settings->viewModel()->turnOffAfterReauthentication();
    ASSERT_TRUE(waitUntil([] { return ui::testing::presentedAlert() != nullptr; }));
    EXPECT_FALSE(ui::testing::presentedAlert()->message().value_or("").empty());
    ASSERT_TRUE(tapAlert(localizedText("OkButtonTitle")));
    EXPECT_TRUE(settingsSwitch(*settings)->isOn());
    EXPECT_TRUE(session_->user()->isMFAEnabled());
    EXPECT_TRUE(owner_->calls.empty());

    // Through the password step and a code the same request is taken.
    toggleOff(*settings);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(tapAlert(localizedText("OkButtonTitle")));
    ASSERT_TRUE(waitUntil([&] { return topAs<OVMFAPasswordViewController>(navigation) != nullptr; }));
    auto password = topAs<OVMFAPasswordViewController>(navigation);
    password->passwordField.lock()->setText("Abcdef12");
    password->nextButtonClick();
    ASSERT_TRUE(waitUntil([&] { return topAs<OVCEnterPasswordRecoveryCodeViewController>(navigation) != nullptr; }));
    topAs<OVCEnterPasswordRecoveryCodeViewController>(navigation)->viewModel()->nextWithCode(
        nextCodeFor(testing::kSecret));
    ASSERT_TRUE(waitUntil([&] { return owner_->calls == std::vector<std::string>{"finish"}; }));
    EXPECT_EQ(navigation->topViewController(), account);
    EXPECT_FALSE(session_->user()->isMFAEnabled());
}

// Leaving the password step or the code step puts the switch back on and leaves the session's
// tokens serving the next request.
TEST_P(MFAFlowsOnServerTest, LeavingThePasswordOrTheCodeStepKeepsTwoFactorOn) {
    createUser("leave@example.com", "Abcdef12", testing::kSecret);
    signInWithCode("leave@example.com", "Abcdef12");
    if (HasFatalFailure()) return;
    auto account = ui::create<ui::ViewController>();
    auto navigation = ui::create<ui::NavigationController>(account);
    showRoot(navigation, ui::Environment::phone());
    coordinator_ = std::make_shared<OVCMFACoordinator>(navigation);
    coordinator_->setOvcAuth(session_);
    coordinator_->startMFASettings();
    auto settings = topAs<OVMFASettingsViewController>(navigation);
    ASSERT_TRUE(waitUntil([&] { return settingsSwitch(*settings) != nullptr; }));

    for (const bool fromCode : {false, true}) {
        SCOPED_TRACE(fromCode ? "back on the code step" : "back on the password step");
        toggleOff(*settings);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(tapAlert(localizedText("OkButtonTitle")));
        ASSERT_TRUE(waitUntil([&] { return topAs<OVMFAPasswordViewController>(navigation) != nullptr; }));
        auto password = topAs<OVMFAPasswordViewController>(navigation);
        if (fromCode) {
            password->passwordField.lock()->setText("Abcdef12");
            password->nextButtonClick();
            ASSERT_TRUE(waitUntil([&] { return topAs<OVCEnterPasswordRecoveryCodeViewController>(navigation) != nullptr; }));
            topAs<OVCEnterPasswordRecoveryCodeViewController>(navigation)->backButtonClick();
        } else {
            password->backButtonClick();
        }
        ASSERT_TRUE(waitUntil([&] { return navigation->topViewController() == settings; }));
        EXPECT_TRUE(settingsSwitch(*settings)->isOn());
        EXPECT_TRUE(session_->user()->isMFAEnabled());
        EXPECT_TRUE(requestRecoveryKey().has_value()) << "the session still serves requests";
    }
}

// Each tap on the recovery screen's link asks for a new key; the disable request takes only the
// last one.
TEST_P(MFAFlowsOnServerTest, ANewRecoveryKeyVoidsTheOldOne) {
    createUser("keys@example.com", "Abcdef12", testing::kSecret);
    signInWithCode("keys@example.com", "Abcdef12");
    if (HasFatalFailure()) return;
    auto account = ui::create<ui::ViewController>();
    auto navigation = ui::create<ui::NavigationController>(account);
    showRoot(navigation, ui::Environment::phone());
    coordinator_ = std::make_shared<OVCMFACoordinator>(navigation);
    coordinator_->setOvcAuth(session_);
    coordinator_->startMFASettings();
    auto settings = topAs<OVMFASettingsViewController>(navigation);
    ASSERT_TRUE(settings);

    std::vector<std::string> keys;
    for (int round = 0; round < 2; ++round) {
        ui::testing::tapRow(settings->tableView.lock(), ui::IndexPath::forRow(1, 0));
        ASSERT_TRUE(waitUntil([&] { return topAs<OVMFARecoveryCodeViewController>(navigation) != nullptr; }));
        auto recovery = topAs<OVMFARecoveryCodeViewController>(navigation);
        EXPECT_TRUE(std::dynamic_pointer_cast<OVMFARecoveryCodeCurrentThemeColorViewModel>(recovery->colorViewModel()));
        ASSERT_FALSE(recovery->viewModel()->shouldInteractWithURL(OVMFARecoveryCodeViewModel::kGetRecoveryCodeLink));
        ASSERT_TRUE(waitUntil([&] { return recovery->viewModel()->recoveryCode().has_value(); }));
        keys.push_back(*recovery->viewModel()->recoveryCode());
        navigation->popViewControllerAnimated(false);
        ASSERT_TRUE(waitUntil([&] { return navigation->topViewController() == settings; }));
    }
    ASSERT_NE(keys[0], keys[1]);

    // Each try is a sign-in that stops at the code (its challenge proves the password step).
    const auto turnOffWith = [&](const std::string& key) {
        testing::ResultBox box;
        service_->signInWithCredentials(OVASignInCredentials("keys@example.com", "Abcdef12"), box.handler());
        EXPECT_TRUE(waitUntil([&] { return box.count() > 0; }));
        const auto asked = box.next();
        EXPECT_TRUE(asked && asked->type() == OVASignInResult::kMultiFactorAuthenticationRequired);
        return turnOff(key).success;
    };
    signOutHere();
    EXPECT_FALSE(turnOffWith(keys[0])) << "the first key was voided by the second";
    EXPECT_TRUE(turnOffWith(keys[1]));
}

INSTANTIATE_TEST_SUITE_P(Stores, MFAFlowsOnServerTest, ::testing::Values("sqlite", "postgresql"));

}  // namespace
}  // namespace orv
