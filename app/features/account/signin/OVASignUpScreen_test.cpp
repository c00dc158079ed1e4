// The sign-up step: its model's rules alone, and the screen driven in process through
// ui::testing against orvane-cloud, where it makes an account and signs it in.

#include <gtest/gtest.h>

#include "app/features/account/signin/OVAAuthenticationScreens.h"
#include "app/features/account/signin/OVASignUpViewController.h"
#include "app/features/account/signin/kit/OVASignUpData.h"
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

class SignUpCoordinator : public OVASignUpViewModelCoordinatorDelegate {
public:
    void viewModelDidSignIn(OVViewModelProtocol&) override { calls.push_back("didSignIn"); }
    void viewModelShowMultiFactorAuthentication(OVViewModelProtocol&) override { calls.push_back("code"); }
    void viewModelShowResolveDeviceLimit(OVViewModelProtocol&, int64_t limit) override {
        calls.push_back("deviceLimit " + std::to_string(limit));
    }
    void signUpViewModelShowSignInWithEmail(OVASignUpViewModel&, const std::string& email) override {
        calls.push_back("signIn " + email);
    }
    void signUpViewModelDidCancel(OVASignUpViewModel&) override { calls.push_back("cancel"); }
    std::vector<std::string> calls;
};

// The service is null by default, which suits tests of the model's rules alone; a test that really
// signs up has to pass one. The password logic is the real one, so the strengths tested are the
// real rules.
std::shared_ptr<OVASignUpViewModel> signUpModelFor(const std::string& email,
                                                   std::shared_ptr<OVAAuthenticationService> service = nullptr) {
    return std::make_shared<OVASignUpViewModel>(std::move(service), OVASignUpData::signUpDataWithEmail(email),
                                                std::make_shared<OVAWSPasswordSecurityLogic>());
}

TEST(OVASignUpViewModel, SignUpNeedsANameAValidAddressAndAPasswordOfMediumOrHighStrength) {
    struct Case {
        const char* name;
        const char* email;
        const char* password;
        bool allowed;
    };
    // Each refused row differs from the first, accepted row in a single field, so a failure points
    // to one rule.
    const Case cases[] = {
        {"Pat", "pat@example.com", "Abcdef12", true},     // high
        {"Pat", "pat@example.com", "abcdefg1", true},     // medium: eight with a digit
        {"Pat", "pat@example.com", "abcdefgh", false},    // low: one class missing both
        {"Pat", "pat@example.com", "Ab1", false},         // low: short
        {"", "pat@example.com", "Abcdef12", false},       // no name
        {"Pat", "pat@example", "Abcdef12", false},        // not an address
        {"Pat", " pat@example.com\n", "Abcdef12", true},  // trimmed
        {"Pat", "", "Abcdef12", false},
    };
    for (const Case& c : cases) {
        // A new model for each row keeps values from carrying over; its starting address is
        // replaced by setEmail below.
        auto model = signUpModelFor("x@example.com");
        model->setName(c.name);
        model->setEmail(c.email);
        model->setPassword(c.password);
        EXPECT_EQ(model->allowsSignUp(), c.allowed) << c.name << " " << c.email << " " << c.password;
        if (!c.allowed) model->signUp();  // refused: never reaches the (missing) service
    }
    auto model = signUpModelFor("x@example.com");
    model->setEmail("  pat@example.com \n");
    EXPECT_EQ(model->email(), "pat@example.com");
    EXPECT_EQ(model->signUpData()->email(), "pat@example.com") << "the fields live in the data";
}

