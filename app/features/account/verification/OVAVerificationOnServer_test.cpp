// The code models and the newer e-mail verification step against orvane-cloud, with the codes
// the server wrote to its outbox; the countdowns run on the manual clock.

#include <gtest/gtest.h>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/foundation/text/OVCodeFormatter.h"
#include "app/features/account/signin/kit/testing/SignInServerFixture.h"
#include "app/features/account/verification/OVAVerificationScreens.h"
#include "app/features/account/verification/OVAVerifyUserEmailViewController.h"
#include "app/features/account/verification/OVCBaseVerifyCodeViewModel.h"
#include "app/features/account/verification/testing/VerificationRecorders.h"
#include "app/kit/uikit/controllers/ActivityManager.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"
#include "platform/ui/testing/Input.h"
#include "platform/ui/testing/Presentations.h"

namespace orv {
namespace {

using testing::RecordingCountdown;
using testing::RecordingDefaults;

// What a code model asked of its screen and its flow, as text.
class RecordingCodeScreen : public OVCVerifyCodeViewModelUIDelegate, public OVCVerifyCodeViewModelDelegate {
public:
    void baseViewModelUIDelegateStartActivity() override { calls.push_back("start"); }
    void baseViewModelUIDelegateStopActivity() override { calls.push_back("stop"); }
    void baseViewModelUIDelegateShowAlertWithMessage(const std::string& message) override {
        calls.push_back("alert " + message);
    }
    void baseViewModelUIDelegateShowDialog(const std::string& title, const std::string& ok, const std::string& cancel,
                                           std::function<void()> okBlock, std::function<void()> cancelBlock) override {
        calls.push_back("dialog " + title + " [" + ok + "]" + (cancel.empty() && !cancelBlock ? "" : " [cancel]"));
        dialogOk = std::move(okBlock);
    }
    void verifyCodeViewModelUIDelegateClearCodeTextField() override { calls.push_back("clear"); }
    void verifyCodeViewModelVerificationSuccess(OVCVerifyCodeViewModelProtocol&) override { calls.push_back("success"); }
    void verifyCodeViewModelVerificationCancel(OVCVerifyCodeViewModelProtocol&) override { calls.push_back("cancel"); }

    std::vector<std::string> calls;
    std::function<void()> dialogOk;
};

class NewerEmailCoordinator : public OVAVerifyUserEmailViewModelCoordinatorDelegate {
public:
    void verifyUserEmailViewModelDidFinish(OVAVerifyUserEmailViewModel&) override { calls.push_back("finish"); }
    void verifyUserEmailViewModelDidCancel(OVAVerifyUserEmailViewModel&) override { calls.push_back("cancel"); }
    std::vector<std::string> calls;
};

class VerificationOnServerTest : public orv::testing::SignInServerTest {
protected:
    void SetUp() override {
        orv::testing::SignInServerTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        scope_.clock()->setNow(fnd::Date(static_cast<double>(serverNow())));
        createUser(kEmail, "Password-1");
        ASSERT_EQ(signIn(kEmail, "Password-1")->type(), OVASignInResult::kSignedIn);
        userId_ = session_->userId().value_or("");
        ASSERT_FALSE(userId_.empty());
    }
    // A model of `kind` wired to the recorders, its time kept in `store_`.
    template <typename Model>
    std::shared_ptr<Model> model(const std::string& destination, OVCVerifyCodeViewModelProtocol::DeliveryDetailsList details = {}) {
        auto made = std::make_shared<Model>(destination, std::move(details));
        made->setOvcAuth(session_);
        made->setUiDelegate(screen_);
        made->setDelegate(screen_);
        auto manager = std::make_shared<OVCDeliveryCodeManager>();
        manager->setUserDefaults(store_);
        manager->setRequestTimeKey(made->requestTimeKey());
        manager->setUiDelegate(countdown_);
        made->setDeliveryCodeManager(manager);
        return made;
    }
    // Runs the main queue until the screen heard `call` (the session answers asynchronously).
    void waitForCall(const std::string& call) {
        EXPECT_TRUE(fnd::testing::runMainUntil(
            [&] { return std::find(screen_->calls.begin(), screen_->calls.end(), call) != screen_->calls.end(); }, 60))
            << call << " never came; heard " << ::testing::PrintToString(screen_->calls);
    }
    std::string emailKey() const { return "EmailCodeRequestTimeKey-" + std::string(kEmail) + "-" + userId_; }

