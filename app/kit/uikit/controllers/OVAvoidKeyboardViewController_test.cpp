/*
 * Drives the spacer controller with posted keyboard notifications and reads the result from the
 * constant of its height constraint. The fixture builds a real window, a navigation controller and
 * an owner, so overlaps come from actual geometry: the spacer's bottom edge is at 667, and the
 * expected height is 667 minus the keyboard's top. The shared animation log shows when a change
 * was animated, and a coordinator run by hand shows what waits for a transition. A second fixture
 * repeats the setup as a tablet for the popover rule.
 */
#include "app/kit/uikit/controllers/OVAvoidKeyboardViewController.h"

#include <gtest/gtest.h>

#include "platform/ui/Animation.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewControllerTransitioning.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace orv {
namespace {

// An owner screen in a 375 x 667 window with a 50-point spacer at the
// bottom of its view.
class AvoidKeyboardTest : public ::testing::Test {
protected:
    explicit AvoidKeyboardTest(ui::Environment environment = ui::Environment::classicPhone())
        : scope_(environment) {
        window_ = ui::create<ui::Window>(fnd::Rect{0, 0, 375, 667});
        owner_ = ui::create<ui::ViewController>();
        navigation_ = ui::create<ui::NavigationController>(owner_);
        navigation_->setNavigationBarHidden(true, false);
        window_->setRootViewController(navigation_);
        window_->makeKeyAndVisible();
        // Lays the window out before the spacer is added, so the owner's view already has its
        // size.
        window_->layoutIfNeeded();
        spacer_ = ui::create<OVAvoidKeyboardViewController>();
        spacer_->setOwner(owner_);
        // The view goes in through setView first, because that is what creates the height
        // constraint the tests read.
        spacer_->setView(ui::create<ui::View>(fnd::Rect{0, 617, 375, 50}));
        owner_->view()->addSubview(spacer_->view());
    }
    ~AvoidKeyboardTest() override { window_->setHidden(true); }

    static void post(const char* name, const fnd::Rect& end, double duration = 0.25) {
        ui::KeyboardTransition transition;
        transition.endFrame = end;
        transition.duration = duration;
        ui::Keyboard::post(name, transition);
    }
    double height() const { return spacer_->viewHeightConstraint()->constant(); }

    // Declared first, so the chosen environment is in force before the window and controllers are
    // built and outlasts them when the fixture is destroyed.
    ui::testing::EnvironmentScope scope_;
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ui::ViewController> owner_;
    std::shared_ptr<ui::NavigationController> navigation_;
    std::shared_ptr<OVAvoidKeyboardViewController> spacer_;
};

TEST_F(AvoidKeyboardTest, SpacerFollowsTheKeyboardOverIt) {
    EXPECT_EQ(spacer_->parentViewController(), owner_);
    ASSERT_NE(spacer_->viewHeightConstraint(), nullptr);
    struct Step {
        const char* name;
        fnd::Rect end;
        double height;
    };
    // The steps share one spacer and their order counts, as each starts from the height the last
    // one left. In the third, a keyboard top at 300 would give 367, so an unchanged 260 proves the
    // notification was not acted on. In the seventh, the frame alone would still give 260, so the
    // 0 comes from the keyboard being hidden.
    const Step steps[] = {
        {ui::kKeyboardWillShowNotification, {0, 407, 375, 260}, 260},
        {ui::kKeyboardDidShowNotification, {0, 407, 375, 260}, 260},
        {ui::kKeyboardWillChangeFrameNotification, {0, 300, 375, 367}, 260},  // heard by nobody
        {ui::kKeyboardWillShowNotification, {0, 647, 375, 20}, 20},
        {ui::kKeyboardWillHideNotification, {0, 667, 375, 260}, 0},  // off screen: no overlap
        {ui::kKeyboardWillShowNotification, {0, 407, 375, 260}, 260},
        {ui::kKeyboardDidHideNotification, {0, 407, 375, 260}, 0},  // not visible: no frame
        {ui::kKeyboardWillShowNotification, {0, 0, 0, 0}, 0},       // an empty frame
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(::testing::Message() << step.name << " y " << step.end.origin.y);
        post(step.name, step.end);
        EXPECT_EQ(height(), step.height);
    }
}

TEST_F(AvoidKeyboardTest, ChangesAnimateWithTheKeyboard) {
    // The log is shared, so entries left by earlier work would upset the counts below.
    ui::AnimationLog::shared().clear();
    post(ui::kKeyboardWillShowNotification, {0, 407, 375, 260}, 0.3);
    ASSERT_EQ(ui::AnimationLog::shared().size(), 1u);
    // post passes on only a frame and a duration, so the remaining option bits come from the
    // transition's defaults; the controller itself adds BeginFromCurrentState.
    EXPECT_DOUBLE_EQ(ui::AnimationLog::shared().last().duration, 0.3);
    EXPECT_EQ(ui::AnimationLog::shared().last().options,
              (7ULL << 16) | ui::AnimationOption::BeginFromCurrentState);

    // A duration of 0 makes the change at once.
    post(ui::kKeyboardWillHideNotification, {0, 667, 375, 260}, 0);
    ASSERT_EQ(ui::AnimationLog::shared().size(), 2u);
    EXPECT_DOUBLE_EQ(ui::AnimationLog::shared().last().duration, 0);
    // The same height again animates nothing.
    post(ui::kKeyboardDidHideNotification, {}, 0.3);
    EXPECT_EQ(ui::AnimationLog::shared().size(), 2u);
}

TEST_F(AvoidKeyboardTest, ChangesWaitForASizeTransition) {
    auto coordinator = ui::create<ui::TransitionCoordinator>(nullptr, true, 0.3, window_);
    spacer_->viewWillTransitionToSize(fnd::Size{667, 375}, coordinator);
    EXPECT_TRUE(spacer_->isBeingTransitioned());
    // The spacer collapses as soon as the transition is announced, before any keyboard step.
    EXPECT_EQ(height(), 0);
    post(ui::kKeyboardWillShowNotification, {0, 407, 375, 260});
    EXPECT_EQ(height(), 0);
    coordinator->runAlongsideAnimations();
    coordinator->transitionDidEnd();
    EXPECT_FALSE(spacer_->isBeingTransitioned());
    // The step posted during the transition was not lost: the completion reads it from the
    // observer. The window itself was never resized, so the overlap is still 667 - 407 = 260.
    EXPECT_EQ(height(), 260);
}

class PadAvoidKeyboardTest : public AvoidKeyboardTest {
protected:
    PadAvoidKeyboardTest() : AvoidKeyboardTest(ui::Environment::pad()) {}
};

TEST_F(PadAvoidKeyboardTest, ASpacerInAPopoverStaysAtZero) {
    post(ui::kKeyboardWillShowNotification, {0, 407, 375, 260});
    // Being on a tablet changes nothing by itself; the spacer follows the keyboard until a popover
    // is involved.
    EXPECT_EQ(height(), 260);
    // The owner's top controller becomes a popover.
    navigation_->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
    // Outside a popover this frame would give 667 - 300 = 367. The search for the top controller
    // goes from the owner to navigation_, which is why the style is set there.
    post(ui::kKeyboardWillShowNotification, {0, 300, 375, 367});
    EXPECT_EQ(height(), 0);
    EXPECT_EQ(
        spacer_->keyboardHeightInViewWithKeyboardInfo(spacer_->keyboardObserver().keyboardInfo()),
        0);
}

}  // namespace
}  // namespace orv