// Puts the real screen in a window and its model on the fixture's service, with a recording
// coordinator in place of navigation. Tests open a screen, drive it by identifier and then look at
// the recorded calls and the session.
class SignUpScreenTest : public testing::SignInServerTest {
protected:
    void SetUp() override {
        testing::SignInServerTest::SetUp();
        // A fatal failure or a skip in the base SetUp returns from that function alone, so it has
        // to be checked here before the rest relies on the server.
        if (HasFatalFailure() || IsSkipped()) return;
        // Sets the scope's clock to the server's time, so that both sides start from the same now.
        scope_.clock()->setNow(fnd::Date(static_cast<double>(serverNow())));
        // open creates the screen by name, which works only after this registration.
        registerAuthenticationScreens();
        coordinator_ = std::make_shared<SignUpCoordinator>();
        window_ = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 667));
        window_->makeKeyAndVisible();
    }
    void TearDown() override {
        // The screen is detached before the window goes, and both go before the base class takes
        // down what they were using.
        if (window_) window_->setRootViewController(nullptr);
        window_.reset();
        testing::SignInServerTest::TearDown();
    }
    // Connects both delegates before the screen gets the model, and the model before the view is
    // shown. It can be called again within a test: the screen and model_ are replaced, while
    // coordinator_ keeps the calls recorded so far.
    std::shared_ptr<OVASignUpViewController> open(const std::string& email) {
        auto screen = std::dynamic_pointer_cast<OVASignUpViewController>(
            ControllerRegistry::instantiate(std::string("OVAAuthentication/") + OVASignUpViewController::kClassName));
        // ASSERT_TRUE cannot be used in a function that returns a value, hence the expectation.
        EXPECT_TRUE(screen);
        model_ = signUpModelFor(email, service_);
        model_->setCoordinatorDelegate(coordinator_);
        model_->setViewDelegate(screen);
        screen->setViewModel(model_);
        window_->setRootViewController(screen);
        window_->layoutIfNeeded();
        ui::testing::runUntilIdle();
        return screen;
    }
    // The count covers all calls since SetUp, not just new ones. Each poll also advances the UI by
    // 0.05, so timed work can proceed while the test waits; the last runUntilIdle lets the effects
    // of the call settle.
    void waitForCalls(size_t count) {
        EXPECT_TRUE(fnd::testing::runMainUntil(
            [&] {
                ui::testing::advance(0.05);
                return coordinator_->calls.size() >= count;
            },
            60))
            << "the coordinator heard " << coordinator_->calls.size();
        ui::testing::runUntilIdle();
    }
    // Takes the id without its "signUp." prefix. The cast gives null for a view that is not a text
    // field, and callers use the result unchecked, so the id must be one of the screen's fields.
    std::shared_ptr<ui::TextField> field(const char* id) {
        return std::dynamic_pointer_cast<ui::TextField>(ui::testing::findView(std::string("signUp.") + id));
    }
    bool nextEnabled() {
        return std::dynamic_pointer_cast<ui::Button>(ui::testing::findView("signUp.next"))->isEnabled();
    }
    std::shared_ptr<ui::Label> strength() {
        return std::dynamic_pointer_cast<ui::Label>(ui::testing::findView("signUp.strength"));
    }
    // Clears first, so that the text replaces the old one instead of adding to it. EditingChanged
    // is sent by hand for the cleared field, as that is how the screen learns of it; with an empty
    // text this is the whole effect. A failed ASSERT_TRUE leaves this helper, not the calling
    // test.
    void retype(const char* id, const std::string& text) {
        auto f = field(id);
        f->setText("");
        f->sendActionsForControlEvents(ui::ControlEvent::EditingChanged);
        if (!text.empty()) {
            ASSERT_TRUE(ui::testing::type(std::string("signUp.") + id, text));
        }
        ui::testing::runUntilIdle();
    }

    ui::testing::EnvironmentScope scope_;
    std::shared_ptr<SignUpCoordinator> coordinator_;
    std::shared_ptr<OVASignUpViewModel> model_;
    std::shared_ptr<ui::Window> window_;
};

