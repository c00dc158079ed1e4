/*
 * Drives a tab bar controller in a test window and checks selection, parenting, layout and the
 * order of life cycle calls. Most checks rest on one event log shared by the recording child
 * controllers and the delegate, so calls from different objects can be compared in a single
 * sequence. The fixture builds three tabs without showing them; a test calls show() when it needs
 * them on screen, which also empties the log. The tests at the end build their own controllers and
 * work through the tab buttons, touching them by identifier and reading the badge label.
 */
#include "platform/ui/TabBarController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Contrast.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"
#include "platform/ui/testing/Input.h"
#include "platform/ui/testing/LifeCycleRecorder.h"
#include "platform/ui/testing/TreeDump.h"

namespace ui {
namespace {

using testing::EventLog;
using testing::RecordingViewController;
using Events = std::vector<std::string>;
using Controllers = std::vector<std::shared_ptr<ViewController>>;

// Refuses the tabs it is told to and records what it hears.
class TabsDelegate : public TabBarControllerDelegate {
public:
    explicit TabsDelegate(EventLog log) : log_(std::move(log)) {}
    // While this is null every tab is accepted, since the address of a controller is never null.
    std::shared_ptr<ViewController> refused;
    bool tabBarControllerShouldSelectViewController(TabBarController&,
                                                    ViewController& controller) override {
        log_->push_back("should select " + testing::recordedName(controller));
        // Compared by address, so exactly one controller object is refused, whatever its name.
        return &controller != refused.get();
    }
    void tabBarControllerDidSelectViewController(TabBarController&,
                                                 ViewController& controller) override {
        log_->push_back("did select " + testing::recordedName(controller));
    }

private:
    EventLog log_;
};

// Gives each test the tabs A, B and C at indexes 0, 1 and 2, with A selected because
// setViewControllers falls back to the first when nothing was selected before.
class TabBarControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"A", "B", "C"}) {
            auto screen = create<RecordingViewController>(name, log_);
            screen->tabBarItem()->setTitle(name);
            screens_.push_back(screen);
        }
        tabs_ = create<TabBarController>();
        tabs_->setViewControllers({screens_[0], screens_[1], screens_[2]});
    }

    // Clearing the log after the queue has drained drops the parenting, loading and first
    // appearance events, so a test sees only what it causes itself.
    void show() {
        window_->setRootViewController(tabs_);
        window_->makeKeyAndVisible();
        testing::runUntilIdle();
        log_->clear();
    }

    // Members are built in declaration order and destroyed in reverse, so the scope is set up
    // before the window is created and outlives it.
    testing::EnvironmentScope scope_;
    EventLog log_ = testing::makeEventLog();
    std::shared_ptr<Window> window_ = create<Window>();
    std::vector<std::shared_ptr<RecordingViewController>> screens_;
    std::shared_ptr<TabBarController> tabs_;
};

TEST_F(TabBarControllerTest, OnlyTheSelectedTabLoadsAndAppears) {
    // The selection and the parent links hold before any view is loaded; show() comes later on
    // purpose.
    EXPECT_EQ(tabs_->selectedIndex(), 0);
    EXPECT_EQ(tabs_->selectedViewController(), screens_[0]);
    for (const auto& screen : screens_) {
        EXPECT_EQ(screen->parentViewController(), tabs_);
        EXPECT_EQ(screen->tabBarController(), tabs_);
    }
    show();
    EXPECT_TRUE(screens_[0]->isViewLoaded());
    // The other tabs have parents and bar items by now, but their views wait until they are
    // selected.
    EXPECT_FALSE(screens_[1]->isViewLoaded());
    EXPECT_FALSE(screens_[2]->isViewLoaded());
    EXPECT_EQ(screens_[0]->appearanceState(), AppearanceState::Appeared);
    ASSERT_EQ(tabs_->tabBar()->items().size(), 3u);
    EXPECT_EQ(tabs_->tabBar()->items()[1]->title(), "B");
    EXPECT_EQ(tabs_->tabBar()->selectedItem(), screens_[0]->tabBarItem());
}

TEST_F(TabBarControllerTest, SwitchingTabsTellsBothInThePlatformsOrder) {
    show();
    tabs_->setSelectedIndex(1);
    // B loads first because show() loads the arriving view before it begins either transition. The
    // "did" calls come last, A before B, once the views have been swapped.
    EXPECT_EQ(*log_,
              (Events{"B.viewDidLoad", "A.viewWillDisappear", "B.traitCollectionDidChange(nil)",
                      "B.viewWillAppear", "A.viewDidDisappear", "B.viewDidAppear"}));
    EXPECT_EQ(tabs_->selectedViewController(), screens_[1]);
    EXPECT_EQ(tabs_->tabBar()->selectedItem(), screens_[1]->tabBarItem());
    EXPECT_EQ(screens_[0]->view()->superview(), nullptr);
    EXPECT_EQ(screens_[1]->view()->window(), window_);

    // The same tab again, a tab out of range and a stranger change nothing.
    log_->clear();
    // Index 1 is in range but already shown, so show() returns early; 3 equals the number of tabs
    // and -1 is below zero, so both fail the range check; the new controller is not found in the
    // list.
    tabs_->setSelectedIndex(1);
    tabs_->setSelectedIndex(3);
    tabs_->setSelectedIndex(-1);
    tabs_->setSelectedViewController(create<ViewController>());
    EXPECT_TRUE(log_->empty());
    EXPECT_EQ(tabs_->selectedIndex(), 1);

    tabs_->setSelectedViewController(screens_[2]);
    EXPECT_EQ(tabs_->selectedIndex(), 2);
    EXPECT_EQ(screens_[1]->appearanceState(), AppearanceState::Disappeared);
    EXPECT_EQ(screens_[2]->appearanceState(), AppearanceState::Appeared);
}

