/*
 * Tests the form-sheet card and the full-size custom presentation by running presentations in a
 * test window. The fixture presents a screen through the manager, lets the transition end and
 * returns the presentation controller, whose insets, views and frames are compared with worked-out
 * numbers. Keyboard steps and taps are fed in as input, and the animation log tells with which
 * duration and options the card moved. The tests run on a sideways tablet, except one on a phone,
 * where the presentation adapts to the whole screen.
 */
#include "app/kit/uikit/controllers/OVFormSheetPresentationController.h"

#include <gtest/gtest.h>

#include "platform/ui/Animation.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"
#include "platform/ui/testing/Input.h"

namespace orv {
namespace {

// A tablet held sideways: 1024 x 768 with a 20-point status bar.
ui::Environment landscapePad() {
    auto environment = ui::Environment::pad();
    environment.screenSize = fnd::Size{1024, 768};
    environment.statusBarHeight = 20;
    return environment;
}

// A class of its own, so that two screens of it match in the class comparison of
// CustomPresentationController.
class OtherScreen : public ui::ViewController {};

// A presenter in a key window, and the manager that makes the card.
class FormSheetTest : public ::testing::Test {
protected:
    explicit FormSheetTest(ui::Environment environment = landscapePad()) : scope_(environment) {
        const auto size = environment.screenSize;
        window_ = ui::create<ui::Window>(fnd::Rect{0, 0, size.width, size.height});
        presenter_ = ui::create<ui::ViewController>();
        window_->setRootViewController(presenter_);
        window_->makeKeyAndVisible();
        manager_ = ui::create<OVFormSheetPresentationManager>();
    }
    ~FormSheetTest() override {
        // The keyboard object is shared, so one left up by this test would still be up for the
        // next.
        ui::Keyboard::shared().reset();
        window_->setHidden(true);
    }

    // Presents a screen as a card and waits until the transition is over. The result is null when
    // the screen did not get a form-sheet controller, so tests that use it check it first. Each
    // call replaces screen_.
    std::shared_ptr<OVFormSheetPresentationController> present(
        const fnd::Size& preferred, std::shared_ptr<ui::ViewController> screen = nullptr) {
        screen_ = screen ? screen : ui::create<ui::ViewController>();
        screen_->setPreferredContentSize(preferred);
        screen_->setModalPresentationStyle(ui::ModalPresentationStyle::Custom);
        screen_->setTransitioningDelegate(manager_);
        presenter_->presentViewController(screen_, true, nullptr);
        ui::testing::runUntilIdle();
        return std::dynamic_pointer_cast<OVFormSheetPresentationController>(
            screen_->presentationController());
    }

    static void postKeyboard(const char* name, double height, double duration = 0.25) {
        ui::KeyboardTransition transition;
        // The frames depend on the height alone: 300 gives an end frame at y = 468, for a hide
        // step as well. Only the name tells showing from hiding.
        transition.beginFrame = fnd::Rect{0, 768, 1024, height};
        transition.endFrame = fnd::Rect{0, 768 - height, 1024, height};
        transition.duration = duration;
        ui::Keyboard::post(name, transition);
    }