// The fields start from the address; Return walks name, e-mail, password and then signs up;
// the account is made and signed in with the same data.
TEST_P(SignUpScreenTest, TheScreenMakesTheAccountAndSignsItIn) {
    // One address fills two fields: the name gets the part before the @ with its capitals,
    // "Pat.Lee", and the e-mail field the whole address in lower case.
    open("Pat.Lee@Example.com");
    EXPECT_EQ(field("name")->text(), "Pat.Lee");
    EXPECT_EQ(field("email")->text(), "pat.lee@example.com");
    EXPECT_EQ(field("password")->text(), "");
    // Without a password the label holds a single blank, not an empty string.
    EXPECT_EQ(strength()->text(), " ");
    EXPECT_EQ(strength()->textColor(), UIColorOrvane::passwordSecurityLowColor());
    EXPECT_FALSE(nextEnabled());
    EXPECT_TRUE(field("password")->isFirstResponder()) << "the first empty field";

    ASSERT_TRUE(ui::testing::type("signUp.password", "abc"));
    ui::testing::runUntilIdle();
    EXPECT_NE(strength()->text(), " ");
    EXPECT_FALSE(nextEnabled()) << "low strength";
    // Emptying the field has to bring back the starting state, blank text and low colour, not keep
    // the strength of the last password.
    retype("password", "");
    EXPECT_EQ(strength()->text(), " ");
    EXPECT_EQ(strength()->textColor(), UIColorOrvane::passwordSecurityLowColor());
    retype("password", "Abcdef12");
    EXPECT_EQ(strength()->textColor(), UIColorOrvane::passwordSecurityHighColor());
    EXPECT_TRUE(nextEnabled());
    // The empty name also prepares the next step: "Pat" is typed into an empty field and does not
    // follow "Pat.Lee".
    retype("name", "");
    EXPECT_FALSE(nextEnabled()) << "no name, even with a strong password";

    // pressReturn takes no identifier, so the focus decides which field it acts on; the walk
    // starts at the name.
    ASSERT_TRUE(field("name")->becomeFirstResponder());
    ASSERT_TRUE(ui::testing::type("signUp.name", "Pat"));
    ASSERT_TRUE(ui::testing::pressReturn());
    EXPECT_TRUE(field("email")->isFirstResponder());
    ASSERT_TRUE(ui::testing::pressReturn());
    EXPECT_TRUE(field("password")->isFirstResponder());
    // The first two returns moved the focus and nothing else.
    EXPECT_TRUE(coordinator_->calls.empty());
    ASSERT_TRUE(ui::testing::pressReturn()) << "return in the password signs up";
    waitForCalls(1);
    // Comparing the whole list also catches a second or unexpected call.
    EXPECT_EQ(coordinator_->calls, std::vector<std::string>{"didSignIn"});
    EXPECT_TRUE(session_->isLoggedIn());
    ASSERT_TRUE(session_->user());
    EXPECT_EQ(session_->user()->email(), "pat.lee@example.com");
    // The edited name was sent, not the "Pat.Lee" first suggested.
    EXPECT_EQ(session_->user()->name(), "Pat");
    EXPECT_FALSE(ActivityManager::sharedInstance().activityIsShown());
    // The new password signs in again.
    signOutHere();
    // Shows that the server kept the password, which the session from the sign-up alone would not
    // prove.
    EXPECT_EQ(signIn("pat.lee@example.com", "Abcdef12")->type(), OVASignInResult::kSignedIn);
}

// A taken address fails the sign-up with its alert and stays; a sign-in refused after a good
// sign-up shows its alert and sends the user to the sign-in screen with the address.
TEST_P(SignUpScreenTest, FailuresShowTheirAlertAndARefusedSignInLeadsToTheSignInScreen) {
    // Takes the address beforehand, so the form's own attempt collides with an existing account.
    createUser("taken@example.com", "Password-1");
    open("taken@example.com");
    retype("password", "Abcdef12");
    ASSERT_TRUE(ui::testing::tap("signUp.next"));
    // Waits for the alert and not for a coordinator call, because this failure makes none.
    ASSERT_TRUE(fnd::testing::runMainUntil([] { return ui::testing::presentedAlert() != nullptr; }, 60));
    ui::testing::runUntilIdle();
    EXPECT_FALSE(ui::testing::presentedAlert()->message().value_or("").empty());
    EXPECT_TRUE(coordinator_->calls.empty());
    EXPECT_EQ(field("email")->text(), "taken@example.com") << "the fields stay";
    ASSERT_TRUE(ui::testing::tapAlertButton("OK"));
    ui::testing::runUntilIdle();

    // The fault matches the sign-in path and applies once, so the account is still created and the
    // sign-in after it is refused.
    ASSERT_TRUE(server_->armFault(
        R"({"action":"api-error","match":{"path":"/api/sync/signin"},"errorType":"Sync/Unavailable","status":1,"message":"down","times":1})"));
    open("new@example.com");
    retype("password", "Abcdef12");
    ASSERT_TRUE(ui::testing::tap("signUp.next"));
    // The list was still empty after the first part, so one call is enough to wait for.
    waitForCalls(1);
    EXPECT_EQ(coordinator_->calls, std::vector<std::string>{"signIn new@example.com"});
    // The alert gets a wait of its own, as the coordinator's call does not show that it is already
    // up.
    ASSERT_TRUE(fnd::testing::runMainUntil([] { return ui::testing::presentedAlert() != nullptr; }, 60));
    EXPECT_FALSE(session_->isLoggedIn());

    ASSERT_TRUE(ui::testing::tapAlertButton("OK"));
    ASSERT_TRUE(ui::testing::tap("signUp.back"));
    // Looks at the last entry, since the earlier "signIn" call is still in the list.
    EXPECT_EQ(coordinator_->calls.back(), "cancel");
}

// Runs each TEST_P once for each store: two scenarios and two stores make four runs. The plain
// TEST of the model's rules is not repeated.
INSTANTIATE_TEST_SUITE_P(Stores, SignUpScreenTest, ::testing::Values("sqlite", "postgresql"));

}  // namespace
}  // namespace orv
