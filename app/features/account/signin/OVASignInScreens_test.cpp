// The newer flow's three screens driven in process through ui::testing, with a real session
// against orvane-cloud where they sign in or ask the service, and a coordinator that records
// what the screens ask of it.

#include <gtest/gtest.h>

#include "app/features/account/signin/OVAAuthenticationScreens.h"
#include "app/domain/account/federated/testing/HostedSignInClient.h"
#include "app/features/account/signin/OVAProviderOptionsViewController.h"
#include "app/features/account/signin/OVASignInViewController.h"
#include "app/features/account/signin/OVASignUpOptionsViewController.h"
#include "app/features/account/signin/kit/OVATermsAndPrivacyPages.h"
#include "app/features/account/signin/kit/testing/SignInServerFixture.h"
#include "app/kit/uikit/controllers/ActivityManager.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/AnimationLog.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"
#include "platform/ui/testing/Input.h"
#include "platform/ui/testing/Presentations.h"
#include "platform/ui/testing/TreeDump.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

// Every call a screen's model makes on the flow's coordinator, as text.
class RecordingCoordinator : public OVAProviderOptionsViewModelCoordinatorDelegate,
                             public OVASignInViewModelCoordinatorDelegate,
                             public OVASignUpOptionsViewModelCoordinatorDelegate {
public:
    // The calling model is not recorded, so calls from several models share one list in the order
    // they came. A value follows the name after a space: a limit of 1 gives "deviceLimit 1", and
    // an empty address leaves the space at the end, as in "reset ".
    void viewModelDidSignIn(OVViewModelProtocol&) override { calls.push_back("didSignIn"); }
    void viewModelShowMultiFactorAuthentication(OVViewModelProtocol&) override { calls.push_back("code"); }
    void viewModelShowResolveDeviceLimit(OVViewModelProtocol&, int64_t limit) override {
        calls.push_back("deviceLimit " + std::to_string(limit));
    }
    void viewModelShowTermsOfService(OVViewModelProtocol&) override { calls.push_back("terms"); }
    void viewModelShowPrivacyPolicy(OVViewModelProtocol&) override { calls.push_back("privacy"); }
    void providerOptionsViewModelShowSignUp(OVAProviderOptionsViewModel&) override { calls.push_back("signUp"); }
    void signInViewModelShowResetPasswordWithEmail(OVASignInViewModel&, const std::string& email) override {
        calls.push_back("reset " + email);
    }
    void signInViewModel(OVASignInViewModel&) override { calls.push_back("switchToSignUp"); }
    void signUpOptionsViewModelShowSignUpWithEmail(OVASignUpOptionsViewModel&, const std::string& email) override {
        calls.push_back("signUpWithEmail " + email);
    }
    void signUpOptionsViewModelShowSignUpWithOption(OVASignUpOptionsViewModel&, uint64_t option) override {
        calls.push_back("signUpWithOption " + std::to_string(option));
    }
    void signUpOptionsViewModelShowSignInWithEmail(OVASignUpOptionsViewModel&, const std::string& email) override {
        calls.push_back("signInWithEmail " + email);
    }
    // Not cleared between the steps of a test, so counts and positions run from the start of the
    // test.
    std::vector<std::string> calls;
};

// Builds a screen the way the app's registry does, by its class name. The result is null when the
// registry gives another type, which is why most callers assert on it first. The screens must be
// registered before, as SetUp does.
template <typename Screen>
std::shared_ptr<Screen> screenFromRegistry() {
    return std::dynamic_pointer_cast<Screen>(
        ControllerRegistry::instantiate(std::string("OVAAuthentication/") + Screen::kClassName));
}

// Models alone: what needs no server.
TEST(OVASignInViewModel, TheAddressIsTrimmedAndMustBeValidWithAPassword) {
    struct Case {
        const char* typed;
        const char* password;
        const char* stored;
        bool allowed;
    };
    // The first row shows the trimming at both ends, including the line break. The last three each
    // break one condition: no password, no address, and an address without the at sign.
    const Case cases[] = {
        {"  pat@example.com \n", "p", "pat@example.com", true},
        {"pat@example.c", "p", "pat@example.c", false},   // a last label of one letter
        {"pat@example.co", "p", "pat@example.co", true},  // two pass
        {"pat@example.com", "", "pat@example.com", false},
        {"", "p", "", false},
        {"pat.example.com", "p", "pat.example.com", false},
    };
    for (const Case& c : cases) {
        // A new model for each row, so no password or address is carried over from the row before.
        auto model = std::make_shared<OVASignInViewModel>(nullptr);
        model->setEmail(c.typed);
        model->setPassword(c.password);
        EXPECT_EQ(model->email(), c.stored) << c.typed;
        EXPECT_EQ(model->allowsSignIn(), c.allowed) << c.typed;
        if (!c.allowed) model->signIn();  // refused: never reaches the (missing) service
    }
}

