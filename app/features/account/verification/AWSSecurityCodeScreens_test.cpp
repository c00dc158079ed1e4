// The two older security-code screens driven through ui::testing: the next button's two looks,
// the keyboard after the first appearance only, the delegate's calls, the countdown messages,
// and the settings screen's switch and number field.

#include <gtest/gtest.h>

#include "app/features/account/verification/AWSSecurityCodeSettingsViewController.h"
#include "app/features/account/verification/AWSSecurityCodeViewController.h"
#include "app/features/account/verification/OVAVerificationScreens.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/ui/Button.h"
#include "platform/ui/testing/Input.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Switch.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"

namespace orv {
namespace {

// A view model with a fixed message, so a test can tell that the label's text came from the model.
// The target and manager are merely stored.
class FixedMessage : public OVCSecurityCodeViewModelProtocol {
public:
    std::string infoTitle() const override { return "We sent a code to pat@example.com"; }
    bool needsShowOVCTitle() const override { return false; }
    bool needsShowLoginButton() const override { return false; }
    const std::string& deliveryTarget() const override { return target_; }
    void setDeliveryTarget(std::string target) override { target_ = std::move(target); }
    const std::shared_ptr<OVCDeliveryCodeManager>& deliveryCodeManager() const override { return manager_; }
    void setDeliveryCodeManager(std::shared_ptr<OVCDeliveryCodeManager> manager) override { manager_ = std::move(manager); }

private:
    std::string target_;
    std::shared_ptr<OVCDeliveryCodeManager> manager_;
};

// Writes both screens' delegate calls into one list of strings, so a single comparison checks
// which calls came, in what order and with what values. The settings screen holds its delegate
// weakly, so the fixture's recorder_ is what keeps this object alive during a test.
class Recorder : public AWSSecurityCodeViewControllerDelegate, public AWSSecurityCodeSettingsViewControllerDelegate {
public:
    void awsSecurityCodeViewControllerStart(AWSSecurityCodeViewController&) override { calls.push_back("start"); }
    void awsSecurityCodeViewControllerResend(AWSSecurityCodeViewController&) override { calls.push_back("resend"); }
    void awsSecurityCodeViewControllerCanceled(AWSSecurityCodeViewController&) override { calls.push_back("canceled"); }
    void awsSecurityCodeViewControllerDone(AWSSecurityCodeViewController&, const std::string& code) override {
        calls.push_back("done " + code);
    }
    void awsSecurityCodeSettingsViewControllerDidCanceled(AWSSecurityCodeSettingsViewController&) override {
        calls.push_back("settings canceled");
    }
    void awsSecurityCodeSettingsViewControllerDidFinish(AWSSecurityCodeSettingsViewController&, bool on,
                                                        const std::string& phone) override {
        // The switch state and the number share one entry: off with "+7" becomes "settings off
        // +7".
        calls.push_back(std::string("settings ") + (on ? "on " : "off ") + phone);
    }
    std::vector<std::string> calls;
};

// Builds the screen through the registry under the same "AWS/" name the app uses, so the
// registration is tested as well. The result is null if the registered class is not Screen.
template <typename Screen>
std::shared_ptr<Screen> olderScreen() {
    registerVerificationScreens();
    return std::dynamic_pointer_cast<Screen>(ControllerRegistry::instantiate(std::string("AWS/") + Screen::kClassName));
}

// Whether the button wears the enabled look (green filled, white title) or the disabled one
// (clear, outlined in the green): anything else fails.
std::string lookOf(const ui::Button& button) {
    // The expected green comes from the screen's own function, so these tests check where the
    // colour is used and not its numbers.
    const auto green = AWSSecurityCodeViewController::submitGreen().rgba();
    // A button with no background set counts as clear, which is what the outlined look expects.
    const auto background = button.backgroundColor().value_or(cg::Color::clear()).rgba();
    const auto& layer = *button.layer();
    // Every property has to agree at once; an enabled button that still has its 1.5 border, for
    // example, is reported as "mixed".
    if (button.isEnabled() && button.isUserInteractionEnabled() && background == green && layer.borderWidth() == 0 &&
        layer.cornerRadius() == 5 && button.tintColor().rgba() == cg::Color::white().rgba()) {
        return "filled";
    }
    if (!button.isEnabled() && !button.isUserInteractionEnabled() && background.alpha == 0 &&
        layer.borderWidth() == 1.5 && layer.borderColor() && layer.borderColor()->rgba() == green &&
        layer.cornerRadius() == 5 && button.tintColor().rgba() == green) {
        return "outlined";
    }
    return "mixed";
}

// Hosts the screen under test in a real window and navigation controller, so the appearance
// callbacks run and another screen can be pushed over it.
class SecurityCodeScreensTest : public testing::UIKitTest {
protected:
    // The delegate and view model have to be set before this call where a test needs them, since
    // the first appearance already reads the message and reports "start".
    void show(const std::shared_ptr<ui::ViewController>& screen) {
        navigation_ = ui::create<ui::NavigationController>(screen);
        window_ = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 667));
        window_->setRootViewController(navigation_);
        window_->makeKeyAndVisible();
        window_->layoutIfNeeded();
        ui::testing::runUntilIdle();
    }
    void TearDown() override {
        // Removing the root ends the window's hold on the screens before the fixture's members are
        // destroyed. A test that never called show has no window.
        if (window_) window_->setRootViewController(nullptr);
    }
    std::shared_ptr<Recorder> recorder_ = std::make_shared<Recorder>();
    std::shared_ptr<ui::NavigationController> navigation_;
    std::shared_ptr<ui::Window> window_;
};

