// The two-factor code and recovery-key steps of both generations without a server: the code
// fields' formatting, the models' routes (the "at a glance" table of reactions), the older
// pages' alerts and the disable request's body, through a scripted interface client.

#include <gtest/gtest.h>

#include "app/core/foundation/mapping/OVJSON.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/foundation/text/OVCodeFormatter.h"
#include "app/domain/account/session/OVMFADisableAPIRequest.h"
#include "app/domain/sync/cloud/api/OVAPIProtocols.h"
#include "app/domain/sync/cloud/api/OVAPIResponse.h"
#include "app/features/account/password/OVAPasswordScreens.h"
#include "app/features/account/password/OVCEnterPasswordRecoveryCodeViewController.h"
#include "app/features/account/twofactor/OVATwoFactorScreens.h"
#include "app/features/account/twofactor/OVASubmitMFACodeViewController.h"
#include "app/features/account/twofactor/OVASubmitRecoveryCodeViewController.h"
#include "app/features/account/twofactor/OVMFAEnterCodeColorViewModel.h"
#include "app/features/account/twofactor/OVMFAEnterCodeViewModel.h"
#include "app/features/account/twofactor/OVMFASubmitRecoveryKeyViewModel.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/views/OVBorderedButton.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/testing/Input.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/Presentations.h"

