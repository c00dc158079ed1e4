#include "platform/ui/ScrollView.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"
#include "platform/ui/testing/Input.h"

namespace ui {
namespace {

// A delegate that writes down what it hears; it may move the target offset.
class ScrollLog : public ScrollViewDelegate {
public:
    std::vector<std::string> seen;
    std::optional<fnd::Point> retarget;
    fnd::Point lastVelocity;
    void scrollViewDidScroll(ScrollView&) override {
        if (seen.empty() || seen.back() != "scroll") {
            seen.push_back("scroll");  // a run of scrolls counts once
        }
    }
    void scrollViewWillBeginDragging(ScrollView&) override { seen.push_back("willBeginDragging"); }
    void scrollViewWillEndDragging(ScrollView&, const fnd::Point& velocity,
                                   fnd::Point& target) override {
        lastVelocity = velocity;
        if (retarget) {
            target = *retarget;
        }
        seen.push_back("willEndDragging");
    }
    void scrollViewDidEndDragging(ScrollView&, bool decelerate) override {
        seen.push_back(decelerate ? "didEndDragging decelerate" : "didEndDragging");
    }
    void scrollViewWillBeginDecelerating(ScrollView&) override {
        seen.push_back("willBeginDecelerating");
    }
    void scrollViewDidEndDecelerating(ScrollView&) override {
        seen.push_back("didEndDecelerating");
    }
    void scrollViewDidEndScrollingAnimation(ScrollView&) override {
        seen.push_back("didEndScrollingAnimation");
    }
};

class ScrollViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = create<Window>(fnd::Rect(0, 0, 320, 480));
        window_->makeKeyAndVisible();
        scroll_ = create<ScrollView>(fnd::Rect(0, 0, 320, 400));
        scroll_->setContentSize({320, 1000});
        scroll_->setContentInsetAdjustmentBehavior(ScrollViewContentInsetAdjustmentBehavior::Never);
        scroll_->setDelegate(log_);
        window_->addSubview(scroll_);
    }
    testing::EnvironmentScope scope_;
    std::shared_ptr<ScrollLog> log_ = std::make_shared<ScrollLog>();
    std::shared_ptr<Window> window_;
    std::shared_ptr<ScrollView> scroll_;
};

TEST_F(ScrollViewTest, ADragMovesTheContentAndAFlickCarriesItOn) {
    // Up by 100 points and held: the content follows the finger and stops.
    testing::panAt(window_, {160, 300}, {160, 200}, {10, 0.2, true});
    EXPECT_EQ(scroll_->contentOffset(), (fnd::Point{0, 100}));
    EXPECT_EQ(log_->seen, (std::vector<std::string>{"willBeginDragging", "scroll",
                                                    "willEndDragging", "didEndDragging"}));
    EXPECT_FALSE(scroll_->isDragging());

    // A flick: the offset runs on by the velocity, within the content.
    log_->seen.clear();
    testing::panAt(window_, {160, 300}, {160, 200}, {5, 0.05, false});
    EXPECT_NEAR(log_->lastVelocity.y, 2.0, 1e-6);  // points a millisecond, content moving down
    EXPECT_EQ(scroll_->contentOffset(), (fnd::Point{0, 600}));  // 200 + 2 × 499 = 1198, kept to 600
    EXPECT_FALSE(scroll_->isDecelerating());
    EXPECT_EQ(log_->seen,
              (std::vector<std::string>{"willBeginDragging", "scroll", "willEndDragging",
                                        "didEndDragging decelerate", "willBeginDecelerating",
                                        "scroll", "didEndDecelerating"}));

    // The delegate may choose where it stops.
    log_->retarget = fnd::Point{0, 250};
    testing::panAt(window_, {160, 200}, {160, 300}, {5, 0.05, false});
    testing::runUntilIdle();
    EXPECT_EQ(scroll_->contentOffset(), (fnd::Point{0, 250}));
}

