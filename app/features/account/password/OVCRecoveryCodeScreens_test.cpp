// The recovery flow's older pages driven through ui::testing: the e-mail page's validity and
// button, the grouped-code screen with both page models (formatter, Next, link, countdown on
// the manual clock), Next on the navigation bar, the small-phone spacings, and the two
// security-code models' messages.

#include <gtest/gtest.h>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/foundation/text/OVCodeFormatter.h"
#include "app/features/account/password/OVAPasswordScreens.h"
#include "app/features/account/password/OVCEnterPasswordRecoveryCodeViewController.h"
#include "app/features/account/password/OVCEnterRecoveryEmailViewController.h"
#include "app/features/account/password/OVCEnterPasswordRecoveryCodeWithBackToEmailEnterViewModel.h"
#include "app/features/account/password/OVCEnterPasswordRecoveryCodeWithBackToEmailStringsDataSource.h"
#include "app/features/account/password/OVCEnterPasswordRecoveryCodeWithResendStringsDataSource.h"
#include "app/features/account/password/OVCEnterPasswordRecoveryCodeWithResendViewModel.h"
#include "app/features/account/password/OVCPasswordRecoveryEmailSecurityCodeViewModel.h"
#include "app/features/account/password/OVCPasswordRecoveryPhoneSecurityCodeViewModel.h"
#include "app/features/account/verification/testing/VerificationRecorders.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/views/OVBorderedButton.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/Clock.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/testing/Input.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"