namespace orv {
namespace {

// Answers each request with the next reply text (the whole envelope), or a refused connection
// without one, and keeps the requests' bodies.
class ScriptedClient : public OVAPIClientProtocol {
public:
    // Notes the body and path, then answers before returning: completion runs inside this call.
    // Anything a page reports later therefore comes from the page's own hop to the main queue,
    // which the tests drain with runUntilIdle.
    void sendRequest(const std::shared_ptr<OVAPIRequestProtocol>& request, OVAPICompletion completion) override {
        bodies.push_back(request->parameters());
        paths.push_back(request->resourcePath());
        // The request supplies a factory for its response type; the cast is needed because the
        // init calls are made on OVAPIResponse.
        auto response = std::dynamic_pointer_cast<OVAPIResponse>(request->responseClass()());
        // An empty list plays a server that cannot be reached: -1004 in NSURLErrorDomain is the
        // cannot-connect-to-host code.
        if (replies.empty()) {
            response->initWithError(fnd::Error("NSURLErrorDomain", -1004, {}));
        } else {
            response->initWithJSON(*OVJSON::jsonWithJSONString(replies.front()));
            // Each reply serves one request, in order; once they run out, further requests get the
            // connection error.
            replies.erase(replies.begin());
        }
        completion(response);
    }
    std::shared_ptr<OVAPIClientDelegate> delegate() const override { return nullptr; }
    void setDelegate(const std::shared_ptr<OVAPIClientDelegate>&) override {}
    std::vector<std::string> replies;
    std::vector<fnd::Value::Dictionary> bodies;
    std::vector<std::string> paths;
};

// The older container as the pages see it; it may take a failure itself.
class OlderContainer : public OVCEnterPasswordRecoveryCodeViewModelDelegate {
public:
    void enterPasswordRecoveryCodeViewModelDoneWithCode(OVCEnterPasswordRecoveryCodeViewModelProtocol&,
                                                        const std::string& code) override {
        calls.push_back("done " + code);
    }
    void enterPasswordRecoveryCodeViewModelResend() override { calls.push_back("resend"); }
    void enterPasswordRecoveryCodeViewModelCanceled() override { calls.push_back("canceled"); }
    // True tells the page that the container has dealt with the error, so no alert follows. That
    // happens only with consumes set and code -2, which the page gives for a device limit. A
    // missing error is noted as failed 0, the same as an error with code 0.
    bool enterPasswordRecoveryCodeViewModelDidFailWithError(OVCEnterPasswordRecoveryCodeViewModelProtocol&,
                                                            const std::optional<fnd::Error>& error) override {
        calls.push_back("failed " + std::to_string(error ? error->code : 0));
        return consumes && error && error->code == -2;
    }
    bool consumes = false;
    std::vector<std::string> calls;
};

// Notes activity and alerts as text in one list, so a test can check their order as well as their
// content; last keeps the alert itself so its button can be inspected and run.
class AlertRecorder : public BaseViewModelUIDelegate {
public:
    void baseViewModelUIDelegateStartActivity() override { calls.push_back("start"); }
    void baseViewModelUIDelegateStopActivity() override { calls.push_back("stop"); }
    void baseViewModelUIDelegateShowAlert(const std::shared_ptr<OVAlertModel>& alert) override {
        calls.push_back("alert " + alert->title().value_or("") + ": " + alert->message().value_or(""));
        last = alert;
    }
    std::vector<std::string> calls;
    std::shared_ptr<OVAlertModel> last;
};

// Every call the newer steps' models make on their coordinator.
class NewerCoordinator : public OVASubmitMFACodeViewModelCoordinatorDelegate,
                         public OVASubmitRecoveryCodeViewModelCoordinatorDelegate {
public:
    // Both bases inherit these three calls from the sign-in delegate, and one override here
    // answers for both.
    void viewModelDidSignIn(OVViewModelProtocol&) override { calls.push_back("didSignIn"); }
    void viewModelShowMultiFactorAuthentication(OVViewModelProtocol&) override { calls.push_back("code"); }
    void viewModelShowResolveDeviceLimit(OVViewModelProtocol&, int64_t limit) override {
        calls.push_back("deviceLimit " + std::to_string(limit));
    }
    void submitMFACodeViewModelShowSubmitRecoveryCode(OVASubmitMFACodeViewModel&) override { calls.push_back("recovery"); }
    void submitMFACodeViewModelDidCancel(OVASubmitMFACodeViewModel&) override { calls.push_back("code back"); }
    void submitRecoveryCodeViewModelShowSignInWithEmail(OVASubmitRecoveryCodeViewModel&, const std::string& email) override {
        calls.push_back("signIn " + email);
    }
    void submitRecoveryCodeViewModelShowSubmitMFACode(OVASubmitRecoveryCodeViewModel&) override {
        calls.push_back("back to code");
    }
    void submitRecoveryCodeViewModelDidCancel(OVASubmitRecoveryCodeViewModel&) override { calls.push_back("key back"); }
    std::vector<std::string> calls;
};

class TwoFactorStepsTest : public testing::UIKitTest {
protected:
    void SetUp() override {
        registerTwoFactorScreens();
        registerPasswordScreens();
    }
    // Takes the screen out of the window at the end of a test, so the window does not hold on to
    // it.
    void TearDown() override {
        if (window_) window_->setRootViewController(nullptr);
    }
    // Puts the screen in a key window, lays it out and lets queued work finish, so the view is
    // loaded and the focus settled when it returns. The tests set the model before this call, so
    // the first layout already has it.
    void show(const std::shared_ptr<ui::ViewController>& screen) {
        window_ = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 667));
        window_->setRootViewController(ui::create<ui::NavigationController>(screen));
        window_->makeKeyAndVisible();
        window_->layoutIfNeeded();
        ui::testing::runUntilIdle();
    }
    template <typename Screen>
    std::shared_ptr<Screen> make(const std::string& resource) {
        return std::dynamic_pointer_cast<Screen>(ControllerRegistry::instantiate(resource + "/" + Screen::kClassName));
    }
    std::shared_ptr<ui::Window> window_;
};