TEST_F(ScrollViewTest, BouncingBackAndHoldingToTheEdges) {
    // Pulled down past the top and let go: it springs back to the top.
    std::vector<double> offsets;
    scroll_->panGestureRecognizer()->addAction(
        [&](GestureRecognizer&) { offsets.push_back(scroll_->contentOffset().y); });
    testing::panAt(window_, {160, 100}, {160, 180}, {8, 0.2, true});
    ASSERT_FALSE(offsets.empty());
    EXPECT_EQ(offsets[offsets.size() - 2], -80);  // the last move, before the lift
    EXPECT_EQ(scroll_->contentOffset(), (fnd::Point{0, 0}));
    EXPECT_EQ(log_->seen,
              (std::vector<std::string>{"willBeginDragging", "scroll", "willEndDragging",
                                        "didEndDragging decelerate", "willBeginDecelerating",
                                        "scroll", "didEndDecelerating"}));

    // Without bouncing it never leaves the content.
    scroll_->setBounces(false);
    testing::panAt(window_, {160, 100}, {160, 180}, {8, 0.2, true});
    EXPECT_EQ(scroll_->contentOffset(), (fnd::Point{0, 0}));

    // Insets widen the range.
    scroll_->setContentInset({20, 0, 30, 0});
    EXPECT_EQ(scroll_->minimumContentOffset(), (fnd::Point{0, -20}));
    EXPECT_EQ(scroll_->maximumContentOffset(), (fnd::Point{0, 630}));
    scroll_->scrollRectToVisible(fnd::Rect(0, 900, 10, 50), false);
    EXPECT_EQ(scroll_->contentOffset(), (fnd::Point{0, 550}));
}

TEST_F(ScrollViewTest, ContentThatFitsDoesNotScrollAndLetsTouchesThrough) {
    scroll_->setContentSize({320, 300});
    auto button = Button::buttonWithType(ButtonType::System);
    button->setFrame(fnd::Rect(100, 100, 120, 44));
    scroll_->addSubview(button);
    std::vector<std::string> events;
    button->addAction(ControlEvent::TouchUpInside, [&events] { events.push_back("up"); });
    button->addAction(ControlEvent::TouchCancel, [&events] { events.push_back("cancel"); });
    testing::panAt(window_, {160, 120}, {160, 140}, {4, 0.1, true});
    EXPECT_EQ(scroll_->contentOffset(), (fnd::Point{0, 0}));
    EXPECT_EQ(events, std::vector<std::string>{"up"});

    // Once it can scroll, a drag that starts on the button takes the touch.
    scroll_->setAlwaysBounceVertical(true);
    events.clear();
    testing::panAt(window_, {160, 120}, {160, 200}, {4, 0.1, true});
    EXPECT_EQ(events, std::vector<std::string>{"cancel"});

    // Disabled scrolling turns the drag off altogether.
    scroll_->setScrollEnabled(false);
    EXPECT_FALSE(scroll_->panGestureRecognizer()->isEnabled());
}

TEST_F(ScrollViewTest, DraggingCanEndEditingAndAnimatedScrollsReportTheirEnd) {
    auto field = create<TextField>(fnd::Rect(10, 10, 200, 30));
    scroll_->addSubview(field);
    field->becomeFirstResponder();
    testing::panAt(window_, {160, 300}, {160, 250});
    EXPECT_TRUE(field->isFirstResponder());
    scroll_->setKeyboardDismissMode(ScrollViewKeyboardDismissMode::OnDrag);
    testing::panAt(window_, {160, 300}, {160, 250});
    EXPECT_FALSE(field->isFirstResponder());

    log_->seen.clear();
    scroll_->setContentOffset({0, 37}, true);
    testing::runUntilIdle();
    EXPECT_EQ(log_->seen, (std::vector<std::string>{"scroll", "didEndScrollingAnimation"}));

    // The safe area widens the insets unless the behaviour says never.
    scroll_->setContentInsetAdjustmentBehavior(ScrollViewContentInsetAdjustmentBehavior::Always);
    EXPECT_EQ(scroll_->adjustedContentInset().top, 44);  // the phone's status bar area
}

}  // namespace
}  // namespace ui
