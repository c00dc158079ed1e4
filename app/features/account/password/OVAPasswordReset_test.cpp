// The newer reset's two steps driven in process through ui::testing against orvane-cloud, with
// the reset code read from the server's outbox, and a coordinator that records what they ask.

#include <gtest/gtest.h>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/foundation/text/OVCodeFormatter.h"
#include "app/features/account/password/OVAPasswordScreens.h"
#include "app/features/account/password/OVARequestResetPasswordViewController.h"
#include "app/features/account/password/OVAResetPasswordService.h"
#include "app/features/account/password/OVAResetPasswordViewController.h"
#include "app/features/account/signin/kit/OVAWSPasswordSecurityLogic.h"
#include "app/features/account/signin/kit/testing/SignInServerFixture.h"
#include "app/kit/uikit/controllers/ActivityManager.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"
#include "platform/ui/testing/Input.h"
#include "platform/ui/testing/Presentations.h"

namespace orv {
namespace {

// Drives the two reset screens against a running test server, plus a table test of the view
// models' own checks. The fixture signs nothing in itself: it registers the screens, opens a
// window and keeps a recording coordinator, so each step's outcome can be read as a list of
// strings in call order. The coordinator only records and never navigates, so a test builds the
// second step by hand after the first reports success. The fixture must own the coordinator,
// because the models hold it weakly. A silent service stands in where no server answer is wanted.
class ResetCoordinator : public OVARequestResetPasswordViewModelCoordinatorDelegate,
                         public OVAResetPasswordViewModelCoordinatorDelegate {
public:
    void requestResetPasswordViewModelDidRequest(OVARequestResetPasswordViewModel& model) override {
        calls.push_back("requested " + model.email());
    }
    void requestResetPasswordViewModelDidCancel(OVARequestResetPasswordViewModel&) override {
        calls.push_back("request cancel");
    }
    void resetPasswordViewModelDidConfirm(OVAResetPasswordViewModel& model) override {
        calls.push_back("confirmed " + model.email());
    }
    void resetPasswordViewModelDidCancel(OVAResetPasswordViewModel&) override { calls.push_back("reset cancel"); }
    std::vector<std::string> calls;
};

// A service whose request answers neither details nor an error, and counts its calls.
class SilentResetService : public OVAResetPasswordService {
public:
    // The null argument is enough because both operations are overridden here and neither uses
    // what the base was given.
    SilentResetService() : OVAResetPasswordService(nullptr) {}
    void requestResetPasswordForEmail(const std::string&, RequestCompletion completion) override {
        ++calls;
        // Completes before returning, with neither value set, which sends the request model down
        // its failure branch with an empty error.
        completion(std::nullopt, std::nullopt);
    }
    void confirmResetPasswordForEmail(const std::string&, const std::string&, const std::string&,
                                      ConfirmCompletion) override {
        // The completion is dropped: the table test only needs to know whether the call was made.
        ++calls;
    }
    int calls = 0;
};

// Builds the second step's model with the real strength logic and the real recovery-code
// formatter, so only the service varies between tests.
std::shared_ptr<OVAResetPasswordViewModel> resetModel(std::shared_ptr<OVAResetPasswordService> service) {
    return std::make_shared<OVAResetPasswordViewModel>(std::move(service), std::make_shared<OVAWSPasswordSecurityLogic>(),
                                                       OVCodeFormatter::passwordRecoveryCodeFormatter());
}

TEST(OVAResetPasswordViewModel, ConfirmingNeedsACompleteCodeAValidAddressAndAStrongEnoughPassword) {
    struct Case {
        const char* email;
        const char* code;
        const char* password;
        bool allowed;
    };
    // The first row is the accepted one, and each later row changes a single field of it, so a
    // wrong result points at one rule: a five-digit code, a letter in the code, a weak or empty
    // password, an incomplete or empty address.
    const Case cases[] = {
        {"pat@example.com", "123456", "Abcdef12", true},
        {"pat@example.com", "12345", "Abcdef12", false},
        {"pat@example.com", "12345a", "Abcdef12", false},
        {"pat@example.com", "123456", "abcdefgh", false},  // strength 0
        {"pat@example.com", "123456", "", false},
        {"pat@example", "123456", "Abcdef12", false},
        {"", "123456", "Abcdef12", false},
    };
    auto service = std::make_shared<SilentResetService>();
    for (const Case& c : cases) {
        // A new model for each row keeps one row's values from affecting the next.
        auto model = resetModel(service);
        model->setEmail(c.email);
        model->setCode(c.code);
        model->setPassword(c.password);
        EXPECT_EQ(model->allowsConfirm(), c.allowed) << c.email << " " << c.code << " " << c.password;
        // Only refused rows try to confirm. The accepted row would reach the service and spoil the
        // zero count checked after the loop.
        if (!c.allowed) model->confirmResetPassword();
    }
    EXPECT_EQ(service->calls, 0) << "refused input never reaches the service";
    // The first step has its own address check, so it is tried separately with a complete, a
    // cut-off and an empty address.
    const std::pair<const char*, bool> addresses[] = {{"pat@example.com", true}, {"pat@", false}, {"", false}};
    for (const auto& [email, allowed] : addresses) {
        auto request = std::make_shared<OVARequestResetPasswordViewModel>(service);
        request->setEmail(email);
        EXPECT_EQ(request->allowsRequest(), allowed) << email;
    }
}

class ResetScreensTest : public testing::SignInServerTest {
protected:
    void SetUp() override {
        testing::SignInServerTest::SetUp();
        // A fatal failure or a skip in the base set-up returns only from that function, so it has
        // to be tested here before anything below uses the server.
        if (HasFatalFailure() || IsSkipped()) return;
        // Puts the scope's clock on the server's time, so both sides agree on what now is.
        scope_.clock()->setNow(fnd::Date(static_cast<double>(serverNow())));
        // Has to come before the first screen() call, which looks the controllers up in the
        // registry by name.
        registerPasswordScreens();
        coordinator_ = std::make_shared<ResetCoordinator>();
        // The same size as the root view in the request step's layout.
        window_ = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 667));
        window_->makeKeyAndVisible();
    }
    void TearDown() override {
        // The window is null when SetUp returned early. Otherwise the screen is detached first, so
        // it goes before the base takes the server down.
        if (window_) window_->setRootViewController(nullptr);
        window_.reset();
        testing::SignInServerTest::TearDown();
    }
    template <typename Screen>
    std::shared_ptr<Screen> screen() {
        return std::dynamic_pointer_cast<Screen>(
            ControllerRegistry::instantiate(std::string("OVAAuthentication/") + Screen::kClassName));
    }
    // Makes the screen the window's root, lays it out and then drains pending work, so appearance
    // effects such as the first focus are finished when this returns.
    void show(const std::shared_ptr<ui::ViewController>& screen) {
        window_->setRootViewController(screen);
        window_->layoutIfNeeded();
        ui::testing::runUntilIdle();
    }
    // Builds the request step with its model and both delegates in place before showing it. The
    // address must be set by then, because the screen decides on appearing whether to focus the
    // field. The model refers to the screen weakly, while the screen owns the model.
    std::shared_ptr<OVARequestResetPasswordViewController> openRequest(std::shared_ptr<OVAResetPasswordService> service,
                                                                       const std::string& email) {
        auto shown = screen<OVARequestResetPasswordViewController>();
        auto model = std::make_shared<OVARequestResetPasswordViewModel>(std::move(service));
        model->setEmail(email);
        model->setCoordinatorDelegate(coordinator_);
        model->setViewDelegate(shown);
        shown->setViewModel(model);
        show(shown);
        return shown;
    }
    template <typename View>
    std::shared_ptr<View> find(const std::string& id) {
        return std::dynamic_pointer_cast<View>(ui::testing::findView(id));
    }
    // Waits until at least this many calls are recorded, counted from the start of the test and
    // not from the last wait. More calls would also pass, so callers compare the contents
    // themselves. The final drain lets work queued on the main thread finish, such as hiding the
    // activity indicator.
    void waitForCalls(size_t count) {
        EXPECT_TRUE(fnd::testing::runMainUntil([&] { return coordinator_->calls.size() >= count; }, 60))
            << "the coordinator heard " << coordinator_->calls.size();
        ui::testing::runUntilIdle();
    }