// The code fields of both generations: what typing and pasting leave in the field, and when
// Next is enabled.
TEST_F(TwoFactorStepsTest, EveryCodeFieldKeepsOnlyItsCodeGroupedByThree) {
    // One row is one fresh screen: what is entered, what the field then shows and whether Next is
    // enabled.
    struct Case {
        const char* field;     // which step
        const char* typed;
        const char* shown;
        bool next;
    };
    // Codes hold six digits and keys twelve characters, shown in threes. For q1w2e3r4t5y6 the
    // letters become capitals and the groups are Q1W, 2E3, R4T and 5Y6; the five digits 12345 show
    // as 123 - 45 and leave Next disabled.
    const Case cases[] = {
        {"newer code", "12345", "123 - 45", false},
        {"newer code", "123456", "123 - 456", true},
        {"newer code", "1234567", "123 - 456", true},           // a seventh digit is refused
        {"newer code", "12a", "12", false},                      // a letter cannot be typed at all
        {"newer code", "123 - 456", "123 - 456", true},          // pasted grouped text
        {"newer key", "abc123", "ABC - 123", false},             // letters upper-cased as typed
        {"newer key", "abc-def-ghi-jkl", "ABC - DEF - GHI - JKL", true},  // typed separators dropped, regrouped
        {"newer key", "ABC - DEF - GHI - JKL", "ABC - DEF - GHI - JKL", true},
        {"newer key", "ABCDEFGHIJKLM", "ABC - DEF - GHI - JKL", true},  // a thirteenth is refused
        {"older code", "123456", "123 - 456", true},
        {"older code", "12x", "12", false},
        {"older key", "q1w2e3r4t5y6", "Q1W - 2E3 - R4T - 5Y6", true},
    };
    for (const Case& c : cases) {
        const std::string kind = c.field;
        std::shared_ptr<ui::ViewController> screen;
        std::shared_ptr<ui::TextField> field;
        std::shared_ptr<ui::Button> next;
        // The two newer steps have a controller each; the older code and key share one controller
        // and differ only in the page model.
        if (kind == "newer code") {
            auto s = make<OVASubmitMFACodeViewController>("OVAAuthentication");
            s->setViewModel(std::make_shared<OVASubmitMFACodeViewModel>(nullptr, OVCodeFormatter::mfaCodeFormatter()));
            screen = s;
            show(screen);
            field = s->mfaCodeTextField();
            next = s->nextButton.lock();
        } else if (kind == "newer key") {
            auto s = make<OVASubmitRecoveryCodeViewController>("OVAAuthentication");
            s->setViewModel(std::make_shared<OVASubmitRecoveryCodeViewModel>(nullptr, OVCodeFormatter::mfaRecoveryCodeFormatter()));
            screen = s;
            show(screen);
            field = s->recoveryCodeTextField();
            next = s->nextButton.lock();
        } else {
            auto s = make<OVCEnterPasswordRecoveryCodeViewController>("AWS");
            if (kind == "older code") {
                s->setViewModel(std::make_shared<OVMFAEnterCodeViewModel>(nullptr));
            } else {
                s->setViewModel(std::make_shared<OVMFASubmitRecoveryKeyViewModel>(nullptr, "", nullptr));
            }
            s->setColorViewModel(std::make_shared<OVMFAEnterCodeColorViewModel>());
            screen = s;
            show(screen);
            field = s->textField.lock();
            next = s->nextButton.lock();
        }
        ASSERT_TRUE(field && next) << kind;
        // An empty step must take the keyboard by itself, as the simulated typing goes to the
        // focused field.
        ASSERT_TRUE(field->isFirstResponder()) << kind;
        // Pasted text arrives as one edit; typed text one character at a time.
        if (std::string(c.typed).find(' ') != std::string::npos) {
            // A space in the row marks it as pasted, so abc-def-ghi-jkl, which has none, is typed
            // key by key.
            ui::testing::type(c.typed);
        } else {
            // Single characters make the field format each intermediate text, as in 1234567, where
            // the seventh digit meets a full field.
            for (const char ch : std::string(c.typed)) ui::testing::type(std::string(1, ch));
        }
        EXPECT_EQ(field->text(), c.shown) << kind << " '" << c.typed << "'";
        EXPECT_EQ(next->isEnabled(), c.next) << kind << " '" << c.typed << "'";
        // Removes this row's screen before the next one is shown, so the old field does not stay
        // in a window.
        window_->setRootViewController(nullptr);
    }
}

