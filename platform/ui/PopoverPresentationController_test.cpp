/*
 * Drives popovers through whole presentations in a test window and checks what a user and a
 * delegate would notice. The fixture builds a window with a root controller and an anchor view,
 * then presents a 200 x 150 content controller from that anchor and waits until the transition has
 * settled. A recording delegate supplies the answers under test and logs its calls as strings, so
 * the tests can compare both which calls came and in what order. The cases cover adaptation by
 * width, placement beside the anchor, dismissal by touch and in code, refusal without an anchor,
 * and a size class that changes while the popover is up.
 */
#include "platform/ui/PopoverPresentationController.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/InputDriver.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"
#include "platform/ui/testing/Presentations.h"

namespace ui {
namespace {

using Events = std::vector<std::string>;

// A delegate whose answers a test sets; it records what it is told.
class PopoverDelegate : public PopoverPresentationControllerDelegate {
public:
    // An empty optional means the delegate gives no answer, and the controller falls back to its
    // own rule. That differs from holding None, which is an answer and keeps the popover a
    // popover.
    std::optional<ModalPresentationStyle> withoutTraits;
    std::optional<ModalPresentationStyle> withTraits;
    bool allowsDismissal = true;
    Events events;
    std::vector<ModalPresentationStyle> willPresent;

    std::optional<ModalPresentationStyle> adaptivePresentationStyleForPresentationController(
        PresentationController&) override {
        events.push_back("asked without traits");
        return withoutTraits;
    }
    std::optional<ModalPresentationStyle> adaptivePresentationStyleForPresentationController(
        PresentationController&, const TraitCollection&) override {
        events.push_back("asked with traits");
        return withTraits;
    }
    void presentationControllerWillPresentWithAdaptiveStyle(
        PresentationController&, ModalPresentationStyle style,
        const std::shared_ptr<TransitionCoordinator>& coordinator) override {
        // The call is made as the transition starts, so a coordinator must exist by then for the
        // delegate to animate alongside.
        EXPECT_NE(coordinator, nullptr);
        willPresent.push_back(style);
    }
    void prepareForPopoverPresentation(PopoverPresentationController&) override {
        events.push_back("prepare");
    }
    bool popoverPresentationControllerShouldDismissPopover(
        PopoverPresentationController&) override {
        events.push_back("should dismiss");
        return allowsDismissal;
    }
    void popoverPresentationControllerDidDismissPopover(PopoverPresentationController&) override {
        events.push_back("did dismiss popover");
    }
    void presentationControllerWillDismiss(PresentationController&) override {
        events.push_back("will dismiss");
    }
    void presentationControllerDidDismiss(PresentationController&) override {
        events.push_back("did dismiss");
    }
    void presentationControllerDidAttemptToDismiss(PresentationController&) override {
        events.push_back("attempted");
    }
};

class PopoverTest : public ::testing::Test {
protected:
    // Must run before anything is presented, because presenting is refused when the root's view is
    // not in a window. A test may call it again: the window, root and anchor are then replaced by
    // new ones for the new environment.
    void show(const Environment& environment) {
        scope_.setEnvironment(environment);
        window_ = create<Window>();
        root_ = create<ViewController>();
        window_->setRootViewController(root_);
        window_->makeKeyAndVisible();
        anchor_ = create<View>(fnd::Rect(100, 200, 40, 30));
        root_->view()->addSubview(anchor_);
    }

    // Presents from the anchor and returns once the animated transition is over, so callers can
    // check final frames and links straight away. The content prefers 200 x 150, which the
    // expected frames below rely on.
    std::shared_ptr<ViewController> presentPopover(
        const std::shared_ptr<PopoverDelegate>& delegate,
        PopoverArrowDirection directions = PopoverArrowDirections::Any) {
        auto content = create<ViewController>();
        content->setModalPresentationStyle(ModalPresentationStyle::Popover);
        content->setPreferredContentSize({200, 150});
        // The engine reuses the popover controller the content already holds, so the anchor,
        // directions and delegate set here before presenting are the ones in force when it is
        // shown.
        auto popover = content->popoverPresentationController();
        popover->setSourceView(anchor_);
        popover->setPermittedArrowDirections(directions);
        popover->setDelegate(delegate);
        root_->presentViewController(content, true, nullptr);
        testing::runUntilIdle();
        return content;
    }

