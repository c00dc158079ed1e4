/*
 * Checks page turns through the order of recorded events. The pages and the PageList, which serves
 * as both data source and delegate, write to one shared log, so calls from different objects can
 * be compared in sequence. Each test sets a first page, calls show() to bring the window up and
 * empty the logs, then turns pages and runs the loop until idle before it reads the results of an
 * animated turn.
 */
#include "platform/ui/PageViewController.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/AnimationLog.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"
#include "platform/ui/testing/LifeCycleRecorder.h"

namespace ui {
namespace {

using testing::EventLog;
using Events = std::vector<std::string>;
using Pages = std::vector<std::shared_ptr<ViewController>>;

// The pages of a fixed list, in order; records the delegate's calls.
class PageList : public PageViewControllerDataSource, public PageViewControllerDelegate {
public:
    PageList(Pages pages, EventLog log) : pages_(std::move(pages)), log_(std::move(log)) {}

    // Gives null for the first page and also for a controller not in the list, whose index equals
    // the list's size.
    std::shared_ptr<ViewController> pageViewControllerViewControllerBeforeViewController(
        PageViewController&, ViewController& controller) override {
        const size_t index = indexOf(controller);
        return index == 0 || index >= pages_.size() ? nullptr : pages_[index - 1];
    }
    std::shared_ptr<ViewController> pageViewControllerViewControllerAfterViewController(
        PageViewController&, ViewController& controller) override {
        const size_t index = indexOf(controller);
        // Adding 1 before comparing covers both the last page and an unknown controller: with 3
        // pages, index 2 gives 3 and index 3 gives 4, and both yield null.
        return index + 1 >= pages_.size() ? nullptr : pages_[index + 1];
    }
    void pageViewControllerWillTransitionToViewControllers(PageViewController&,
                                                           const Pages& pending) override {
        log_->push_back("will turn to " + testing::recordedName(*pending.front()));
    }
    void pageViewControllerDidFinishAnimating(PageViewController&, bool finished,
                                              const Pages& previous, bool completed) override {
        // A turn away from P2 that ran to its end reads "did turn from P2 finished completed".
        log_->push_back("did turn from " + testing::recordedName(*previous.front()) +
                        (finished ? " finished" : "") + (completed ? " completed" : ""));
    }

private:
    // Compares by identity; the list's size stands for "not found", which both callers check
    // before they index.
    size_t indexOf(ViewController& controller) const {
        for (size_t i = 0; i < pages_.size(); ++i) {
            if (pages_[i].get() == &controller) {
                return i;
            }
        }
        return pages_.size();
    }

    Pages pages_;
    EventLog log_;
};

// The fixture owns the PageList through list_, because the controller holds its data source and
// delegate only weakly. Members are built in declaration order, so scope_ is in place before the
// window and the controller are created, and it is destroyed after them.
class PageViewControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"P1", "P2", "P3"}) {
            pages_.push_back(create<testing::RecordingViewController>(name, log_));
        }
        list_ = std::make_shared<PageList>(pages_, log_);
        controller_->setDataSource(list_);
        controller_->setDelegate(list_);
    }

    // Clears both logs once the first appearance has settled, so a test sees just the events of
    // its own turns.
    void show() {
        window_->setRootViewController(controller_);
        window_->makeKeyAndVisible();
        testing::runUntilIdle();
        log_->clear();
        AnimationLog::shared().clear();
    }

    testing::EnvironmentScope scope_;
    EventLog log_ = testing::makeEventLog();
    std::shared_ptr<Window> window_ = create<Window>();
    Pages pages_;
    std::shared_ptr<PageList> list_;
    std::shared_ptr<PageViewController> controller_ = create<PageViewController>();
};

