// The account's code screen and its two flow coordinators through ui::testing, with step
// models whose session calls are scripted: the code field's formatting and the confirm button,
// the countdown, the cleared field after a wrong code, the wait state, the layout table and the
// font fitting; the steps' order (the phone first, the e-mail also after a cancelled phone
// step), what the owner hears, and the modal form presenting the next step only after the
// dismissal has ended.

#include <gtest/gtest.h>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/features/account/verification/OVAVerificationScreens.h"
#include "app/features/account/verification/OVCDeliveryCodeManager.h"
#include "app/features/account/verification/OVCVerifyCodeCoordinator.h"
#include "app/features/account/verification/OVCVerifyCodeViewController.h"
#include "app/features/account/verification/testing/VerificationRecorders.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/Input.h"
#include "platform/ui/testing/Presentations.h"

namespace orv {
namespace {

// Step models that record what the screen asks and never reach a session.
template <typename Base>
class ScriptedStep : public Base {
public:
    // Hands the base no second argument beyond nullopt and keeps the log by reference, so the
    // vector's owner must outlive every call made on the step.
    ScriptedStep(std::string target, std::vector<std::string>& log) : Base(std::move(target), std::nullopt), log_(log) {}
    // The models' own start: a code asked for when none is running, the countdown resumed.
    void start() override {
        // Logged before the base runs, because the base's start may itself call requestCode: a
        // fresh step thus leaves "email start", then "email request", in that order.
        log_.push_back(std::string(kind()) + " start");
        Base::start();
    }
    // This override and the two below end at the log. The base's start reaches requestCode through
    // virtual dispatch, so even a code asked for by the model itself goes no further.
    void requestCode() override { log_.push_back(std::string(kind()) + " request"); }
    void resendCode() override { log_.push_back(std::string(kind()) + " resend"); }
    void verifyCode(const std::string& code) override { log_.push_back(std::string(kind()) + " verify " + code); }
    // Gives "email-key" or "phone-key". showScreen sets the same "email-key" on its manager by
    // hand, and the flow test reads "phone-key" back to show that the coordinator keyed the new
    // manager from the model.
    std::string requestTimeKey() const override { return std::string(kind()) + "-key"; }
    // The flow's two answers, as the real models give them.
    void succeed() {
        // The this-> is needed because delegate() comes from a base that depends on the template
        // parameter. With no flow attached, as in showScreen, which sets only the UI delegate, the
        // call does nothing.
        if (auto flow = this->delegate()) flow->verifyCodeViewModelVerificationSuccess(*this);
    }
    // Goes through the model's own close handler instead of calling the flow directly, so whatever
    // the base does on closing is part of what is tested.
    void cancel() { this->closeButtonDidPress(); }

private:
    // Chosen at compile time from the base type. Any base other than the e-mail model counts as
    // "phone", so a third kind of step would need its own case here.
    static constexpr const char* kind() {
        return std::is_same_v<Base, OVCVerifyEmailViewModel> ? "email" : "phone";
    }
    std::vector<std::string>& log_;
};
using EmailStep = ScriptedStep<OVCVerifyEmailViewModel>;
using PhoneStep = ScriptedStep<OVCVerifyPhoneViewModel>;

// A coordinator whose steps are the scripted models, made in turn.
template <typename Coordinator>
class ScriptedCoordinator : public Coordinator {
public:
    using Coordinator::Coordinator;
    // Shared by all steps of one coordinator, so entries keep their order across steps. It stands
    // before steps and is therefore destroyed after them, which the reference inside each step
    // relies on.
    std::vector<std::string> log;
    // Holds the steps in the order they were made, so the index is the step's turn and the size
    // tells how often a model was asked for. The shared pointers also keep a step usable after its
    // screen has been replaced.
    std::vector<std::shared_ptr<OVCBaseVerifyCodeViewModel>> steps;

protected:
    // The base calls this hook when it builds an e-mail step, so recording here shows both that
    // the step was begun and when. The same instance is returned to the flow, which lets a test
    // answer for it later.
    std::shared_ptr<OVCVerifyCodeViewModelProtocol> makeEmailViewModel() override {
        auto step = std::make_shared<EmailStep>("pat@example.com", log);
        steps.push_back(step);
        return step;
    }
    std::shared_ptr<OVCVerifyCodeViewModelProtocol> makePhoneViewModel() override {
        auto step = std::make_shared<PhoneStep>("+15550001111", log);
        steps.push_back(step);
        return step;
    }
};

// Answers each message with true and writes it down in order. The coordinator holds its delegate
// weakly, so a test must keep the owner in a local variable for as long as it expects messages.
class FlowOwner : public OVCVerifyCodeCoordinatorDelegate {
public:
    bool verifyCodeCoordinatorVerificationEmailSuccess(OVCVerifyCodeBaseCoordinator&) override {
        calls.push_back("email verified");
        return true;
    }
    bool verifyCodeCoordinatorVerificationPhoneSuccess(OVCVerifyCodeBaseCoordinator&) override {
        calls.push_back("phone verified");
        return true;
    }
    bool verifyCodeCoordinatorVerificationCompleted(OVCVerifyCodeBaseCoordinator&) override {
        calls.push_back("completed");
        return true;
    }
    std::vector<std::string> calls;
};

// Answers nothing: the flow must run to its end without it.
class SilentOwner : public OVCVerifyCodeCoordinatorDelegate {};

// Keeps just the animated flag of each screen about to be shown, in order: entry 0 belongs to the
// first screen after the delegate was set, entry 1 to the next.
class ShownRecorder : public ui::NavigationControllerDelegate {
public:
    void navigationControllerWillShowViewController(ui::NavigationController&, ui::ViewController&,
                                                    bool animated) override {
        shows.push_back(animated);
    }
    std::vector<bool> shows;
};

// Each test gets a fresh log, store and window. A test either calls showScreen for a single screen
// without a coordinator, or showRoot with a navigation controller that a coordinator then fills.
class VerifyCodeTest : public testing::UIKitTest {
protected:
    // Comes before any test body because showScreen asks ControllerRegistry for the screen by
    // name.
    void SetUp() override { registerVerificationScreens(); }
    // Takes the controllers off the window before the members are destroyed. window_ is null until
    // a test has made one, hence the check; setting a null root again after a test has already
    // done so does no harm.
    void TearDown() override {
        if (window_) window_->setRootViewController(nullptr);
    }
    void showRoot(const std::shared_ptr<ui::ViewController>& root) {
        // The size is read from the environment current at this moment, so a test that wants
        // another screen size must call setEnvironment before showRoot or showScreen.
        window_ = ui::create<ui::Window>(ui::Environment::current().screenBounds());
        window_->setRootViewController(root);
        window_->makeKeyAndVisible();
        window_->layoutIfNeeded();
        settle();
    }
    // Runs what is queued, moves the clock on by one second so that transitions and timers come
    // due, then runs what those queued. The second counts for a running countdown too, so a call
    // here is never free of effect on the time shown.
    static void settle() {
        ui::testing::runUntilIdle();
        ui::testing::advance(1);
        ui::testing::runUntilIdle();
    }
    // One step's screen on its own navigation controller, as the navigation flow shows it.
    std::shared_ptr<OVCVerifyCodeViewController> showScreen(std::shared_ptr<OVCDeliveryCodeManager> manager = nullptr,
                                                            std::shared_ptr<OVCVerifyCodeViewController> screen = nullptr) {
        // A caller may pass its own screen, such as CountingScreen; otherwise the registry makes
        // the usual one. The cast gives null if the registry returns another type, and the lines
        // below would then have no screen to work on.
        if (!screen) {
            screen = std::dynamic_pointer_cast<OVCVerifyCodeViewController>(
                ControllerRegistry::instantiate("AWS/OVCVerifyCodeViewController"));
        }
        // Replaces the step of an earlier call, but log_ is not emptied: a test that calls this in
        // a loop finds the entries of all rounds in it.
        step_ = std::make_shared<EmailStep>("pat@example.com", log_);
        // The default manager gets a store with no request time saved in it, so no countdown runs
        // and the model asks for a code on start. A test about the countdown passes a manager it
        // has already started.
        if (!manager) {
            manager = std::make_shared<OVCDeliveryCodeManager>();
            manager->setUserDefaults(store_);
            manager->setRequestTimeKey("email-key");
        }
        // All the wiring is done before showRoot, because showing the screen starts the model. By
        // then the model needs its manager, to tell whether a countdown is running, and both need
        // the screen to report to.
        manager->setUiDelegate(screen);
        step_->setDeliveryCodeManager(manager);
        step_->setUiDelegate(screen);
        screen->setViewModel(step_);
        showRoot(ui::create<ui::NavigationController>(screen));
        return screen;
    }
    // Members are destroyed from the last to the first: the window goes before the store and the
    // step, and log_, which the step refers to, goes last.
    std::vector<std::string> log_;
    std::shared_ptr<EmailStep> step_;
    std::shared_ptr<testing::RecordingDefaults> store_ = std::make_shared<testing::RecordingDefaults>();
    std::shared_ptr<ui::Window> window_;
};

TEST_F(VerifyCodeTest, TheFieldTakesSixDigitsGroupedInTwosAndDoneShowsOnlyForAWholeCode) {
    auto screen = showScreen();
    // The screen's outlets are weak, so they are locked once here and kept for the test. The
    // locals also keep the views alive should the screen let go of them.
    auto field = screen->textField.lock();
    auto done = screen->doneButton.lock();
    EXPECT_EQ(field->placeholder(), "XX - XX - XX");
    EXPECT_TRUE(field->isFirstResponder()) << "the keyboard once it shows";
    EXPECT_EQ(log_, (std::vector<std::string>{"email start", "email request"})) << "the model starts before it shows";
    struct Step {
        const char* typed;  // nullptr: one character deleted
        const char* shown;
        bool done;
    };
    // The rows build on each other, each starting from the text the one before left. "12345" gives
    // "12 - 34 - 5", "6" completes the code, "7" is refused, and the deletion takes away the 6
    // alone. Moving or removing a row changes what the later ones must show.
    const Step steps[] = {
        {"a", "", false},              // a letter changes nothing
        {"12345", "12 - 34 - 5", false},
        {"+", "12 - 34 - 5", false},   // a sign other than a space or a hyphen
        {"6", "12 - 34 - 56", true},
        {"7", "12 - 34 - 56", true},   // a seventh digit
        {nullptr, "12 - 34 - 5", false},
    };
    for (const Step& step : steps) {
        if (step.typed) {
            ui::testing::type(step.typed);
        } else {
            ui::testing::deleteBackward();
        }
        EXPECT_EQ(field->text(), step.shown) << (step.typed ? step.typed : "(delete)");
        EXPECT_EQ(!done->isHidden(), step.done) << (step.typed ? step.typed : "(delete)");
    }
    field->setText("");
    // Called directly with an empty range at the start of the emptied field, which is an insertion
    // of the whole string at once, as a paste would be. The space and the hyphen are dropped,
    // 654321 is left, and it is grouped anew.
    screen->textFieldShouldChangeCharactersInRange(*field, fnd::Range{0, 0}, "65 43-21");
    EXPECT_EQ(field->text(), "65 - 43 - 21") << "a pasted grouped code is regrouped";
    EXPECT_EQ(screen->enterCodeString(), "654321");
    EXPECT_FALSE(done->isHidden());
    // Asserted and not merely expected: if no such button could be tapped, the check of the log's
    // last entry below would say nothing about the tap.
    ASSERT_TRUE(ui::testing::tap("verifyCode.done"));
    EXPECT_EQ(log_.back(), "email verify 654321");
    // A wrong code: the model clears the field.
    screen->verifyCodeViewModelUIDelegateClearCodeTextField();
    EXPECT_EQ(field->text(), "");
    // Focus matters for the rest of the test too, since type() below sends its text to whatever
    // holds the keyboard.
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_TRUE(done->isHidden());
    // Return with a whole code confirms.
    ui::testing::type("111222");
    ui::testing::pressReturn();
    // The second code differs from 654321 on purpose: an equal one would let this pass on the
    // entry the button left earlier.
    EXPECT_EQ(log_.back(), "email verify 111222");
}

TEST_F(VerifyCodeTest, WhileTheCountdownRunsResendIsOffAndTheLabelShowsMinutesAndSeconds) {
    auto manager = std::make_shared<OVCDeliveryCodeManager>();
    manager->setUserDefaults(store_);
    manager->setRequestTimeKey("email-key");
    // The request time is saved first and the timer started 20 seconds later, so the remaining
    // time has to be reckoned from the saved moment and not from the timer's start.
    manager->saveRequestTime();
    ui::testing::advance(20);
    manager->startResendCodeTimerIfNeeds();
    auto screen = showScreen(manager);
    auto timer = screen->resendTimerLabel.lock();
    auto resend = screen->resendVerifyCodeButton.lock();
    EXPECT_FALSE(timer->isHidden());
    EXPECT_FALSE(resend->isEnabled());
    // The 20 seconds above and the one that settle() adds make 21, and 39 left would fill a
    // minute. 00:38 is accepted as well, so the check does not hang on whether one more tick has
    // been counted.
    EXPECT_TRUE(timer->text() == "00:38" || timer->text() == "00:39") << timer->text();
    // Advances in single seconds so that the ticks come one after another as they would on a
    // clock. Forty of them outlast the 39 seconds that can be left at most.
    for (int second = 0; second < 40; ++second) ui::testing::advance(1);
    EXPECT_TRUE(timer->isHidden());
    EXPECT_TRUE(resend->isEnabled());
    ASSERT_TRUE(ui::testing::tap("verifyCode.resend"));
    EXPECT_EQ(log_.back(), "email resend");
    const auto normal = resend->attributedTitleForState(ui::ControlStates::Normal);
    const auto disabled = resend->attributedTitleForState(ui::ControlStates::Disabled);
    ASSERT_TRUE(normal && disabled);
    const std::string first = localizedText("AWSSecurityCodeResendButtonTitle1");
    const std::string second = localizedText("AWSSecurityCodeResendButtonTitle2");
    // The two states carry different strings: the enabled title joins its two parts directly, the
    // disabled one puts a space between them. Ending the countdown therefore swaps the title,
    // which the layout test below builds on.
    EXPECT_EQ(normal->string(), first + second);
    EXPECT_EQ(disabled->string(), first + " " + second);
}

// Counts the screen's own layouts.
class CountingScreen : public OVCVerifyCodeViewController {
public:
    void viewDidLayoutSubviews() override {
        // Counted before the base does its work, so a pass is on record whatever the base's layout
        // goes on to ask for.
        ++layouts;
        OVCVerifyCodeViewController::viewDidLayoutSubviews();
    }
    int layouts = 0;
};

TEST_F(VerifyCodeTest, OpeningLaysTheScreenOutOnceWithTheFittedFont) {
    // A window as wide as a phone keeps the starting size; a narrow one shrinks it: either way
    // the font is there before the first pass, which then has nothing to ask again.
    for (const double width : {375.0, 120.0}) {
        const std::string where = "width " + std::to_string(width);
        ui::Environment environment = ui::Environment::phone();
        // The environment says 414 by 736 in both rounds, which sets the starting size of 26,
        // while the window's width varies on its own. showScreen would tie the two together, so
        // the window is built by hand here.
        environment.screenSize = {414, 736};
        setEnvironment(environment);
        auto screen = ui::create<CountingScreen>();
        screen->setViewModel(std::make_shared<EmailStep>("pat@example.com", log_));
        auto navigation = ui::create<ui::NavigationController>(screen);
        window_ = ui::create<ui::Window>(fnd::Rect(0, 0, width, 736));
        window_->setRootViewController(navigation);
        window_->makeKeyAndVisible();
        window_->layoutIfNeeded();
        settle();
        // Exactly one pass: fitting the font during layout would change the code's width
        // constraint and ask for a second.
        EXPECT_EQ(screen->layouts, 1) << where;
        EXPECT_FALSE(screen->view()->needsLayout()) << where;
        const double box = screen->textPlaceholder.lock()->frame().width();
        const double size = screen->textField.lock()->font().pointSize();
        EXPECT_LE(size, 26) << where;
        // Together with the next check this pins down the largest size that fits: one point more
        // would be too wide unless the size is already 26, and the size itself fits unless it is
        // the minimum, where the search stops whether the code fits or not.
        EXPECT_TRUE(size == 26 || OVCVerifyCodeViewController::codeWidthForSize(size + 1) > box) << where;
        EXPECT_TRUE(size == OVCVerifyCodeViewController::kMinimumCodeFontSize ||
                    OVCVerifyCodeViewController::codeWidthForSize(size) <= box)
            << where;
        // Compares two truths, so it fails both when the wide window shrinks the font and when the
        // narrow one leaves it at 26.
        EXPECT_EQ(width == 375.0, size == 26) << where;
        EXPECT_DOUBLE_EQ(screen->codeWidthConstraint.lock()->constant(),
                         OVCVerifyCodeViewController::codeWidthForSize(size))
            << where;
        // Detaches this round's screen before the next round replaces the window and the
        // environment.
        window_->setRootViewController(nullptr);
    }
}

TEST_F(VerifyCodeTest, TheCountdownsSecondsAndEndLeaveTheScreensLayoutAloneAndAResizeStillPlacesTheLabel) {
    auto manager = std::make_shared<OVCDeliveryCodeManager>();
    manager->setUserDefaults(store_);
    manager->setRequestTimeKey("email-key");
    manager->saveRequestTime();
    ui::testing::advance(5);
    manager->startResendCodeTimerIfNeeds();
    auto screen = ui::create<CountingScreen>();
    showScreen(manager, screen);
    auto timer = screen->resendTimerLabel.lock();
    auto resend = screen->resendVerifyCodeButton.lock();
    auto root = screen->view();
    // The label right under the resend control, as wide, in the screen's coordinates; the
    // control under the box.
    const auto expectUnderResend = [&](const std::string& when) {
        // The frames are taken through each view's bounds into the root's coordinates, since
        // comparing raw frames would be right only if the label and the button had the same
        // superview.
        const fnd::Rect label = timer->convertRectToView(timer->bounds(), root.get());
        const fnd::Rect button = resend->convertRectToView(resend->bounds(), root.get());
        const fnd::Rect box = screen->textPlaceholder.lock()->frame();
        EXPECT_GT(button.origin.y, box.origin.y + box.height()) << when;
        EXPECT_DOUBLE_EQ(button.height(), 40) << when;
        EXPECT_DOUBLE_EQ(label.origin.x, button.origin.x) << when;
        EXPECT_DOUBLE_EQ(label.width(), button.width()) << when;
        EXPECT_DOUBLE_EQ(label.origin.y, button.origin.y + button.height()) << when;
        EXPECT_DOUBLE_EQ(label.height(), 20) << when;
    };
    expectUnderResend("shown");
    // The baseline after opening. Every later comparison is against this number, so nothing
    // between here and the countdown's end may cause a layout of the screen for a reason of its
    // own.
    const int layouts = screen->layouts;
    ASSERT_GT(layouts, 0);
    std::vector<std::string> shown{timer->text()};
    for (int second = 0; second < 5; ++second) {
        ui::testing::advance(1);
        window_->layoutIfNeeded();
        shown.push_back(timer->text());
    }
    EXPECT_EQ(screen->layouts, layouts) << "a new second lays out the label alone";
    EXPECT_FALSE(root->needsLayout());
    // Guards the check above against passing for nothing: an unchanged layout count would also be
    // seen if the label had stopped updating.
    for (size_t i = 1; i < shown.size(); ++i) EXPECT_NE(shown[i], shown[i - 1]) << "second " << i;
    expectUnderResend("after the seconds");
    // The countdown's end gives the control its other title: the screen's layout stays.
    for (int second = 0; second < 60 && !resend->isEnabled(); ++second) {
        ui::testing::advance(1);
        window_->layoutIfNeeded();
    }
    ASSERT_TRUE(resend->isEnabled());
    EXPECT_TRUE(timer->isHidden());
    EXPECT_EQ(screen->layouts, layouts) << "the countdown's end lays out the control alone";
    EXPECT_FALSE(root->needsLayout());
    EXPECT_FALSE(resend->needsLayout()) << "the control itself is laid out for its new title";
    expectUnderResend("after the countdown");
    // A new size still places the form, the label with it: centred, at most 360 wide.
    window_->setFrame(fnd::Rect(0, 0, 600, 812));
    window_->layoutIfNeeded();
    EXPECT_GT(screen->layouts, layouts);
    const fnd::Rect wide = timer->convertRectToView(timer->bounds(), root.get());
    // In a window 600 wide the form takes its limit of 360, which leaves 240, or 120 on either
    // side.
    EXPECT_DOUBLE_EQ(wide.origin.x, 120);
    EXPECT_DOUBLE_EQ(wide.width(), 360);
    expectUnderResend("resized");
    manager->stopResendCodeTimerIfNeeds();
}

TEST_F(VerifyCodeTest, TheWaitStateHidesTheFormAndStoppingShowsDoneOnlyForAWholeCode) {
    auto screen = showScreen();
    struct Shown {
        bool info, box, done, resend, waiting, timer, indicator;
    };
    // The values follow the order of the members of Shown, and hidden flags are turned round so
    // that true means visible. Swapping two entries would still compile, as all of them are bool.
    const auto shown = [&] {
        return Shown{!screen->infoLabel.lock()->isHidden(),     !screen->textPlaceholder.lock()->isHidden(),
                     !screen->doneButton.lock()->isHidden(),    !screen->resendVerifyCodeButton.lock()->isHidden(),
                     !screen->waitingLabel.lock()->isHidden(),  !screen->resendTimerLabel.lock()->isHidden(),
                     screen->indicatorView.lock()->isAnimating()};
    };
    for (const bool whole : {false, true}) {
        // Clears what the first round typed; without it the second round's digits would be added
        // to the first round's 123.
        screen->textField.lock()->setText("");
        screen->textFieldShouldChangeCharactersInRange(*screen->textField.lock(), fnd::Range{0, 0},
                                                       whole ? "123456" : "123");
        screen->baseViewModelUIDelegateStartActivity();
        Shown during = shown();
        EXPECT_FALSE(during.info || during.box || during.done || during.resend || during.timer);
        EXPECT_TRUE(during.waiting && during.indicator);
        EXPECT_EQ(screen->waitingLabel.lock()->text(), localizedText("WaitMessage"));
        screen->baseViewModelUIDelegateStopActivity();
        Shown after = shown();
        EXPECT_TRUE(after.info && after.box && after.resend);
        EXPECT_FALSE(after.waiting || after.indicator || after.timer) << "no countdown running";
        EXPECT_TRUE(screen->indicatorView.lock()->isHidden());
        // The button was hidden in both rounds during the wait, so stopping must decide from the
        // text again: 123456 brings it back, 123 leaves it hidden.
        EXPECT_EQ(after.done, whole);
    }
}

TEST_F(VerifyCodeTest, TheLayoutFollowsTheLongerSideAndTheStartingFont) {
    struct Case {
        bool pad;
        fnd::Size screen;
        double infoTop, boxTop, boxHeight, buttonHeight, font;
    };
    // Each row gives the screen and then the expected top of the info text, top and height of the
    // box, height of the button and font size. Only the shorter phones, 568 and 480, change the
    // distances; the 812 row has the distances of the large ones but a font of 20.
    const Case cases[] = {
        {true, {768, 1024}, 70, 21, 71, 35, 26},   {false, {414, 736}, 70, 21, 71, 35, 26},
        {false, {375, 667}, 70, 21, 71, 35, 26},   {false, {320, 568}, 20, 21, 65, 35, 24},
        {false, {320, 480}, 20, 20, 50, 30, 20},   {false, {375, 812}, 70, 21, 71, 35, 20},  // others: unchanged
    };
    for (const Case& c : cases) {
        ui::Environment environment = c.pad ? ui::Environment::pad() : ui::Environment::phone();
        environment.screenSize = c.screen;
        setEnvironment(environment);
        auto screen = showScreen();
        const std::string where = std::to_string(c.screen.width) + "x" + std::to_string(c.screen.height);
        EXPECT_DOUBLE_EQ(screen->infoTopConstraint.lock()->constant(), c.infoTop) << where;
        EXPECT_DOUBLE_EQ(screen->placeholderTopConstraint.lock()->constant(), c.boxTop) << where;
        EXPECT_DOUBLE_EQ(screen->placeholderHeightConstraint.lock()->constant(), c.boxHeight) << where;
        EXPECT_DOUBLE_EQ(screen->buttonHeightConstraint.lock()->constant(), c.buttonHeight) << where;
        EXPECT_DOUBLE_EQ(screen->buttonWidthConstraint.lock()->constant(), 200) << where;
        EXPECT_DOUBLE_EQ(screen->buttonTopConstraint.lock()->constant(), c.boxTop) << "the button follows the box";
        EXPECT_DOUBLE_EQ(screen->textField.lock()->font().pointSize(), c.font) << where;
        const fnd::Font font = UIFontOrvane::monospacedFont(fnd::Font::boldSystemFontOfSize(c.font));
        // The expected width is the measured text rounded to a whole number plus 10. In a
        // monospaced font only the number of characters counts, so these twelve stand for any full
        // code in its grouped form, "12 - 34 - 56" included.
        EXPECT_DOUBLE_EQ(screen->codeWidthConstraint.lock()->constant(),
                         std::lround(static_cast<float>(
                             fnd::TextMeasurer::shared()->widthOfString("GG - GG - GG", font))) + 10.0)
            << where;
        // The next row sets another environment and builds another window, so this row's screen is
        // taken down first.
        window_->setRootViewController(nullptr);
    }
}

TEST_F(VerifyCodeTest, ANarrowBoxShrinksTheFontUntilTheCodeFitsAndTypingStopsTheFitting) {
    ui::Environment environment = ui::Environment::phone();
    environment.screenSize = {414, 736};
    setEnvironment(environment);
    auto screen = showScreen();
    const double wide = screen->textField.lock()->font().pointSize();
    ASSERT_DOUBLE_EQ(wide, 26);
    // The same screen in a narrow window: its box is 80 points.
    window_->setFrame(fnd::Rect(0, 0, 120, 736));
    window_->layoutIfNeeded();
    ui::testing::runUntilIdle();
    const double box = screen->textPlaceholder.lock()->frame().width();
    const double narrow = screen->textField.lock()->font().pointSize();
    EXPECT_LT(narrow, wide);
    EXPECT_GE(narrow, OVCVerifyCodeViewController::kMinimumCodeFontSize);
    // Measures the width anew instead of calling codeWidthForSize, so an error in the screen's own
    // calculation cannot confirm itself.
    const auto widthAt = [](double size) {
        const fnd::Font font = UIFontOrvane::monospacedFont(fnd::Font::boldSystemFontOfSize(size));
        return std::lround(static_cast<float>(fnd::TextMeasurer::shared()->widthOfString("GG - GG - GG", font))) + 10.0;
    };
    // At the minimum size the code may still be wider than the box, because the font shrinks no
    // further. Fitting is therefore asked for only above it.
    if (narrow > OVCVerifyCodeViewController::kMinimumCodeFontSize) {
        EXPECT_LE(widthAt(narrow), box);
    }
    EXPECT_GT(widthAt(narrow + 1), box) << "the largest size that fits";
    // Once typed, a new layout keeps the font.
    ui::testing::type("1");
    window_->setFrame(fnd::Rect(0, 0, 414, 736));
    window_->layoutIfNeeded();
    ui::testing::runUntilIdle();
    // At 414 wide the size 26 would fit again, as at the start. That the narrow size stays shows
    // that the typed digit, and not the width, has stopped the fitting.
    EXPECT_DOUBLE_EQ(screen->textField.lock()->font().pointSize(), narrow);
    EXPECT_TRUE(screen->codeEntering());
}

TEST_F(VerifyCodeTest, BothFlagsThePhoneFirstThenTheEmailAlsoAfterACancelledPhoneStep) {
    for (const bool phoneVerified : {true, false}) {
        auto navigation = ui::create<ui::NavigationController>();
        showRoot(navigation);
        auto coordinator = std::make_shared<ScriptedCoordinator<OVCVerifyCodeNavigationCoordinator>>(navigation);
        auto owner = std::make_shared<FlowOwner>();
        auto shows = std::make_shared<ShownRecorder>();
        // Set before the flow starts, so the first entry is the flow's first screen. The recorder
        // stays in a local variable for the whole round.
        navigation->setDelegate(shows);
        coordinator->setDelegate(owner);
        coordinator->setNeedsVerifyPhone(true);
        coordinator->setNeedsVerifyEmail(true);
        coordinator->start();
        settle();
        ASSERT_EQ(coordinator->steps.size(), 1u);
        EXPECT_TRUE(std::dynamic_pointer_cast<PhoneStep>(coordinator->steps[0]));
        auto first = std::dynamic_pointer_cast<OVCVerifyCodeViewController>(navigation->topViewController());
        ASSERT_TRUE(first);
        EXPECT_EQ(first->closeItem()->title().value_or(""), localizedText("GetMacVersionSkipButton"));
        EXPECT_EQ(first->viewModel()->deliveryCodeManager()->requestTimeKey(), "phone-key");
        auto phone = std::static_pointer_cast<PhoneStep>(coordinator->steps[0]);
        // The verified round answers through the model, the other taps the screen's real close
        // item, so the path from the button to the flow is covered as well.
        if (phoneVerified) {
            phone->succeed();
        } else {
            ui::testing::tap(first->closeItem());
        }
        settle();
        ASSERT_EQ(coordinator->steps.size(), 2u) << "the e-mail step follows either way";
        EXPECT_TRUE(std::dynamic_pointer_cast<EmailStep>(coordinator->steps[1]));
        EXPECT_EQ(navigation->viewControllers().size(), 1u) << "the stack holds the one screen";
        EXPECT_NE(navigation->topViewController(), first) << "a new screen for the step";
        // The last step is cancelled in both rounds. That keeps "email verified" out of the list:
        // a verified phone gives two messages, a cancelled one just "completed".
        std::static_pointer_cast<EmailStep>(coordinator->steps[1])->cancel();
        settle();
        const std::vector<std::string> heard =
            phoneVerified ? std::vector<std::string>{"phone verified", "completed"} : std::vector<std::string>{"completed"};
        EXPECT_EQ(owner->calls, heard);
        ASSERT_GE(shows->shows.size(), 2u);
        EXPECT_FALSE(shows->shows[0]) << "an empty stack gets its first screen without animation";
        EXPECT_TRUE(shows->shows[1]);
        window_->setRootViewController(nullptr);
    }
}

TEST_F(VerifyCodeTest, NeitherFlagDoesNothingAndTheEmailAloneTellsOnlyItsEnd) {
    auto navigation = ui::create<ui::NavigationController>();
    showRoot(navigation);
    auto coordinator = std::make_shared<ScriptedCoordinator<OVCVerifyCodeNavigationCoordinator>>(navigation);
    auto owner = std::make_shared<FlowOwner>();
    coordinator->setDelegate(owner);
    coordinator->start();
    settle();
    // With nothing to verify, start() makes no model, shows no screen and sends no "completed", so
    // an owner must not wait for the end of a flow it began without a flag.
    EXPECT_TRUE(coordinator->steps.empty());
    EXPECT_TRUE(navigation->viewControllers().empty());
    EXPECT_TRUE(owner->calls.empty());

    coordinator->setNeedsVerifyEmail(true);
    coordinator->start();
    settle();
    ASSERT_EQ(coordinator->steps.size(), 1u);
    std::static_pointer_cast<EmailStep>(coordinator->steps[0])->cancel();
    EXPECT_EQ(owner->calls, std::vector<std::string>{"completed"});
    // Success of the e-mail alone, with an owner that answers nothing: silent to the end.
    auto silent = std::make_shared<SilentOwner>();
    // The same coordinator is started again with another owner. The flags stay set between runs
    // and steps keeps growing, so this run's model is steps[1] and the next one's steps[2].
    coordinator->setDelegate(silent);
    coordinator->start();
    settle();
    std::static_pointer_cast<EmailStep>(coordinator->steps[1])->succeed();
    EXPECT_EQ(coordinator->steps.size(), 2u);
    coordinator->setDelegate(owner);
    coordinator->start();
    settle();
    std::static_pointer_cast<EmailStep>(coordinator->steps[2])->succeed();
    // The first entry is from the cancelled run and the other two are from the last. The run with
    // the silent owner left nothing, as the messages go to the delegate set at the time.
    EXPECT_EQ(owner->calls, (std::vector<std::string>{"completed", "email verified", "completed"}));
}

TEST_F(VerifyCodeTest, TheModalFormPresentsTheNextStepOnlyAfterTheDismissalEnded) {
    auto root = ui::create<ui::ViewController>();
    auto navigation = ui::create<ui::NavigationController>(root);
    showRoot(navigation);
    auto coordinator = std::make_shared<ScriptedCoordinator<OVCVerifyCodeModalCoordinator>>(navigation);
    auto owner = std::make_shared<FlowOwner>();
    coordinator->setDelegate(owner);
    coordinator->setNeedsVerifyPhone(true);
    coordinator->setNeedsVerifyEmail(true);
    coordinator->start();
    settle();
    // Read after start(), since this getter makes the controller on first use. The pointer is kept
    // to prove below that the second step reuses it.
    const auto sheet = coordinator->modalNavigationController();
    ASSERT_EQ(navigation->presentedViewController(), sheet);
    EXPECT_EQ(sheet->modalPresentationStyle(), ui::ModalPresentationStyle::FormSheet);
    auto first = std::dynamic_pointer_cast<OVCVerifyCodeViewController>(sheet->topViewController());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->closeItem()->title().value_or(""), localizedText("CloseButtonTitle"));

