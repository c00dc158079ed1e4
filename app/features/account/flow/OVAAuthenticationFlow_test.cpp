// The newer flow's coordinator: its transition table without a server (embedded in a plain
// container screen pushed on a navigation stack, as the banking connect flow will, and
// presented modally on a tablet), and the flow end to end in process against orvane-cloud on
// SQLite and PostgreSQL: the authenticator's code (from oathtool) and the lost-device recovery
// key through the screens.

#include <gtest/gtest.h>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/features/account/devices/OVADeviceScreens.h"
#include "app/features/account/devices/OVAResolveDeviceLimitViewController.h"
#include "app/features/account/flow/OVAAuthenticationCoordinator.h"
#include "app/features/account/password/OVAPasswordScreens.h"
#include "app/features/account/password/OVARequestResetPasswordViewController.h"
#include "app/features/account/password/OVAResetPasswordViewController.h"
#include "app/features/account/signin/OVAAuthenticationScreens.h"
#include "app/features/account/signin/OVAProviderOptionsViewController.h"
#include "app/features/account/signin/OVASignInViewController.h"
#include "app/features/account/signin/OVASignUpOptionsViewController.h"
#include "app/features/account/signin/OVASignUpViewController.h"
#include "app/features/account/signin/kit/OVASignUpData.h"
#include "app/features/account/signin/kit/OVATermsAndPrivacyPages.h"
#include "app/features/account/signin/kit/testing/SignInServerFixture.h"
#include "app/features/account/twofactor/OVATwoFactorScreens.h"
#include "app/features/account/twofactor/OVASubmitMFACodeViewController.h"
#include "app/features/account/twofactor/OVASubmitRecoveryCodeViewController.h"
#include "app/features/account/verification/OVAVerificationScreens.h"
#include "app/features/account/verification/OVAVerifyUserEmailViewController.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"
#include "platform/ui/testing/Input.h"
#include "platform/ui/testing/Presentations.h"