// With a null session the page fails by itself. The alert must come whether or not the container
// is willing to take errors, because it takes only code -2 and notes failed 0 here.
TEST(OVMFAEnterCodeViewModel, AnyRefusalTheContainerLeavesShowsTheInvalidCodeAlert) {
    struct Case {
        bool consumes;
        const char* alert;
    };
    // Without a session every submission fails; a container that takes a device-limit error
    // does not get -2 here, so it leaves this one to the page.
    for (const Case& c : {Case{false, "alert MFATitle: MFAInvalidCodeError"}, Case{true, "alert MFATitle: MFAInvalidCodeError"}}) {
        auto container = std::make_shared<OlderContainer>();
        container->consumes = c.consumes;
        auto screen = std::make_shared<AlertRecorder>();
        auto page = std::make_shared<OVMFAEnterCodeViewModel>(nullptr);
        page->setDelegate(container);
        page->setUiDelegate(screen);
        page->nextWithCode("123456");
        ui::testing::runUntilIdle();
        ASSERT_EQ(screen->calls.size(), 3u);
        EXPECT_EQ(screen->calls[0], "start");
        EXPECT_EQ(screen->calls[1], "stop");
        // Built with localizedText, so the check holds in whatever language the texts load.
        EXPECT_EQ(screen->calls[2], std::string("alert ") + localizedText("MFATitle") + ": " + localizedText("MFAInvalidCodeError"));
        ASSERT_EQ(screen->last->actions().size(), 1u);
        EXPECT_EQ(screen->last->actions()[0]->style(), OVAlertAction::Cancel);
        // Without a handler, OK does nothing beyond closing the alert, and the user stays on the
        // page to try again.
        EXPECT_FALSE(screen->last->actions()[0]->handler());
        page->actionPerform();
        page->backClick();
        // One entry for each step above: the failed submission, then the link, which this page
        // reports as resend, then the back button.
        EXPECT_EQ(container->calls, (std::vector<std::string>{"failed 0", "resend", "canceled"}));
    }
}

