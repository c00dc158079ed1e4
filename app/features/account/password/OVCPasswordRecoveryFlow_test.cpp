// The older recovery sheet driven through ui::testing with the session's two calls answered in
// place of a server: the new-password page's rules (strength and exact repetition, the strength
// line, Return, the focus, the small-phone constants) and the flow's page table (the 60 s
// window for any address, the stored key replaced on each success, wrong and expired codes to
// the re-entry page with its countdown, success through "AWSRestorePasswordDone", cancel
// without a call, the new-password page made once).

#include <gtest/gtest.h>

#include <deque>

#include "app/core/foundation/mapping/GeneralErrors.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/features/account/password/OVAPasswordScreens.h"
#include "app/features/account/password/OVCEnterPasswordRecoveryCodeViewController.h"
#include "app/features/account/password/OVCEnterPasswordRecoveryCodeWithBackToEmailEnterViewModel.h"
#include "app/features/account/password/OVCEnterPasswordRecoveryCodeWithResendViewModel.h"
#include "app/features/account/password/OVCEnterPasswordViewController.h"
#include "app/features/account/password/OVCEnterRecoveryEmailViewController.h"
#include "app/features/account/password/OVCPasswordRecoveryMasterViewController.h"
#include "app/features/account/signin/kit/OVAWSPasswordSecurityLogic.h"
#include "app/features/account/verification/OVCDeliveryCodeManager.h"
#include "app/features/account/verification/testing/VerificationRecorders.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/views/PasswordTextField.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/Input.h"
#include "platform/ui/testing/Presentations.h"

namespace orv {
namespace {

// What the new-password page was told.
class PasswordScreenRecorder : public OVCEnterPasswordViewModelUIDelegate, public OVCEnterPasswordViewModelDelegate {
public:
    void enableResetButton() override { enabled = true; }
    void disableResetButton() override { enabled = false; }
    void updatePasswordSecurityText(const std::string& text, int64_t type) override {
        strengthText = text;
        strength = type;
    }
    void baseViewModelUIDelegateShowAlertWithMessage(const std::string& message) override { alerts.push_back(message); }
    void enterPasswordViewModelSubmitPassword(const std::string& password) override { submitted.push_back(password); }
    void enterPasswordViewModelDidCanceled() override { ++cancels; }
    // The starting values are ones the model should overwrite: enabled begins as true so that
    // viewDidLoad's switch to off can be seen, and "unset" and -1 cannot be mistaken for an empty
    // line or a low rating.
    bool enabled = true;
    std::string strengthText = "unset";
    int64_t strength = -1;
    std::vector<std::string> alerts;
    std::vector<std::string> submitted;
    int cancels = 0;
};

TEST(OVCEnterPasswordViewModel, ResetNeedsMediumOrHighAndAnExactlyEqualRepetition) {
    struct Case {
        const char* password;
        const char* retype;
        bool enabled;
        int64_t strength;
    };
    // One model runs through all the rows, so the button has to go on and off again between them.
    // The row with empty texts has to stay last, because the check after the loop reads the state
    // it leaves.
    const Case cases[] = {
        {"abc", "abc", false, 0},             // low, even when repeated
        {"Abcdef1", "Abcdef1", true, 1},      // medium
        {"Abcdefgh1", "Abcdefgh1", true, 2},  // high
        {"Abcdef1", "Abcdef1 ", false, 1},    // a trailing space: nothing is trimmed
        {"Abcdef1 ", "Abcdef1", false, 2},    // the space counts towards the length
        {"Abcdef1", "abcdef1", false, 1},     // case counts
        {"Abcdef1", "", false, 1},
        {"", "", false, 0},                   // cleared: off, and the line empty
    };
    auto screen = std::make_shared<PasswordScreenRecorder>();
    OVCEnterPasswordViewModel model("pat@example.com");
    model.setPasswordSecurityLogic(std::make_shared<OVAWSPasswordSecurityLogic>());
    model.setViewModelUIDelegate(screen);
    model.viewDidLoad();
    EXPECT_FALSE(screen->enabled);
    const OVAWSPasswordSecurityLogic logic;
    for (const Case& c : cases) {
        model.passwordTextDidChanged(c.password, c.retype);
        EXPECT_EQ(screen->enabled, c.enabled) << "'" << c.password << "' / '" << c.retype << "'";
        EXPECT_EQ(screen->strength, c.strength) << c.password;
        // The expected name comes from a second instance of the same logic, so the test follows
        // the wording of the strength names and fixes just the rating numbers. An empty password
        // expects an empty line although its rating is 0, the same as for "abc".
        const std::string expected = *c.password ? logic.passwordSecurityTypeName(c.strength).value_or("?") : "";
        EXPECT_EQ(screen->strengthText, expected) << c.password;
    }
    EXPECT_FALSE(screen->strengthText.size()) << "an empty password leaves the line empty";
}

TEST(OVCEnterPasswordViewModel, SubmitSendsOnlyEqualPasswordsAndCloseCancels) {
    auto screen = std::make_shared<PasswordScreenRecorder>();
    OVCEnterPasswordViewModel model("pat@example.com");
    // The recorder stands on both sides here, as the screen that receives the alert and as the
    // owner that receives the password. No strength logic is set, so the outcome depends on
    // comparing the two texts.
    model.setViewModelUIDelegate(screen);
    model.setDelegate(screen);
    model.submitClickWithPassword("Abcdef1", "Abcdef2");
    EXPECT_TRUE(screen->submitted.empty());
    EXPECT_EQ(screen->alerts, std::vector<std::string>{localizedText("ErrorAccountPasswordConfirmationMessage")});
    model.submitClickWithPassword("Abcdef1", "Abcdef1");
    EXPECT_EQ(screen->submitted, std::vector<std::string>{"Abcdef1"});
    model.closeClick();
    EXPECT_EQ(screen->cancels, 1);
}

// The session's two calls answered from a script, on a later turn of the main queue as the
// session does.
class ScriptedRecoveryModel : public OVCPasswordRecoveryViewModel {
public:
    struct RequestAnswer {
        bool sent;
        std::optional<fnd::Error> error;
    };
    struct ConfirmAnswer {
        bool success;
        std::optional<fnd::Error> error;
    };
    using OVCPasswordRecoveryViewModel::OVCPasswordRecoveryViewModel;