namespace orv {
namespace {

// Keeps the coordinator's reports as text in the order they arrive, so a test compares the whole
// list at once and a repeated, missing or misplaced report fails it.
class FlowOwner : public OVAAuthenticationCoordinatorDelegate {
public:
    // The source goes in as its number: a flow that last entered the sign-in gives "finish 0", one
    // that last entered the sign-up "finish 1".
    void authenticationCoordinatorDidFinish(OVAAuthenticationCoordinator&, int64_t source) override {
        calls.push_back("finish " + std::to_string(source));
    }
    void authenticationCoordinatorDidCancel(OVAAuthenticationCoordinator&) override { calls.push_back("cancel"); }
    std::vector<std::string> calls;
};

// The coordinator looks its screens up by class name, so this has to run before a flow shows its
// first one. Both fixtures call it in their set-up, once for each test.
void registerFlowScreens() {
    registerAuthenticationScreens();
    registerVerificationScreens();
    registerPasswordScreens();
    registerDeviceScreens();
    registerTwoFactorScreens();
}

// The container the banking connect flow will push, with the flow embedded in it.
struct Host {
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::NavigationController> outer;
    std::shared_ptr<ui::ViewController> container;
};

// Builds the outer stack with a plain root and the container pushed on top. The flow's own
// navigation controller is separate from this outer one, so stack depths checked in the tests
// never count these two screens.
Host makeHost(const fnd::Rect& frame) {
    Host host;
    host.window = ui::create<ui::Window>(frame);
    host.outer = ui::create<ui::NavigationController>(ui::create<ui::ViewController>());
    host.window->setRootViewController(host.outer);
    host.window->makeKeyAndVisible();
    host.container = ui::create<ui::ViewController>();
    host.outer->pushViewController(host.container, false);
    // Lets the push settle, so the container is in place before a flow is embedded in it or
    // presented over it.
    ui::testing::runUntilIdle();
    return host;
}

// Class name of the flow's top screen. A coordinator that has shown nothing has no navigation
// controller, and back() on an empty stack would be undefined, so both cases give "(none)", which
// matches no screen.
std::string topClass(const OVAAuthenticationCoordinator& coordinator) {
    const auto& navigation = coordinator.navigationController();
    if (!navigation || navigation->viewControllers().empty()) return "(none)";
    return navigation->viewControllers().back()->className();
}

class FlowTransitionsTest : public testing::UIKitTest {
protected:
    void SetUp() override {
        registerFlowScreens();
        OVATermsAndPrivacyPages::setProviders([] { return std::string("https://example.com/terms"); },
                                              [] { return std::string("https://example.com/privacy"); });
        host_ = makeHost(fnd::Rect(0, 0, 375, 812));
        // With no session there is nobody signed in, so start() takes the provider choice, and the
        // transitions can be checked without a server.
        coordinator_ = OVAAuthenticationCoordinator::initWithOVCAuth(nullptr, host_.container, true);
        coordinator_->setDelegate(owner_);
    }
    void TearDown() override {
        // The providers are set through a static call and outlive this fixture, so they are taken
        // back here; otherwise later tests in the process would still get the example addresses.
        OVATermsAndPrivacyPages::setProviders(nullptr, nullptr);
        host_.window->setRootViewController(nullptr);
    }
    Host host_;
    // The coordinator holds its delegate weakly. The fixture has to own it, or the reports would
    // go nowhere.
    std::shared_ptr<FlowOwner> owner_ = std::make_shared<FlowOwner>();
    std::shared_ptr<OVAAuthenticationCoordinator> coordinator_;
};

// The flow's state machine, one row an event, as the screens' models report them.
TEST_F(FlowTransitionsTest, EachReportMovesTheStackAsTheTableSays) {
    coordinator_->start();
    ui::testing::runUntilIdle();
    ASSERT_EQ(topClass(*coordinator_), "OVAProviderOptionsViewController") << "not signed in: the provider choice";
    // Embedded edge to edge in the container.
    const auto& navigation = coordinator_->navigationController();
    EXPECT_EQ(navigation->parentViewController(), host_.container);
    EXPECT_TRUE(navigation->isNavigationBarHidden());
    EXPECT_EQ(navigation->view()->superview(), host_.container->view());
    // Has to be off for a view placed by constraints of its own; left on, the constraints derived
    // from its frame would compete with the edge constraints.
    EXPECT_FALSE(navigation->view()->translatesAutoresizingMaskIntoConstraints());

    // One event and the state expected after it. The rows share one coordinator, so each starts
    // from the stack the row before has left.
    struct Row {
        const char* event;
        std::function<void(OVAAuthenticationCoordinator&)> report;
        bool atOnce;            // acts in the caller's turn
        const char* top;        // the top screen afterwards
        size_t depth;           // the stack's depth afterwards
        // The branch last entered, which can differ from the branch of the top screen: going back
        // from the sign-up shows the options again while this stays 1, and it returns to 0 only
        // when the sign-in is shown.
        int64_t source;
    };
    // The reports common to several screens take the base type, so a bare model can stand for
    // whichever screen sends them.
    OVViewModelProtocol anyModel;
    // These models only play the sender of a report. They belong to no screen on the stack; the
    // screens there have models of their own.
    auto signIn = std::make_shared<OVASignInViewModel>(nullptr);
    auto signUpOptions = std::make_shared<OVASignUpOptionsViewModel>(nullptr);
    auto signUp = std::make_shared<OVASignUpViewModel>(nullptr, OVASignUpData::signUpDataWithEmail("a@b.co"), nullptr);
    auto provider = std::make_shared<OVAProviderOptionsViewModel>(nullptr);
    auto code = std::make_shared<OVASubmitMFACodeViewModel>(nullptr, nullptr);
    auto key = std::make_shared<OVASubmitRecoveryCodeViewModel>(nullptr, nullptr);
    auto request = std::make_shared<OVARequestResetPasswordViewModel>(nullptr);
    // The "code sent" report passes the model and no separate address, so the model has to carry
    // the address for the new-password step. The same holds for the reset model below when the
    // password has been changed.
    request->setEmail("reset@example.com");
    auto reset = std::make_shared<OVAResetPasswordViewModel>(nullptr, nullptr, nullptr);
    reset->setEmail("reset@example.com");
    // The order of the rows is part of the test. Depth 1 comes from a screen set as the root, as
    // with the sign-in, and greater depths from pushes: sign-in 1, reset request 2, new password
    // 3, then back through 2 to 1. The Google row stays at 2 because the sign-up screen already on
    // the stack is used again. Inserting or moving a row changes the expected depth and source of
    // those after it.
    const Row rows[] = {
        {"e-mail on the provider choice", [&](auto& c) { c.providerOptionsViewModelShowSignUp(*provider); }, false,
         "OVASignUpOptionsViewController", 1, 0},
        {"a free address", [&](auto& c) { c.signUpOptionsViewModelShowSignUpWithEmail(*signUpOptions, "new@example.com"); },
         false, "OVASignUpViewController", 2, 1},
        {"the Google button", [&](auto& c) { c.signUpOptionsViewModelShowSignUpWithOption(*signUpOptions, 1); }, false,
         "OVASignUpViewController", 2, 1},
        {"back on the sign-up", [&](auto& c) { c.signUpViewModelDidCancel(*signUp); }, false,
         "OVASignUpOptionsViewController", 1, 1},
        {"to the sign-in", [&](auto& c) { c.signUpOptionsViewModelShowSignInWithEmail(*signUpOptions, "pat@example.com"); },
         false, "OVASignInViewController", 1, 0},
        {"forgot password", [&](auto& c) { c.signInViewModelShowResetPasswordWithEmail(*signIn, "reset@example.com"); },
         false, "OVARequestResetPasswordViewController", 2, 0},
        {"code sent", [&](auto& c) { c.requestResetPasswordViewModelDidRequest(*request); }, false,
         "OVAResetPasswordViewController", 3, 0},
        {"back on the new password", [&](auto& c) { c.resetPasswordViewModelDidCancel(*reset); }, false,
         "OVARequestResetPasswordViewController", 2, 0},
        {"back on the request", [&](auto& c) { c.requestResetPasswordViewModelDidCancel(*request); }, false,
         "OVASignInViewController", 1, 0},
        {"password changed", [&](auto& c) { c.resetPasswordViewModelDidConfirm(*reset); }, false,
         "OVASignInViewController", 1, 0},
        {"a code is needed", [&](auto& c) { c.viewModelShowMultiFactorAuthentication(*signIn); }, false,
         "OVASubmitMFACodeViewController", 2, 0},
        {"the recovery button", [&](auto& c) { c.submitMFACodeViewModelShowSubmitRecoveryCode(*code); }, false,
         "OVASubmitRecoveryCodeViewController", 3, 0},
        {"back to the code", [&](auto& c) { c.submitRecoveryCodeViewModelShowSubmitMFACode(*key); }, false,
         "OVASubmitMFACodeViewController", 2, 0},
        {"back on the code", [&](auto& c) { c.submitMFACodeViewModelDidCancel(*code); }, false,
         "OVASignInViewController", 1, 0},
        {"to sign-up from the sign-in", [&](auto& c) { c.signInViewModel(*signIn); }, false,
         "OVAProviderOptionsViewController", 1, 0},
        {"a failed retry", [&](auto& c) { c.submitRecoveryCodeViewModelShowSignInWithEmail(*key, "pat@example.com"); },
         false, "OVASignInViewController", 1, 0},
        {"signed in without a session's user", [&](auto& c) { c.viewModelDidSignIn(anyModel); }, false,
         "OVAVerifyUserEmailViewController", 2, 0},
    };
    for (const Row& row : rows) {
        // Taken before the report as a copy, since it is compared after the report has returned.
        const std::string before = topClass(*coordinator_);
        row.report(*coordinator_);
        // A row that ends on the same class it began with, such as the Google button or the
        // changed password, cannot show whether the step waited, so the check is left out there.
        if (!row.atOnce && before != row.top) {
            EXPECT_EQ(topClass(*coordinator_), before) << row.event << ": queued on the main queue";
        }
        // Runs the queued step. Only after this do the top, depth and source hold the row's
        // expected values.
        ui::testing::runUntilIdle();
        EXPECT_EQ(topClass(*coordinator_), row.top) << row.event;
        EXPECT_EQ(coordinator_->navigationController()->viewControllers().size(), row.depth) << row.event;
        EXPECT_EQ(coordinator_->authenticationSource(), row.source) << row.event;
    }
    // No row ends the flow. Even the signed-in report leads to the verification step, because
    // without a user there is no verified address to finish with.
    EXPECT_TRUE(owner_->calls.empty());

    // The pages open through the open-URL handler, on the main queue.
    auto application = ui::Application::sharedApplication();
    // The application object is shared and may already hold opened addresses, so the checks below
    // count from here instead of from zero.
    const size_t opened = application->openedURLs().size();
    coordinator_->viewModelShowTermsOfService(anyModel);
    coordinator_->viewModelShowPrivacyPolicy(anyModel);
    // Still unchanged after both reports: neither page opens in the caller's turn.
    EXPECT_EQ(application->openedURLs().size(), opened);
    ui::testing::runUntilIdle();
    // Stops the test on a wrong count, since the next lines index the two new entries. They also
    // expect the pages in the order of the reports.
    ASSERT_EQ(application->openedURLs().size(), opened + 2);
    EXPECT_EQ(application->openedURLs()[opened].url, "https://example.com/terms");
    EXPECT_EQ(application->openedURLs()[opened + 1].url, "https://example.com/privacy");

    // The verification's cancel ends the flow in the caller's turn.
    auto verify = std::make_shared<OVAVerifyUserEmailViewModel>(nullptr, nullptr);
    // The main queue is deliberately not run between this report and the check, which is what
    // proves that the delegate hears in the same turn.
    coordinator_->verifyUserEmailViewModelDidCancel(*verify);
    EXPECT_EQ(owner_->calls, std::vector<std::string>{"cancel"});
    // The source is 0 because the last branch entered was the sign-in, in the "failed retry" row;
    // the verification step does not change it.
    coordinator_->verifyUserEmailViewModelDidFinish(*verify);
    EXPECT_EQ(owner_->calls, (std::vector<std::string>{"cancel", "finish 0"}));
}

// Going back to the code must pop to the screen already on the stack and give it a fresh model, so
// what belonged to the earlier attempt is not carried on.
TEST_F(FlowTransitionsTest, ReturningToTheCodePopsBackToTheSameScreenWithANewModel) {
    coordinator_->showSignInWithEmail("pat@example.com");
    // Both steps are queued before the main queue runs, and they run in that order: the sign-in
    // becomes the root and the code screen is pushed on it, which gives the depth of 2 checked
    // below.
    coordinator_->showSubmitMFACode();
    ui::testing::runUntilIdle();
    const auto first = std::dynamic_pointer_cast<OVASubmitMFACodeViewController>(
        coordinator_->navigationController()->viewControllers().back());
    ASSERT_TRUE(first);
    // A copy of the pointer, which keeps the old model alive. Were it freed, a new model could be
    // placed at the same address and the inequality below would mean nothing.
    const auto firstModel = first->viewModel();
    coordinator_->showSubmitRecoveryCode();
    ui::testing::runUntilIdle();
    coordinator_->showSubmitMFACode();
    ui::testing::runUntilIdle();
    const auto& stack = coordinator_->navigationController()->viewControllers();
    ASSERT_EQ(stack.size(), 2u);
    // Compares the objects themselves; a class name would also match a second copy of the screen.
    EXPECT_EQ(stack.back(), first) << "no second copy is pushed";
    EXPECT_NE(first->viewModel(), firstModel);
    // The new model has to be wired to the coordinator again, or its reports would be lost. The
    // coordinator has many delegate bases, and the cast picks the address of the one this model
    // reports to.
    EXPECT_EQ(first->viewModel()->coordinatorDelegate().get(),
              static_cast<OVASubmitMFACodeViewModelCoordinatorDelegate*>(coordinator_.get()));
    // The device limit's cancel leaves an empty sign-in as the only screen.
    coordinator_->resolveDeviceLimitViewModelDidCancel(
        *std::make_shared<OVAResolveDeviceLimitViewModel>(nullptr, nullptr));
    ui::testing::runUntilIdle();
    ASSERT_EQ(coordinator_->navigationController()->viewControllers().size(), 1u);
    auto signIn = std::dynamic_pointer_cast<OVASignInViewController>(coordinator_->navigationController()->viewControllers()[0]);
    ASSERT_TRUE(signIn);
    EXPECT_EQ(signIn->viewModel()->email(), "");
}

// This test has a window and a coordinator of its own; the embedded one from the fixture is never
// started here.
TEST_F(FlowTransitionsTest, OnAPadTheModalFormIsAFormSheetAndTheOwnerHearsAfterTheDismissal) {
    // Set before the window and the flow exist, because the form sheet is chosen by the kind of
    // device when the flow is presented.
    setEnvironment(ui::Environment::pad());
    auto window = ui::create<ui::Window>(fnd::Rect(0, 0, 768, 1024));
    auto presenter = ui::create<ui::ViewController>();
    window->setRootViewController(presenter);
    window->makeKeyAndVisible();
    auto modal = OVAAuthenticationCoordinator::initWithOVCAuth(nullptr, presenter, false);
    auto owner = std::make_shared<FlowOwner>();
    modal->setDelegate(owner);
    modal->start();
    ui::testing::runUntilIdle();
    ASSERT_TRUE(modal->navigationController());
    EXPECT_EQ(presenter->presentedViewController(), modal->navigationController());
    EXPECT_EQ(modal->navigationController()->modalPresentationStyle(), ui::ModalPresentationStyle::FormSheet);
    modal->finish();
    // An embedded flow would have reported by now. A presented one waits, so that its owner can
    // show something else on the presenter without meeting a dismissal still under way.
    EXPECT_TRUE(owner->calls.empty()) << "told when the dismissal completes";
    ui::testing::runUntilIdle();
    // No branch was entered, so the source is still its initial value, sign-in.
    EXPECT_EQ(owner->calls, std::vector<std::string>{"finish 0"});
    EXPECT_FALSE(presenter->presentedViewController());
    window->setRootViewController(nullptr);
}

// MARK: against the server

class FlowOnServerTest : public testing::SignInServerTest {
protected:
    void SetUp() override {
        testing::SignInServerTest::SetUp();
        // A fatal failure or a skip in the base set-up only returns from that function, so it has
        // to be tested here; going on would use a server that may not be there.
        if (HasFatalFailure() || IsSkipped()) return;
        // The application runs on a manual clock. Setting it to the server's time lets both sides
        // agree on times they compare.
        scope_.clock()->setNow(fnd::Date(static_cast<double>(serverNow())));
        registerFlowScreens();
    }
    void TearDown() override {
        // There is no window when the set-up stopped early or the test never started a flow.
        if (host_.window) host_.window->setRootViewController(nullptr);
        host_ = {};
        // The coordinator shares the session with the base fixture, so it is let go before the
        // base tears its own things down.
        coordinator_.reset();
        testing::SignInServerTest::TearDown();
    }
    // The flow embedded (the connect flow's container) or presented over a screen.
    void startFlow(bool embedded, const ui::Environment& environment) {
        // Comes first, since the choice between phone and tablet has to be in force before the
        // screens are made.
        scope_.setEnvironment(environment);
        // Set again because a test may have moved the server's clock since the set-up, as the
        // second sign-in with a code does.
        scope_.clock()->setNow(fnd::Date(static_cast<double>(serverNow())));
        host_ = makeHost(environment.screenBounds());
        coordinator_ = OVAAuthenticationCoordinator::initWithOVCAuth(session_, host_.container, embedded);
        // Has to precede start(): with a verified user signed in, start() reports the finish
        // before it returns, and a delegate set later would miss it.
        coordinator_->setDelegate(owner_);
        coordinator_->start();
        ui::testing::runUntilIdle();
    }
    // Runs the main queue, the manual clock moving on, until `done`.
    bool waitUntil(const std::function<bool()>& done) {
        const bool reached = fnd::testing::runMainUntil(
            [&] {
                // The manual clock stands still unless moved, so each poll pushes it on a little;
                // work waiting on that clock would otherwise never come due.
                ui::testing::advance(0.05);
                return done();
            },
            60);
        // The condition can turn true in the middle of a transition. Draining the queue lets the
        // transition end before the caller touches the screen.
        ui::testing::runUntilIdle();
        // False when the wait ran out, so callers assert on the result.
        return reached;
    }
    // An account with a verified address and the authenticator.
    void createVerifiedUser(const std::string& email, const std::string& password) {
        // The verified address lets the flow finish straight after the sign-in, without the
        // verification step. The authenticator secret makes the password alone insufficient, and
        // it is the same constant the test computes its codes from.
        testing::json body = {{"attributes", {{"email", email}, {"name", "Pat"}, {"email_verified", "true"}}},
                              {"password", password},
                              {"authenticatorSecret", testing::kSecret}};
        const auto reply = server_->control("POST", "/identity/users", body.dump());
        ASSERT_EQ(reply.status, 200) << reply.body;
    }
    void signInThroughTheScreen(const std::string& email, const std::string& password) {
        // Starts from an empty address, so the typed text is the whole content of the field.
        coordinator_->showSignInWithEmail("");
        ui::testing::runUntilIdle();
        ASSERT_TRUE(ui::testing::type("signIn.email", email));
        ASSERT_TRUE(ui::testing::type("signIn.password", password));
        ASSERT_TRUE(ui::testing::tap("signIn.submit"));
        // The code screen is the only outcome accepted, so this helper suits only accounts that
        // have the authenticator.
        ASSERT_TRUE(waitUntil([&] { return topClass(*coordinator_) == "OVASubmitMFACodeViewController"; }))
            << topClass(*coordinator_);
    }

