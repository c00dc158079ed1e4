#include "platform/ui/host/gtk/PointerInput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/Control.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TouchRouter.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace ui::gtk {
namespace {

TEST(WindowPointTest, WidgetPointsMapBackToWindowPointsByTheRatioOfSizes) {
    struct Case {
        const char* name;
        fnd::Point widget;
        fnd::Size widgetSize;
        fnd::Rect bounds;
        fnd::Point expected;
    };
    const Case cases[] = {
        {"same size", {10, 20}, {375, 812}, {0, 0, 375, 812}, {10, 20}},
        {"widget twice as large", {100, 50}, {750, 1624}, {0, 0, 375, 812}, {50, 25}},
        {"widget narrower only", {100, 50}, {187.5, 812}, {0, 0, 375, 812}, {200, 50}},
        {"bounds not at the origin", {10, 10}, {100, 100}, {5, -20, 100, 100}, {15, -10}},
        {"empty widget keeps the point", {7, 9}, {0, 0}, {0, 0, 375, 812}, {7, 9}},
        {"far corner", {375, 812}, {375, 812}, {0, 0, 375, 812}, {375, 812}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fnd::Point got = windowPointOfWidgetPoint(c.widget, c.widgetSize, c.bounds);
        EXPECT_DOUBLE_EQ(got.x, c.expected.x);
        EXPECT_DOUBLE_EQ(got.y, c.expected.y);
    }
}

class PointerInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = create<Window>(fnd::Rect(0, 0, 320, 480));
        button_ = create<Button>(fnd::Rect(20, 20, 100, 44));
        button_->addAction(ControlEvent::TouchUpInside, [this] { events_.push_back("up"); });
        button_->addAction(ControlEvent::TouchCancel, [this] { events_.push_back("cancel"); });
        window_->addSubview(button_);
        window_->makeKeyAndVisible();
    }

    testing::EnvironmentScope scope_;
    std::shared_ptr<Window> window_;
    std::shared_ptr<Button> button_;
    std::vector<std::string> events_;
};

// A click is a tap; a drag that leaves the window is cancelled, so its release there taps
// nothing; a release inside after wandering within the window still lands.
TEST_F(PointerInputTest, ThePrimaryButtonIsOneFingerThatLeavingTheWindowCancels) {
    PointerInput pointer(window_);
    pointer.primaryPressed({50, 40});
    EXPECT_TRUE(pointer.isTouching());
    pointer.primaryReleased({50, 40});
    testing::runUntilIdle();
    EXPECT_EQ(events_, std::vector<std::string>{"up"});
    EXPECT_TRUE(TouchRouter::shared().activeTouches().empty());

    events_.clear();
    pointer.primaryPressed({50, 40});
    pointer.primaryMoved({200, 40});
    pointer.primaryMoved({-1, 40});
    EXPECT_FALSE(pointer.isTouching());
    pointer.primaryReleased({50, 40});
    testing::runUntilIdle();
    EXPECT_EQ(events_, std::vector<std::string>{"cancel"});
    EXPECT_TRUE(TouchRouter::shared().activeTouches().empty());

    for (const fnd::Point outside : {fnd::Point{320, 10}, fnd::Point{10, 480}, fnd::Point{10, -0.5}}) {
        events_.clear();
        pointer.primaryPressed({50, 40});
        pointer.primaryMoved(outside);
        EXPECT_FALSE(pointer.isTouching());
        EXPECT_EQ(events_, std::vector<std::string>{"cancel"});
    }
}

// A second press while one finger is down adds none; the window going away cancels the touch.
TEST_F(PointerInputTest, OneFingerAtATimeAndAWindowChangeCancelsIt) {
    PointerInput pointer(window_);
    pointer.primaryPressed({50, 40});
    pointer.secondaryPressed({60, 40});
    pointer.primaryPressed({70, 40});
    EXPECT_EQ(TouchRouter::shared().activeTouches().size(), 1u);
    pointer.setWindow(create<Window>(fnd::Rect(0, 0, 320, 480)));
    EXPECT_FALSE(pointer.isTouching());
    EXPECT_TRUE(TouchRouter::shared().activeTouches().empty());
    EXPECT_EQ(events_, std::vector<std::string>{"cancel"});
}