// Follows the next button from empty field to press and release, then checks the whole list of
// delegate calls.
TEST_F(SecurityCodeScreensTest, AnyTextEnablesNextAndAnEmptyFieldOutlinesIt) {
    auto screen = olderScreen<AWSSecurityCodeViewController>();
    screen->setViewModel(std::make_shared<FixedMessage>());
    screen->setDelegate(recorder_);
    show(screen);
    // The outlets are weak and are filled when the layout is built, so they are locked after show.
    auto next = screen->submitButton.lock();
    EXPECT_EQ(lookOf(*next), "outlined");
    struct Step {
        const char* typed;  // nullptr: one character deleted
        const char* look;
    };
    // The steps build on one another: "x" is deleted again, then "12 3" and "-" leave "12 3-" in
    // the field. Spaces and dashes count as text, because the look depends on the field being
    // non-empty and not on digits.
    const Step steps[] = {{"x", "filled"}, {nullptr, "outlined"}, {"12 3", "filled"}, {"-", "filled"}};
    for (const Step& step : steps) {
        if (step.typed) {
            ASSERT_TRUE(ui::testing::type("securityCode.field", step.typed));
        } else {
            ASSERT_TRUE(ui::testing::deleteBackward());
        }
        EXPECT_EQ(lookOf(*next), step.look) << (step.typed ? step.typed : "(delete)");
    }
    // Pressing dims the green, letting go restores it; the delegate hears the text as typed.
    next->sendActionsForControlEvents(ui::ControlEvent::TouchDown);
    EXPECT_DOUBLE_EQ(next->backgroundColor()->alpha(), 0.5);
    // The tap's touch-up puts the full green back after the dimmed press and also hands over the
    // code.
    ASSERT_TRUE(ui::testing::tap("securityCode.next"));
    EXPECT_EQ(lookOf(*next), "filled");
    EXPECT_FALSE(screen->securityCodeTextField.lock()->isFirstResponder()) << "next takes the keyboard away";
    ASSERT_TRUE(ui::testing::tap("securityCode.resend"));
    ASSERT_TRUE(ui::testing::tap("securityCode.back"));
    // "start" comes from the first appearance, before anything was typed, and the code arrives
    // with its space and dash intact.
    EXPECT_EQ(recorder_->calls, (std::vector<std::string>{"start", "done 12 3-", "resend", "canceled"}));
    EXPECT_EQ(screen->messageLabel.lock()->text(), "We sent a code to pat@example.com");
}