TEST(OVASignInViewModel, TheResetAndTheSwitchPassTheAddressOnlyWhenValid) {
    auto coordinator = std::make_shared<RecordingCoordinator>();
    auto signIn = std::make_shared<OVASignInViewModel>(nullptr);
    signIn->setCoordinatorDelegate(coordinator);
    auto signUp = std::make_shared<OVASignUpOptionsViewModel>(nullptr);
    signUp->setCoordinatorDelegate(coordinator);
    // The first address has no dot in its domain and counts as invalid, the second is valid. An
    // invalid one does not stop the reset or the switch: the coordinator is still asked, with an
    // empty address, hence "reset " and "signInWithEmail " in the expected list.
    for (const char* email : {"pat@example", "pat@example.com"}) {
        signIn->setEmail(email);
        signIn->resetPassword();
        signUp->setEmail(email);
        signUp->switchToSignIn();
        EXPECT_EQ(signUp->allowsSignUp(), std::string(email) == "pat@example.com");
        signUp->signUpWithEmail();  // refused ones send nothing (there is no client)
    }
    // Google goes straight to the coordinator as option 1 and works without a client. The list
    // compared below is complete, so it also proves that signUpWithEmail told the coordinator
    // nothing in either round.
    signUp->signUpWithGoogle();
    EXPECT_EQ(coordinator->calls, (std::vector<std::string>{"reset ", "signInWithEmail ", "reset pat@example.com",
                                                            "signInWithEmail pat@example.com", "signUpWithOption 1"}));
}

// Adds to the server fixture what the screens need: their registration, a key window to show them
// in, and the recording coordinator. The server, the service and the session come from the base.
class ScreensOnServerTest : public testing::SignInServerTest {
protected:
    void SetUp() override {
        testing::SignInServerTest::SetUp();
        // A fatal failure or a skip in the base's SetUp only returns from that function, so it has
        // to be checked here before its members are used. The window then stays null, which
        // TearDown allows for.
        if (HasFatalFailure() || IsSkipped()) return;
        // The user pool's sign-in signs the time: the screens' manual clock starts at now.
        scope_.clock()->setNow(fnd::Date(static_cast<double>(serverNow())));
        registerAuthenticationScreens();
        // The providers are static and outlive the fixture, so TearDown takes them away again to
        // keep them from reaching other tests.
        OVATermsAndPrivacyPages::setProviders([] { return std::string("https://example.com/terms"); },
                                              [] { return std::string("https://example.com/privacy"); });
        // The fixture owns the coordinator, because a model such as the provider choice's holds it
        // only weakly.
        coordinator_ = std::make_shared<RecordingCoordinator>();
        window_ = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 667));
        window_->makeKeyAndVisible();
    }
    void TearDown() override {
        // The screen is let go before the window, and both before the base's TearDown, so no
        // screen is left when the server side is taken down.
        if (window_) window_->setRootViewController(nullptr);
        window_.reset();
        OVATermsAndPrivacyPages::setProviders(nullptr, nullptr);
        testing::SignInServerTest::TearDown();
    }
    // Replaces whatever screen was shown, so one test can go through several. Layout and the
    // waiting tasks are finished before it returns, and the caller can look for controls and tap
    // at once.
    void show(const std::shared_ptr<ui::ViewController>& screen) {
        window_->setRootViewController(screen);
        window_->layoutIfNeeded();
        ui::testing::runUntilIdle();
    }
    // Runs the main queue until the coordinator heard `count` calls.
    // The session polls for an earlier flow's end with delayed tasks: the manual clock moves on.
    void waitForCalls(size_t count) {
        // The count is the total since the test began, not the number of new calls: after one
        // sign-in was heard, waiting for the next takes 2. More calls than asked for also end the
        // wait, so callers compare the list itself where the exact number matters.
        EXPECT_TRUE(fnd::testing::runMainUntil(
            [&] {
                // The condition moves the clock by 0.05 seconds each time it is tried. Without
                // this, delayed tasks would never come due, since the manual clock does not run by
                // itself.
                ui::testing::advance(0.05);
                return coordinator_->calls.size() >= count;
            },
            60))
            << "the coordinator heard " << coordinator_->calls.size();
        // Lets the work behind the last call finish, so that a surplus call would be in the list
        // before the caller compares it.
        ui::testing::runUntilIdle();
    }
    std::string alertMessage() {
        // Unlike waitForCalls, this wait leaves the manual clock where it is.
        EXPECT_TRUE(fnd::testing::runMainUntil([] { return ui::testing::presentedAlert() != nullptr; }, 60));
        ui::testing::runUntilIdle();
        const auto alert = ui::testing::presentedAlert();
        // No alert and an alert without a message both give an empty string, so a check for a text
        // that is not empty covers both.
        return alert ? alert->message().value_or("") : "";
    }

    // Declared before the coordinator and the window, so it is made first and destroyed last, and
    // the test environment is in place for as long as they exist.
    ui::testing::EnvironmentScope scope_;
    std::shared_ptr<RecordingCoordinator> coordinator_;
    std::shared_ptr<ui::Window> window_;
};