// Runs each server answer through the key page and checks three logs: what the screen saw, what
// the container was told and what was sent. A refusal is offered to the container first; only one
// it leaves open gives an alert.
TEST(OVMFASubmitRecoveryKeyViewModel, TheKeyPageSendsTheKeyAndReadsEachRefusal) {
    struct Case {
        const char* name;
        const char* reply;  // nullptr: no answer at all
        bool consumes;
        std::vector<std::string> screen;
        std::vector<std::string> container;  // after OK is tapped, when there is an alert
    };
    const std::string title = localizedText("MFATitle");
    const std::string maxError = localizedText("MFAResetByRecoveryKeyMaxError");
    const std::string keyError = localizedText("MFAResetByRecoveryKeyError");
    // The error type in the reply becomes a numeric code: the hourly limit gives -4, a wrong key
    // -1 and a device limit -2, while the connection error keeps its -1004. The hourly limit has
    // its own message, and its OK also cancels the step; a wrong key leaves the user on the page
    // to try again.
    const Case cases[] = {
        {"accepted", R"({"Status":0,"Response":{}})", false, {"start", "stop"}, {"done ABC123DEF456"}},
        {"hourly limit", R"({"Status":1,"Error":{"ErrorType":"MFA/LimitTryPerHour","Message":""}})", false,
         {"start", "stop", "alert " + title + ": " + maxError}, {"failed -4", "canceled"}},
        {"wrong key", R"({"Status":1,"Error":{"ErrorType":"MFA/WrongRecoveryCode","Message":"no"}})", false,
         {"start", "stop", "alert " + title + ": " + keyError}, {"failed -1"}},
        {"no answer", nullptr, false, {"start", "stop", "alert " + title + ": " + keyError}, {"failed -1004"}},
        {"device limit taken by the container",
         R"({"Status":1,"Error":{"ErrorType":"Auth/LimitDevicesPerUser","DevicesLimit":2}})", true, {"start", "stop"},
         {"failed -2"}},
    };
    for (const Case& c : cases) {
        auto client = std::make_shared<ScriptedClient>();
        if (c.reply) client->replies.push_back(c.reply);
        auto container = std::make_shared<OlderContainer>();
        container->consumes = c.consumes;
        auto screen = std::make_shared<AlertRecorder>();
        auto page = std::make_shared<OVMFASubmitRecoveryKeyViewModel>(client, "pat@example.com", nullptr);
        page->setDelegate(container);
        page->setUiDelegate(screen);
        page->nextWithCode("ABC123DEF456");
        // The client has already answered at this point, so a list with only start proves that the
        // page delivers the outcome later, through the main queue.
        EXPECT_EQ(screen->calls, std::vector<std::string>{"start"}) << c.name << ": nothing before the main queue";
        ui::testing::runUntilIdle();
        EXPECT_EQ(screen->calls, c.screen) << c.name;
        // An accepted key and an error taken by the container bring no alert, so last stays null
        // for them.
        if (screen->last) {
            ASSERT_EQ(screen->last->actions().size(), 1u) << c.name;
            const auto ok = screen->last->actions()[0];
            EXPECT_EQ(ok->title(), localizedText("OkButtonTitle"));
            EXPECT_EQ(ok->style(), OVAlertAction::Cancel);
            // Runs OK by hand, as a tap would; for the hourly limit this adds canceled to the
            // container's list.
            if (ok->handler()) ok->handler()(*ok);
        }
        EXPECT_EQ(container->calls, c.container) << c.name;
        // Comparing the whole list also shows that one submission makes exactly one request, so
        // the first body read below is there.
        ASSERT_EQ(client->paths, std::vector<std::string>{"/sync/mfa/disable"}) << c.name;
        // The fallback word tells an absent entry from an empty one.
        EXPECT_EQ(client->bodies[0].at("RecoveryCode").stringOr("missing"), "ABC123DEF456");
        EXPECT_EQ(client->bodies[0].at("Email").stringOr("missing"), "pat@example.com");
    }
    // Missing e-mail and key go out as empty strings, not missing entries; the link back to
    // the code sends nothing.
    auto client = std::make_shared<ScriptedClient>();
    auto container = std::make_shared<OlderContainer>();
    auto page = std::make_shared<OVMFASubmitRecoveryKeyViewModel>(client, "", nullptr);
    page->setDelegate(container);
    page->actionPerform();
    EXPECT_TRUE(client->bodies.empty());
    // The page does not check the key's length itself; an empty one is sent as it is.
    page->nextWithCode("");
    ui::testing::runUntilIdle();
    ASSERT_EQ(client->bodies.size(), 1u);
    EXPECT_EQ(client->bodies[0].at("RecoveryCode").stringOr("missing"), "");
    EXPECT_EQ(client->bodies[0].at("Email").stringOr("missing"), "");
    EXPECT_EQ(page->keyboardType(), 0);
    page->setKeyboardType(4);
    EXPECT_EQ(page->keyboardType(), 0) << "the default keyboard whatever is set";
    // This older placeholder has spaces around the dashes, unlike the newer step's
    // XXX-XXX-XXX-XXX.
    EXPECT_EQ(page->stringsDataSource()->placeholderString().value_or(""), "XXX - XXX - XXX - XXX");
}