    // No settle() follows at once, so the checks below see the moment when the dismissal has begun
    // but not ended. Even the success message is held back until then, not just the next step.
    std::static_pointer_cast<PhoneStep>(coordinator->steps[0])->succeed();
    EXPECT_EQ(coordinator->steps.size(), 1u) << "the e-mail step waits for the dismissal";
    EXPECT_TRUE(owner->calls.empty());
    // Lets the dismissal end, which sends "phone verified" and presents the e-mail step, whose own
    // presentation also has time to finish before the checks.
    settle();
    ASSERT_EQ(coordinator->steps.size(), 2u);
    EXPECT_EQ(owner->calls, std::vector<std::string>{"phone verified"});
    EXPECT_EQ(navigation->presentedViewController(), sheet) << "the kept navigation controller again";
    EXPECT_NE(sheet->topViewController(), first);
    ui::testing::tap(std::dynamic_pointer_cast<OVCVerifyCodeViewController>(sheet->topViewController())->closeItem());
    settle();
    // With no step left the sheet goes away for good, and the owner hears the end without an
    // e-mail success, since this step was closed.
    EXPECT_FALSE(navigation->presentedViewController());
    EXPECT_EQ(owner->calls, (std::vector<std::string>{"phone verified", "completed"}));
}

}  // namespace
}  // namespace orv