// E-mail on the provider choice only asks the coordinator for the sign-up options: no
// activity, no call to the service.
TEST_P(ScreensOnServerTest, TheProviderChoicesEmailButtonLeadsToTheSignUpOptions) {
    auto screen = screenFromRegistry<OVAProviderOptionsViewController>();
    ASSERT_TRUE(screen);
    auto model = std::make_shared<OVAProviderOptionsViewModel>(service_);
    model->setCoordinatorDelegate(coordinator_);
    // The model holds the screen weakly and the screen owns the model, so the two do not keep each
    // other alive. The wiring is done before show, which puts the screen in the window.
    model->setViewDelegate(screen);
    screen->setViewModel(model);
    show(screen);
    EXPECT_FALSE(ui::testing::findView("providerOptions.email")) << "behind more";
    // The log is shared by the whole process. It is emptied here because the counts below are
    // exact.
    ui::AnimationLog::shared().clear();
    ASSERT_TRUE(ui::testing::tap("providerOptions.showMore"));
    ui::testing::runUntilIdle();
    ASSERT_EQ(ui::AnimationLog::shared().entries().size(), 1u);
    EXPECT_EQ(ui::AnimationLog::shared().entries()[0].duration, 0.5);
    EXPECT_FALSE(ui::testing::findView("providerOptions.showMore")) << "hidden once the fade ended";
    ASSERT_TRUE(ui::testing::tap("providerOptions.email"));
    ui::testing::runUntilIdle();
    // The whole list is compared, so opening the group behind "more" must not have told the
    // coordinator anything either.
    EXPECT_EQ(coordinator_->calls, std::vector<std::string>{"signUp"});
    EXPECT_FALSE(ActivityManager::sharedInstance().activityIsShown());
    ASSERT_TRUE(ui::testing::tap("providerOptions.hideMore"));
    ui::testing::runUntilIdle();
    // The log was not emptied in between: one entry from showing the group and one from hiding it
    // make two, so the tap on e-mail started no animation.
    ASSERT_EQ(ui::AnimationLog::shared().entries().size(), 2u);
    EXPECT_EQ(ui::AnimationLog::shared().entries()[1].duration, 0.5);
    EXPECT_FALSE(ui::testing::findView("providerOptions.email"));
    EXPECT_TRUE(ui::testing::findView("providerOptions.showMore"));
}

// The Apple button signs the hosted identity in: the cloud service takes the federated
// session's user, and the coordinator hears the sign-in once.
TEST_P(ScreensOnServerTest, TheAppleButtonSignsTheHostedIdentityIn) {
    // Declared before the client that uses its path, so the folder is removed after the client is
    // gone.
    fnd::testing::TemporaryFolder folder;
    testing::HostedSignInClient hosted(*server_, folder.path());
    // The approval has to be there before the tap, since nothing in the test answers a sign-in
    // page later. The address given here is the one expected of the session's user at the end.
    ASSERT_TRUE(hosted.approve("SignInWithApple", "000777.apple", "robin@example.com"));
    auto screen = screenFromRegistry<OVAProviderOptionsViewController>();
    ASSERT_TRUE(screen);
    auto model = std::make_shared<OVAProviderOptionsViewModel>(service_);
    model->setCoordinatorDelegate(coordinator_);
    model->setViewDelegate(screen);
    screen->setViewModel(model);
    show(screen);
    ASSERT_TRUE(ui::testing::tap("providerOptions.apple"));
    waitForCalls(1);
    // Comparing the whole list, not just its last entry, is what proves that the sign-in was
    // reported once.
    EXPECT_EQ(coordinator_->calls, std::vector<std::string>{"didSignIn"});
    EXPECT_TRUE(session_->isLoggedIn());
    ASSERT_TRUE(session_->user());
    // The type tells a session that came through Apple from one opened with a password.
    EXPECT_EQ(session_->user()->authenticationType(), "apple_account");
    EXPECT_EQ(session_->user()->email(), "robin@example.com");
}