TEST_F(TabBarControllerTest, TheUsersTapAsksTheDelegateButCodeDoesNot) {
    show();
    // The controller holds its delegate weakly, so this local pointer is what keeps it alive for
    // the test.
    auto delegate = std::make_shared<TabsDelegate>(log_);
    delegate->refused = screens_[2];
    tabs_->setDelegate(delegate);

    tabs_->tapTab(2);
    // A refusal leaves one event: no appearance calls and no "did select" follow.
    EXPECT_EQ(*log_, Events{"should select C"});
    EXPECT_EQ(tabs_->selectedIndex(), 0);

    log_->clear();
    tabs_->tapTab(1);
    ASSERT_FALSE(log_->empty());
    // Only the ends of the log are checked, since the life cycle events of the switch from A to B
    // lie between them.
    EXPECT_EQ(log_->front(), "should select B");
    EXPECT_EQ(log_->back(), "did select B") << "told after the tab showed";
    EXPECT_EQ(tabs_->selectedIndex(), 1);

    log_->clear();
    // C is the tab the delegate refuses, yet code can select it. The word "select" appears in both
    // of the delegate's messages, so searching for it catches either one.
    tabs_->setSelectedIndex(2);
    for (const auto& event : *log_) {
        EXPECT_EQ(event.find("select"), std::string::npos) << event;
    }
    // An index past the end returns before the delegate is asked and leaves C selected.
    tabs_->tapTab(7);
    EXPECT_EQ(tabs_->selectedIndex(), 2);
}

TEST_F(TabBarControllerTest, ReplacingTheTabsKeepsTheSelectionWhereItCan) {
    show();
    tabs_->setSelectedIndex(1);
    log_->clear();
    auto d = create<RecordingViewController>("D", log_);
    // B stays (now second of two), A and C leave.
    tabs_->setViewControllers({d, screens_[1]});
    EXPECT_EQ(tabs_->selectedIndex(), 1);
    EXPECT_EQ(tabs_->selectedViewController(), screens_[1]);
    EXPECT_EQ(screens_[0]->parentViewController(), nullptr);
    EXPECT_EQ(screens_[2]->parentViewController(), nullptr);
    EXPECT_EQ(d->parentViewController(), tabs_);
    // The children that leave are warned first, then D is added, and the removals finish last. No
    // appearance events occur, because B was shown before and still is, so show() returns at once.
    EXPECT_EQ(*log_,
              (Events{"A.willMoveToParent(nil)", "C.willMoveToParent(nil)", "D.willMoveToParent",
                      "D.didMoveToParent", "A.didMoveToParent(nil)", "C.didMoveToParent(nil)"}));

    // The selected tab leaves: the first one shows.
    log_->clear();
    // B is gone from the list, so the index falls back to 0 and show() moves from B to D with the
    // usual transitions.
    tabs_->setViewControllers({d});
    EXPECT_EQ(tabs_->selectedIndex(), 0);
    EXPECT_EQ(d->appearanceState(), AppearanceState::Appeared);
    EXPECT_EQ(screens_[1]->appearanceState(), AppearanceState::Disappeared);
    EXPECT_EQ(screens_[1]->parentViewController(), nullptr);

    // An empty list selects nothing: show() gets null, which takes D off screen with nothing to
    // replace it.
    tabs_->setViewControllers({});
    EXPECT_EQ(tabs_->selectedIndex(), TabBarController::kNotFound);
    EXPECT_EQ(tabs_->selectedViewController(), nullptr);
    EXPECT_EQ(d->appearanceState(), AppearanceState::Disappeared);
}

