/*
 * Checks the chart screen animator by recording what it does. Fake screens and the transition
 * context's completion callback write into one shared log, so a single comparison proves both
 * which steps ran and their order relative to completion. Most cases hand the animator a context
 * built by the fixture; the last goes through a real navigation controller. Timing is checked in
 * two ways: from the entries of the animation log, and by moving a timed clock forward by hand.
 */
#include "app/kit/charts/BarChartControllerTransitionAnimator.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/kit/charts/BarChartTransitionScreen.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/ui/Animation.h"
#include "platform/ui/AnimationLog.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/ViewControllerTransitioning.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"

namespace orv {
namespace {

using Log = std::vector<std::string>;

// A report screen that writes each step it is asked to take into a shared log.
class FakeReportScreen : public ui::ViewController, public BarChartTransitionScreen {
public:
    // The log is shared, not owned by one screen, so entries from both screens fall into a single
    // sequence. The name given here becomes the prefix of the entries.
    FakeReportScreen(std::string name, bool pie, std::shared_ptr<Log> log)
        : name_(std::move(name)), pie_(pie), log_(std::move(log)) {}

    // The animator asks this of the outgoing screen to choose its path; the incoming screen's
    // answer has no effect there.
    bool showPieChart() const override { return pie_; }
    void prepareFromTransitionForOperation(NavigationOperation) override { note("prepareFrom"); }
    void animationBlockFromTransitionForOperation(NavigationOperation) override {
        note("animationFrom");
    }
    void performAfterFromTransitionForOperation(NavigationOperation) override {
        note("performAfterFrom");
    }
    void prepareToTransitionForOperation(NavigationOperation) override { note("prepareTo"); }
    void animationBlockToTransitionForOperation(NavigationOperation) override {
        note("animationTo");
    }
    void performAfterToTransitionForOperation(NavigationOperation) override {
        note("performAfterTo");
    }
    void prepareToTransitionWithoutAnimationForOperation(NavigationOperation) override {
        note("prepareToWithoutAnimation");
    }

private:
    // Joins name and step, so the screen "from" asked to prepare writes "from.prepareFrom", the
    // form the expected lists use.
    void note(const std::string& step) { log_->push_back(name_ + "." + step); }

    std::string name_;
    bool pie_;
    std::shared_ptr<Log> log_;
};

class BarChartAnimatorTest : public testing::UIKitTest {
protected:
    // The animation mode is shared between tests and one test switches it to Timed. Restoring it
    // in the destructor also covers a test that stops early at a failed ASSERT.
    ~BarChartAnimatorTest() override { ui::Animation::setMode(ui::AnimationMode::Immediate); }

    // A transition from a screen showing its pie or bars, pushed or popped.
    std::shared_ptr<ui::TransitionContext> transition(bool pie, bool interactive,
                                                      NavigationOperation operation) {
        // Each call replaces the container, screens, context and animator, so views left over from
        // one table row cannot affect the next. The log is kept, and callers that need it empty
        // must clear it.
        container_ = ui::create<ui::View>(fnd::Rect(0, 0, 375, 667));
        from_ = ui::create<FakeReportScreen>("from", pie, log_);
        to_ = ui::create<FakeReportScreen>("to", true, log_);
        container_->addSubview(from_->view());
        from_->view()->setFrame(full_);
        // Deliberately different from the final frame. With the full frame here, the check that
        // the animator moves the view to its final frame would pass without it doing anything.
        to_->view()->setFrame(fnd::Rect(0, 0, 100, 100));
        ui::TransitionContext::Setup setup;
        setup.container = container_;
        setup.from = from_;
        setup.to = to_;
        setup.fromView = from_->view();
        setup.toView = to_->view();
        setup.initialFrameOfFrom = full_;
        setup.finalFrameOfTo = full_;
        setup.interactive = interactive;
        // The callback captures a copy of the log pointer and not the fixture, so it keeps the log
        // alive by itself.
        auto log = log_;
        context_ = ui::create<ui::TransitionContext>(std::move(setup), [log](bool done) {
            log->push_back(done ? "completed" : "not completed");
        });
        animator_ = std::make_shared<BarChartControllerTransitionAnimator>(operation);
        return context_;
    }
    // Tells whether the screen's view is a direct child of the container, which is how the tests
    // see who was removed at the end.
    bool inContainer(const std::shared_ptr<ui::ViewController>& screen) const {
        return screen->view()->superview() == container_;
    }