    static constexpr const char* kEmail = "pat@example.com";
    ui::testing::EnvironmentScope scope_;
    std::shared_ptr<RecordingDefaults> store_ = std::make_shared<RecordingDefaults>();
    std::shared_ptr<RecordingCountdown> countdown_ = std::make_shared<RecordingCountdown>();
    std::shared_ptr<RecordingCodeScreen> screen_ = std::make_shared<RecordingCodeScreen>();
    std::string userId_;
};

TEST_P(VerificationOnServerTest, TheEmailModelRequestsOnceResendsAndVerifiesWithTheOutboxCode) {
    auto email = model<OVCVerifyEmailViewModel>(kEmail);
    EXPECT_EQ(email->requestTimeKey(), emailKey());
    const int before = server_->messagesSentTo(kEmail);
    email->start();
    waitForCall("stop");
    EXPECT_EQ(server_->messagesSentTo(kEmail), before + 1);
    EXPECT_TRUE(store_->values.count(emailKey())) << "the request time is kept";
    EXPECT_EQ(countdown_->calls.back(), "show") << "the countdown runs";
    // A second start of the same model, and a new model within 180 s, ask for nothing.
    email->start();
    ui::testing::advance(30);
    auto again = model<OVCVerifyEmailViewModel>(kEmail);
    again->start();
    ui::testing::runUntilIdle();
    EXPECT_EQ(server_->messagesSentTo(kEmail), before + 1);
    EXPECT_EQ(countdown_->lastText(), "00:30") << "the new model resumes the countdown";

    // After the window a resend sends a new code, clears the field and confirms.
    ui::testing::advance(31);
    screen_->calls.clear();
    again->resendCode();
    waitForCall("alert " + localizedText("AWSEmailResendConfirmationComplete"));
    EXPECT_EQ(screen_->calls, (std::vector<std::string>{"start", "stop", "clear",
                                                       "alert " + localizedText("AWSEmailResendConfirmationComplete")}));
    EXPECT_EQ(server_->messagesSentTo(kEmail), before + 2);

    // A wrong code: its alert and the field cleared; the outbox code verifies.
    const std::string code = server_->lastCodeSentTo(kEmail);
    ASSERT_EQ(code.size(), 6u);
    screen_->calls.clear();
    again->verifyCode(code == "000000" ? "111111" : "000000");
    waitForCall("clear");
    ASSERT_EQ(screen_->calls.size(), 4u);
    EXPECT_EQ(screen_->calls[2].rfind("alert ", 0), 0u);
    EXPECT_NE(screen_->calls[2], "alert ") << "the session's message";
    // The account's flags as the device last had them: the answer of the mailing list sets them.
    session_->user()->setTipsAndRecommendations(false);
    session_->saveUserToStore(session_->user());
    screen_->calls.clear();
    again->verifyCode(code);
    waitForCall("success");
    EXPECT_EQ(screen_->calls, (std::vector<std::string>{"start", "stop", "success"}));
    EXPECT_FALSE(store_->values.count(emailKey())) << "the request time is removed";
    EXPECT_TRUE(session_->user()->isEmailVerified());
    // The mailing-list answer reaches the user, which is saved a second later.
    EXPECT_TRUE(fnd::testing::runMainUntil(
        [&] {
            ui::testing::advance(0.25);
            return session_->fetchUserFromStore(userId_, false)->tipsAndRecommendations();
        },
        30));

    // With the time gone, the next verification of the address asks at once.
    auto next = model<OVCVerifyEmailViewModel>(kEmail);
    screen_->calls.clear();
    next->start();
    waitForCall("stop");
    EXPECT_EQ(server_->messagesSentTo(kEmail), before + 3);
}

TEST_P(VerificationOnServerTest, DetailsFromTheStepBeforeStartTheWindowWithoutARequest) {
    const int before = server_->messagesSentTo(kEmail);
    auto email = model<OVCVerifyEmailViewModel>(kEmail, std::vector<OVCCodeDeliveryDetails>{{2, kEmail, "email"}});
    email->start();
    ui::testing::runUntilIdle();
    EXPECT_EQ(server_->messagesSentTo(kEmail), before);
    EXPECT_TRUE(screen_->calls.empty());
    EXPECT_NEAR(store_->values[emailKey()].doubleValue(), scope_.clock()->now().timeIntervalSince1970(), 1e-6);
    EXPECT_EQ(countdown_->calls, (std::vector<std::string>{"hide", "01:00", "show"}))
        << "the window runs from the recorded time";
    // Past 180 s a new model asks again, once.
    ui::testing::advance(181);
    auto later = model<OVCVerifyEmailViewModel>(kEmail, std::vector<OVCCodeDeliveryDetails>{});
    later->start();
    later->start();
    waitForCall("stop");
    ui::testing::runUntilIdle();
    EXPECT_EQ(server_->messagesSentTo(kEmail), before + 1);
    EXPECT_TRUE(later->codeRequested());
}

TEST_P(VerificationOnServerTest, ThePhoneModelKeepsTheFieldOnAGoodResendAndVerifies) {
    const std::string phone = "+15550100";
    // Setting the number sends its first code; the model gets its delivery details.
    std::optional<std::vector<OVCCodeDeliveryDetails>> sent;
    bool set = false;
    session_->updateUserAttributes({{"phone_number", phone}},
                                   [&](const auto& list, const auto&) {
                                       sent = list;
                                       set = true;
                                   });
    ASSERT_TRUE(fnd::testing::runMainUntil([&] { return set; }, 30));
    ASSERT_TRUE(sent && !sent->empty());
    auto model = this->model<OVCVerifyPhoneViewModel>(phone, sent);
    EXPECT_EQ(model->requestTimeKey(), "PhoneCodeRequestTimeKey-" + phone + "-" + userId_);
    model->start();
    EXPECT_EQ(server_->messagesSentTo(phone), 1);
    ui::testing::advance(61);
    model->resendCode();
    waitForCall("alert " + localizedText("AWSEmailResendConfirmationComplete"));
    EXPECT_EQ(screen_->calls, (std::vector<std::string>{"start", "stop",
                                                       "alert " + localizedText("AWSEmailResendConfirmationComplete")}))
        << "the code field keeps its text";
    EXPECT_EQ(server_->messagesSentTo(phone), 2);
    screen_->calls.clear();
    model->verifyCode(server_->lastCodeSentTo(phone));
    waitForCall("success");
    EXPECT_FALSE(store_->values.count(model->requestTimeKey()));
    EXPECT_TRUE(session_->user()->isPhoneNumberVerified());
}

// A first request the service refuses shows one dialog whose OK gives the step up.
TEST_P(VerificationOnServerTest, AFailedFirstRequestsDialogCancelsTheStep) {
    auto model = this->model<OVCVerifyPhoneViewModel>("+15550199");  // no number on the account
    model->start();
    ASSERT_TRUE(fnd::testing::runMainUntil([&] { return static_cast<bool>(screen_->dialogOk); }, 60))
        << ::testing::PrintToString(screen_->calls);
    ASSERT_EQ(screen_->calls.size(), 3u);
    EXPECT_EQ(screen_->calls[2].rfind("dialog ", 0), 0u);
    EXPECT_NE(screen_->calls[2].find("[" + localizedText("OkButtonTitle") + "]"), std::string::npos);
    EXPECT_EQ(screen_->calls[2].find("[cancel]"), std::string::npos) << "no cancel button";
    EXPECT_FALSE(store_->values.count(model->requestTimeKey())) << "nothing was sent";
    screen_->dialogOk();
    EXPECT_EQ(screen_->calls.back(), "cancel");
}

TEST(OVCBaseVerifyCodeViewModel, TheAbstractOperationsRaise) {
    auto base = std::make_shared<OVCBaseVerifyCodeViewModel>();
    const std::function<void()> calls[] = {
        [&] { (void)base->title(); },     [&] { (void)base->info(); },   [&] { (void)base->requestTimeKey(); },
        [&] { base->requestCode(); },      [&] { base->resendCode(); },    [&] { base->verifyCode("123456"); },
    };
    for (const auto& call : calls) {
        try {
            call();
            ADD_FAILURE() << "no exception";
        } catch (const OVCBaseVerifyCodeViewModel::BaseClassError& error) {
            EXPECT_STREQ(error.what(), "Need implement this method!");
        }
    }
    EXPECT_STREQ(OVCBaseVerifyCodeViewModel::BaseClassError::kName, "Base class");
}

// The newer step on the manual clock: the first request goes out while the step is set up (no
// wait view), the countdown label counts to the resend date and the link waits for it; the
// outbox code verifies the address and the coordinator hears it at once.
TEST_P(VerificationOnServerTest, TheNewerStepRequestsCountsDownAndVerifiesTheAddress) {
    registerVerificationScreens();
    auto coordinator = std::make_shared<NewerEmailCoordinator>();
    const auto open = [&] {
        auto model = std::make_shared<OVAVerifyUserEmailViewModel>(session_, OVCodeFormatter::сonfirmationCodeFormatter());
        model->deliveryCodeManager()->setUserDefaults(store_);
        model->setCoordinatorDelegate(coordinator);
        model->setEmail(kEmail);
        auto screen = std::dynamic_pointer_cast<OVAVerifyUserEmailViewController>(ControllerRegistry::instantiate(
            std::string("OVAAuthentication/") + OVAVerifyUserEmailViewController::kClassName));
        EXPECT_TRUE(screen);
        model->setViewDelegate(screen);
        screen->setViewModel(model);
        return std::make_pair(model, screen);
    };
    auto window = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 667));
    window->makeKeyAndVisible();
    const int before = server_->messagesSentTo(kEmail);
    auto [model, screen] = open();
    window->setRootViewController(screen);
    window->layoutIfNeeded();
    EXPECT_FALSE(ActivityManager::sharedInstance().activityIsShown()) << "the screen was not yet the view delegate";
    ASSERT_TRUE(fnd::testing::runMainUntil([&] { return store_->values.count(emailKey()) > 0; }, 60));
    ui::testing::runUntilIdle();
    EXPECT_EQ(server_->messagesSentTo(kEmail), before + 1);
    EXPECT_FALSE(ActivityManager::sharedInstance().activityIsShown());
    auto link = screen->resendCodeButton.lock();
    auto timer = screen->resendTimerLabel.lock();
    auto next = screen->nextButton.lock();
    auto field = screen->codeTextField.lock();
    ASSERT_TRUE(link && timer && next && field);
    EXPECT_FALSE(link->isEnabled());
    EXPECT_EQ(link->alpha(), 0.5);
    EXPECT_FALSE(timer->isHidden());
    EXPECT_TRUE(timer->isCounting());
    ASSERT_TRUE(timer->endDate());
    EXPECT_DOUBLE_EQ(timer->endDate()->timeIntervalSince1970(), model->allowedResendDate().timeIntervalSince1970());
    EXPECT_EQ(field->placeholder(), "XX-XX-XX");
    EXPECT_TRUE(field->isFirstResponder()) << "an empty code takes the keyboard";
    for (int second = 0; second < 60; ++second) ui::testing::advance(1);
    ui::testing::runUntilIdle();
    EXPECT_TRUE(link->isEnabled()) << "the window is over";
    EXPECT_EQ(link->alpha(), 1.0);
    EXPECT_TRUE(timer->isHidden());

