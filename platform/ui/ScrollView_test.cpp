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

namespace ui {
namespace {

// Counts every did-scroll and records the offsets seen.
class OffsetRecorder : public ScrollLog {
public:
    std::vector<double> offsets;
    void scrollViewDidScroll(ScrollView& view) override {
        offsets.push_back(view.contentOffset().y);
        ScrollLog::scrollViewDidScroll(view);
    }
};

TEST_F(ScrollViewTest, InTimedModeAFlingDeceleratesFrameByFrameAndAFingerStopsIt) {
    Animation::setMode(AnimationMode::Timed);
    auto recorder = std::make_shared<OffsetRecorder>();
    scroll_->setDelegate(recorder);
    testing::panAt(window_, {160, 300}, {160, 250}, {5, 0.05, false});
    // 50 points up, then carried on by 1 point a millisecond: 50 + 499 = 549, kept to 549.
    EXPECT_TRUE(scroll_->isDecelerating());
    EXPECT_LT(scroll_->contentOffset().y, 100);
    recorder->offsets.clear();
    for (int frame = 0; frame < 12; ++frame) {
        testing::advance(1.0 / 60);
    }
    const fnd::Point halfway = scroll_->contentOffset();
    EXPECT_GT(halfway.y, 100);
    EXPECT_LT(halfway.y, 549);
    EXPECT_GT(recorder->offsets.size(), 5u);
    EXPECT_TRUE(std::is_sorted(recorder->offsets.begin(), recorder->offsets.end()));
    for (int frame = 0; frame < 15; ++frame) {
        testing::advance(1.0 / 60);
    }
    EXPECT_NEAR(scroll_->contentOffset().y, 549, 1e-9);
    EXPECT_FALSE(scroll_->isDecelerating());
    EXPECT_EQ(recorder->seen.back(), "didEndDecelerating");

    // A new fling, caught by a finger halfway: it stays there and no end of deceleration
    // follows.
    testing::panAt(window_, {160, 300}, {160, 350}, {5, 0.05, false});
    testing::advance(0.1);
    recorder->seen.clear();
    const double caught = scroll_->contentOffset().y;
    ASSERT_GT(caught, 100);
    testing::panAt(window_, {160, 300}, {160, 270}, {3, 0.03, true});
    const double held = scroll_->contentOffset().y;
    EXPECT_GT(held, 100);
    testing::advance(0.5);
    EXPECT_DOUBLE_EQ(scroll_->contentOffset().y, held);
    EXPECT_EQ(std::count(recorder->seen.begin(), recorder->seen.end(), "didEndDecelerating"), 0);
    Animation::setMode(AnimationMode::Immediate);
}

TEST_F(ScrollViewTest, InTimedModeAnAnimatedScrollToARectMovesThenReportsItsEnd) {
    Animation::setMode(AnimationMode::Timed);
    auto recorder = std::make_shared<OffsetRecorder>();
    scroll_->setDelegate(recorder);
    scroll_->scrollRectToVisible(fnd::Rect(0, 500, 320, 100), true);
    EXPECT_DOUBLE_EQ(scroll_->contentOffset().y, 0);
    testing::advance(0.15);
    EXPECT_GT(scroll_->contentOffset().y, 0);
    EXPECT_LT(scroll_->contentOffset().y, 200);
    EXPECT_TRUE(recorder->seen.empty() || recorder->seen.back() == "scroll");
    testing::advance(0.2);
    EXPECT_DOUBLE_EQ(scroll_->contentOffset().y, 200);
    EXPECT_EQ(recorder->seen.back(), "didEndScrollingAnimation");
    // Without animation it moves at once and reports no animation.
    recorder->seen.clear();
    scroll_->scrollRectToVisible(fnd::Rect(0, 0, 320, 10), false);
    EXPECT_DOUBLE_EQ(scroll_->contentOffset().y, 0);
    EXPECT_EQ(recorder->seen, std::vector<std::string>{"scroll"});
    Animation::setMode(AnimationMode::Immediate);
}

// A delegate that zooms one view and counts the zoom reports.
class ZoomLog : public ScrollViewDelegate {
public:
    std::shared_ptr<View> zoomed;
    std::vector<double> scales;
    std::shared_ptr<View> viewForZoomingInScrollView(ScrollView&) override { return zoomed; }
    void scrollViewDidZoom(ScrollView& scrollView) override {
        scales.push_back(scrollView.zoomScale());
    }
};

TEST_F(ScrollViewTest, ZoomScalesTheZoomingViewWithinItsBoundsAndReports) {
    auto zoom = std::make_shared<ZoomLog>();
    zoom->zoomed = create<View>(fnd::Rect(10, 20, 200, 100));
    scroll_->addSubview(zoom->zoomed);
    scroll_->setDelegate(zoom);
    EXPECT_DOUBLE_EQ(scroll_->zoomScale(), 1);
    scroll_->setMinimumZoomScale(0.5);
    scroll_->setMaximumZoomScale(1.5);
    struct Case {
        double asked;
        double kept;
    };
    // Inside the bounds, above the maximum and below the minimum.
    for (const Case c : {Case{1.25, 1.25}, Case{4, 1.5}, Case{0.1, 0.5}}) {
        SCOPED_TRACE(c.asked);
        scroll_->setZoomScale(c.asked);
        EXPECT_DOUBLE_EQ(scroll_->zoomScale(), c.kept);
        const fnd::Rect frame = zoom->zoomed->frame();
        EXPECT_EQ(frame.origin, (fnd::Point{10, 20}));
        EXPECT_DOUBLE_EQ(frame.width(), 200 * c.kept);
        EXPECT_DOUBLE_EQ(frame.height(), 100 * c.kept);
        // The view keeps its own size; the content is the scaled frame.
        EXPECT_DOUBLE_EQ(zoom->zoomed->bounds().width(), 200);
        EXPECT_EQ(scroll_->contentSize(), frame.size);
        EXPECT_DOUBLE_EQ(zoom->scales.back(), c.kept);
    }
    EXPECT_EQ(zoom->scales.size(), 3u);
}

TEST_F(ScrollViewTest, WithoutAZoomingViewOnlyTheScaleIsKept) {
    auto zoom = std::make_shared<ZoomLog>();
    scroll_->setDelegate(zoom);
    scroll_->setMaximumZoomScale(3);
    scroll_->setZoomScale(2);
    EXPECT_DOUBLE_EQ(scroll_->zoomScale(), 2);
    EXPECT_EQ(scroll_->contentSize(), (fnd::Size{320, 1000}));
    EXPECT_TRUE(zoom->scales.empty());
}

TEST_F(ScrollViewTest, PagingRestsOnAPageAndAFlickTurnsOnlyOne) {
    // Four pages of 320 side by side.
    scroll_->setContentSize({1280, 400});
    scroll_->setPagingEnabled(true);
    struct Case {
        double startPage;
        double fingerFrom;
        double fingerTo;
        bool hold;
        double restsAt;
    };
    const Case cases[] = {
        // A slow drag less than half a page settles back; more than half moves on.
        {0, 300, 200, true, 0},
        {0, 300, 100, true, 320},
        // A flick turns one page, however far it would carry.
        {0, 300, 250, false, 320},
        {1, 20, 300, false, 0},
        {1, 300, 20, false, 640},
        // At the last page a flick onwards stays there.
        {3, 300, 200, false, 960},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fingerTo);
        scroll_->setContentOffset({c.startPage * 320, 0});
        testing::panAt(window_, {c.fingerFrom, 200}, {c.fingerTo, 200}, {10, 0.2, c.hold});
        testing::runUntilIdle();
        EXPECT_DOUBLE_EQ(scroll_->contentOffset().x, c.restsAt);
        EXPECT_DOUBLE_EQ(scroll_->contentOffset().y, 0);
    }
}

}  // namespace
}  // namespace ui