    testing::EnvironmentScope scope_;
    std::shared_ptr<Window> window_;
    std::shared_ptr<ViewController> root_;
    std::shared_ptr<View> anchor_;
};

TEST_F(PopoverTest, AdaptsToFullScreenInACompactWidthUnlessTheDelegateSaysOtherwise) {
    struct Case {
        const char* name;
        Environment environment;
        std::optional<ModalPresentationStyle> withoutTraits;
        std::optional<ModalPresentationStyle> withTraits;
        ModalPresentationStyle expected;
        Events asked;
    };
    const auto none = ModalPresentationStyle::None;
    // The expected questions follow from the lookup order: the question with traits comes first,
    // and the one without traits is put only when the first has no answer and the width is
    // compact. On the phone with no answers both are asked and the popover becomes full screen; on
    // the tablet the second is not asked at all.
    const std::vector<Case> cases = {
        {"phone, no answer",
         Environment::phone(),
         std::nullopt,
         std::nullopt,
         ModalPresentationStyle::FullScreen,
         {"asked with traits", "asked without traits"}},
        {"phone, kept by the answer without traits",
         Environment::phone(),
         none,
         std::nullopt,
         ModalPresentationStyle::Popover,
         {"asked with traits", "asked without traits"}},
        {"phone, the answer for the traits comes first",
         Environment::phone(),
         none,
         ModalPresentationStyle::OverFullScreen,
         ModalPresentationStyle::OverFullScreen,
         {"asked with traits"}},
        {"tablet, no answer",
         Environment::pad(),
         std::nullopt,
         std::nullopt,
         ModalPresentationStyle::Popover,
         {"asked with traits"}},
        {"tablet, the answer without traits is for compact widths only",
         Environment::pad(),
         ModalPresentationStyle::FullScreen,
         std::nullopt,
         ModalPresentationStyle::Popover,
         {"asked with traits"}},
        {"tablet, adapted by the answer for the traits",
         Environment::pad(),
         std::nullopt,
         ModalPresentationStyle::FullScreen,
         ModalPresentationStyle::FullScreen,
         {"asked with traits"}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        show(testCase.environment);
        auto delegate = std::make_shared<PopoverDelegate>();
        delegate->withoutTraits = testCase.withoutTraits;
        delegate->withTraits = testCase.withTraits;
        auto content = presentPopover(delegate);
        auto popover = content->popoverPresentationController();
        ASSERT_NE(popover, nullptr);
        EXPECT_EQ(popover->effectivePresentationStyle(), testCase.expected);
        Events asked = delegate->events;
        // The delegate is also told to prepare in these runs, before it is asked anything about
        // adapting. Removing that entry leaves just the questions to compare.
        std::erase(asked, std::string("prepare"));
        EXPECT_EQ(asked, testCase.asked);
        // Told once, before the transition, what it adapted to (None: it stays a popover).
        const ModalPresentationStyle told =
            testCase.expected == ModalPresentationStyle::Popover ? none : testCase.expected;
        EXPECT_EQ(delegate->willPresent, std::vector<ModalPresentationStyle>{told});
        // A full screen presentation takes the presenter's view out of its superview when the
        // transition completes. Over full screen leaves it there, so this check is limited to the
        // one style.
        if (testCase.expected == ModalPresentationStyle::FullScreen) {
            EXPECT_EQ(content->view()->frame(), window_->bounds());
            EXPECT_EQ(root_->view()->superview(), nullptr);
        }
        // Content shown as a popover reports a compact width even on the tablet. Once adapted, it
        // follows the environment: compact on the phone, regular on the tablet.
        EXPECT_EQ(content->traitCollection().isHorizontallyCompact(),
                  testCase.expected == ModalPresentationStyle::Popover ||
                      testCase.environment.horizontalSizeClass == UserInterfaceSizeClass::Compact);
        root_->dismissViewControllerAnimated(false, nullptr);
        testing::runUntilIdle();
    }
}

TEST_F(PopoverTest, FloatsBesideItsAnchorOnAPermittedSide) {
    struct Case {
        PopoverArrowDirection permitted;
        PopoverArrowDirection chosen;
        fnd::Rect frame;
    };
    // The anchor is at (100, 200, 40, 30); the box is 200 x 150.
    const std::vector<Case> cases = {
        {PopoverArrowDirections::Any, PopoverArrowDirections::Up, fnd::Rect(20, 243, 200, 150)},
        {PopoverArrowDirections::Down, PopoverArrowDirections::Down, fnd::Rect(20, 37, 200, 150)},
        {PopoverArrowDirections::Left, PopoverArrowDirections::Left, fnd::Rect(153, 140, 200, 150)},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.permitted);
        show(Environment::pad());
        auto content = presentPopover(std::make_shared<PopoverDelegate>(), testCase.permitted);
        auto popover = content->popoverPresentationController();
        EXPECT_EQ(popover->arrowDirection(), testCase.chosen);
        // The content sits inside the box, so its own frame starts at the box's origin, while the
        // box carries the position in the container.
        auto box = content->view()->superview();
        ASSERT_TRUE(std::dynamic_pointer_cast<PopoverView>(box));
        EXPECT_EQ(box->frame(), testCase.frame);
        EXPECT_EQ(content->view()->frame(), fnd::Rect(0, 0, 200, 150));
        EXPECT_EQ(root_->view()->superview(), window_) << "the screen stays under a popover";
        root_->dismissViewControllerAnimated(false, nullptr);
        testing::runUntilIdle();
    }
}

TEST_F(PopoverTest, ATapOutsideDismissesItWhenTheDelegateAllows) {
    show(Environment::pad());
    auto delegate = std::make_shared<PopoverDelegate>();
    delegate->allowsDismissal = false;
    auto content = presentPopover(delegate);
    // Presenting has already logged the preparation and the adaptive questions; they are dropped
    // so that the comparison sees just what the tap causes.
    delegate->events.clear();
    // The result says that there was a popover to tap, not that it closed: here the delegate
    // refuses, and the popover stays up.
    EXPECT_TRUE(testing::tapOutsidePopover());
    EXPECT_EQ(root_->presentedViewController(), content);
    EXPECT_EQ(delegate->events, Events{"should dismiss"});

    delegate->allowsDismissal = true;
    delegate->events.clear();
    content->view()->setAccessibilityIdentifier("picker");
    // With an identifier the helper looks for a popover whose content carries it, so a name that
    // matches nothing taps nothing and leaves the popover for the next line.
    EXPECT_FALSE(testing::tapOutsidePopover("another"));
    EXPECT_TRUE(testing::tapOutsidePopover("picker"));
    EXPECT_EQ(root_->presentedViewController(), nullptr);
    // The popover's own message comes last, after the general one that the dismissal has ended.
    EXPECT_EQ(delegate->events,
              (Events{"should dismiss", "will dismiss", "did dismiss", "did dismiss popover"}));
    EXPECT_FALSE(testing::tapOutsidePopover());
}

// The dimming takes a person's touch as the router delivers it (the window's clicks and the
// host's taps): a tap beside the popover closes it, a finger dragged across the dimming does
// not, and the screen under the dimming hears neither.
TEST_F(PopoverTest, ATouchOnTheDimmingClosesItOnlyWhenItIsATap) {
    show(Environment::pad());
    int underneath = 0;
    auto button = create<Button>();
    // The button fills the root's view and goes in at index 0, behind the anchor, so a touch that
    // got past the dimming would be counted.
    button->setFrame(root_->view()->bounds());
    button->addAction(ControlEvent::TouchUpInside, [&](Control&) { ++underneath; });
    root_->view()->insertSubview(button, 0);
    auto delegate = std::make_shared<PopoverDelegate>();
    auto content = presentPopover(delegate);
    delegate->events.clear();

    // The finger lifts 280 points from where it went down, far beyond the few points a tap may
    // move, so the delegate is not even asked.
    input::panAt(window_, {20, 1000}, {300, 1000});
    EXPECT_EQ(root_->presentedViewController(), content);
    EXPECT_TRUE(delegate->events.empty());

    // Beside the popover, at a point nothing but the dimming covers.
    input::tapAt(window_, {20, 1000});
    EXPECT_EQ(root_->presentedViewController(), nullptr);
    EXPECT_EQ(delegate->events,
              (Events{"should dismiss", "will dismiss", "did dismiss", "did dismiss popover"}));
    EXPECT_EQ(underneath, 0);
    // With the popover gone, a tap there reaches the screen again.
    input::tapAt(window_, {20, 1000});
    EXPECT_EQ(underneath, 1);
}

TEST_F(PopoverTest, DismissingInCodeOrAModalPopoverTellsTheDelegateNothingOfTheUser) {
    show(Environment::pad());
    auto delegate = std::make_shared<PopoverDelegate>();
    auto content = presentPopover(delegate);
    content->setModalInPresentation(true);
    delegate->events.clear();
    // A modal popover still takes the tap, but the delegate hears of the attempt alone and is not
    // asked whether to dismiss.
    EXPECT_TRUE(testing::tapOutsidePopover());
    EXPECT_EQ(delegate->events, Events{"attempted"});
    EXPECT_EQ(root_->presentedViewController(), content);

    delegate->events.clear();
    // Dismissing in code works on a modal popover too, and the will and did dismiss messages
    // belong to dismissals by the user, so the log stays empty.
    content->dismissViewControllerAnimated(true, nullptr);
    testing::runUntilIdle();
    EXPECT_TRUE(delegate->events.empty());
}

TEST_F(PopoverTest, APopoverWithoutAnAnchorIsRefusedButOneThatAdaptsNeedsNone) {
    show(Environment::pad());
    auto content = create<ViewController>();
    content->setModalPresentationStyle(ModalPresentationStyle::Popover);
    root_->presentViewController(content, true, nullptr);
    testing::runUntilIdle();
    EXPECT_EQ(root_->presentedViewController(), nullptr);

    show(Environment::phone());
    // The same content can be presented again because the refusal came before it was linked to a
    // presenter. In the phone's compact width it adapts to full screen by default, and the anchor
    // is demanded just of a popover that stays one.
    root_->presentViewController(content, true, nullptr);
    testing::runUntilIdle();
    EXPECT_EQ(root_->presentedViewController(), content);
}

TEST_F(PopoverTest, ChangingTheSizeClassAdaptsAShownPopover) {
    show(Environment::pad());
    auto content = presentPopover(std::make_shared<PopoverDelegate>());
    // Narrows the tablet to a compact 320-point column while the popover is shown. With no answer
    // from the delegate it becomes full screen, and the content's view moves out of the box
    // straight into the container.
    Environment split = Environment::pad();
    split.screenSize = {320, 1024};
    split.horizontalSizeClass = UserInterfaceSizeClass::Compact;
    Application::sharedApplication()->changeEnvironment(split);
    auto popover = content->popoverPresentationController();
    EXPECT_EQ(popover->effectivePresentationStyle(), ModalPresentationStyle::FullScreen);
    EXPECT_EQ(content->view()->superview(), popover->containerView());
    EXPECT_EQ(content->view()->frame(), fnd::Rect(0, 0, 320, 1024));

    // Back in a regular width nothing asks for an adaptation, so the original style returns and
    // the content is wrapped in a box again.
    Application::sharedApplication()->changeEnvironment(Environment::pad());
    EXPECT_EQ(popover->effectivePresentationStyle(), ModalPresentationStyle::Popover);
    EXPECT_TRUE(std::dynamic_pointer_cast<PopoverView>(content->view()->superview()));
}

}  // namespace
}  // namespace ui