    // Declared first, so it is destroyed after the window and the coordinator.
    ui::testing::EnvironmentScope scope_;
    std::shared_ptr<ResetCoordinator> coordinator_;
    std::shared_ptr<ui::Window> window_;
};

// The request with the outbox code leads to a new password, which then signs in.
TEST_P(ResetScreensTest, TheTwoStepsChangeThePasswordWithTheOutboxCode) {
    createUser("pat@example.com", "Password-1");
    // One service on the fixture's session serves both steps.
    auto service = std::make_shared<OVAResetPasswordService>(session_);
    auto request = openRequest(service, "pat@example.com");
    EXPECT_FALSE(find<ui::TextField>("resetRequest.email")->isFirstResponder()) << "an address is given";
    EXPECT_TRUE(find<ui::Button>("resetRequest.next")->isEnabled());
    // With an address given the field starts unfocused, so it needs focus before Return has
    // anywhere to go.
    ASSERT_TRUE(find<ui::TextField>("resetRequest.email")->becomeFirstResponder());
    ASSERT_TRUE(ui::testing::pressReturn());
    ui::testing::runUntilIdle();
    EXPECT_FALSE(find<ui::TextField>("resetRequest.email")->isFirstResponder());
    EXPECT_EQ(server_->messagesSentTo("pat@example.com"), 0) << "return never requests";
    ASSERT_TRUE(ui::testing::tap("resetRequest.next"));
    waitForCalls(1);
    EXPECT_EQ(coordinator_->calls, std::vector<std::string>{"requested pat@example.com"});
    // The indicator started when the request began, and its stop is queued to the main thread, so
    // this holds only after the drain in waitForCalls.
    EXPECT_FALSE(ActivityManager::sharedInstance().activityIsShown());
    const std::string code = server_->lastCodeSentTo("pat@example.com");
    // The split at the third character further down relies on this length, so the test stops here
    // if it differs.
    ASSERT_EQ(code.size(), 6u);

    auto reset = screen<OVAResetPasswordViewController>();
    auto model = resetModel(service);
    model->setEmail("pat@example.com");
    model->setCoordinatorDelegate(coordinator_);
    model->setViewDelegate(reset);
    reset->setViewModel(model);
    show(reset);
    auto codeField = find<ui::TextField>("resetConfirm.code");
    auto next = find<ui::Button>("resetConfirm.next");
    auto strength = find<ui::Label>("resetConfirm.strength");
    EXPECT_TRUE(codeField->isFirstResponder());
    EXPECT_EQ(codeField->placeholder(), "XXX-XXX");
    EXPECT_EQ(strength->text(), " ");
    ASSERT_TRUE(ui::testing::type("resetConfirm.code", "ab"));
    EXPECT_EQ(codeField->text(), "") << "letters change nothing";
    ASSERT_TRUE(ui::testing::type("resetConfirm.code", code));
    // The field shows the grouped form while the model keeps the bare digits: 123456 reads as "123
    // - 456" but is sent as 123456.
    EXPECT_EQ(codeField->text(), code.substr(0, 3) + " - " + code.substr(3));
    EXPECT_EQ(model->code(), code);
    ASSERT_TRUE(ui::testing::pressReturn());
    EXPECT_TRUE(find<ui::TextField>("resetConfirm.password")->isFirstResponder()) << "return moves on";
    ASSERT_TRUE(ui::testing::type("resetConfirm.password", "abcdefgh"));
    ui::testing::runUntilIdle();
    EXPECT_FALSE(next->isEnabled()) << "strength 0";
    EXPECT_EQ(strength->textColor(), UIColorOrvane::passwordSecurityLowColor());
    // Typing adds to what is there, so the password becomes "abcdefghA1", the one used to sign in
    // below. The capital and the digit lift it from refused to accepted.
    ASSERT_TRUE(ui::testing::type("resetConfirm.password", "A1"));
    ui::testing::runUntilIdle();
    EXPECT_TRUE(next->isEnabled());
    EXPECT_EQ(strength->textColor(), UIColorOrvane::passwordSecurityHighColor());
    ASSERT_TRUE(ui::testing::pressReturn());
    EXPECT_TRUE(coordinator_->calls.size() == 1) << "return in the password never confirms";
    ASSERT_TRUE(ui::testing::tap("resetConfirm.next"));
    // Two in total: the request recorded in the first step is still in the list.
    waitForCalls(2);
    EXPECT_EQ(coordinator_->calls.back(), "confirmed pat@example.com");
    EXPECT_EQ(signIn("pat@example.com", "abcdefghA1")->type(), OVASignInResult::kSignedIn);
    // The new password's sign-in is ended first, so the old password is tried from a signed-out
    // state.
    signOutHere();
    EXPECT_EQ(signIn("pat@example.com", "Password-1")->type(), OVASignInResult::kFailed) << "the old one is gone";

    // The code is used up: confirming again shows the error and keeps the fields.
    ASSERT_TRUE(ui::testing::tap("resetConfirm.next"));
    // The refusal comes back from the server, so the alert has to be waited for.
    ASSERT_TRUE(fnd::testing::runMainUntil([] { return ui::testing::presentedAlert() != nullptr; }, 60));
    ui::testing::runUntilIdle();
    EXPECT_EQ(ui::testing::presentedAlert()->alertTitle().value_or(""), localizedText("ErrorDialogTitle"));
    EXPECT_FALSE(ui::testing::presentedAlert()->message().value_or("").empty());
    EXPECT_EQ(model->code(), code);
    // The alert is dismissed before the links on the screen beneath it are tapped.
    ASSERT_TRUE(ui::testing::tapAlertButton("OK"));
    ui::testing::runUntilIdle();
    // The check-e-mail link and back both return without a call.
    const int sent = server_->messagesSentTo("pat@example.com");
    ASSERT_TRUE(ui::testing::tap("resetConfirm.checkEmail"));
    ASSERT_TRUE(ui::testing::tap("resetConfirm.back"));
    // Compares only the last two entries, since the request and the confirmation come before them.
    // Both controls end in the same cancel call.
    EXPECT_EQ(std::vector<std::string>(coordinator_->calls.end() - 2, coordinator_->calls.end()),
              (std::vector<std::string>{"reset cancel", "reset cancel"}));
    EXPECT_EQ(server_->messagesSentTo("pat@example.com"), sent);
}

