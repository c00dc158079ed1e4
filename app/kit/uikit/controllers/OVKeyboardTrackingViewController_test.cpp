/*
 * Checks the keyboard screen from outside, through its view tree and the constant of its keyboard
 * constraint. Both tests run in a phone environment. The first loads a lone screen and looks at
 * the wrapping and the tracker it makes; the second drives a shared tracker with posted frame
 * changes before, during and after the screen's membership.
 */
#include "app/kit/uikit/controllers/OVKeyboardTrackingViewController.h"

#include <gtest/gtest.h>

#include "platform/ui/Keyboard.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace orv {
namespace {

void postFrameChange(const char* name, const fnd::Rect& end) {
    ui::KeyboardTransition transition;
    transition.endFrame = end;
    ui::Keyboard::post(name, transition);
}

TEST(OVKeyboardTrackingViewControllerTest, WrapsItsViewInAScrollViewInAContainer) {
    ui::testing::EnvironmentScope environment(ui::Environment::classicPhone());
    auto screen = ui::create<OVKeyboardTrackingViewController>();
    // Asking for the view loads it, which does the wrapping and creates the default tracker.
    const auto& root = screen->view();
    ASSERT_EQ(root->subviews().size(), 1u);
    auto scroll = std::dynamic_pointer_cast<ui::ScrollView>(root->subviews().front());
    ASSERT_NE(scroll, nullptr);
    EXPECT_TRUE(scroll->preservesSuperviewLayoutMargins());
    EXPECT_FALSE(scroll->translatesAutoresizingMaskIntoConstraints());
    ASSERT_FALSE(scroll->subviews().empty());
    ASSERT_NE(screen->keyboardConstraint(), nullptr);
    EXPECT_EQ(screen->keyboardConstraint()->constant(), 0);
    // Without a tracker given, the screen makes an enabled one.
    ASSERT_NE(screen->keyboardTracker(), nullptr);
    EXPECT_TRUE(screen->keyboardTracker()->isEnabled());
}

TEST(OVKeyboardTrackingViewControllerTest, ASharedTrackerShortensANewScreenAtOnce) {
    ui::testing::EnvironmentScope environment(ui::Environment::classicPhone());
    auto tracker = std::make_shared<OVKeyboardTracker>(fnd::NotificationCenter::defaultCenter());
    tracker->setEnabled(true);
    // Posted before the screen exists, so the frame can reach it only through the tracker's last
    // info.
    postFrameChange(ui::kKeyboardWillChangeFrameNotification, {0, 407, 375, 260});

    auto window = ui::create<ui::Window>(fnd::Rect{0, 0, 375, 667});
    auto screen = ui::create<OVKeyboardTrackingViewController>();
    // Given before the view loads, so loading does not make another tracker.
    screen->setKeyboardTracker(tracker);
    window->setRootViewController(screen);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    ASSERT_NE(screen->keyboardConstraint(), nullptr);
    // The keyboard spans 407 to 667 and the window ends at 667, so 667 - 407 = 260 is covered.
    EXPECT_EQ(screen->keyboardConstraint()->constant(), 260);
    EXPECT_EQ(tracker->delegateCount(), 1u);

    // The keyboard going below the screen gives the room back.
    postFrameChange(ui::kKeyboardDidChangeFrameNotification, {0, 667, 375, 260});
    EXPECT_EQ(screen->keyboardConstraint()->constant(), 0);

    // Leaving the tracker: its changes no longer reach the screen.
    screen->setKeyboardTracker(nullptr);
    EXPECT_EQ(tracker->delegateCount(), 0u);
    postFrameChange(ui::kKeyboardWillChangeFrameNotification, {0, 407, 375, 260});
    // A screen still listening would show 260 here again.
    EXPECT_EQ(screen->keyboardConstraint()->constant(), 0);
    window->setHidden(true);
}

}  // namespace
}  // namespace orv
