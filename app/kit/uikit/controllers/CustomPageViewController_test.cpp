/*
 * Checks the three ways a page change can go: a first page that comes with a turn, a shown page
 * that fades into another, and the same page set again. Recording controllers and the completion
 * write into one event log, while the shared animation log tells which transitions ran. Tests let
 * the set-up settle, clear the logs they compare, act, and then either look at once or run until
 * idle.
 */
#include "app/kit/uikit/controllers/CustomPageViewController.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/AnimationLog.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"
#include "platform/ui/testing/LifeCycleRecorder.h"

namespace orv {
namespace {

using Events = std::vector<std::string>;
using Pages = std::vector<std::shared_ptr<ui::ViewController>>;

class CrossFadePagesTest : public ::testing::Test {
protected:
    CrossFadePagesTest() {
        for (const char* name : {"P1", "P2", "P3"}) {
            pages_.push_back(ui::create<ui::testing::RecordingViewController>(name, log_));
        }
        window_->setRootViewController(pager_);
        window_->makeKeyAndVisible();
        // Lets the still empty pager finish appearing, so that this work does not mix with what a
        // test does next.
        ui::testing::runUntilIdle();
    }

    // A completion that notes how it ended.
    CustomPageViewController::PageCompletion noting() {
        // The captured handle writes into the same events that log_ reads, which places the
        // completion in order among the life-cycle events.
        return [log = log_](bool finished) {
            log->push_back(finished ? "completion finished" : "completion");
        };
    }

    // Declared first, so it is set up before the window and the controllers are made and torn down
    // after they are gone.
    ui::testing::EnvironmentScope scope_;
    ui::testing::EventLog log_ = ui::testing::makeEventLog();
    std::shared_ptr<ui::Window> window_ = ui::create<ui::Window>();
    std::shared_ptr<CustomPageViewController> pager_ = ui::create<CustomPageViewController>();
    Pages pages_;
};

TEST_F(CrossFadePagesTest, TheFirstPagesComeWithTheForwardTurn) {
    // The animation log is shared, so entries left from earlier work would spoil the count of 1
    // below.
    ui::AnimationLog::shared().clear();
    pager_->setViewControllersWithFaidInAnimation({pages_[0]}, noting());
    ui::testing::runUntilIdle();
    ASSERT_EQ(ui::AnimationLog::shared().size(), 1u);
    EXPECT_EQ(ui::AnimationLog::shared().last().kind, "transition");
    EXPECT_EQ(ui::AnimationLog::shared().last().name, "forward");
    EXPECT_EQ(ui::AnimationLog::shared().last().duration, ui::PageViewController::kTurnDuration);
    EXPECT_EQ(pager_->viewControllers(), Pages{pages_[0]});
    EXPECT_EQ(pages_[0]->appearanceState(), ui::AppearanceState::Appeared);
    EXPECT_EQ(log_->back(), "completion finished");
}

TEST_F(CrossFadePagesTest, AShownPageFadesIntoTheLastNewOneThenThePagesChangeWithoutATurn) {
    // The plain setter, without animation, puts P1 on screen so that the next change finds a page
    // to fade from.
    pager_->setViewControllers({pages_[0]}, ui::PageViewControllerNavigationDirection::Reverse,
                               false, nullptr);
    ui::testing::runUntilIdle();
    // Drops what P1 recorded while it came on screen; the full list at the end then holds only the
    // events of the fade and the page change.
    log_->clear();
    ui::AnimationLog::shared().clear();
    auto shownView = pages_[0]->view();

    // Two pages tell the two roles apart: the fade goes to the last one, P3, while the first one,
    // P2, is the page that shows in the end.
    pager_->setViewControllersWithFaidInAnimation({pages_[1], pages_[2]}, noting());
    // While the fade runs, the new view stands in for the shown one; the
    // pages have not changed yet.
    auto fadingView = pages_[2]->view();
    EXPECT_EQ(fadingView->superview(), pager_->view());
    EXPECT_EQ(shownView->superview(), nullptr);
    // Read before the run loop turns: the pages are handed over only in the fade's completion.
    EXPECT_EQ(pager_->viewControllers(), Pages{pages_[0]});
    ASSERT_EQ(ui::AnimationLog::shared().size(), 1u);
    const auto& fade = ui::AnimationLog::shared().last();
    EXPECT_EQ(fade.kind, "transition");
    EXPECT_EQ(fade.duration, CustomPageViewController::kFadeDuration);
    EXPECT_EQ(fade.options & ui::AnimationOption::TransitionCrossDissolve,
              ui::AnimationOption::TransitionCrossDissolve);

    ui::testing::runUntilIdle();
    // The pages are set without a turn: the first new page shows.
    EXPECT_EQ(ui::AnimationLog::shared().size(), 1u);
    EXPECT_EQ(pager_->viewControllers(), (Pages{pages_[1], pages_[2]}));
    EXPECT_EQ(pager_->childViewControllers(), Pages{pages_[1]});
    EXPECT_EQ(fadingView->superview(), nullptr) << "the faded-in view leaves again";
    EXPECT_EQ(pages_[1]->view()->superview(), pager_->view());
    // The faded-in view is on screen for the fade, so its controller hears it
    // come and go; then the pages change as set in code.
    EXPECT_EQ(*log_,
              (Events{"P3.viewDidLoad", "P3.traitCollectionDidChange(nil)", "P3.viewWillAppear",
                      "P3.viewDidAppear", "P3.viewWillDisappear", "P3.viewDidDisappear",
                      "P2.willMoveToParent", "P2.viewDidLoad", "P1.viewWillDisappear",
                      "P2.traitCollectionDidChange(nil)", "P2.viewWillAppear",
                      "P1.viewDidDisappear", "P1.willMoveToParent(nil)", "P1.didMoveToParent(nil)",
                      "P2.viewDidAppear", "P2.didMoveToParent", "completion finished"}));
}

TEST_F(CrossFadePagesTest, TheShownPageAgainIsSetAtOnceWithoutAFade) {
    pager_->setViewControllers({pages_[0]}, ui::PageViewControllerNavigationDirection::Forward,
                               false, nullptr);
    ui::testing::runUntilIdle();
    log_->clear();
    ui::AnimationLog::shared().clear();

    pager_->setViewControllersWithFaidInAnimation({pages_[0]}, noting());
    // Compared without running the loop first: the completion has already been called when the
    // method returns, and P1 neither leaves nor appears again.
    EXPECT_EQ(*log_, Events{"completion finished"});
    EXPECT_EQ(pages_[0]->view()->superview(), pager_->view()) << "the shown page stays";
    EXPECT_TRUE(ui::AnimationLog::shared().empty());
}

}  // namespace
}  // namespace orv