// A taken address shows "AWSRegistrationErrorCode2" with it; a free one reaches the sign-up.
TEST_P(ScreensOnServerTest, TheSignUpOptionsCheckTheAddressWithTheService) {
    createUser("pat@example.com", "password-1");
    // Pat signs in once so that the service has the user.
    ASSERT_EQ(signIn("pat@example.com", "password-1")->type(), OVASignInResult::kSignedIn);
    auto screen = screenFromRegistry<OVASignUpOptionsViewController>();
    ASSERT_TRUE(screen);
    // This model takes the API client directly, where the provider choice and the sign-in screen
    // take the service.
    auto model = std::make_shared<OVASignUpOptionsViewModel>(cloud_->apiClient());
    model->setCoordinatorDelegate(coordinator_);
    model->setViewDelegate(screen);
    screen->setViewModel(model);
    show(screen);
    EXPECT_FALSE(std::dynamic_pointer_cast<ui::Button>(ui::testing::findView("signUpOptions.submit"))->isEnabled());
    ASSERT_TRUE(ui::testing::type("signUpOptions.email", "Pat@Example.com"));
    EXPECT_EQ(model->email(), "pat@example.com") << "typed capitals go in as small letters";
    ASSERT_TRUE(ui::testing::tap("signUpOptions.submit"));
    // The message carries the address in small letters, as the model stored it and not as it was
    // typed.
    EXPECT_EQ(alertMessage(), "An account with the e-mail address pat@example.com already exists.");
    // A taken address keeps the user on this screen: the alert is the only answer, and the
    // coordinator is not asked to move on.
    EXPECT_TRUE(coordinator_->calls.empty());
    ASSERT_TRUE(ui::testing::tapAlertButton("OK"));
    ui::testing::runUntilIdle();

    auto field = std::dynamic_pointer_cast<ui::TextField>(ui::testing::findView("signUpOptions.email"));
    // The event is sent by hand so that the screen hears of the emptied field as it would after
    // real typing.
    field->setText("");
    field->sendActionsForControlEvents(ui::ControlEvent::EditingChanged);
    ASSERT_TRUE(ui::testing::type("signUpOptions.email", "new@example.com"));
    ASSERT_TRUE(ui::testing::tap("signUpOptions.submit"));
    // The free address is reported after the service has answered, so the test has to wait. The
    // Google tap below needs no answer and is in the list as soon as the tap returns.
    waitForCalls(1);
    EXPECT_EQ(coordinator_->calls, std::vector<std::string>{"signUpWithEmail new@example.com"});
    ASSERT_TRUE(ui::testing::tap("signUpOptions.google"));
    ASSERT_TRUE(ui::testing::tap("signUpOptions.facebook"));
    EXPECT_EQ(coordinator_->calls.back(), "signUpWithOption 1") << "the Facebook button has no action";
}