// Follows the links and back buttons of both newer steps with one recording coordinator, which
// changes no screen, so several buttons of the same step can be tapped in turn.
TEST_F(TwoFactorStepsTest, TheNewerStepsLinksAndBacksReachTheCoordinatorAndNextNeedsAWholeCode) {
    auto coordinator = std::make_shared<NewerCoordinator>();
    auto code = make<OVASubmitMFACodeViewController>("OVAAuthentication");
    auto codeModel = std::make_shared<OVASubmitMFACodeViewModel>(nullptr, OVCodeFormatter::mfaCodeFormatter());
    codeModel->setCoordinatorDelegate(coordinator);
    code->setViewModel(codeModel);
    show(code);
    EXPECT_EQ(code->mfaCodeTextField()->placeholder(), "XXX-XXX");
    const auto title = code->recoveryCodeButton()->attributedTitleForState(ui::ControlStates::Normal);
    ASSERT_TRUE(title);
    EXPECT_EQ(title->string(), localizedText("MFAEnterRecoveryKey1") + "\n" + localizedText("MFAEnterRecoveryKey2"));
    EXPECT_FALSE(code->nextButton.lock()->isEnabled());
    ASSERT_TRUE(ui::testing::tap("submitMFACode.recovery"));
    ASSERT_TRUE(ui::testing::tap("submitMFACode.back"));
    // Its return value is not checked; the coordinator's list below must simply hold no extra
    // entry.
    ui::testing::tap("submitMFACode.next");  // disabled: nothing

    auto key = make<OVASubmitRecoveryCodeViewController>("OVAAuthentication");
    auto keyModel = std::make_shared<OVASubmitRecoveryCodeViewModel>(nullptr, OVCodeFormatter::mfaRecoveryCodeFormatter());
    keyModel->setCoordinatorDelegate(coordinator);
    key->setViewModel(keyModel);
    show(key);
    EXPECT_EQ(key->recoveryCodeTextField()->placeholder(), "XXX-XXX-XXX-XXX");
    ASSERT_TRUE(ui::testing::tap("submitRecoveryCode.mfaCode"));
    ASSERT_TRUE(ui::testing::tap("submitRecoveryCode.back"));
    EXPECT_EQ(coordinator->calls, (std::vector<std::string>{"recovery", "code back", "back to code", "key back"}));
    // A model with a key already typed shows it grouped and does not take the keyboard.
    auto typed = std::make_shared<OVASubmitRecoveryCodeViewModel>(nullptr, OVCodeFormatter::mfaRecoveryCodeFormatter());
    // Eleven of twelve characters, so the last group is short: ABC - 123 - DEF - 45.
    typed->setRecoveryCode("ABC123DEF45");
    auto again = make<OVASubmitRecoveryCodeViewController>("OVAAuthentication");
    again->setViewModel(typed);
    show(again);
    EXPECT_EQ(again->recoveryCodeTextField()->text(), "ABC - 123 - DEF - 45");
    EXPECT_FALSE(again->recoveryCodeTextField()->isFirstResponder());
    ASSERT_TRUE(again->recoveryCodeTextField()->becomeFirstResponder());
    ui::testing::type("6");
    // The 6 is the twelfth character and completes the key; the model keeps it without the
    // separators the field shows.
    EXPECT_EQ(typed->recoveryCode(), "ABC123DEF456");
    EXPECT_TRUE(again->nextButton.lock()->isEnabled());
}

// Checks some colours of the two-factor set and of the recovery flow's base set. Whole colours are
// compared by rgba, alpha values with gtest's tolerance for doubles, since they are fractions such
// as 0.7.
TEST(OVMFAEnterCodeColorViewModel, TheWhiteSetDerivesFromItsTint) {
    const OVMFAEnterCodeColorViewModel white;
    const OVCEnterPasswordRecoveryCodeColorViewModel base;
    EXPECT_EQ(white.titleTextColor().rgba(), cg::Color::black().rgba());
    EXPECT_DOUBLE_EQ(white.disabledTitleColor().alpha(), 0.7);
    EXPECT_DOUBLE_EQ(white.textFieldPlaceholderColor().alpha(), 0.05);
    // An alpha of 0 makes the text field's line invisible in this set.
    EXPECT_DOUBLE_EQ(white.textFieldLineColor().alpha(), 0);
    // The base set gives the placeholder the background's colour, where the white set uses a
    // nearly clear one with alpha 0.05.
    EXPECT_EQ(base.textFieldPlaceholderColor().rgba(), base.backgroundColor().rgba());
    EXPECT_DOUBLE_EQ(base.titleTextColor().alpha(), 0.4);
}

}  // namespace
}  // namespace orv