// Checks the delayed keyboard against the test clock, then that a second appearance resets the
// field without raising it again.
TEST_F(SecurityCodeScreensTest, TheKeyboardRisesAfterTheFirstAppearanceOnly) {
    auto screen = olderScreen<AWSSecurityCodeViewController>();
    screen->setViewModel(std::make_shared<FixedMessage>());
    screen->setDelegate(recorder_);
    show(screen);
    auto field = screen->securityCodeTextField.lock();
    // Showing the screen has already run the pending work, so a keyboard raised without the delay
    // would be seen here.
    EXPECT_FALSE(field->isFirstResponder());
    ui::testing::advance(0.05);
    EXPECT_FALSE(field->isFirstResponder()) << "not before 0.1 s";
    // 0.05 and 0.06 make 0.11 s, just past the 0.1 s delay.
    ui::testing::advance(0.06);
    EXPECT_TRUE(field->isFirstResponder());
    ASSERT_TRUE(ui::testing::type("1234"));

    // Away and back: the field is emptied, the keyboard stays down, the delegate starts again.
    field->resignFirstResponder();
    // Covering the screen and popping back makes it appear a second time without loading its view
    // again.
    navigation_->pushViewController(ui::create<ui::ViewController>(), false);
    ui::testing::runUntilIdle();
    navigation_->popViewControllerAnimated(false);
    ui::testing::runUntilIdle();
    // Half a second is well past the 0.1 s delay, so a keyboard scheduled by the second appearance
    // would have risen by now.
    ui::testing::advance(0.5);
    EXPECT_EQ(field->text(), "");
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_EQ(lookOf(*screen->submitButton.lock()), "outlined");
    // Unlike the keyboard, the start call is repeated at each appearance.
    EXPECT_EQ(recorder_->calls, (std::vector<std::string>{"start", "start"}));

    // The model's request empties the field and gives it the keyboard at once.
    ASSERT_TRUE(field->becomeFirstResponder());
    ASSERT_TRUE(ui::testing::type("99"));
    // The keyboard is dropped first, so finding it up afterwards proves that the clear request
    // raised it.
    field->resignFirstResponder();
    screen->verifyCodeViewModelUIDelegateClearCodeTextField();
    EXPECT_EQ(field->text(), "");
    EXPECT_TRUE(field->isFirstResponder());
}

// Runs without a view model or a delegate, which the screen accepts: the message is then empty and
// no start is reported. The countdown calls are made directly in place of a manager.
TEST_F(SecurityCodeScreensTest, TheCountdownHidesTheResendControlWhileItRuns) {
    auto screen = olderScreen<AWSSecurityCodeViewController>();
    show(screen);
    auto timer = screen->resendTimerLabel.lock();
    auto resend = screen->resendButton.lock();
    EXPECT_TRUE(timer->isHidden()) << "hidden until the manager speaks";
    // One flag drives two controls in opposite ways: false shows the countdown and disables
    // resend, true does the reverse.
    screen->deliveryCodeManagerHideResendCodeTimerLabel(false);
    screen->deliveryCodeManagerUpdateResendCodeTimerLabel("00:42");
    EXPECT_FALSE(timer->isHidden());
    EXPECT_FALSE(resend->isEnabled());
    EXPECT_EQ(timer->text(), "00:42");
    // Disabled, the two texts stand joined by a space in the faded bold attributes.
    const auto disabled = resend->attributedTitleForState(ui::ControlStates::Disabled);
    ASSERT_TRUE(disabled);
    EXPECT_DOUBLE_EQ(disabled->attributesAtIndex(0).foregroundColor->alpha, 0.5);
    screen->deliveryCodeManagerHideResendCodeTimerLabel(true);
    EXPECT_TRUE(timer->isHidden());
    EXPECT_TRUE(resend->isEnabled());
}