    // What the flow shows, for failure messages.
    std::string state() const {
        const auto alert = ui::testing::presentedAlert();
        return topClass(*coordinator_) + (alert ? " alert: " + alert->message().value_or("") : std::string());
    }

    // Declared first and so destroyed last of these members: the environment and its clock outlast
    // the host and the coordinator.
    ui::testing::EnvironmentScope scope_;
    Host host_;
    std::shared_ptr<FlowOwner> owner_ = std::make_shared<FlowOwner>();
    std::shared_ptr<OVAAuthenticationCoordinator> coordinator_;
};

// Runs the same account through the embedded and the presented form, which must give the owner the
// same single report.
TEST_P(FlowOnServerTest, TheAuthenticatorsCodeSignsInAndFinishesWithSignIn) {
    createVerifiedUser("code@example.com", "password-1");
    // Codes change every 30 seconds, so moving the clock by 30 always reaches the next one: second
    // 1000 falls in step 33 (1000 / 30, rounded down) and second 1030 in step 34.
    for (const bool embedded : {true, false}) {
        // A code is taken once: the second run signs in with the next step's code.
        if (!embedded) moveServerClock(30);
        // Both runs share the owner. Without this the second wait would end at once on the first
        // run's report.
        owner_->calls.clear();
        startFlow(embedded, embedded ? ui::Environment::phone() : ui::Environment::pad());
        ASSERT_EQ(topClass(*coordinator_), "OVAProviderOptionsViewController");
        signInThroughTheScreen("code@example.com", "password-1");
        // Computed at the moment of typing and from the server's clock, because the server decides
        // which step is current.
        ASSERT_TRUE(ui::testing::type("submitMFACode.field", testing::totpCodeAt(testing::kSecret, serverNow())));
        ASSERT_TRUE(ui::testing::tap("submitMFACode.next"));
        ASSERT_TRUE(waitUntil([&] { return !owner_->calls.empty(); })) << state() << (embedded ? " embedded" : " modal");
        EXPECT_EQ(owner_->calls, std::vector<std::string>{"finish 0"}) << (embedded ? "embedded" : "modal");
        // With the session still signed in, the second start() would go to the e-mail check and
        // not to the provider choice expected above.
        signOutHere();
        host_.window->setRootViewController(nullptr);
    }
}

// Covers the whole recovery path: a refused key keeps the user on the screen, the right one turns
// the authenticator off, and the flow then signs in again by itself.
TEST_P(FlowOnServerTest, TheRecoveryKeyTurnsTheAuthenticatorOffAndTheRetrySignsIn) {
    createVerifiedUser("lost@example.com", "password-1");
    const std::string key = recoveryKeyOf("lost@example.com", "password-1");
    // The wrong key typed below also has 12 characters, so it is refused for its content and not
    // for its length.
    ASSERT_EQ(key.size(), 12u);
    startFlow(true, ui::Environment::phone());
    signInThroughTheScreen("lost@example.com", "password-1");
    ASSERT_TRUE(ui::testing::tap("submitMFACode.recovery"));
    ASSERT_TRUE(waitUntil([&] { return topClass(*coordinator_) == "OVASubmitRecoveryCodeViewController"; }));
    // A wrong key first: the alert, and the user stays.
    ASSERT_TRUE(ui::testing::type("submitRecoveryCode.field", "ZZZZZZZZZZZZ"));
    ASSERT_TRUE(ui::testing::tap("submitRecoveryCode.next"));
    ASSERT_TRUE(waitUntil([] { return ui::testing::presentedAlert() != nullptr; }));
    // The button is found by its localized title, so the test does not depend on one language's
    // wording.
    ASSERT_TRUE(ui::testing::tapAlertButton(localizedText("OkButtonTitle"))) << state();
    ui::testing::runUntilIdle();
    EXPECT_EQ(topClass(*coordinator_), "OVASubmitRecoveryCodeViewController");
    auto field = std::dynamic_pointer_cast<ui::TextField>(ui::testing::findView("submitRecoveryCode.field"));
    ASSERT_TRUE(field);
    // Setting the text from code sends no editing event, so the event is sent by hand below;
    // otherwise the screen would not learn that the field was emptied.
    field->setText("");
    field->sendActionsForControlEvents(ui::ControlEvent::EditingChanged);
    // Gives the field the focus again after the alert, so that the typing reaches it.
    ASSERT_TRUE(field->becomeFirstResponder());
    // The key is typed in lower case to show that the case of the entry does not matter.
    std::string lower = key;
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char can hold.
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    ASSERT_TRUE(ui::testing::type("submitRecoveryCode.field", lower));
    ASSERT_TRUE(ui::testing::tap("submitRecoveryCode.next"));
    // Nothing more is typed after the key: the retry has to work from the address and password
    // entered earlier.
    ASSERT_TRUE(waitUntil([&] { return !owner_->calls.empty(); })) << state();
    EXPECT_EQ(owner_->calls, std::vector<std::string>{"finish 0"});
    ASSERT_TRUE(session_->user());
    EXPECT_FALSE(session_->user()->isMFAEnabled()) << "two-factor sign-in is off";
}

// Walks a new account from the free address to the verified one, then checks that a fresh
// coordinator has nothing left to ask.
TEST_P(FlowOnServerTest, ASignUpThroughTheEmailVerificationFinishesWithSignUp) {
    startFlow(true, ui::Environment::phone());
    // The sign-up options found the address free.
    coordinator_->signUpOptionsViewModelShowSignUpWithEmail(
        *std::make_shared<OVASignUpOptionsViewModel>(nullptr), "new.user@example.com");
    ASSERT_TRUE(waitUntil([&] { return topClass(*coordinator_) == "OVASignUpViewController"; }));
    // Checked only after the wait, because the source is set by the queued step and not by the
    // report itself.
    EXPECT_EQ(coordinator_->authenticationSource(), OVAAuthenticationSourceSignUp);
    ASSERT_TRUE(ui::testing::type("signUp.password", "Abcdef12"));
    ASSERT_TRUE(ui::testing::tap("signUp.next"));
    // Signed up and in, the address not yet verified: the verification step with the address.
    ASSERT_TRUE(waitUntil([&] { return topClass(*coordinator_) == "OVAVerifyUserEmailViewController"; })) << state();
    auto verify = std::dynamic_pointer_cast<OVAVerifyUserEmailViewController>(
        coordinator_->navigationController()->viewControllers().back());
    // Also stops the test when the cast failed or the screen has no model, since both are used
    // right after.
    ASSERT_TRUE(verify && verify->viewModel());
    EXPECT_EQ(verify->viewModel()->email(), "new.user@example.com");
    std::string code;
    // The code may reach the server's record only after the screen is shown, so it is polled;
    // anything but six characters counts as not there yet.
    ASSERT_TRUE(waitUntil([&] {
        code = server_->lastCodeSentTo("new.user@example.com");
        return code.size() == 6;
    }));
    ASSERT_TRUE(ui::testing::type("verifyEmail.code", code));
    ASSERT_TRUE(ui::testing::tap("verifyEmail.next"));
    ASSERT_TRUE(waitUntil([&] { return !owner_->calls.empty(); })) << state();
    // The source is 1 from the sign-up step; verifying the address leaves it alone.
    EXPECT_EQ(owner_->calls, std::vector<std::string>{"finish 1"});
    // Signed in with a verified address, a new start finishes at once without a screen.
    owner_->calls.clear();
    auto again = OVAAuthenticationCoordinator::initWithOVCAuth(session_, host_.container, true);
    again->setDelegate(owner_);
    again->start();
    // Checked without running the main queue, so the finish came within start(). It says 0
    // although the account was just signed up, because the new coordinator entered no branch and
    // keeps its initial source.
    EXPECT_EQ(owner_->calls, std::vector<std::string>{"finish 0"});
    // The navigation controller is made only when there is a screen to show, so its absence proves
    // that none was.
    EXPECT_FALSE(again->navigationController());
}

// Signs in on a first device, lowers the limit to one and tries a second device, which must lead
// to the device list.
TEST_P(FlowOnServerTest, PastTheDeviceLimitTheFlowShowsTheDeviceListAndItsCancelAnEmptySignIn) {
    // Made without an authenticator secret, so the password is enough and the flow goes from the
    // sign-in to the device limit with no code step between.
    testing::json body = {{"attributes", {{"email", "many@example.com"}, {"name", "Pat"}, {"email_verified", "true"}}},
                          {"password", "password-1"}};
    ASSERT_EQ(server_->control("POST", "/identity/users", body.dump()).status, 200);
    ASSERT_EQ(signIn("many@example.com", "password-1")->type(), OVASignInResult::kSignedIn);
    // Read while the session still has its user; the limit is set for this id before the sign-out
    // below.
    const std::string userId = session_->userId().value_or("");
    ASSERT_EQ(server_->control("PUT", "/sync/users/" + userId + "/device-limit", R"({"devicesLimit":1})").status, 200);
    signOutHere();
    // The first device still counts after the sign-out. With one of one place taken, this second
    // identity goes past the limit.
    useDevice("device-2");
    startFlow(true, ui::Environment::phone());
    coordinator_->showSignInWithEmail("");
    ui::testing::runUntilIdle();
    ASSERT_TRUE(ui::testing::type("signIn.email", "many@example.com"));
    ASSERT_TRUE(ui::testing::type("signIn.password", "password-1"));
    ASSERT_TRUE(ui::testing::tap("signIn.submit"));
    ASSERT_TRUE(waitUntil([&] { return topClass(*coordinator_) == "OVAResolveDeviceLimitViewController"; })) << state();
    EXPECT_EQ(coordinator_->navigationController()->viewControllers().size(), 2u) << "stacked on the sign-in";
    const auto limit = std::dynamic_pointer_cast<OVAResolveDeviceLimitViewController>(
        coordinator_->navigationController()->viewControllers().back());
    ASSERT_TRUE(limit && limit->viewModel());
    // The number set on the server has come through the sign-in's report into the list's model.
    EXPECT_EQ(limit->viewModel()->deviceLimit(), 1);
    // Goes through the screen's own model, so this also checks that the model is wired to the
    // coordinator.
    limit->viewModel()->cancel();
    ASSERT_TRUE(waitUntil([&] { return topClass(*coordinator_) == "OVASignInViewController"; }));
    ASSERT_EQ(coordinator_->navigationController()->viewControllers().size(), 1u);
    auto signInScreen =
        std::dynamic_pointer_cast<OVASignInViewController>(coordinator_->navigationController()->viewControllers()[0]);
    EXPECT_EQ(signInScreen->viewModel()->email(), "");
    // Cancelling the device list returns to the sign-in; it does not cancel the flow, so the owner
    // hears nothing.
    EXPECT_TRUE(owner_->calls.empty());
}

// Runs each of the four server tests once for each store, eight cases in all; the string is the
// parameter the tests receive.
INSTANTIATE_TEST_SUITE_P(Stores, FlowOnServerTest, ::testing::Values("sqlite", "postgresql"));

}  // namespace
}  // namespace orv