// The secondary button holds a finger down past the long-press duration: the long press
// recognises, the button under it sees no tap.
TEST_F(PointerInputTest, TheSecondaryButtonIsALongPress) {
    auto recognizer = create<LongPressGestureRecognizer>();
    std::vector<GestureRecognizerState> states;
    recognizer->addAction([&](GestureRecognizer& r) { states.push_back(r.state()); });
    button_->addGestureRecognizer(recognizer);
    PointerInput pointer(window_);
    pointer.secondaryPressed({50, 40});
    // The primary button's moves and release do not end the held touch.
    pointer.primaryReleased({50, 40});
    EXPECT_TRUE(pointer.isTouching());
    testing::advance(PointerInput::kSecondaryHoldSeconds);
    pointer.secondaryHoldEnded();
    testing::runUntilIdle();
    EXPECT_FALSE(pointer.isTouching());
    EXPECT_EQ(states, (std::vector<GestureRecognizerState>{GestureRecognizerState::Began,
                                                           GestureRecognizerState::Ended}));
    EXPECT_TRUE(std::find(events_.begin(), events_.end(), "up") == events_.end());
}

// Where no long press takes the held touch (a plain button), the right button does nothing:
// the touch is called off instead of lifted, so it never taps.
TEST_F(PointerInputTest, TheSecondaryButtonNeverTapsWhereNoLongPressTakesIt) {
    PointerInput pointer(window_);
    pointer.secondaryPressed({50, 40});
    testing::advance(PointerInput::kSecondaryHoldSeconds);
    pointer.secondaryHoldEnded();
    testing::runUntilIdle();
    EXPECT_FALSE(pointer.isTouching());
    EXPECT_TRUE(TouchRouter::shared().activeTouches().empty());
    EXPECT_EQ(events_, std::vector<std::string>{"cancel"});
}

// The wheel scrolls the innermost scroll view under the pointer that can still move that way,
// never past its resting offsets.
TEST_F(PointerInputTest, ScrollingMovesTheScrollViewUnderThePointerWithinItsEnds) {
    auto outer = create<ScrollView>(fnd::Rect(0, 100, 320, 300));
    outer->setContentSize({320, 1000});
    auto inner = create<ScrollView>(fnd::Rect(0, 0, 320, 100));
    inner->setContentSize({320, 150});
    outer->addSubview(inner);
    window_->addSubview(outer);
    PointerInput pointer(window_);

    EXPECT_TRUE(pointer.scroll({10, 150}, {0, 30}));
    EXPECT_EQ(inner->contentOffset().y, 30);
    EXPECT_EQ(outer->contentOffset().y, 0);
    EXPECT_TRUE(pointer.scroll({10, 150}, {0, 40}));
    EXPECT_EQ(inner->contentOffset().y, 50);  // its end
    EXPECT_TRUE(pointer.scroll({10, 150}, {0, 40}));
    EXPECT_EQ(inner->contentOffset().y, 50);
    EXPECT_EQ(outer->contentOffset().y, 40);  // the outer one took it
    EXPECT_TRUE(pointer.scroll({10, 300}, {0, -1000}));
    EXPECT_EQ(outer->contentOffset().y, 0);
    EXPECT_FALSE(pointer.scroll({10, 300}, {0, -10}));
    // Nothing scrolls under the button.
    EXPECT_FALSE(pointer.scroll({50, 40}, {0, 10}));
    outer->setScrollEnabled(false);
    EXPECT_FALSE(pointer.scroll({10, 300}, {0, 10}));
}

}  // namespace
}  // namespace ui::gtk