TEST_F(PageViewControllerTest, SettingAPageAnimatedTurnsInItsDirectionThenCompletes) {
    controller_->setViewControllers({pages_[0]}, PageViewControllerNavigationDirection::Forward,
                                    false, nullptr);
    EXPECT_FALSE(pages_[0]->isViewLoaded()) << "off screen nothing loads";
    show();
    // The page was set before the container had a view, so it was viewWillAppear() that installed
    // it and gave it the container's bounds.
    EXPECT_EQ(pages_[0]->appearanceState(), AppearanceState::Appeared);
    EXPECT_EQ(pages_[0]->view()->frame(), controller_->view()->bounds());

    // Goes from P1 to P3 in reverse: the direction names the animation and is not checked against
    // the order of the pages.
    controller_->setViewControllers(
        {pages_[2]}, PageViewControllerNavigationDirection::Reverse, true,
        [log = log_](bool finished) {
            log->push_back(finished ? "completion finished" : "completion");
        });
    testing::runUntilIdle();
    // Everything up to P3.viewWillAppear happens before the animation starts. From
    // P1.viewDidDisappear on, the events come from the finish function: the old page is let go
    // first, then the new one settles, and the caller's completion comes last.
    EXPECT_EQ(*log_,
              (Events{"P3.willMoveToParent", "P3.viewDidLoad", "P1.viewWillDisappear",
                      "P3.traitCollectionDidChange(nil)", "P3.viewWillAppear",
                      "P1.viewDidDisappear", "P1.willMoveToParent(nil)", "P1.didMoveToParent(nil)",
                      "P3.viewDidAppear", "P3.didMoveToParent", "completion finished"}));
    ASSERT_EQ(AnimationLog::shared().size(), 1u);
    EXPECT_EQ(AnimationLog::shared().last().kind, "transition");
    EXPECT_EQ(AnimationLog::shared().last().name, "reverse");
    EXPECT_EQ(AnimationLog::shared().last().duration, PageViewController::kTurnDuration);
    // The old page has left the child list, so P3 is the only child.
    EXPECT_EQ(controller_->childViewControllers(), Pages{pages_[2]});
    EXPECT_EQ(pages_[0]->view()->superview(), nullptr);

    // The page already shown: nothing changes, the completion still runs.
    log_->clear();
    controller_->setViewControllers({pages_[2]}, PageViewControllerNavigationDirection::Forward,
                                    true, [log = log_](bool) { log->push_back("completion"); });
    // Checked without running the loop, as the completion is called inside setViewControllers()
    // despite the animated flag.
    EXPECT_EQ(*log_, Events{"completion"});
}

TEST_F(PageViewControllerTest, TheUserTurnsThroughTheDataSourceUntilTheLastPage) {
    controller_->setViewControllers({pages_[1]}, PageViewControllerNavigationDirection::Forward,
                                    false, nullptr);
    show();
    EXPECT_TRUE(controller_->turnPage(PageViewControllerNavigationDirection::Forward));
    testing::runUntilIdle();
    EXPECT_EQ(controller_->viewControllers(), Pages{pages_[2]});
    ASSERT_GE(log_->size(), 2u);
    // The delegate hears of the turn before P3 becomes a child, and its closing call comes after
    // the other events of the turn, so the two frame the log.
    EXPECT_EQ(log_->front(), "will turn to P3");
    EXPECT_EQ(log_->back(), "did turn from P2 finished completed");
    EXPECT_EQ(AnimationLog::shared().last().name, "forward");

    log_->clear();
    // P3 has no page after it, so the turn is refused before the delegate is told anything.
    EXPECT_FALSE(controller_->turnPage(PageViewControllerNavigationDirection::Forward));
    EXPECT_TRUE(log_->empty());
    // The second turn starts before the first has finished. It still goes from P2 to P1, because
    // the first call has already made P2 the front page.
    EXPECT_TRUE(controller_->turnPage(PageViewControllerNavigationDirection::Reverse));
    EXPECT_TRUE(controller_->turnPage(PageViewControllerNavigationDirection::Reverse));
    testing::runUntilIdle();
    EXPECT_EQ(controller_->viewControllers(), Pages{pages_[0]});
    EXPECT_EQ(pages_[0]->appearanceState(), AppearanceState::Appeared);
    EXPECT_EQ(pages_[1]->appearanceState(), AppearanceState::Disappeared);
    EXPECT_EQ(pages_[2]->appearanceState(), AppearanceState::Disappeared);
    EXPECT_FALSE(controller_->turnPage(PageViewControllerNavigationDirection::Reverse));

    controller_->setDataSource(std::weak_ptr<PageViewControllerDataSource>());
    // P1 does have a page after it, so the refusal here comes from the missing data source alone.
    EXPECT_FALSE(controller_->turnPage(PageViewControllerNavigationDirection::Forward));
}

}  // namespace
}  // namespace ui