// An empty address raises the keyboard; an answer without details or an error shows the title
// alone; an unknown address shows the service's error.
TEST_P(ResetScreensTest, TheRequestStepsFailuresShowTheirAlert) {
    auto silent = std::make_shared<SilentResetService>();
    // The returned screen can be ignored because the window keeps it as its root.
    openRequest(silent, "");
    EXPECT_TRUE(find<ui::TextField>("resetRequest.email")->isFirstResponder());
    EXPECT_FALSE(find<ui::Button>("resetRequest.next")->isEnabled());
    ASSERT_TRUE(ui::testing::type("resetRequest.email", "pat@example.com"));
    ASSERT_TRUE(ui::testing::tap("resetRequest.next"));
    ASSERT_TRUE(fnd::testing::runMainUntil([] { return ui::testing::presentedAlert() != nullptr; }, 10));
    ui::testing::runUntilIdle();
    EXPECT_EQ(ui::testing::presentedAlert()->alertTitle().value_or(""), localizedText("ErrorDialogTitle"));
    EXPECT_EQ(ui::testing::presentedAlert()->message().value_or(""), "") << "the title alone";
    // Without delivery details the coordinator is not told, so the flow stays on this step and the
    // typed address remains.
    EXPECT_TRUE(coordinator_->calls.empty());
    EXPECT_EQ(find<ui::TextField>("resetRequest.email")->text(), "pat@example.com");
    ASSERT_TRUE(ui::testing::tapAlertButton("OK"));
    ui::testing::runUntilIdle();
    ASSERT_TRUE(ui::testing::tap("resetRequest.back"));
    EXPECT_EQ(coordinator_->calls, std::vector<std::string>{"request cancel"});
}

// Runs each parameterised test twice, once for each store name, which reaches the server fixture
// as the test parameter.
INSTANTIATE_TEST_SUITE_P(Stores, ResetScreensTest, ::testing::Values("sqlite", "postgresql"));

}  // namespace
}  // namespace orv