    const std::string code = server_->lastCodeSentTo(kEmail);
    ASSERT_EQ(code.size(), 6u);
    const std::string wrong = code == "000000" ? "111111" : "000000";
    ASSERT_TRUE(ui::testing::type("verifyEmail.code", wrong.substr(0, 5) + "x"));
    ui::testing::runUntilIdle();
    EXPECT_FALSE(next->isEnabled()) << "five digits; the letter is refused";
    ASSERT_TRUE(ui::testing::type("verifyEmail.code", wrong.substr(5)));
    ui::testing::runUntilIdle();
    EXPECT_EQ(field->text(), wrong.substr(0, 2) + " - " + wrong.substr(2, 2) + " - " + wrong.substr(4, 2));
    EXPECT_TRUE(next->isEnabled());
    ASSERT_TRUE(ui::testing::tap("verifyEmail.next"));
    ASSERT_TRUE(fnd::testing::runMainUntil([] { return ui::testing::presentedAlert() != nullptr; }, 60));
    ui::testing::runUntilIdle();
    EXPECT_EQ(ui::testing::presentedAlert()->alertTitle().value_or(""), localizedText("ErrorDialogTitle"));
    EXPECT_TRUE(next->isEnabled()) << "the code stays for correcting";
    EXPECT_TRUE(coordinator->calls.empty());
    ASSERT_TRUE(ui::testing::tapAlertButton("OK"));
    ui::testing::runUntilIdle();
    field->setText("");
    field->sendActionsForControlEvents(ui::ControlEvent::EditingChanged);
    ASSERT_TRUE(ui::testing::type("verifyEmail.code", code));
    ASSERT_TRUE(ui::testing::tap("verifyEmail.next"));
    ASSERT_TRUE(fnd::testing::runMainUntil([&] { return !coordinator->calls.empty(); }, 60));
    EXPECT_EQ(coordinator->calls, std::vector<std::string>{"finish"});
    EXPECT_TRUE(session_->user()->isEmailVerified());
    EXPECT_TRUE(store_->values.count(emailKey())) << "the newer step keeps the request time";

    // Within 180 s of that request a new step sends nothing; back cancels.
    auto [again, againScreen] = open();
    window->setRootViewController(againScreen);
    ui::testing::runUntilIdle();
    EXPECT_EQ(server_->messagesSentTo(kEmail), before + 1);
    EXPECT_TRUE(again->allowsResend());
    ASSERT_TRUE(ui::testing::tap("verifyEmail.back"));
    EXPECT_EQ(coordinator->calls.back(), "cancel");
    window->setRootViewController(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Stores, VerificationOnServerTest, ::testing::Values("sqlite", "postgresql"));

}  // namespace
}  // namespace orv