    // Declared first, so it is destroyed last: the fixture's window and controllers are released
    // before their environment ends.
    ui::testing::EnvironmentScope scope_;
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ui::ViewController> presenter_;
    std::shared_ptr<ui::ViewController> screen_;
    std::shared_ptr<OVFormSheetPresentationManager> manager_;
};

TEST_F(FormSheetTest, CardFrames) {
    struct Case {
        fnd::Size preferred;
        fnd::Rect card;
    };
    // The area is 1024 x 748 from y = 20, so its centre is (512, 394). The default card starts at
    // 512 - 240 = 272 and 394 - 270 = 124; 500 x 900 is cut to 748 high and starts at 394 - 374 =
    // 20.
    const Case cases[] = {
        {{0, 0}, {272, 124, 480, 540}},          // no preferred size
        {{600, 400}, {212, 194, 600, 400}},      // its own size
        {{481, 541}, {271.5, 123.5, 481, 541}},  // centred, not rounded
        {{2000, 300}, {0, 244, 1024, 300}},      // limited to the area
        {{500, 900}, {262, 20, 500, 748}},       // below the status bar
        {{0, 100}, {512, 344, 0, 100}},          // only both zero count as none
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.preferred.width << " x " << c.preferred.height);
        auto controller = present(c.preferred);
        ASSERT_NE(controller, nullptr);
        EXPECT_EQ(controller->contentInsets().top, 20);
        EXPECT_EQ(controller->frameOfPresentedViewInContainerView(), c.card);
        EXPECT_EQ(controller->presentedView(), controller->presentationWrappingView());
        EXPECT_EQ(controller->presentationWrappingView()->frame(), c.card);
        // The next case presents a new screen, so this one has to be gone first; the end of the
        // dismissal also clears the dimming view.
        presenter_->dismissViewControllerAnimated(false, nullptr);
        ui::testing::runUntilIdle();
        EXPECT_EQ(presenter_->presentedViewController(), nullptr);
        EXPECT_EQ(controller->dimmingView(), nullptr);
    }
}

TEST_F(FormSheetTest, CardDimmingAndRoundedContent) {
    auto controller = present({0, 0});
    ASSERT_NE(controller, nullptr);
    auto container = controller->containerView();
    const auto& dimming = controller->dimmingView();
    ASSERT_NE(dimming, nullptr);
    EXPECT_EQ(dimming->superview(), container);
    EXPECT_EQ(dimming->frame(), container->bounds());
    EXPECT_EQ(dimming->alpha(), 1);
    EXPECT_EQ(dimming->backgroundColor(), cg::Color(0, 0, 0, 0.6));

    const auto& card = controller->presentationWrappingView();
    // wrapPresentedView does not add the card to the container; finding it there shows that the
    // transition took it from presentedView.
    EXPECT_EQ(card->superview(), container);
    EXPECT_DOUBLE_EQ(card->layer()->shadowOpacity(), 0.5);
    EXPECT_DOUBLE_EQ(card->layer()->shadowRadius(), 8);
    EXPECT_EQ(card->layer()->shadowOffset(), (fnd::Size{4, 4}));
    ASSERT_EQ(card->subviews().size(), 1u);
    const auto& content = card->subviews().front();
    EXPECT_TRUE(content->clipsToBounds());
    EXPECT_DOUBLE_EQ(content->layer()->cornerRadius(), 4);
    EXPECT_EQ(screen_->view()->superview(), content);
    EXPECT_EQ(screen_->view()->frame(), (fnd::Rect{0, 0, 480, 540}));
}

TEST_F(FormSheetTest, KeyboardSteps) {
    auto controller = present({0, 0});
    ASSERT_NE(controller, nullptr);
    struct Step {
        const char* name;
        double height;
        double bottomInset;
        fnd::Rect card;
    };
    // With a bottom inset of 304 the area is 768 - 20 - 304 = 444 high, less than the card's 540,
    // so the lifted card is cut to 444 and fills it from y = 20.
    const fnd::Rect centred{272, 124, 480, 540};
    const fnd::Rect lifted{272, 20, 480, 444};
    // The steps run in turn on one card: did-show and change-frame give a height of 100, yet the
    // inset stays at the 304 of the step before. In the last step an inset of 104 leaves 644,
    // whose middle is 20 + 322 = 342, so the full card starts at 342 - 270 = 72.
    const Step steps[] = {
        {ui::kKeyboardWillShowNotification, 300, 304, lifted},
        {ui::kKeyboardDidShowNotification, 100, 304, lifted},  // did-show moves nothing
        {ui::kKeyboardWillChangeFrameNotification, 100, 304, lifted},
        {ui::kKeyboardWillHideNotification, 300, 0, centred},  // down at the start of hiding
        {ui::kKeyboardDidHideNotification, 0, 0, centred},
        {ui::kKeyboardWillShowNotification, 0, 0, centred},  // no height, no gap
        {ui::kKeyboardWillShowNotification, 100, 104, {272, 72, 480, 540}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(::testing::Message() << step.name << " " << step.height);
        ui::AnimationLog::shared().clear();
        postKeyboard(step.name, step.height);
        EXPECT_EQ(controller->contentInsets().bottom, step.bottomInset);
        // No layout call is needed before this check: the step's duration makes the controller
        // force the layout inside its animation block, and the view's frame holds the end value at
        // once.
        EXPECT_EQ(controller->presentationWrappingView()->frame(), step.card);
    }
    // The card moves with the keyboard's duration and curve.
    ui::AnimationLog::shared().clear();
    postKeyboard(ui::kKeyboardWillShowNotification, 300, 0.3);
    ASSERT_FALSE(ui::AnimationLog::shared().empty());
    const auto& record = ui::AnimationLog::shared().last();
    EXPECT_DOUBLE_EQ(record.duration, 0.3);
    // The controller adds BeginFromCurrentState to the options that come with the keyboard.
    EXPECT_EQ(record.options, (7ULL << 16) | ui::AnimationOption::BeginFromCurrentState);

    // A keyboard step without duration lays out at once, unanimated.
    ui::AnimationLog::shared().clear();
    postKeyboard(ui::kKeyboardWillHideNotification, 300, 0);
    EXPECT_TRUE(ui::AnimationLog::shared().empty());
    window_->layoutIfNeeded();
    EXPECT_EQ(controller->presentationWrappingView()->frame(), centred);
}

TEST_F(FormSheetTest, KeyboardAlreadyUpWhenTheCardComes) {
    postKeyboard(ui::kKeyboardWillShowNotification, 300);
    // The card's own observer starts with the presentation, so it has seen
    // nothing yet: the card is centred until the keyboard moves again.
    auto controller = present({0, 0});
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->contentInsets().bottom, 0);
    postKeyboard(ui::kKeyboardWillShowNotification, 300);
    EXPECT_EQ(controller->contentInsets().bottom, 304);
}

TEST_F(FormSheetTest, TapOutsideDismissesOnlyWhenAllowed) {
    auto controller = present({0, 0});
    ASSERT_NE(controller, nullptr);
    // The card covers x from 272 to 752 and y from 124 to 664, so x = 10 lies on the dimming view;
    // a tap there does nothing while the flag has its default, false.
    ui::testing::tapAt(window_, fnd::Point{10, 300});
    ui::testing::runUntilIdle();
    EXPECT_EQ(presenter_->presentedViewController(), screen_);

    // A tap on the card itself never dismisses.
    controller->setDismissWhenTapOutside(true);
    ui::testing::tapAt(window_, fnd::Point{512, 384});
    ui::testing::runUntilIdle();
    EXPECT_EQ(presenter_->presentedViewController(), screen_);

    ui::testing::tapAt(window_, fnd::Point{10, 300});
    ui::testing::runUntilIdle();
    EXPECT_EQ(presenter_->presentedViewController(), nullptr);
}

// Answers the adaptive style it was given, or nothing.
class StyleDelegate : public ui::AdaptivePresentationControllerDelegate {
public:
    std::optional<ui::ModalPresentationStyle> adaptivePresentationStyleForPresentationController(
        ui::PresentationController&) override {
        return plain;
    }
    std::optional<ui::ModalPresentationStyle> adaptivePresentationStyleForPresentationController(
        ui::PresentationController&, const ui::TraitCollection&) override {
        return withTraits;
    }
    // Separate fields for the two overloads let a test see which of them the controller asked.
    std::optional<ui::ModalPresentationStyle> plain;
    std::optional<ui::ModalPresentationStyle> withTraits;
};

TEST_F(FormSheetTest, AdaptiveStyles) {
    using Style = ui::ModalPresentationStyle;
    auto controller =
        ui::create<OVFormSheetPresentationController>(ui::create<ui::ViewController>(), presenter_);
    ui::TraitCollection compact;
    compact.horizontalSizeClass = ui::UserInterfaceSizeClass::Compact;
    ui::TraitCollection regular;
    regular.horizontalSizeClass = ui::UserInterfaceSizeClass::Regular;
    struct Case {
        const char* label;
        std::optional<Style> plain, withTraits;
        Style forCompact, forRegular, without;
    };
    // None is an answer and replaces the default, while no answer leaves the default in force. The
    // last row shows that the two questions are independent: an answer to the one without traits
    // does not reach the one with traits.
    const Case cases[] = {
        {"no answers", std::nullopt, std::nullopt, Style::OverFullScreen, Style::None,
         Style::OverFullScreen},
        {"answers full screen", Style::FullScreen, Style::FullScreen, Style::FullScreen,
         Style::FullScreen, Style::FullScreen},
        {"keeps the card", Style::None, Style::None, Style::None, Style::None, Style::None},
        {"answers only without traits", Style::FullScreen, std::nullopt, Style::OverFullScreen,
         Style::None, Style::FullScreen},
    };
    auto delegate = std::make_shared<StyleDelegate>();
    controller->setDelegate(delegate);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        delegate->plain = c.plain;
        delegate->withTraits = c.withTraits;
        EXPECT_EQ(controller->adaptivePresentationStyleForTraitCollection(compact), c.forCompact);
        EXPECT_EQ(controller->adaptivePresentationStyleForTraitCollection(regular), c.forRegular);
        EXPECT_EQ(controller->adaptivePresentationStyle(), c.without);
    }
}