namespace orv {
namespace {

// Stands in for both the e-mail screen and the flow's owner: it keeps the last button state the
// model asked for and the addresses submitted, in order.
class EmailScreenRecorder : public OVCEnterRecoveryEmailViewModelUIDelegate, public OVCEnterRecoveryEmailViewModelDelegate {
public:
    void enableContinueButton() override { enabled = true; }
    void disableContinueButton() override { enabled = false; }
    void enterRecoveryEmailViewModelSubmitEmail(const std::string& email) override { submitted.push_back(email); }
    bool enabled = false;
    std::vector<std::string> submitted;
};

// Writes each page event down as text, so one comparison of the list checks which events came, how
// many, and in what order.
class PageOwner : public OVCEnterPasswordRecoveryCodeViewModelDelegate {
public:
    void enterPasswordRecoveryCodeViewModelDoneWithCode(OVCEnterPasswordRecoveryCodeViewModelProtocol&,
                                                        const std::string& code) override {
        calls.push_back("done " + code);
    }
    void enterPasswordRecoveryCodeViewModelResend() override { calls.push_back("resend"); }
    void enterPasswordRecoveryCodeViewModelCanceled() override { calls.push_back("canceled"); }
    std::vector<std::string> calls;
};

// A page that puts Next on the navigation bar, as a container may.
class NextOnBarPage : public OVCEnterPasswordRecoveryCodeWithBackToEmailEnterViewModel {
public:
    bool isShowNextOnNavigationBar() const override { return true; }
};

TEST(OVCEnterRecoveryEmailViewModel, ContinueEnablesOnlyForAWholeValidAddress) {
    struct Case {
        const char* text;
        bool enabled;
    };
    const Case cases[] = {
        {"a@b.co", true},        // one character before the at sign, one label, two letters
        {"pat@mail.example.com", true},
        {"a@b.c", false},        // a one-letter top level
        {"a@localhost", false},  // a domain without a dot
        {"@b.co", false},        // nothing before the at sign
        {"a@b.co ", false},      // a trailing space: nothing is trimmed
        {"", false},
        {"a@b.c0", false},       // a digit after the top level's letters
    };
    auto screen = std::make_shared<EmailScreenRecorder>();
    OVCEnterRecoveryEmailViewModel model;
    model.setViewModelUIDelegate(screen);
    model.setDelegate(screen);
    // Set to true beforehand, so that finding false after viewDidLoad shows the model itself
    // disabled the button.
    screen->enabled = true;
    model.viewDidLoad();
    EXPECT_FALSE(screen->enabled);
    for (const Case& c : cases) {
        model.emailTextDidChanged(c.text);
        EXPECT_EQ(screen->enabled, c.enabled) << "'" << c.text << "'";
    }
    // The model submits whatever it is given, spaces and capitals included, and does not check
    // validity at this point; holding back an invalid address is left to the caller.
    model.continueClickWithEnteredEmail(" Pat@Example.com ");
    EXPECT_EQ(screen->submitted, std::vector<std::string>{" Pat@Example.com "}) << "sent as typed";
}

// Checks that each model fills its own format with its delivery target.
TEST(OVCPasswordRecoverySecurityCodeViewModels, TheMessageNamesWhereTheCodeWent) {
    OVCPasswordRecoveryEmailSecurityCodeViewModel email;
    email.setDeliveryTarget("pat@example.com");
    OVCPasswordRecoveryPhoneSecurityCodeViewModel phone;
    phone.setDeliveryTarget("+79991234567");
    EXPECT_EQ(email.infoTitle(), formatLocalized(localizedText("AWSRestorePasswordCodeMessageEmail"), {"pat@example.com"}));
    EXPECT_EQ(phone.infoTitle(), formatLocalized(localizedText("AWSRestorePasswordCodeMessagePhone"), {"+79991234567"}));
    // The comparisons above would also hold if the format had no placeholder, as both sides would
    // then be the same; this one proves the address is really in the text.
    EXPECT_NE(email.infoTitle().find("pat@example.com"), std::string::npos);
    EXPECT_FALSE(email.needsShowOVCTitle() || email.needsShowLoginButton() || phone.needsShowOVCTitle() ||
                 phone.needsShowLoginButton());
}

// Shows one screen at a time in a window and gathers the page events in one owner. Each test gets
// a fresh fixture, so the owner's list starts empty.
class RecoveryPagesTest : public testing::UIKitTest {
protected:
    void SetUp() override { registerPasswordScreens(); }
    void TearDown() override {
        // The window exists only if the test has called show; its root is detached here, before
        // the fixture's members are destroyed.
        if (window_) window_->setRootViewController(nullptr);
    }
    template <typename Screen>
    std::shared_ptr<Screen> make() {
        // The registered name is "AWS/" and the screen's class name. The cast gives null if
        // another type is registered under that name, and the tests use the result unchecked.
        return std::dynamic_pointer_cast<Screen>(ControllerRegistry::instantiate(std::string("AWS/") + Screen::kClassName));
    }
    // Puts the screen in a navigation controller, so that it has a navigation bar, and lays it out
    // in a visible window. The last step runs work queued for the next turn, such as the code
    // field taking the keyboard. Each call replaces the window and navigation controller of the
    // call before.
    void show(const std::shared_ptr<ui::ViewController>& screen) {
        navigation_ = ui::create<ui::NavigationController>(screen);
        window_ = ui::create<ui::Window>(ui::Environment::current().screenBounds());
        window_->setRootViewController(navigation_);
        window_->makeKeyAndVisible();
        window_->layoutIfNeeded();
        ui::testing::runUntilIdle();
    }
    // Wires a page model to a code screen. The strings and the owner are set before the screen
    // receives the page, and the screen becomes the page's UI delegate last, once it exists.
    // Anything else the page needs, such as a delivery code manager, has to be set by the test
    // beforehand.
    std::shared_ptr<OVCEnterPasswordRecoveryCodeViewController> codeScreen(
        const std::shared_ptr<OVCEnterPasswordRecoveryCodePageModel>& page,
        std::shared_ptr<OVCEnterPasswordRecoveryCodeStringsDataSourceProtocol> strings) {
        page->setStringsDataSource(std::move(strings));
        page->setDelegate(owner_);
        auto screen = make<OVCEnterPasswordRecoveryCodeViewController>();
        screen->setViewModel(page);
        page->setUiDelegate(screen);
        return screen;
    }
    std::shared_ptr<PageOwner> owner_ = std::make_shared<PageOwner>();
    std::shared_ptr<ui::NavigationController> navigation_;
    std::shared_ptr<ui::Window> window_;
};

// Opens the page once with a valid login and once with one whose domain has no dot, and presses
// Return both times.
TEST_F(RecoveryPagesTest, TheEmailPageFillsTheLoginAndSubmitsOnReturnOnlyWhenEnabled) {
    // Both passes share the recorder, so its final list shows that one address was submitted and
    // the other was not.
    auto recorder = std::make_shared<EmailScreenRecorder>();
    for (const char* login : {"pat@example.com", "pat@example"}) {
        auto model = std::make_shared<OVCEnterRecoveryEmailViewModel>();
        model->setLogin(login);
        model->setDelegate(recorder);
        auto screen = make<OVCEnterRecoveryEmailViewController>();
        screen->setViewModel(model);
        show(screen);
        auto button = screen->requestRecoveryButton.lock();
        const bool valid = std::string(login) == "pat@example.com";
        EXPECT_EQ(button->isUserInteractionEnabled(), valid) << login;
        // The disabled button is told by its outline: a border of 1.5, against none when it is
        // enabled.
        EXPECT_DOUBLE_EQ(button->layer()->borderWidth(), valid ? 0 : 1.5) << login;
        EXPECT_EQ(button->titleForState(ui::ControlStates::Normal).value_or(""), "Continue");
        auto field = screen->emailTextField.lock();
        EXPECT_EQ(field->text(), login);
        // The field takes the keyboard after a delay of 0.1 s, so the clock moves just past it;
        // Return pressed earlier would have no focused field to reach.
        ui::testing::advance(0.11);
        EXPECT_TRUE(field->isFirstResponder()) << "0.1 s after it shows";
        ui::testing::pressReturn();
    }
    EXPECT_EQ(recorder->submitted, std::vector<std::string>{"pat@example.com"}) << "the invalid one stays";
}

// Follows one code from typing through pasting to submission, then uses the link.
TEST_F(RecoveryPagesTest, TheCodeFieldTakesOnlyTheCodeGroupedAndNextFollowsIt) {
    auto screen = codeScreen(std::make_shared<OVCEnterPasswordRecoveryCodeWithBackToEmailEnterViewModel>(),
                             std::make_shared<OVCEnterPasswordRecoveryCodeWithBackToEmailStringsDataSource>());
    show(screen);
    auto field = screen->textField.lock();
    auto next = screen->nextButton.lock();
    EXPECT_TRUE(field->isFirstResponder()) << "the field takes the keyboard on the next turn";
    EXPECT_EQ(field->keyboardType(), 4) << "the first-code page always has the number pad";
    struct Step {
        const char* typed;  // nullptr: one character deleted
        const char* shown;
        bool next;
    };
    // The steps build on each other in the same field: "12345" and then "6" make 123456, "7"
    // leaves that unchanged, and one deletion brings back 12345. Next is enabled only at exactly
    // six digits.
    const Step steps[] = {
        {"ab", "", false},                  // letters change nothing
        {"12345", "123 - 45", false},       // five digits
        {"6", "123 - 456", true},
        {"7", "123 - 456", true},           // a seventh digit is refused
        {nullptr, "123 - 45", false},       // deleting one digit disables Next again
    };
    for (const Step& step : steps) {
        if (step.typed) {
            ui::testing::type(step.typed);
        } else {
            ui::testing::deleteBackward();
        }
        EXPECT_EQ(field->text(), step.shown) << (step.typed ? step.typed : "(delete)");
        EXPECT_EQ(next->isEnabled(), step.next) << (step.typed ? step.typed : "(delete)");
    }
    // Pasted grouped text is regrouped.
    field->setText("");
    // The whole string is handed over in one change, as a paste would do, at the start of the
    // emptied field. The separator is dropped to get 654321 and put back for display.
    screen->textFieldShouldChangeCharactersInRange(*field, fnd::Range{0, 0}, "654 - 321");
    EXPECT_EQ(field->text(), "654 - 321");
    EXPECT_EQ(screen->enteredCodeString(), "654321");
    EXPECT_TRUE(next->isEnabled());

    ASSERT_TRUE(ui::testing::tap("groupedCode.next"));
    EXPECT_EQ(field->text(), "");
    EXPECT_TRUE(field->isFirstResponder()) << "emptied and focused for the next attempt";
    EXPECT_FALSE(next->isEnabled());
    ASSERT_TRUE(ui::testing::tap("groupedCode.link"));
    // The code is reported as bare digits. The link on this page leads back to the e-mail, so it
    // reports "canceled" and not "resend".
    EXPECT_EQ(owner_->calls, (std::vector<std::string>{"done 654321", "canceled"}));
    EXPECT_TRUE(screen->resendTimerLabel.lock()->isHidden()) << "no countdown on the first-code page";
    EXPECT_TRUE(screen->resendVerifyCodeButton.lock()->isEnabled());
}

// Compares the link's two attributed titles, text and styling, with the localized strings and the
// colour model.
TEST_F(RecoveryPagesTest, TheLinkJoinsItsTwoTextsWithoutASpaceAndDisabledWithOne) {
    auto screen = codeScreen(std::make_shared<OVCEnterPasswordRecoveryCodeWithResendViewModel>(),
                             std::make_shared<OVCEnterPasswordRecoveryCodeWithResendStringsDataSource>());
    show(screen);
    auto link = screen->resendVerifyCodeButton.lock();
    const std::string first = localizedText("AWSSecurityCodeResendButtonTitle1");
    const std::string second = localizedText("AWSSecurityCodeResendButtonTitle2");
    const auto normal = link->attributedTitleForState(ui::ControlStates::Normal);
    const auto disabled = link->attributedTitleForState(ui::ControlStates::Disabled);
    // Both titles are dereferenced below, so the test stops here if either is absent.
    ASSERT_TRUE(normal && disabled);
    EXPECT_EQ(normal->string(), first + second);
    EXPECT_EQ(disabled->string(), first + " " + second);
    // The first and the last character are sampled because they lie in different parts of the
    // joined title: index 0 in the plain text, the last index in the action text.
    const auto regular = normal->attributesAtIndex(0);
    const auto action = normal->attributesAtIndex(normal->length() - 1);
    EXPECT_DOUBLE_EQ(regular.font->pointSize(), 14);
    EXPECT_LT(regular.font->weight(), fnd::Font::kWeightRegular) << "light";
    EXPECT_EQ(action.font->weight(), fnd::Font::kWeightRegular);
    // A default colour model gives the expected values, so the test holds no colour numbers of its
    // own.
    const OVCEnterPasswordRecoveryCodeColorViewModel colors;
    EXPECT_EQ(*regular.foregroundColor, colors.titleTextColor().rgba());
    EXPECT_EQ(*action.foregroundColor, colors.titleActionColor().rgba());
    EXPECT_EQ(*disabled->attributesAtIndex(0).foregroundColor, colors.disabledTitleColor().rgba());
    EXPECT_EQ(screen->textPlaceholder.lock()->backgroundColor()->rgba(), colors.backgroundColor().rgba());
    EXPECT_EQ(screen->textField.lock()->keyboardType(), 0) << "the re-entry page keeps the default keyboard";
}

// Opens the re-entry page partway through the minute and follows the countdown to its end, when
// the link becomes usable.
TEST_F(RecoveryPagesTest, TheReentryPageCountsDownTheRestOfTheMinuteOnTheManualClock) {
    auto store = std::make_shared<testing::RecordingDefaults>();
    auto manager = std::make_shared<OVCDeliveryCodeManager>();
    manager->setUserDefaults(store);
    manager->setRequestTimeKey("PasswordRecoveryRequestTime-pat@example.com");
    // The request is stored first and the timer started 20 s later, so the countdown has to come
    // from the stored time: 60 - 20 leaves 40 s, where counting from the start of the timer would
    // show a full minute.
    manager->saveRequestTime();
    ui::testing::advance(20);
    manager->startResendCodeTimerIfNeeds();
    auto page = std::make_shared<OVCEnterPasswordRecoveryCodeWithResendViewModel>();
    page->setDeliveryCodeManager(manager);
    auto screen = codeScreen(page, std::make_shared<OVCEnterPasswordRecoveryCodeWithResendStringsDataSource>());
    show(screen);
    auto timer = screen->resendTimerLabel.lock();
    auto link = screen->resendVerifyCodeButton.lock();
    EXPECT_FALSE(timer->isHidden());
    EXPECT_FALSE(link->isEnabled());
    const std::string left = timer->text();
    // Either value is accepted, since the label may or may not have had its first tick by now.
    EXPECT_TRUE(left == "00:39" || left == "00:40") << left;
    // After 36 more seconds the request is 56 s old, so about 4 s remain and the link must still
    // be disabled. The clock moves one second at a time, in step with the countdown.
    for (int second = 0; second < 36; ++second) ui::testing::advance(1);
    EXPECT_FALSE(link->isEnabled()) << timer->text();
    // Five further seconds make 61, just past the minute, and the countdown must be gone.
    for (int second = 0; second < 5; ++second) ui::testing::advance(1);
    EXPECT_TRUE(timer->isHidden());
    EXPECT_TRUE(link->isEnabled()) << "the countdown is over";
    // On this page the same link asks for a new code, so the owner hears "resend".
    ASSERT_TRUE(ui::testing::tap("groupedCode.link"));
    EXPECT_EQ(owner_->calls, std::vector<std::string>{"resend"});
}

// Uses a page model that moves Next to the navigation bar and checks that the bar item follows the
// code as the screen's own button does.
TEST_F(RecoveryPagesTest, NextOnTheNavigationBarStartsDisabledAndTheScreensNextHides) {
    auto screen = codeScreen(std::make_shared<NextOnBarPage>(),
                             std::make_shared<OVCEnterPasswordRecoveryCodeWithBackToEmailStringsDataSource>());
    show(screen);
    const auto& item = screen->navigationNextItem();
    ASSERT_TRUE(item);
    EXPECT_FALSE(item->isEnabled());
    EXPECT_TRUE(screen->nextButton.lock()->isHidden());
    // Five digits are one short, so the item stays disabled until the sixth is typed.
    ui::testing::type("12345");
    EXPECT_FALSE(item->isEnabled());
    ui::testing::type("6");
    EXPECT_TRUE(item->isEnabled());
    ui::testing::tap(item);
    EXPECT_EQ(owner_->calls, std::vector<std::string>{"done 123456"});
    // A page without it takes the item away again.
    screen->setViewModel(std::make_shared<OVCEnterPasswordRecoveryCodeWithBackToEmailEnterViewModel>());
    // The replacement model does not ask for the bar item, so the screen's own button has to come
    // back with its removal; otherwise the page would have no Next at all.
    EXPECT_FALSE(screen->navigationNextItem());
    EXPECT_FALSE(screen->nextButton.lock()->isHidden());
}

// Lays the code screen out at two phone sizes and reads the constraint constants and the info
// font.
TEST_F(RecoveryPagesTest, ASmallPhoneTightensTheSpacingsAndTheInfoFont) {
    struct Case {
        fnd::Size screen;
        double title, field, next;
        double font;
    };
    // The numbers after each size are the title, field and Next spacings and then the font size: a
    // 320 by 480 screen gives 5, 5, 0 and 15 points, a 375 by 667 one 40, 24, 16 and 17.
    const Case cases[] = {{{320, 480}, 5, 5, 0, 15}, {{375, 667}, 40, 24, 16, 17}};
    for (const Case& c : cases) {
        ui::Environment environment = ui::Environment::phone();
        environment.screenSize = c.screen;
        // The environment is set before the screen is created, and show takes the window's bounds
        // from it, so the whole pass runs at the size under test.
        setEnvironment(environment);
        auto screen = codeScreen(std::make_shared<OVCEnterPasswordRecoveryCodeWithBackToEmailEnterViewModel>(),
                                 std::make_shared<OVCEnterPasswordRecoveryCodeWithBackToEmailStringsDataSource>());
        show(screen);
        EXPECT_DOUBLE_EQ(screen->titleSpaceConstraint->constant(), c.title) << c.screen.height;
        EXPECT_DOUBLE_EQ(screen->textFieldSpaceConstraint->constant(), c.field) << c.screen.height;
        EXPECT_DOUBLE_EQ(screen->nextButtonSpaceConstraint->constant(), c.next) << c.screen.height;
        EXPECT_DOUBLE_EQ(screen->infoLabel.lock()->font().pointSize(), c.font) << c.screen.height;
        // The next pass replaces the window, and TearDown reaches only the last one, so each pass
        // detaches its own root.
        window_->setRootViewController(nullptr);
    }
}

}  // namespace
}  // namespace orv