TEST_F(TabBarControllerTest, TheBarLiesAlongTheBottomAndHidesForScreensThatAskIt) {
    auto navigation = create<NavigationController>(create<ViewController>());
    tabs_->setViewControllers({navigation, screens_[1]});
    show();
    const fnd::Rect bounds = window_->bounds();
    // A copy of the frame, taken while the bar is visible, which the opaque bar check below uses
    // again.
    const fnd::Rect bar = tabs_->tabBar()->frame();
    EXPECT_EQ(cg::maxY(bar), bounds.height());
    EXPECT_EQ(bar.width(), bounds.width());
    // A lower bound rather than equality, since kHeight leaves out the safe area's bottom inset.
    EXPECT_GE(bar.height(), TabBar::kHeight);
    // The content runs the full height, under the bar, rather than stopping at its top edge.
    EXPECT_EQ(navigation->view()->frame(), bounds);

    auto detail = create<ViewController>();
    detail->setHidesBottomBarWhenPushed(true);
    navigation->pushViewController(detail, true);
    // The push and the pop are animated, so the queue has to drain before the bar's hidden state
    // is checked.
    testing::runUntilIdle();
    EXPECT_TRUE(tabs_->tabBar()->isHidden());
    navigation->popViewControllerAnimated(true);
    testing::runUntilIdle();
    EXPECT_FALSE(tabs_->tabBar()->isHidden());

    // An opaque bar keeps a screen that does not extend under it above it.
    tabs_->tabBar()->setTranslucent(false);
    auto opaque = create<ViewController>();
    navigation->pushViewController(opaque, false);
    testing::runUntilIdle();
    // The bottom edge of the screen's view meets the top of the bar exactly, with neither overlap
    // nor gap.
    EXPECT_EQ(cg::maxY(opaque->view()->frame()), bar.origin.y);
    EXPECT_NE(testing::dumpTree(*window_).find("selectedIndex=0"), std::string::npos);
}

TEST_F(TabBarControllerTest, ATabBarOffScreenTellsItsTabsNothing) {
    // No view exists yet, so this only records C as the shown child; loading the view on the next
    // line then brings C's view in. The change to B after that swaps real views while off screen.
    tabs_->setSelectedIndex(2);
    tabs_->view();
    tabs_->setSelectedIndex(1);
    // The log still holds the parenting and loading events from the set-up, so the test searches
    // for appearance names instead of expecting it to be empty.
    for (const auto& event : *log_) {
        EXPECT_EQ(event.find("Appear"), std::string::npos) << event;
    }
    show();
    EXPECT_EQ(screens_[1]->appearanceState(), AppearanceState::Appeared);
    // C's view was loaded and replaced before the window showed, so C never took part in an
    // appearance.
    EXPECT_EQ(screens_[2]->appearanceState(), AppearanceState::Disappeared);
}

}  // namespace
}  // namespace ui

namespace ui {
namespace {

// A finger on a tab's button picks the tab, found by the identifier its item gives the button;
// a disabled item's button picks nothing, and an item without identifier keeps its title's.
TEST(TabBarButtonTouchTest, TouchingATabButtonSelectsItsTab) {
    testing::EnvironmentScope scope;
    auto tabs = create<TabBarController>();
    std::vector<std::shared_ptr<ViewController>> children;
    for (int i = 0; i < 3; ++i) {
        auto child = create<ViewController>();
        child->tabBarItem()->setTitle("Tab " + std::to_string(i));
        // The first tab gets no identifier, so its button has to be found by the title "Tab 0".
        if (i > 0) {
            child->tabBarItem()->setAccessibilityIdentifier("tab." + std::to_string(i));
        }
        children.push_back(child);
    }
    children[2]->tabBarItem()->setEnabled(false);
    tabs->setViewControllers(children);
    auto window = create<Window>();
    window->setRootViewController(tabs);
    window->makeKeyAndVisible();
    testing::runUntilIdle();

    // Both ways of finding a button are confirmed first, so a later failure points to the tap and
    // not to the lookup.
    ASSERT_TRUE(testing::findView("tab.1"));
    ASSERT_TRUE(testing::findView("Tab 0"));
    testing::tap("tab.1");
    EXPECT_EQ(tabs->selectedIndex(), 1);
    // Tab 1 was selected just before, so an index still at 1 shows that the disabled button did
    // nothing.
    testing::tap("tab.2");
    EXPECT_EQ(tabs->selectedIndex(), 1);
    testing::tap("Tab 0");
    EXPECT_EQ(tabs->selectedIndex(), 0);
}

// A tab's badge: white text that reads on its red (4.5:1; the brighter red read at 3.55:1).
TEST(TabBarButtonBadgeTest, TheBadgesTextReadsOnItsFill) {
    testing::EnvironmentScope scope;
    auto tabs = create<TabBarController>();
    auto child = create<ViewController>();
    child->tabBarItem()->setTitle("Accounts");
    child->tabBarItem()->setBadgeValue("3");
    tabs->setViewControllers({child});
    auto window = create<Window>();
    window->setRootViewController(tabs);
    window->makeKeyAndVisible();
    testing::runUntilIdle();

    auto badge = std::dynamic_pointer_cast<Label>(testing::findView("badge"));
    ASSERT_TRUE(badge);
    // The background colour is optional, so it has to be present before the contrast check
    // dereferences it.
    ASSERT_TRUE(badge->backgroundColor());
    EXPECT_EQ(badge->text(), "3");
    EXPECT_GE(cg::contrastRatio(badge->textColor(), *badge->backgroundColor()), 4.5);
}

}  // namespace
}  // namespace ui