    const fnd::Rect full_{0, 0, 375, 667};
    std::shared_ptr<Log> log_ = std::make_shared<Log>();
    std::shared_ptr<ui::View> container_;
    std::shared_ptr<FakeReportScreen> from_;
    std::shared_ptr<FakeReportScreen> to_;
    // Held by the fixture so that the context lasts while the test runs the animation to its end.
    std::shared_ptr<ui::TransitionContext> context_;
    std::shared_ptr<BarChartControllerTransitionAnimator> animator_;
};

TEST_F(BarChartAnimatorTest, LastsOneSecond) {
    BarChartControllerTransitionAnimator animator(NavigationOperation::Push);
    EXPECT_DOUBLE_EQ(animator.duration(), 1);
    // Passing null shows that the reported duration does not depend on a context.
    EXPECT_DOUBLE_EQ(animator.transitionDuration(nullptr), 1);
    EXPECT_EQ(animator.operation(), NavigationOperation::Push);
}

// Runs the three animation paths as table rows, with cancelled variants of the two that a user can
// drive. The place of "completed" tells the paths apart: from a pie it precedes the closing steps,
// from bars it follows them.
TEST_F(BarChartAnimatorTest, ThreePathsHookOrderAndTimeline) {
    struct Row {
        const char* name;
        bool pie;
        bool interactive;
        bool cancel;
        Log steps;
        double duration, delay;
        const char* kind;
    };
    // The numbers follow from a duration of 1: the interactive pie waits 1 and fades for 1, the
    // plain pie waits 0.5 and fades for 0.5, and bars start at once and last 1. The cancelled bars
    // row is interactive as well, which shows that bars take the key frame path even when the user
    // drives.
    const std::vector<Row> rows = {
        {"interactive pie",
         true,
         true,
         false,
         {"to.prepareToWithoutAnimation", "completed"},
         1,
         1,
         "animate"},
        {"interactive pie, cancelled",
         true,
         true,
         true,
         {"to.prepareToWithoutAnimation", "not completed"},
         1,
         1,
         "animate"},
        {"pie",
         true,
         false,
         false,
         {"from.prepareFrom", "to.prepareTo", "from.animationFrom", "to.animationTo", "completed",
          "from.performAfterFrom", "to.performAfterTo"},
         0.5,
         0.5,
         "animate"},
        {"bars",
         false,
         false,
         false,
         {"from.prepareFrom", "to.prepareTo", "from.animationFrom", "to.animationTo",
          "from.performAfterFrom", "to.performAfterTo", "completed"},
         1,
         0,
         "keyframes"},
        {"bars, cancelled",
         false,
         true,
         true,
         {"from.prepareFrom", "to.prepareTo", "from.animationFrom", "to.animationTo",
          "from.performAfterFrom", "to.performAfterTo", "not completed"},
         1,
         0,
         "keyframes"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Both logs live longer than a row. Without clearing them, the step comparison would
        // include earlier rows and the first animation record would belong to the first row.
        log_->clear();
        ui::AnimationLog::shared().clear();
        auto context = transition(row.pie, row.interactive, NavigationOperation::Push);
        animator_->animateTransition(*context);
        // The shown screen's view is on top, invisible, at its final frame.
        ASSERT_TRUE(inContainer(to_));
        // The last subview is the topmost one, which is where a push must put the incoming view.
        EXPECT_EQ(container_->subviews().back(), to_->view());
        EXPECT_EQ(to_->view()->frame(), full_);
        ASSERT_FALSE(ui::AnimationLog::shared().empty());
        // The first record is the animation the animator itself started, so its duration, delay
        // and kind identify the path taken.
        const auto& record = ui::AnimationLog::shared().entries().front();
        EXPECT_DOUBLE_EQ(record.duration, row.duration);
        EXPECT_DOUBLE_EQ(record.delay, row.delay);
        EXPECT_EQ(record.kind, row.kind);
        // The cancel has to fall between the start of the animation and the run to idle, because
        // the completion block asks the context for its state only at the end.
        if (row.cancel) {
            context->cancelInteractiveTransition();
        }
        ui::testing::runUntilIdle();
        EXPECT_EQ(*log_, row.steps);
        // One view must be left in the container: the outgoing one after a cancel, otherwise the
        // incoming one at full opacity.
        if (row.cancel) {
            EXPECT_FALSE(inContainer(to_));
            EXPECT_TRUE(inContainer(from_));
        } else {
            EXPECT_TRUE(inContainer(to_));
            EXPECT_FALSE(inContainer(from_));
            EXPECT_DOUBLE_EQ(to_->view()->alpha(), 1);
        }
        EXPECT_DOUBLE_EQ(from_->view()->alpha(), row.cancel ? 0 : 1);
    }
}

// Index 0 is the bottom of the stack, so the outgoing view lies above and fades to uncover the
// other. The transition starts from bars, so "completed" is the last entry, after the closing
// steps.
TEST_F(BarChartAnimatorTest, PopsPutTheShownScreenBeneath) {
    auto context = transition(false, false, NavigationOperation::Pop);
    animator_->animateTransition(*context);
    ASSERT_EQ(container_->subviews().size(), 2u);
    EXPECT_EQ(container_->subviews()[0], to_->view());
    ui::testing::runUntilIdle();
    EXPECT_EQ(log_->back(), "completed");
}

// At 0.99 s the one-second delay is not yet over, and the log holds just the preparation of the
// incoming screen. A further 1.02 s brings the clock to 2.01 s, past the delay plus the one-second
// fade, so the transition must have completed.
TEST_F(BarChartAnimatorTest, TheInteractiveFadeFillsTheSecondSecond) {
    ui::Animation::setMode(ui::AnimationMode::Timed);
    auto context = transition(true, true, NavigationOperation::Push);
    animator_->animateTransition(*context);
    ui::testing::advance(0.99);
    EXPECT_TRUE(log_->size() == 1u);
    EXPECT_TRUE(inContainer(from_));
    ui::testing::advance(1.02);
    EXPECT_EQ(log_->back(), "completed");
    EXPECT_FALSE(inContainer(from_));
}

// A navigation push between two report screens, with the animator the navigation delegate
// hands over for them.
class ReportScreensDelegate : public ui::NavigationControllerDelegate {
public:
    std::shared_ptr<ui::ViewControllerAnimatedTransitioning>
    navigationControllerAnimationControllerForOperation(
        ui::NavigationController&, ui::NavigationControllerOperation operation,
        const std::shared_ptr<ui::ViewController>&,
        const std::shared_ptr<ui::ViewController>&) override {
        // The cast carries the number over unchanged, so the two operation enums must give push
        // and pop the same values.
        return std::make_shared<BarChartControllerTransitionAnimator>(
            static_cast<NavigationOperation>(operation));
    }
};

TEST_F(BarChartAnimatorTest, APushBetweenTwoReportScreensRunsTheBarPath) {
    auto window = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 667));
    window->makeKeyAndVisible();
    auto first = ui::create<FakeReportScreen>("from", false, log_);
    auto navigation = ui::create<ui::NavigationController>(first);
    auto delegate = std::make_shared<ReportScreensDelegate>();
    navigation->setDelegate(delegate);
    window->setRootViewController(navigation);
    // Lets the first screen settle in the window before the log is cleared, so that what follows
    // comes from the push alone.
    ui::testing::runUntilIdle();
    log_->clear();
    auto second = ui::create<FakeReportScreen>("to", true, log_);
    navigation->pushViewController(second, true);
    ui::testing::runUntilIdle();
    // The bar path's order without a "completed" entry: here the navigation controller provides
    // the context, and the fixture's logging callback is not involved.
    const Log expected = {"from.prepareFrom", "to.prepareTo",          "from.animationFrom",
                          "to.animationTo",   "from.performAfterFrom", "to.performAfterTo"};
    EXPECT_EQ(*log_, expected);
    EXPECT_EQ(navigation->topViewController(), second);
    // The outgoing view has left the window, so the transition finished and did not merely log its
    // steps.
    EXPECT_FALSE(first->view()->window());
    window->setHidden(true);
}

}  // namespace
}  // namespace orv