// The sign-in screen signs a real account in, asks for the code of an account with the
// authenticator, and hands the device limit to the coordinator.
TEST_P(ScreensOnServerTest, TheSignInScreenSignsInAndHandsOnTheNextSteps) {
    // Two accounts for two endings: Pat has a password only and gets signed in, Mia also has an
    // authenticator secret and is asked for a code.
    createUser("pat@example.com", "password-1");
    createUser("mia@example.com", "password-2", testing::kSecret);
    struct Step {
        const char* email;
        const char* password;
        const char* heard;
    };
    // Opens a new screen and model with the address already filled in. The coordinator stays the
    // same, so its list grows through all the steps of this test.
    auto open = [&](const std::string& email) {
        auto screen = screenFromRegistry<OVASignInViewController>();
        auto model = std::make_shared<OVASignInViewModel>(service_);
        model->setEmail(email);
        model->setCoordinatorDelegate(coordinator_);
        model->setViewDelegate(screen);
        screen->setViewModel(model);
        show(screen);
        return screen;
    };
    auto screen = open("");
    // The focus starts in the first field that still needs input: the e-mail when there is no
    // address, the password when the address is given, as Mia's screen shows further down.
    EXPECT_TRUE(std::dynamic_pointer_cast<ui::TextField>(ui::testing::findView("signIn.email"))->isFirstResponder());
    // The leading space is deliberate: the sign-in below must work all the same, because the model
    // trims the address. Submit is still disabled after it, since the password is missing.
    ASSERT_TRUE(ui::testing::type("signIn.email", " pat@example.com"));
    EXPECT_FALSE(std::dynamic_pointer_cast<ui::Button>(ui::testing::findView("signIn.submit"))->isEnabled());
    // Return in the e-mail field moves the focus on to the password, and does not sign in.
    ASSERT_TRUE(ui::testing::pressReturn());
    EXPECT_TRUE(std::dynamic_pointer_cast<ui::TextField>(ui::testing::findView("signIn.password"))->isFirstResponder());
    ASSERT_TRUE(ui::testing::type("signIn.password", "password-1"));
    ASSERT_TRUE(ui::testing::pressReturn()) << "return in the password signs in";
    waitForCalls(1);
    EXPECT_EQ(coordinator_->calls.back(), "didSignIn");
    EXPECT_TRUE(session_->isLoggedIn());
    // The activity shown during the sign-in must be gone once the result has been reported.
    EXPECT_FALSE(ActivityManager::sharedInstance().activityIsShown());
    signOutHere();

    // Pat's own limit of one device, met from a second device.
    ASSERT_EQ(signIn("pat@example.com", "password-1")->type(), OVASignInResult::kSignedIn);
    // The id can be read only while the session is signed in, so the sign-out has to come after
    // it.
    const std::string userId = session_->userId().value_or("");
    ASSERT_EQ(server_->control("PUT", "/sync/users/" + userId + "/device-limit", R"({"devicesLimit":1})").status, 200);
    signOutHere();
    // The device used so far still counts after signing out. With a limit of 1, the second device
    // is one too many, and the coordinator hears "deviceLimit 1" where it would otherwise hear of
    // a sign-in.
    useDevice("device-2");
    screen = open("pat@example.com");
    ASSERT_TRUE(ui::testing::type("signIn.password", "password-1"));
    ASSERT_TRUE(ui::testing::tap("signIn.submit"));
    // Two in total: the first sign-in's "didSignIn" and the call expected now.
    waitForCalls(2);
    EXPECT_EQ(coordinator_->calls.back(), "deviceLimit 1");

    // A wrong password: the alert with the service's error, the fields kept.
    signOutHere();
    useDevice("device-1");
    screen = open("pat@example.com");
    ASSERT_TRUE(ui::testing::type("signIn.password", "wrong-password"));
    ASSERT_TRUE(ui::testing::tap("signIn.submit"));
    // The exact wording is left to the service; the test asks only that there is an alert with a
    // message.
    EXPECT_FALSE(alertMessage().empty());
    EXPECT_EQ(std::dynamic_pointer_cast<ui::TextField>(ui::testing::findView("signIn.email"))->text(), "pat@example.com");
    ASSERT_TRUE(ui::testing::tapAlertButton("OK"));

    // The links and the reset.
    const size_t before = coordinator_->calls.size();
    ASSERT_TRUE(ui::testing::tap("signIn.termsOfService"));
    ASSERT_TRUE(ui::testing::tap("signIn.privacyPolicy"));
    ASSERT_TRUE(ui::testing::tap("signIn.resetPassword"));
    // Only the calls made since the count was taken are compared, in order. A position is kept and
    // not an iterator, because adding calls may move the vector's storage.
    EXPECT_EQ(std::vector<std::string>(coordinator_->calls.begin() + before, coordinator_->calls.end()),
              (std::vector<std::string>{"terms", "privacy", "reset pat@example.com"}));

    // An account with the authenticator: the code is asked for. The wrong password's flow
    // still waits; the new sign-in ends it first, on the screens' manual clock.
    signOutHere();
    screen = open("mia@example.com");
    EXPECT_TRUE(std::dynamic_pointer_cast<ui::TextField>(ui::testing::findView("signIn.password"))->isFirstResponder());
    ASSERT_TRUE(ui::testing::type("signIn.password", "password-2"));
    ASSERT_TRUE(ui::testing::tap("signIn.submit"));
    // The target is worked out once, before the wait begins: the calls heard so far plus one.
    waitForCalls(coordinator_->calls.size() + 1);
    EXPECT_EQ(coordinator_->calls.back(), "code");

}

// Runs each server test twice, once for each store. The two tests of the models alone need no
// server and run once.
INSTANTIATE_TEST_SUITE_P(Stores, ScreensOnServerTest, ::testing::Values("sqlite", "postgresql"));

}  // namespace
}  // namespace orv
