/*
 * Drives the shared ActivityManager on a virtual clock and checks when its wait view shows, in
 * which window, and with what text. The fixture gives the shell a window and then resets the
 * shared instance, so each test begins with a manager that has no request behind it. A test calls
 * the manager, advances the clock past or short of the 0.5 second delay, and reads the outcome
 * from the manager, its view and the application's idle timer. Nothing here waits in real time.
 */
#include "app/kit/uikit/controllers/ActivityManager.h"

#include <gtest/gtest.h>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/kit/uikit/controllers/WaitView.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Application.h"
#include "platform/ui/testing/Driving.h"

namespace orv {
namespace {

class ActivityManagerTest : public testing::UIKitTest {
protected:
    // The shell gets its window before the reset, so the manager used afterwards finds it: the
    // first test expects the view in this window without any show.
    ActivityManagerTest() {
        window_ = ui::create<ui::Window>(fnd::Rect(0, 0, 320, 480));
        window_->makeKeyAndVisible();
        shell().setWindow(window_);
        ActivityManager::resetSharedInstance();
    }
    // Runs before the fixture's members are destroyed, so the manager is dropped while window_ is
    // still held.
    ~ActivityManagerTest() override { ActivityManager::resetSharedInstance(); }

    ActivityManager& manager() { return ActivityManager::sharedInstance(); }
    // Asks the manager anew on each call, so it stays right after a test resets the shared
    // instance midway. Don't keep the reference across a reset.
    WaitView& view() { return *manager().waitView(); }
    bool visible() { return !view().isHidden(); }
    bool idleTimerDisabled() { return ui::Application::sharedApplication()->isIdleTimerDisabled(); }