// Walks the switch and the field through their combinations, then checks what the delegate hears
// with the switch on and off.
TEST_F(SecurityCodeScreensTest, TheSettingsSwitchGatesTheNumberAndNext) {
    auto screen = olderScreen<AWSSecurityCodeSettingsViewController>();
    screen->setDelegate(recorder_);
    show(screen);
    auto field = screen->securityCodeTextField.lock();
    auto toggle = screen->enableSecurityCodeSwitch.lock();
    auto next = screen->submitButton.lock();
    // These are the values set on loading, before the switch has been touched.
    EXPECT_EQ(field->text(), "+7");
    EXPECT_FALSE(field->isEnabled());
    EXPECT_DOUBLE_EQ(field->textColor().alpha(), 0.5);
    EXPECT_TRUE(screen->backButton.lock()->isHidden());

    struct Step {
        bool on;
        const char* fieldText;
        const char* look;
    };
    // Off: next whatever the field holds; on: only with a number in it.
    const Step steps[] = {{false, "", "filled"}, {true, "", "outlined"}, {true, "+", "filled"},
                          {false, "", "filled"}, {true, "+79991234567", "filled"}};
    for (const Step& step : steps) {
        // The text is set before the event is sent, because the switch handler judges the button
        // by what the field holds at that moment.
        field->setText(step.fieldText);
        toggle->setOn(step.on);
        // The event is sent by hand, since this is what runs the screen's handler after the state
        // has been set from code.
        toggle->sendActionsForControlEvents(ui::ControlEvent::ValueChanged);
        EXPECT_EQ(field->isEnabled(), step.on);
        EXPECT_EQ(field->isFirstResponder(), step.on);
        EXPECT_DOUBLE_EQ(field->textColor().alpha(), step.on ? 1.0 : 0.5);
        EXPECT_EQ(lookOf(*next), step.look) << step.on << " '" << step.fieldText << "'";
    }
    // Typing a character into an emptied field while on enables next.
    field->setText("");
    // The last step left the switch on, so the emptied field has to turn the button off. The
    // refresh is called directly and does not rely on a notice for text set from code.
    screen->updateSubmitButton();
    EXPECT_EQ(lookOf(*next), "outlined");
    ASSERT_TRUE(ui::testing::type("securityCodeSettings.phone", "+"));
    EXPECT_EQ(lookOf(*next), "filled");
    ASSERT_TRUE(ui::testing::tap("securityCodeSettings.next"));
    // The "+" stays in the field while the switch goes off, so the second press shows that the
    // text is handed over in both states.
    toggle->setOn(false);
    toggle->sendActionsForControlEvents(ui::ControlEvent::ValueChanged);
    ASSERT_TRUE(ui::testing::tap("securityCodeSettings.next"));
    // The back button is hidden on this screen, so its handler is called directly instead of being
    // tapped.
    screen->backButtonDidPress();
    EXPECT_EQ(recorder_->calls,
              (std::vector<std::string>{"settings on +", "settings off +", "settings canceled"}));
}

// Pressing next on an untouched screen reports the starting state: switch off, and the prefilled
// "+7" passed on unchanged.
TEST_F(SecurityCodeScreensTest, TheSettingsScreenKeepsTheTypedNumberWhenSentOff) {
    auto screen = olderScreen<AWSSecurityCodeSettingsViewController>();
    screen->setDelegate(recorder_);
    show(screen);
    ASSERT_TRUE(ui::testing::tap("securityCodeSettings.next"));
    EXPECT_EQ(recorder_->calls, (std::vector<std::string>{"settings off +7"}));
}

}  // namespace
}  // namespace orv