    // Answers are used from the front, one for each call. An empty queue means success, so a test
    // scripts no more than the answers up to its last special one.
    std::deque<RequestAnswer> requestAnswers;
    std::deque<ConfirmAnswer> confirmAnswers;
    std::vector<std::string> calls;

protected:
    void requestForgotPassword(const std::string& email, OVCAuth::DeliveryCompletion completion) override {
        calls.push_back("request " + email);
        // The answer is copied before pop_front destroys the element it came from.
        const RequestAnswer answer = requestAnswers.empty() ? RequestAnswer{true, std::nullopt} : requestAnswers.front();
        if (!requestAnswers.empty()) requestAnswers.pop_front();
        // Both values are captured by copy, because the block runs after this method has returned.
        fnd::DispatchQueue::main().async([answer, completion] {
            std::optional<OVCCodeDeliveryDetails> details;
            // With sent false and no error the completion gets neither details nor an error, a
            // case AFailedRequestAlertsWithTheErrorAndStoresNothing uses on purpose.
            if (answer.sent) details = OVCCodeDeliveryDetails{2, "p***@example.com", "email"};
            completion(details, answer.error);
        });
    }
    void confirmForgotPassword(const std::string& email, const std::string& code, const std::string& password,
                               OVCAuth::Completion completion) override {
        // The three values go into one string, so a test can check address, code and password
        // together with the order of the calls.
        calls.push_back("confirm " + email + " " + code + " " + password);
        const ConfirmAnswer answer = confirmAnswers.empty() ? ConfirmAnswer{true, std::nullopt} : confirmAnswers.front();
        if (!confirmAnswers.empty()) confirmAnswers.pop_front();
        fnd::DispatchQueue::main().async([answer, completion] { completion(answer.success, answer.error); });
    }
};

class SheetOwner : public OVCPasswordRecoveryMasterViewControllerDelegate {
public:
    void passwordRecoveryMasterViewControllerDidRecoverySuccess() override { calls.push_back("success"); }
    void passwordRecoveryMasterViewControllerDidCancel() override { calls.push_back("cancel"); }
    std::vector<std::string> calls;
};

// The kind becomes the error's code within the app's own message domain, and the text becomes the
// description the alerts show. Both parts matter: the confirmation table has a row with code 3 in
// another domain that must not count as a wrong code.
fnd::Error poolError(int64_t kind, const std::string& text) {
    return fnd::Error(kOrvaneMessageErrorDomain, kind, {{fnd::kLocalizedDescriptionKey, fnd::Value(text)}});
}

// Runs the whole sheet with its real pages. The manager and the store belong to the fixture rather
// than to a model, so a test that makes a second model still shares the request window and the
// stored key with the first.
class RecoveryFlowTest : public testing::UIKitTest {
protected:
    void SetUp() override {
        registerPasswordScreens();
        // The manager writes to the recording store, which is how the tests see both the keys left
        // behind and the order of the writes.
        manager_->setUserDefaults(store_);
        model_ = std::make_shared<ScriptedRecoveryModel>(nullptr, manager_);
    }
    void TearDown() override {
        if (window_) window_->setRootViewController(nullptr);
        // The countdown is stopped after the window lets go of the sheet, so it does not run on
        // past the test.
        manager_->stopResendCodeTimerIfNeeds();
    }
    // The sheet made as the older flow's coordinator makes it, shown on its own.
    void open(const std::string& email) {
        sheet_ = std::dynamic_pointer_cast<OVCPasswordRecoveryMasterViewController>(
            ControllerRegistry::instantiate("AWS/OVCPasswordRecoveryMasterViewController"));
        // A failed ASSERT leaves this helper but not the test that called it, so later lines of
        // that test would still run with an empty sheet_.
        ASSERT_TRUE(sheet_);
        sheet_->setDelegate(owner_);
        // The sheet is both the model's screen and its owner. The address is set before the model
        // is given to the sheet and the window shows it, since the e-mail page takes its text when
        // it loads.
        model_->setUiDelegate(sheet_);
        model_->setDelegate(sheet_);
        model_->setUserEmail(email);
        sheet_->setViewModel(model_);
        window_ = ui::create<ui::Window>(ui::Environment::current().screenBounds());
        window_->setRootViewController(sheet_);
        window_->makeKeyAndVisible();
        settle();
    }
    // The first run delivers the scripted answers queued on the main queue, the second of clock
    // time lets delayed work come due, and the last run finishes what that started. Each call uses
    // up one second of the request window, which the waits in the tests below have to allow for.
    static void settle() {
        ui::testing::runUntilIdle();
        ui::testing::advance(1);
        ui::testing::runUntilIdle();
    }
    void typeEmail(const std::string& email) {
        auto field = sheet_->enterRecoveryEmailViewController()->emailTextField.lock();
        field->becomeFirstResponder();
        // The field may hold the sign-in address or an earlier one, and typing adds to what is
        // there.
        field->setText("");
        // Typed input goes to the first responder and is reported as a change, which lets the
        // model judge the new address.
        ui::testing::type(email);
    }
    void continueFromEmail() {
        ASSERT_TRUE(ui::testing::tap("recoveryEmail.continue"));
        settle();
    }
    // Expects the code page to be showing. The code is not sent anywhere at this point: it travels
    // with the password in the confirm call.
    void enterCode(const std::string& code) {
        sheet_->enterPasswordRecoveryCodeViewController()->textField.lock()->becomeFirstResponder();
        ui::testing::type(code);
        ASSERT_TRUE(ui::testing::tap("groupedCode.next"));
        settle();
    }
    void enterPasswords(const std::string& password, const std::string& retype) {
        const auto& page = sheet_->enterPasswordViewController();
        page->passwordTextField.lock()->becomeFirstResponder();
        // The page is kept between visits with its texts, so both fields are emptied before
        // typing.
        page->passwordTextField.lock()->setText("");
        ui::testing::type(password);
        page->retypePasswordTextField.lock()->becomeFirstResponder();
        page->retypePasswordTextField.lock()->setText("");
        ui::testing::type(retype);
    }
    std::string alertMessage() const {
        auto alert = ui::testing::presentedAlert();
        // An alert without a message gives an empty string and no alert gives "(no alert)", so a
        // test can tell the two apart.
        return alert ? alert->message().value_or("") : "(no alert)";
    }
    std::vector<std::string> storedKeys() const {
        std::vector<std::string> keys;
        for (const auto& [key, value] : store_->values) keys.push_back(key);
        return keys;
    }
    std::shared_ptr<testing::RecordingDefaults> store_ = std::make_shared<testing::RecordingDefaults>();
    std::shared_ptr<OVCDeliveryCodeManager> manager_ = std::make_shared<OVCDeliveryCodeManager>();
    std::shared_ptr<ScriptedRecoveryModel> model_;
    std::shared_ptr<SheetOwner> owner_ = std::make_shared<SheetOwner>();
    std::shared_ptr<OVCPasswordRecoveryMasterViewController> sheet_;
    std::shared_ptr<ui::Window> window_;
};

// The indexes used throughout are 0 for the e-mail page, 1 for the code page and 2 for the
// new-password page.
TEST_F(RecoveryFlowTest, TheSheetOpensOnTheEmailPageWithTheSignInAddress) {
    open("pat@example.com");
    EXPECT_EQ(sheet_->currentControllerIndex(), 0);
    EXPECT_EQ(sheet_->titleLabel.lock()->text(), localizedText("ResetPassword"));
    auto email = sheet_->enterRecoveryEmailViewController();
    EXPECT_EQ(email->emailTextField.lock()->text(), "pat@example.com");
    EXPECT_TRUE(email->requestRecoveryButton.lock()->isUserInteractionEnabled());
    // The first sheet is taken off its window before open replaces both. open works on model_, so
    // the new model has to be assigned first.
    window_->setRootViewController(nullptr);
    auto other = std::make_shared<ScriptedRecoveryModel>(nullptr, manager_);
    model_ = other;
    open("");
    EXPECT_FALSE(sheet_->enterRecoveryEmailViewController()->requestRecoveryButton.lock()->isUserInteractionEnabled())
        << "an empty address leaves Continue off";
}

TEST_F(RecoveryFlowTest, ARequestWithinAMinuteOfTheLastGoesStraightToTheCodePageForAnyAddress) {
    open("pat@example.com");
    continueFromEmail();
    ASSERT_EQ(model_->calls, std::vector<std::string>{"request pat@example.com"});
    EXPECT_EQ(sheet_->currentControllerIndex(), 1);
    auto page = sheet_->enterPasswordRecoveryCodeViewController();
    EXPECT_TRUE(std::dynamic_pointer_cast<OVCEnterPasswordRecoveryCodeWithBackToEmailEnterViewModel>(page->viewModel()))
        << "the first-code variant";
    // Kept as a copy to compare with the keys found after the second request.
    const auto firstKeys = storedKeys();
    ASSERT_EQ(firstKeys.size(), 1u);
    // The answer arrived before settle moved the clock on by a second, so the key's date is one
    // second before now.
    EXPECT_EQ(firstKeys[0], OVCPasswordRecoveryViewModel::requestTimeKeyForDate(fnd::Clock::current()->now().addingTimeInterval(-1)))
        << "the key names the date of the successful request";
    EXPECT_EQ(firstKeys[0].rfind("PasswordRecoveryRequestTime-", 0), 0u);

    // Back by the link, another address, within the minute: no request.
    ASSERT_TRUE(ui::testing::tap("groupedCode.link"));
    settle();
    EXPECT_EQ(sheet_->currentControllerIndex(), 0);
    typeEmail("sam@example.org");
    continueFromEmail();
    EXPECT_EQ(model_->calls.size(), 1u) << "no second request inside the window";
    EXPECT_EQ(sheet_->currentControllerIndex(), 1);
    // The new address is taken over even though no request went out for it.
    EXPECT_EQ(model_->userEmail(), "sam@example.org");

    // After the minute a new request goes out and replaces the stored key.
    ASSERT_TRUE(ui::testing::tap("groupedCode.link"));
    settle();
    // The window counts from the first request. The four settles since then took four seconds, so
    // these sixty steps bring the clock to at least 64 s after it.
    for (int second = 0; second < 60; ++second) ui::testing::advance(1);
    // The field still holds the second address, so nothing is typed again before the request.
    continueFromEmail();
    EXPECT_EQ(model_->calls, (std::vector<std::string>{"request pat@example.com", "request sam@example.org"}));
    const auto secondKeys = storedKeys();
    ASSERT_EQ(secondKeys.size(), 1u) << "the old key's time removed";
    EXPECT_NE(secondKeys[0], firstKeys[0]);
    EXPECT_EQ(manager_->requestTimeKey(), secondKeys[0]);
    // The replacement's order: stop, remove the old, the new key saved, synchronised.
    const std::vector<std::string> tail(store_->calls.end() - 4, store_->calls.end());
    // Removing the old key before setting the new one means the store does not hold two of them at
    // any point of the replacement.
    EXPECT_EQ(tail, (std::vector<std::string>{"remove " + firstKeys[0], "synchronize", "set " + secondKeys[0],
                                              "synchronize"}));
}

TEST_F(RecoveryFlowTest, AFailedRequestAlertsWithTheErrorAndStoresNothing) {
    // The first answer is a refusal with a text, the second a failure with neither details nor an
    // error.
    model_->requestAnswers = {{false, poolError(34, "No account uses this address.")}, {false, std::nullopt}};
    open("pat@example.com");
    continueFromEmail();
    EXPECT_EQ(alertMessage(), "No account uses this address.");
    // No title at all, unlike the alert after a successful reset, whose title is present but
    // empty.
    EXPECT_FALSE(ui::testing::presentedAlert()->alertTitle());
    ASSERT_TRUE(ui::testing::tapAlertButton(localizedText("OkButtonTitle")));
    EXPECT_EQ(sheet_->currentControllerIndex(), 0);
    EXPECT_TRUE(store_->values.empty());
    // This also shows that the failure opened no window: inside one, the second press would go to
    // the code page without an alert.
    continueFromEmail();
    EXPECT_EQ(alertMessage(), "") << "neither details nor an error: an empty message";
    ASSERT_TRUE(ui::testing::tapAlertButton(localizedText("OkButtonTitle")));
    EXPECT_EQ(sheet_->currentControllerIndex(), 0);
    EXPECT_FALSE(manager_->isResendTimerActive()) << "a failed request opens no window";
}

TEST_F(RecoveryFlowTest, TheConfirmationTableWrongAndExpiredCodesOtherErrorsAndSuccess) {
    struct Case {
        std::optional<fnd::Error> error;
        bool reentry;  // the re-entry page after OK; else the new-password page stays with the error text
    };
    // The first two rows are codes 3 and 7 in the app's domain, which ask for the code again. Code
    // 20 and a code 3 from the network domain must show their own text and stay on the
    // new-password page, so a check of the number without the domain would fail the last row.
    const Case cases[] = {
        {poolError(3, "Code mismatch."), true},
        {poolError(7, "Code expired."), true},
        {poolError(20, "Something else."), false},
        {fnd::Error("NSURLErrorDomain", 3, {{fnd::kLocalizedDescriptionKey, fnd::Value("Offline.")}}), false},
    };
    for (const Case& c : cases) {
        // The model is new for each row, while the manager and the store carry over. That is why
        // the values are cleared here and the timer and clock are dealt with at the end of the
        // pass.
        model_ = std::make_shared<ScriptedRecoveryModel>(nullptr, manager_);
        model_->confirmAnswers = {{false, c.error}};
        store_->values.clear();
        open("pat@example.com");
        continueFromEmail();
        enterCode("123456");
        // Any code leads on to page 2; whether it was right is learned from the answer to the
        // confirm call.
        ASSERT_EQ(sheet_->currentControllerIndex(), 2) << c.error->code;
        enterPasswords("Abcdef1", "Abcdef1");
        ASSERT_TRUE(ui::testing::tap("newPassword.reset"));
        settle();
        EXPECT_EQ(model_->calls.back(), "confirm pat@example.com 123456 Abcdef1");
        if (c.reentry) {
            // The message is the app's own text here, not the "Code mismatch." or "Code expired."
            // that came with the error.
            EXPECT_EQ(alertMessage(), localizedText("WrongSecurityCodeMessage")) << c.error->code;
            ASSERT_TRUE(ui::testing::tapAlertButton(localizedText("OkButtonTitle")));
            settle();
            EXPECT_EQ(sheet_->currentControllerIndex(), 1) << c.error->code;
            auto page = sheet_->enterPasswordRecoveryCodeViewController();
            EXPECT_TRUE(std::dynamic_pointer_cast<OVCEnterPasswordRecoveryCodeWithResendViewModel>(page->viewModel()));
            EXPECT_FALSE(page->resendTimerLabel.lock()->isHidden()) << "the countdown of the rest of the minute";
            EXPECT_FALSE(page->resendVerifyCodeButton.lock()->isEnabled()) << "resend waits for the countdown";
        } else {
            EXPECT_EQ(alertMessage(), c.error->localizedDescription());
            ASSERT_TRUE(ui::testing::tapAlertButton(localizedText("OkButtonTitle")));
            EXPECT_EQ(sheet_->currentControllerIndex(), 2);
        }
        // A failed confirmation must not end the flow, whichever page it leads to.
        EXPECT_TRUE(owner_->calls.empty());
        window_->setRootViewController(nullptr);
        manager_->stopResendCodeTimerIfNeeds();
        // Takes the clock past the minute of this row's request, so that the next row begins with
        // a request of its own.
        for (int second = 0; second < 61; ++second) ui::testing::advance(1);
    }

    // Success: the done alert, then the flow reports it.
    model_ = std::make_shared<ScriptedRecoveryModel>(nullptr, manager_);
    open("pat@example.com");
    continueFromEmail();
    enterCode("654321");
    enterPasswords("Abcdefgh1", "Abcdefgh1");
    ASSERT_TRUE(ui::testing::tap("newPassword.reset"));
    settle();
    EXPECT_EQ(alertMessage(), localizedText("AWSRestorePasswordDone"));
    // The fallback "none" makes the check precise: it passes for a title that is set and empty,
    // and fails for one that is missing.
    EXPECT_EQ(ui::testing::presentedAlert()->alertTitle().value_or("none"), "");
    EXPECT_TRUE(owner_->calls.empty()) << "only after the button";
    ASSERT_TRUE(ui::testing::tapAlertButton(localizedText("DoneButtonTitle")));
    EXPECT_EQ(owner_->calls, std::vector<std::string>{"success"});
}

TEST_F(RecoveryFlowTest, AResendAfterTheCountdownReplacesTheKeyAndAFailedOneKeepsIt) {
    model_->confirmAnswers = {{false, poolError(3, "Code mismatch.")}};
    // One answer for the first request, one for the resend that fails and one for the resend that
    // works. With the confirmation these make the four calls counted at the end.
    model_->requestAnswers = {{true, std::nullopt}, {false, poolError(-1, "Too many requests.")}, {true, std::nullopt}};
    open("pat@example.com");
    continueFromEmail();
    enterCode("123456");
    enterPasswords("Abcdef1", "Abcdef1");
    ASSERT_TRUE(ui::testing::tap("newPassword.reset"));
    settle();
    ASSERT_TRUE(ui::testing::tapAlertButton(localizedText("OkButtonTitle")));
    settle();
    auto page = sheet_->enterPasswordRecoveryCodeViewController();
    // Four settles have passed since the first request, so the clock ends at least 64 s after it
    // and the countdown is over.
    for (int second = 0; second < 60; ++second) ui::testing::advance(1);
    EXPECT_TRUE(page->resendVerifyCodeButton.lock()->isEnabled());
    const auto firstKey = manager_->requestTimeKey();

    // The same identifier leads back to the e-mail page on the first-code variant; on this
    // re-entry page it asks for another code.
    ASSERT_TRUE(ui::testing::tap("groupedCode.link"));
    settle();
    EXPECT_EQ(alertMessage(), "Too many requests.");
    ASSERT_TRUE(ui::testing::tapAlertButton(localizedText("OkButtonTitle")));
    EXPECT_EQ(manager_->requestTimeKey(), firstKey) << "a failed resend keeps the key";
    EXPECT_EQ(storedKeys(), std::vector<std::string>{*firstKey});

    // Pressed again without waiting, which works because the failed resend started no new
    // countdown.
    ASSERT_TRUE(ui::testing::tap("groupedCode.link"));
    settle();
    EXPECT_EQ(alertMessage(), localizedText("AWSEmailResendConfirmationComplete"));
    EXPECT_EQ(ui::testing::presentedAlert()->alertTitle().value_or(""), localizedText("AWSRestorePasswordTitle"));
    ASSERT_TRUE(ui::testing::tapAlertButton(localizedText("OkButtonTitle")));
    EXPECT_NE(manager_->requestTimeKey(), firstKey);
    // Exactly one key, the new one: the successful resend replaced the old key instead of adding
    // to it.
    EXPECT_EQ(storedKeys(), std::vector<std::string>{*manager_->requestTimeKey()});
    EXPECT_EQ(sheet_->currentControllerIndex(), 1) << "the page stays";
    EXPECT_FALSE(page->resendVerifyCodeButton.lock()->isEnabled()) << "a new minute";
    // Three requests and one confirmation.
    EXPECT_EQ(model_->calls.size(), 4u);
}

TEST_F(RecoveryFlowTest, ANewPasswordPageMadeOnceKeepsItsLineWhileTheConfirmationUsesTheCurrentAddress) {
    open("pat@example.com");
    continueFromEmail();
    enterCode("123456");
    // Held as a shared pointer so that the comparison after the second round can tell the same
    // page from a new one.
    const auto first = sheet_->enterPasswordViewController();
    const std::string line = first->emailInfoLabel.lock()->text();
    EXPECT_NE(line.find("pat@example.com"), std::string::npos) << line;
    enterPasswords("Abcdef1", "Abcdef1");
    // Back to the e-mail through the code page (close is the only other way off page 2).
    sheet_->selectControllerWithIndex(1);
    settle();
    ASSERT_TRUE(ui::testing::tap("groupedCode.link"));
    settle();
    // The minute has to pass, or the second address would go to the code page without a request of
    // its own.
    for (int second = 0; second < 61; ++second) ui::testing::advance(1);
    typeEmail("sam@example.org");
    continueFromEmail();
    enterCode("222333");
    EXPECT_EQ(sheet_->enterPasswordViewController(), first) << "made once";
    EXPECT_EQ(first->emailInfoLabel.lock()->text(), line);
    EXPECT_EQ(first->passwordTextField.lock()->text(), "Abcdef1") << "the fields keep their texts";
    // Nothing is typed on this page in the second round. Reset is still on from the kept texts,
    // and those are what the confirmation sends.
    ASSERT_TRUE(ui::testing::tap("newPassword.reset"));
    settle();
    // The address and the code come from the second round, the password from the first.
    EXPECT_EQ(model_->calls.back(), "confirm sam@example.org 222333 Abcdef1");
}

TEST_F(RecoveryFlowTest, CloseOnEveryPageAndTheNewPasswordBackEndTheFlowWithoutACall) {
    open("pat@example.com");
    ASSERT_TRUE(ui::testing::tap("recovery.close"));
    // The owner here records the cancel and does nothing else, so the sheet stays on its window
    // and the same one can be taken on to the next page.
    continueFromEmail();
    ASSERT_TRUE(ui::testing::tap("recovery.close"));
    enterCode("123456");
    ASSERT_TRUE(ui::testing::tap("recovery.close"));
    // Back on the new-password page counts as a cancel and does not return to the code page, which
    // makes the fourth entry.
    sheet_->enterPasswordViewController()->backButtonAction();
    EXPECT_EQ(owner_->calls, (std::vector<std::string>{"cancel", "cancel", "cancel", "cancel"}));
    EXPECT_EQ(model_->calls, std::vector<std::string>{"request pat@example.com"}) << "only the one request";
}

// Shows the new-password page alone on a window, without the sheet, so its focus, strength line
// and sizes can be checked apart from the flow.
class NewPasswordPageTest : public testing::UIKitTest {
protected:
    void SetUp() override { registerPasswordScreens(); }
    void TearDown() override {
        if (window_) window_->setRootViewController(nullptr);
    }
    std::shared_ptr<OVCEnterPasswordViewController> show() {
        auto screen = std::dynamic_pointer_cast<OVCEnterPasswordViewController>(
            ControllerRegistry::instantiate("AWS/OVCEnterPasswordViewController"));
        model_ = std::make_shared<OVCEnterPasswordViewModel>("pat@example.com");
        model_->setPasswordSecurityLogic(std::make_shared<OVAWSPasswordSecurityLogic>());
        model_->setStringsDataSource(std::make_shared<OVCEnterPasswordStringsDataSource>());
        model_->setDelegate(owner_);
        // The model is complete before the screen gets it, and the screen gets it before the
        // window loads its view. The UI delegate is left to the screen, so alerts appear as real
        // ones and the recorder stands in as the owner alone.
        screen->setViewModel(model_);
        window_ = ui::create<ui::Window>(ui::Environment::current().screenBounds());
        window_->setRootViewController(screen);
        window_->makeKeyAndVisible();
        // Laid out at once so that frames can be read directly after show returns.
        window_->layoutIfNeeded();
        ui::testing::runUntilIdle();
        return screen;
    }
    std::shared_ptr<PasswordScreenRecorder> owner_ = std::make_shared<PasswordScreenRecorder>();
    std::shared_ptr<OVCEnterPasswordViewModel> model_;
    std::shared_ptr<ui::Window> window_;
};

TEST_F(NewPasswordPageTest, TheFieldFocusesAfterHalfASecondAndReturnMovesOnOnlyForAPasswordThatIsNotBlank) {
    auto screen = show();
    auto password = screen->passwordTextField.lock();
    auto retype = screen->retypePasswordTextField.lock();
    EXPECT_EQ(screen->emailInfoLabel.lock()->text(),
              formatLocalized(localizedText("AWSRestorePasswordEnterNewPassword"), {"pat@example.com"}));
    ui::testing::advance(0.4);
    EXPECT_FALSE(password->isFirstResponder());
    // 0.4 and 0.11 make 0.51 s, just past the half second, while the check before it falls short
    // of it.
    ui::testing::advance(0.11);
    ASSERT_TRUE(password->isFirstResponder()) << "0.5 s after it shows";
    ui::testing::type("   ");
    ui::testing::pressReturn();
    EXPECT_TRUE(password->isFirstResponder()) << "only spaces: Return stays";
    // The three spaces have to go, or the next text would be typed after them.
    password->setText("");
    ui::testing::type("abc");
    ui::testing::pressReturn();
    EXPECT_TRUE(retype->isFirstResponder()) << "with text Return moves to the repetition";
    EXPECT_TRUE(owner_->submitted.empty());
    ui::testing::type("abc");
    EXPECT_FALSE(screen->submitButton.lock()->isUserInteractionEnabled()) << "low strength";
    EXPECT_EQ(screen->passwordSecurityLabel.lock()->textColor(), UIColorOrvane::passwordSecurityLowColor());
    // Reset enabled: Return submits from either field.
    password->setText("Abcdef1");
    retype->setText("Abcdef1");
    // Texts set in code do not report a change, so the handler is called by hand to have the pair
    // judged.
    screen->textFieldDidChange();
    auto reset = screen->submitButton.lock();
    EXPECT_TRUE(reset->isUserInteractionEnabled());
    EXPECT_DOUBLE_EQ(reset->layer()->borderWidth(), 0);
    EXPECT_EQ(screen->passwordSecurityLabel.lock()->textColor(), UIColorOrvane::passwordSecurityMediumColor());
    // The repetition is still the first responder from the typing above, so this Return comes from
    // there and the next one from the password field. That gives the two equal submissions.
    ui::testing::pressReturn();
    password->becomeFirstResponder();
    ui::testing::pressReturn();
    EXPECT_EQ(owner_->submitted, (std::vector<std::string>{"Abcdef1", "Abcdef1"}));
    // Clearing the password empties the line and turns Reset off.
    password->setText("");
    screen->textFieldDidChange();
    EXPECT_EQ(screen->passwordSecurityLabel.lock()->text(), "");
    EXPECT_FALSE(reset->isUserInteractionEnabled());
    // The outline of 1.5 is how the button looks when it is off; when on, it has none.
    EXPECT_DOUBLE_EQ(reset->layer()->borderWidth(), 1.5);
}

TEST_F(NewPasswordPageTest, ASmallPhoneTakesTheTighterConstants) {
    struct Case {
        fnd::Size screen;
        double emailTop, fieldTop, fieldHeight, resetTop, emailWidth, infoWidth;
    };
    // One screen counts as small and one as regular. Each row lists the constants in the order of
    // the struct's fields.
    const Case cases[] = {{{320, 480}, 5, 20, 25, 5, 20, 20}, {{375, 667}, 30, 40, 44, 30, 40, 40}};
    for (const Case& c : cases) {
        ui::Environment environment = ui::Environment::phone();
        environment.screenSize = c.screen;
        // Set before show, because the screen has to find the new size when it loads.
        setEnvironment(environment);
        auto screen = show();
        EXPECT_DOUBLE_EQ(screen->emailInfoLabelTopConstraint.lock()->constant(), c.emailTop) << c.screen.height;
        EXPECT_DOUBLE_EQ(screen->passwordTextFieldTopConstraint.lock()->constant(), c.fieldTop);
        EXPECT_DOUBLE_EQ(screen->passwordTextFieldHeightConstraint.lock()->constant(), c.fieldHeight);
        EXPECT_DOUBLE_EQ(screen->submitButtonTopConstraint.lock()->constant(), c.resetTop);
        EXPECT_DOUBLE_EQ(screen->emailInfoLabelWidthConstraint.lock()->constant(), c.emailWidth);
        EXPECT_DOUBLE_EQ(screen->infoLabelWidthConstraint.lock()->constant(), c.infoWidth);
        // Checks the laid-out field and not just the constant, so a height that is set but not
        // applied fails here.
        EXPECT_DOUBLE_EQ(screen->passwordTextField.lock()->frame().height(), c.fieldHeight);
        window_->setRootViewController(nullptr);
    }
}

TEST_F(NewPasswordPageTest, DifferentPasswordsAtSubmitShowTheMismatchAlertAndSendNothing) {
    auto screen = show();
    screen->passwordTextField.lock()->setText("Abcdef1");
    screen->retypePasswordTextField.lock()->setText("Abcdef2");
    // Called directly, because unequal texts keep Reset off and a tap would not get as far as this
    // comparison.
    screen->submitButtonAction();
    ui::testing::runUntilIdle();
    ASSERT_TRUE(ui::testing::presentedAlert());
    EXPECT_EQ(ui::testing::presentedAlert()->message().value_or(""),
              localizedText("ErrorAccountPasswordConfirmationMessage"));
    EXPECT_TRUE(owner_->submitted.empty());
    EXPECT_EQ(screen->passwordTextField.lock()->text(), "Abcdef1") << "the fields keep their texts";
}

}  // namespace
}  // namespace orv