    std::shared_ptr<ui::Window> window_;
};

TEST_F(ActivityManagerTest, StartsHiddenInTheMainWindowWithItsBounds) {
    EXPECT_EQ(view().superview(), window_);
    EXPECT_TRUE(view().isHidden());
    EXPECT_EQ(view().frame(), fnd::Rect(0, 0, 320, 480));
    EXPECT_FALSE(view().isLight());
    EXPECT_TRUE(manager().canHideWaitView());
    EXPECT_FALSE(manager().activityIsShown());
    EXPECT_EQ(view().text(), localizedText("WaitMessage"));
}

TEST_F(ActivityManagerTest, HidingBeforeTheDelayNeverShowsTheView) {
    manager().showWaitView();
    EXPECT_TRUE(manager().activityIsShown());
    EXPECT_TRUE(manager().hasActivityTimer());
    // 0.4 is short of the 0.5 delay. The later advance brings the clock to 1.4, where a timer that
    // outlived the hide would long have fired.
    ui::testing::advance(0.4);
    manager().hideWaitView();
    EXPECT_FALSE(manager().hasActivityTimer());
    ui::testing::advance(1);
    EXPECT_FALSE(visible());
    EXPECT_FALSE(view().activityIndicator()->isAnimating());
    EXPECT_FALSE(idleTimerDisabled());
    EXPECT_FALSE(manager().activityIsShown());
}

// One script on the virtual clock: each step acts, lets time pass, then
// states what shows.
TEST_F(ActivityManagerTest, FollowsShowsHidesAndTheLockOnTheClock) {
    enum class Act { Show, Hide, Lock, Unlock, Wait };
    struct Step {
        Act act;
        double value;  // the type of a show, the seconds of a wait
        bool visible;
        // True from the show on, also while the view still waits for its delay: after the first
        // step it is true and visible is false.
        bool requestActive;
        int32_t shownType;  // the view's type while visible
    };
    // The waits of 0.49 and 0.01 add up to the delay, which pins the moment of showing from both
    // sides. A hide under the lock is dropped and not kept for later: the view stays after the
    // unlock, and only a new hide ends it.
    const Step steps[] = {
        {Act::Show, 7, false, true, 0},   {Act::Wait, 0.49, false, true, 0},
        {Act::Wait, 0.01, true, true, 7}, {Act::Wait, 1, true, true, 7},
        {Act::Show, 8, true, true, 8},  // a further show changes the text at once
        {Act::Show, 3, true, true, 3},    {Act::Lock, 0, true, true, 3},
        {Act::Hide, 0, true, true, 3},  // a closed lock keeps the view
        {Act::Unlock, 0, true, true, 3},  {Act::Hide, 0, false, false, 3},  // one hide ends all
        {Act::Hide, 0, false, false, 3},  {Act::Show, 5, false, true, 3},
        {Act::Show, 6, false, true, 3},  // pending: the type waits for the timer
        {Act::Wait, 0.5, true, true, 6},
    };
    int index = 0;
    for (const auto& step : steps) {
        switch (step.act) {
            case Act::Show:
                // One double field serves both shows and waits; the types are small whole numbers,
                // so the cast gives them back exactly.
                manager().showWaitViewWithType(static_cast<int32_t>(step.value));
                break;
            case Act::Hide:
                manager().hideWaitView();
                break;
            case Act::Lock:
                manager().disableHideWaitView();
                break;
            case Act::Unlock:
                manager().enableHideWaitView();
                break;
            case Act::Wait:
                ui::testing::advance(step.value);
                break;
        }
        // The trace lasts until the end of the loop pass, so a failure below names its step,
        // counted from 0.
        SCOPED_TRACE(::testing::Message() << "step " << index++);
        EXPECT_EQ(visible(), step.visible);
        EXPECT_EQ(manager().activityIsShown(), step.requestActive);
        // The idle timer and the indicator go with the visible view, not with the request: a
        // pending show touches neither.
        EXPECT_EQ(idleTimerDisabled(), step.visible);
        EXPECT_EQ(view().activityIndicator()->isAnimating(), step.visible);
        // A pending show has not yet changed the view's type, so hidden steps skip these checks
        // and their shownType is not read.
        if (step.visible) {
            EXPECT_EQ(view().type(), step.shownType);
            EXPECT_EQ(view().text(), BaseWaitView::textForWaitViewType(step.shownType));
        }
    }
}

TEST_F(ActivityManagerTest, OneTimerPerRequest) {
    manager().showWaitViewWithType(1);
    ui::testing::advance(0.3);
    manager().showWaitViewWithType(2);  // no second timer: still shows at 0.5
    ui::testing::advance(0.2);
    EXPECT_TRUE(visible());
    EXPECT_EQ(view().type(), 2);
    // A hide and a new show restart the delay; the old timer is gone.
    manager().hideWaitView();
    manager().showWaitViewWithType(4);
    ui::testing::advance(0.3);
    manager().hideWaitView();
    manager().showWaitViewWithType(5);
    ui::testing::advance(0.3);
    // This is 0.6 after the show of type 4 but only 0.3 after that of type 5. A first timer still
    // alive would have fired at 0.5 and shown the view.
    EXPECT_FALSE(visible());
    ui::testing::advance(0.2);
    EXPECT_TRUE(visible());
    EXPECT_EQ(view().type(), 5);
}

TEST_F(ActivityManagerTest, ASubtextSetWhilePendingLosesItsEffectWhenTheTimerFires) {
    manager().showWaitViewWithType(9);
    // The single space empties the main text at once. When the timer fires it sets the text of
    // type 9 again, while the subtext keeps its value.
    view().setSubText(" ");
    EXPECT_EQ(view().text(), "");
    ui::testing::advance(0.5);
    EXPECT_EQ(view().text(), BaseWaitView::textForWaitViewType(9));
    EXPECT_EQ(view().subText(), " ");
}

TEST_F(ActivityManagerTest, ShowsInTheMainWindowWhenTheKeyWindowIsRaised) {
    auto alertWindow = ui::create<ui::Window>(fnd::Rect(0, 0, 320, 480));
    // The raised level is what sets this window apart from `other` below, which is also made key
    // but keeps its default level and does receive the view.
    alertWindow->setWindowLevel(ui::kWindowLevelAlert);
    alertWindow->makeKeyAndVisible();
    manager().showWaitView();
    ui::testing::advance(0.5);
    EXPECT_EQ(view().superview(), window_);
    manager().hideWaitView();

    // A normal key window that is not the main one receives the view.
    auto other = ui::create<ui::Window>(fnd::Rect(0, 0, 600, 800));
    other->makeKeyAndVisible();
    manager().showWaitView();
    ui::testing::advance(0.5);
    EXPECT_EQ(view().superview(), other);
    EXPECT_EQ(other->subviews().back(), manager().waitView());
    // The 200 by 110 box is centred in 600 by 800: (600 - 200) / 2 = 200 and (800 - 110) / 2 =
    // 345.
    EXPECT_EQ(view().activeRect(), fnd::Rect(200, 345, 200, 110));
}

TEST_F(ActivityManagerTest, WithoutAWindowYetJoinsTheFirstOneItShowsIn) {
    // The fixture has already set a window, so it is taken away and the manager reset to get one
    // that starts without any.
    shell().setWindow(nullptr);
    ActivityManager::resetSharedInstance();
    // Reading the view here also makes sure that it exists before the window comes back.
    EXPECT_EQ(view().superview(), nullptr);
    shell().setWindow(window_);
    manager().showWaitView();
    ui::testing::advance(0.5);
    EXPECT_EQ(view().superview(), window_);
    EXPECT_EQ(view().frame(), window_->bounds());
    EXPECT_EQ(window_->subviews().back(), manager().waitView());
}

TEST_F(ActivityManagerTest, ANewOrientationRecentresTheBox) {
    window_->setFrame(fnd::Rect(0, 0, 480, 320));
    view().setFrame(fnd::Rect(0, 0, 480, 320));
    manager().setWaitViewFrameForInterfaceOrientation(3);
    // Centred in the turned 480 by 320 frame: (480 - 200) / 2 = 140 and (320 - 110) / 2 = 105. The
    // indicator lies 10 below the top of the box, at 115.
    EXPECT_EQ(view().activeRect(), fnd::Rect(140, 105, 200, 110));
    EXPECT_EQ(view().activityIndicator()->frame().origin.y, 115);
}

}  // namespace
}  // namespace orv