// Runs the same fixture on a phone; the window takes its size from that environment's screen.
class CompactFormSheetTest : public FormSheetTest {
protected:
    CompactFormSheetTest() : FormSheetTest(ui::Environment::classicPhone()) {}
};

TEST_F(CompactFormSheetTest, APhoneShowsTheScreenOverFullScreen) {
    present({0, 0});
    auto controller = screen_->presentationController();
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->effectivePresentationStyle(), ui::ModalPresentationStyle::OverFullScreen);
    EXPECT_EQ(screen_->view()->frame(), (fnd::Rect{0, 0, 375, 667}));
}

TEST_F(FormSheetTest, CustomPresentationSlidesOrFadesAndNeverRepeatsAClass) {
    // Timed animations stay under way until advance moves the clock, so the checks below can look
    // at their start.
    ui::Animation::setMode(ui::AnimationMode::Timed);
    auto custom = ui::create<CustomPresentationController>();
    EXPECT_DOUBLE_EQ(custom->duration(), 0.25);

    auto first = ui::create<OtherScreen>();
    custom->presentViewController(first, presenter_, 1, 0.6);
    EXPECT_EQ(first->modalPresentationStyle(), ui::ModalPresentationStyle::Custom);
    EXPECT_TRUE(first->modalPresentationCapturesStatusBarAppearance());
    EXPECT_TRUE(custom->isPresenting());
    // The presentation layer shows what is on screen, opacity 0 at the start of the fade, while
    // the view's own alpha already holds the end value 1.
    EXPECT_NEAR(first->view()->layer()->presentation().opacity, 0, 1e-9);
    EXPECT_EQ(first->view()->alpha(), 1);
    EXPECT_DOUBLE_EQ(ui::AnimationLog::shared().last().duration, 0.6);
    ui::testing::advance(0.7);
    EXPECT_EQ(presenter_->presentedViewController(), first);

    // A second screen of the same class is not presented.
    auto second = ui::create<OtherScreen>();
    ui::AnimationLog::shared().clear();
    // This overload sets no duration, so the 0.6 from the first call still holds; advancing by 1
    // would cover it.
    custom->presentViewController(second, presenter_, 0);
    ui::testing::advance(1);
    EXPECT_EQ(presenter_->presentedViewController(), first);
    EXPECT_EQ(second->presentingViewController(), nullptr);

    presenter_->dismissViewControllerAnimated(true, nullptr);
    // The dismissal asks for its animator within the call, which turns the flag before any time
    // has passed.
    EXPECT_FALSE(custom->isPresenting());
    ui::testing::advance(1);
    EXPECT_EQ(presenter_->presentedViewController(), nullptr);

    // Animation 0 slides up from below the container.
    custom->presentViewController(second, presenter_, 0);
    const auto shown = second->view()->layer()->presentation();
    // The position is the view's centre: the view starts one screen height down, at y = 768, and
    // its centre lies half its height, 384, further.
    EXPECT_EQ(shown.position.y, 768 + 384);
    EXPECT_EQ(second->view()->frame(), (fnd::Rect{0, 0, 1024, 768}));
    ui::testing::advance(1);
    EXPECT_EQ(presenter_->presentedViewController(), second);
    presenter_->dismissViewControllerAnimated(true, nullptr);
    ui::testing::advance(1);
    EXPECT_EQ(presenter_->presentedViewController(), nullptr);
}

}  // namespace
}  // namespace orv
