// The e-mail reminder's alert and the modal verification flow it starts, against orvane-cloud:
// the alert names the address, Cancel changes nothing, Verify presents the code screen over the
// root screen, the code from the server's outbox verifies the address and the session's user is
// saved as verified.

#include <gtest/gtest.h>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/features/account/signin/kit/testing/SignInServerFixture.h"
#include "app/features/account/verification/OVAVerificationScreens.h"
#include "app/features/account/verification/OVCVerifyCodeViewController.h"
#include "app/features/account/verification/OVCVerifyEmailReminder.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"
#include "platform/ui/testing/Input.h"
#include "platform/ui/testing/Presentations.h"

namespace orv {
namespace {

class VerifyEmailReminderTest : public orv::testing::SignInServerTest {
protected:
    void SetUp() override {
        orv::testing::SignInServerTest::SetUp();
        // A failure or a skip in the base SetUp only returns from that method, so without this
        // check the sign-in below would run on a fixture that is not ready.
        if (HasFatalFailure() || IsSkipped()) return;
        registerVerificationScreens();
        // Puts the test's clock on the server's time before the user is created and signed in, so
        // both sides agree on the present.
        scope_.clock()->setNow(fnd::Date(static_cast<double>(serverNow())));
        createUser(kEmail, "Password-1");
        ASSERT_EQ(signIn(kEmail, "Password-1")->type(), OVASignInResult::kSignedIn);
        root_ = ui::create<ui::ViewController>();
        window_ = ui::create<ui::Window>(ui::Environment::current().screenBounds());
        window_->setRootViewController(root_);
        window_->makeKeyAndVisible();
        ui::testing::runUntilIdle();
    }
    void TearDown() override {
        // window_ is still null when SetUp returned early. Otherwise the root screen is detached
        // before the base fixture takes down what it set up.
        if (window_) window_->setRootViewController(nullptr);
        orv::testing::SignInServerTest::TearDown();
    }
    static constexpr const char* kEmail = "pat@example.com";
    // Declared before the screen and the window, so it is destroyed after their references are
    // released: members are destroyed in reverse order.
    ui::testing::EnvironmentScope scope_;
    std::shared_ptr<ui::ViewController> root_;
    std::shared_ptr<ui::Window> window_;
};

// Goes through the alert twice for one signed-in user: Cancel first, then Verify through to the
// stored record. The order matters, because the Cancel part needs an address that is still
// unverified and no flow on screen.
TEST_P(VerifyEmailReminderTest, VerifyStartsTheCodeScreenOverTheRootAndTheOutboxCodeMarksTheUserVerified) {
    auto reminder = std::make_shared<OVCVerifyEmailReminder>(session_);
    EXPECT_TRUE(reminder->isLoggedIn());
    EXPECT_FALSE(reminder->isEmailVerified());
    ASSERT_TRUE(reminder->signInDate());
    EXPECT_DOUBLE_EQ(reminder->signInDate()->timeIntervalSince1970(), session_->user()->loggedInDate());
    // userId() gives an empty string for a missing id while this side falls back to a question
    // mark, so a user without an id fails here instead of matching empty with empty.
    EXPECT_EQ(reminder->userId(), session_->user()->userId().value_or("?"));

    // Cancel: nothing presented, nothing sent.
    const int before = server_->messagesSentTo(kEmail);
    reminder->presentVerifyEmailAlert(*root_);
    ui::testing::runUntilIdle();
    auto alert = ui::testing::presentedAlert();
    ASSERT_TRUE(alert);
    ASSERT_EQ(alert->actions().size(), 2u);
    EXPECT_EQ(alert->actions()[0]->title(), localizedText("CancelButtonTitle")) << "Cancel first";
    EXPECT_EQ(alert->actions()[1]->title(), localizedText("VerifyEmailButtonTitle"));
    EXPECT_EQ(alert->alertTitle().value_or(""), localizedText("OrvaneAccountTitle"));
    EXPECT_EQ(alert->message().value_or(""),
              formatLocalized(localizedText("RemindAlertNeedsVerifyEmailMessage"), {kEmail}));
    ASSERT_TRUE(ui::testing::tapAlertButton(localizedText("CancelButtonTitle")));
    EXPECT_FALSE(root_->presentedViewController());
    // Compared with the count taken before the alert, not with zero, so messages sent while the
    // account was made do not matter.
    EXPECT_EQ(server_->messagesSentTo(kEmail), before);

    // Verify: the modal e-mail step asks for a code; the outbox code verifies.
    reminder->presentVerifyEmailAlert(*root_);
    ui::testing::runUntilIdle();
    // Taps by the identifier and not by the title, which also shows that presentVerifyEmailAlert
    // put the identifier on the action.
    ASSERT_TRUE(ui::testing::tapAlertButton("verifyEmailAlert.verify"));
    ASSERT_TRUE(fnd::testing::runMainUntil([&] { return server_->messagesSentTo(kEmail) > before; }, 60));
    auto sheet = std::dynamic_pointer_cast<ui::NavigationController>(root_->presentedViewController());
    ASSERT_TRUE(sheet) << "the flow's own navigation controller over the root screen";
    auto screen = std::dynamic_pointer_cast<OVCVerifyCodeViewController>(sheet->topViewController());
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->closeItem()->title().value_or(""), localizedText("CloseButtonTitle"));
    // The message can reach the server before the screen has left its wait state, so typing has to
    // wait until the field shows.
    ASSERT_TRUE(fnd::testing::runMainUntil([&] { return !screen->textField.lock()->isHidden(); }, 60))
        << "the wait state ends";
    // Read only after the message count has risen, so this is the code of the present run and not
    // that of an earlier message.
    const std::string code = server_->lastCodeSentTo(kEmail);
    ASSERT_EQ(code.size(), 6u) << code;
    screen->textField.lock()->becomeFirstResponder();
    ui::testing::type(code);
    ASSERT_TRUE(ui::testing::tap("verifyCode.done"));
    // The answer from the server arrives later, so the session is polled, with the user checked
    // for null on each turn.
    ASSERT_TRUE(fnd::testing::runMainUntil([&] { return session_->user() && session_->user()->isEmailVerified(); }, 60));
    ASSERT_TRUE(fnd::testing::runMainUntil([&] { return !root_->presentedViewController(); }, 60)) << "dismissed";
    EXPECT_TRUE(reminder->isEmailVerified());
    // Saved: the stored record reads verified too.
    auto stored = engine->store()->fetchUserWithUserID(session_->user()->userId().value_or(""), false);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->isEmailVerified());
}

// The suite is parameterised, so its test runs twice, once with each of these store names.
INSTANTIATE_TEST_SUITE_P(Stores, VerifyEmailReminderTest, ::testing::Values("sqlite", "postgresql"));

}  // namespace
}  // namespace orv
