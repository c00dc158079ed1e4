// The tablet planner as the shell shows it: the registered tab root in a tab bar, its calendar
// and list driven through the screen's own paths.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Periodicity.h"
#include "app/core/model/Transaction.h"
#include "app/features/planner/MainBillsViewController.h"
#include "app/features/planner/MainBillsViewController_iPad.h"
#include "app/features/planner/PlannerScreens.h"
#include "app/kit/ledger/rows/testing/RowsTestSupport.h"
#include "app/kit/services/LocalNotification.h"
#include "app/kit/themes/ThemeSource.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/TransactionEditorHooks.h"
#include "app/kit/uikit/views/AppearanceView.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontFontWeight.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/AnimationLog.h"
#include "platform/ui/Application.h"
#include "platform/ui/ApplicationDelegate.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/InputDriver.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"

namespace orv {
namespace {

using testing::berlin;
using Screen = MainBillsViewController_iPad;

// The editor and the add flow as the registry makes them; they record what they were given.
class PadFakeEditor : public ViewController, public TransactionEditing, public TransactionAddFlow {
public:
    // Tests read item back through editors[0] to learn which transaction the screen opened, so
    // this must keep the very object it was given.
    void setItem(const fnd::ObjectPtr& transaction) override { item = transaction; }
    // Kept apart from item, so a test that reads item sees only what came through setItem.
    void setItemEditing(const fnd::ObjectPtr& transaction) override { copy = transaction; }
    // The setters with empty bodies drop their argument, so a test can assert only on item, copy
    // and date.
    void setCategoryOrTransactionType(const fnd::ObjectPtr&) override {}
    void setRootViewController(std::weak_ptr<ui::ViewController>) override {}
    void setDelegate(std::weak_ptr<TransactionViewControllerDelegate>) override {}
    void setCashFlow(const fnd::ObjectPtr&) override {}
    void setOpenByBalance(bool) override {}
    void setOpenBalanceList(bool) override {}
    void setAsset(const fnd::ObjectPtr&) override {}
    void setLiability(const fnd::ObjectPtr&) override {}
    void setTransactionTypePreset(int32_t) override {}
    void setParentCategory(const fnd::ObjectPtr&) override {}
    void setGuideValue(const fnd::ObjectPtr&) override {}
    void setSkipStepSelectCategory(bool) override {}
    void setDate(fnd::Date value) override { date = value; }

    fnd::ObjectPtr item, copy;
    // Empty until setDate is called, which lets a test tell a flow that was given no date from one
    // that was given a wrong one.
    std::optional<fnd::Date> date;
};

// The application delegate's side of an opened reminder.
class PadReminderDelegate : public ui::ApplicationDelegate, public OpenedReminderHolder {
public:
    fnd::ObjectPtr openedReminder() const override { return reminder; }
    // Dropping the reminder makes openedReminder return null from here on, and the counter shows
    // whether a later load cleared it a second time, which the null pointer alone could not show.
    void clearLocalNotification() override {
        reminder.reset();
        ++clears;
    }
    fnd::ObjectPtr reminder;
    int clears = 0;
};

// SetUp registers the flow's factory under this id and TearDown removes it, so both must use the
// same string.
constexpr const char* kAddFlowID = "TodayAddTransactionViewController";

class PadPlannerScreenTest : public testing::RowsLedgerTest {
protected:
    ui::Environment screenEnvironment() const override { return ui::Environment::pad(); }
    // The base fixture goes first, because the clock, the provider and the category helper used
    // below come from it.
    void SetUp() override {
        RowsLedgerTest::SetUp();
        // The tests set the time themselves, so the installed clock has to be a manual one. Any
        // other kind gives null here and ends the set-up.
        clock = std::dynamic_pointer_cast<fnd::ManualClock>(fnd::Clock::installed());
        ASSERT_TRUE(clock);
        // The time is fixed before any screen exists, so the first page a test opens is that of
        // March 2025 with the 10th as today, unless the test sets another time first.
        clock->setNow(berlin(2025, 3, 10, 10));
        transactions = provider->getLogic<TransactionLogic>();
        ASSERT_TRUE(transactions);
        groceries = category("Groceries", Categories::kExpense);
        // The factory holds this and files each editor it makes, so editors.size() is the number
        // of times an editor was asked for. TearDown has to remove it, or the registry would keep
        // a pointer to a destroyed fixture.
        ControllerRegistry::add(TransactionEditing::kControllerID, [this] {
            auto editor = ui::create<PadFakeEditor>();
            editors.push_back(editor);
            return std::static_pointer_cast<ui::ViewController>(editor);
        });
        // The same fake serves as the add flow but is filed in its own list, so opening the flow
        // never counts as opening an editor.
        ControllerRegistry::add(kAddFlowID, [this] {
            auto flow = ui::create<PadFakeEditor>();
            flows.push_back(flow);
            return std::static_pointer_cast<ui::ViewController>(flow);
        });
    }
    // The order matters: the factories that hold this and the application's links to the test's
    // delegate and clock go first, then the fakes and controllers. The queues are run until idle
    // around the release of the window, so work still waiting is finished before the base fixture
    // takes its ledger away.
    void TearDown() override {
        ControllerRegistry::remove(TransactionEditing::kControllerID);
        ControllerRegistry::remove(kAddFlowID);
        ui::Application::sharedApplication()->setDelegate(nullptr);
        ui::Application::sharedApplication()->followClockForSignificantTimeChanges(nullptr);
        editors.clear();
        flows.clear();
        screen.reset();
        root.reset();
        tabs.reset();
        ui::testing::runUntilIdle();
        window.reset();
        fnd::RunLoop::main().runUntilIdle();
        RowsLedgerTest::TearDown();
    }

    // The registered tab root first in a tab bar, landscape by default.
    void openTab(fnd::Rect frame = fnd::Rect(0, 0, 1024, 768)) {
        // The frame picks the layout: 1024 points of width is landscape, while the 768 some tests
        // pass is under the 1024 limit and gives portrait.
        window = ui::create<ui::Window>(frame);
        // The registry hands out a navigation controller with the screen already on top, so the
        // tests start from the same object the shell would be given, not from a bare screen.
        root = std::dynamic_pointer_cast<ui::NavigationController>(
            ControllerRegistry::instantiate(Screen::kClassName));
        ASSERT_TRUE(root);
        screen = std::dynamic_pointer_cast<Screen>(root->topViewController());
        ASSERT_TRUE(screen);
        tabs = ui::create<ui::TabBarController>();
        // The second, empty tab is only there to give the bar more than one item.
        tabs->setViewControllers(
            {root, ui::create<ui::NavigationController>(ui::create<ui::ViewController>())}, false);
        window->setRootViewController(tabs);
        // The shell is told of the window, the tab bar and the tab controller's view before the
        // window is shown, so they are in place when the screen first appears.
        environment->shell().setWindow(window);
        environment->shell().setCurrentTabBar(tabs->tabBar());
        environment->shell().setMainTabbarControllerView(tabs->view());
        window->makeKeyAndVisible();
        settle();
    }
    void settle() {
        // Both conditions are needed: a load runs on the screen's own queue and is applied on the
        // main one, so an empty count of loads alone could leave main loop work waiting. If the
        // limit of 10 is reached the expectation fails, but the test goes on.
        EXPECT_TRUE(fnd::RunLoop::main().runUntil(
            [&] { return screen->pendingLoads() == 0 && fnd::RunLoop::main().pendingCount() == 0; },
            10));
        ui::testing::runUntilIdle();
        // Layout is forced last, so the frames that tests read belong to the data just applied.
        window->layoutIfNeeded();
    }
    // Moves the calendar to the month of `date` as the title's and the entry points' scrolls do,
    // through the page animation, and waits for the load of the new page.
    void scrollTo(fnd::Date date) {
        // The scroll is animated. The ten steps of 0.1 below move it on by one second in all, and
        // only then does settle wait for the load.
        screen->calendarView()->scrollToDate(date);
        for (int step = 0; step < 10; ++step) {
            ui::testing::advance(0.1);
        }
        settle();
    }
    // A drag of the calendar by one page forward, as a finger lifted at the page's end.
    void dragOnePage() {
        // No touch is simulated. The delegate calls of a drag are made by hand in their usual
        // order: begin, a new offset, end. The calendar then takes its own path for a page turned
        // by a finger, which a programmed scrollToDate would not take.
        auto calendar = screen->calendarView();
        auto scroll = calendar->scrollView();
        const bool portrait = calendar->orientation() == CalendarView::kPortrait;
        // The calendar pages sideways in portrait and downwards in landscape, so one page is the
        // width or the height of the scroll view. If it is 700 wide and rests at x 700, the drag
        // ends at x 1400 with y unchanged.
        const double length = portrait ? scroll->bounds().width() : scroll->bounds().height();
        calendar->scrollViewWillBeginDragging(*scroll);
        const fnd::Point start = scroll->contentOffset();
        scroll->setContentOffset(portrait ? fnd::Point(start.x + length, start.y)
                                          : fnd::Point(start.x, start.y + length));
        // False says that no deceleration follows, so the end of the drag is also the end of the
        // scrolling and the page can settle at once.
        calendar->scrollViewDidEndDragging(*scroll, false);
        settle();
    }
    // Stores a repeating plan whose first date is the one given. Later occurrences are not stored
    // one by one: a plan first due on 8 January is what the reminder test opens on 8 May.
    std::shared_ptr<Transaction> storePlan(fnd::Date first, double sum) {
        auto plan = make(Transaction::kExpense, Transaction::kClassPlanned, first, sum, groceries);
        auto rule = Periodicity::create();
        rule->setPeriodicityType(4);
        // The rule is attached before addObject, so the plan is stored as a repeating one from the
        // start.
        plan->setPeriodicity(rule);
        EXPECT_TRUE(transactions->addObject(plan).ok());
        return plan;
    }
    // With 0 in place of kClassPlanned the transaction is an ordinary one, which the planner lists
    // as paid on its date.
    std::shared_ptr<Transaction> store(fnd::Date date, double sum, const std::string& description = {}) {
        auto transaction = make(Transaction::kExpense, 0, date, sum, groceries);
        transaction->setDescription(description);
        EXPECT_TRUE(transactions->addObject(transaction).ok());
        return transaction;
    }
    // The editor for a row is presented by the embedded list, not by the screen, so its popover is
    // looked for there. The result is null when there is no list or nothing is presented.
    std::shared_ptr<ui::PopoverPresentationController> listPopover() const {
        auto list = screen->transactionsViewController();
        auto shown = list ? list->presentedViewController() : nullptr;
        return shown ? shown->popoverPresentationController() : nullptr;
    }
    // The views the search lays over the bars and the calendar.
    static std::vector<std::shared_ptr<ui::View>> catchersIn(const std::shared_ptr<ui::View>& host) {
        // Only direct subviews are looked at, and all matches are returned, so a catcher laid
        // twice over the same host shows up as a count of two.
        std::vector<std::shared_ptr<ui::View>> found;
        if (!host) {
            return found;
        }
        for (const auto& subview : host->subviews()) {
            if (subview->accessibilityIdentifier() == "planner.searchCatcher") {
                found.push_back(subview);
            }
        }
        return found;
    }

    std::shared_ptr<fnd::ManualClock> clock;
    std::shared_ptr<TransactionLogic> transactions;
    std::shared_ptr<Categories> groceries;
    // Filled by the registry factories in the order of creation, so index 0 is the first one
    // opened in the test or since the last clear.
    std::vector<std::shared_ptr<PadFakeEditor>> editors, flows;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::TabBarController> tabs;
    std::shared_ptr<ui::NavigationController> root;
    std::shared_ptr<Screen> screen;
};

// The title: the month's name and a space in the regular weight, the year thin, in the tint;
// 34 points, 28 when compact.
TEST(PadPlannerTitle, TheMonthIsRegularAndTheYearThinAt34Or28Points) {
    const cg::Color tint(0.1, 0.3, 0.6, 1);
    // Both sizes go through the same checks, with compact changing nothing but the point size.
    for (const bool compact : {false, true}) {
        SCOPED_TRACE(compact);
        const auto title = Screen::titleForDate(berlin(2025, 3, 10, 10), compact, tint);
        EXPECT_EQ(title.string(), "March 2025");
        const auto runs = title.runs();
        // Exactly two runs means the space shares the month's attributes and no third style slips
        // in between.
        ASSERT_EQ(runs.size(), 2u);
        const auto month = title.attributesAtIndex(0);
        // The text "March " is 6 characters long, so index 6 is the first digit of the year, while
        // index 0 lies in the month's run.
        const auto year = title.attributesAtIndex(std::string("March ").size());
        ASSERT_TRUE(month.font && year.font);
        EXPECT_EQ(month.font->pointSize(), compact ? 28 : 34);
        EXPECT_EQ(year.font->pointSize(), compact ? 28 : 34);
        EXPECT_EQ(month.font->weight(), fnd::Font::kWeightRegular);
        EXPECT_LT(year.font->weight(), fnd::Font::kWeightRegular);
        EXPECT_EQ(month.foregroundColor, tint.rgba());
        EXPECT_EQ(year.foregroundColor, tint.rgba());
    }
}

// The title button follows the calendar's month; the tab pictures carry today's day, drawn as
// the phone's planner draws them, and follow midnight.
TEST_F(PadPlannerScreenTest, TheTitleFollowsTheMonthAndTheTabPicturesTheDay) {
    // One minute before midnight, so that setting the clock to 0:00 on the 11th below changes the
    // day while the screen is open.
    clock->setNow(berlin(2025, 3, 10, 23, 59));
    openTab();
    // From here the application watches the manual clock and can report the change of day.
    // TearDown ends this by passing null.
    ui::Application::sharedApplication()->followClockForSignificantTimeChanges(clock);
    const auto titleText = [&] {
        auto title = screen->todayBarButton()->attributedTitleForState(ui::ControlStates::Normal);
        // A missing title becomes an empty string, so it fails the comparison instead of being
        // dereferenced.
        return title ? title->string() : std::string();
    };
    EXPECT_EQ(titleText(), "March 2025");
    EXPECT_EQ(screen->todayBarButton()->accessibilityIdentifier(), "planner.title");

    const double scale = ui::Environment::current().screenScale;
    const cg::Color tint = UIColorOrvane::tintColor().value_or(cg::Color::black());
    // The expected pictures are drawn here by the phone planner's own functions from the same base
    // images, day, tint and scale, so a change to that drawing moves both sides together and no
    // stored picture is needed.
    const auto expectDay = [&](const std::string& day) {
        auto item = root->tabBarItem();
        ASSERT_TRUE(item->image() && item->selectedImage());
        EXPECT_EQ(item->image()->size(), fnd::Size(25, 25));
        EXPECT_EQ(item->title(), "Today");
        auto selected = MainBillsViewController::selectedTabImage(
            UIImageOrvane::tabBarBillsActiveImage(), day, scale);
        auto unselected = MainBillsViewController::unselectedTabImage(
            UIImageOrvane::tabBarBillsImage(), day, tint, scale);
        ASSERT_TRUE(selected && unselected);
        // With a tolerance of 0 and no differing pixel allowed, the pictures have to match
        // exactly. A wrong digit or a lost tint is enough to fail.
        EXPECT_EQ(cg::testing::compareImages(*item->selectedImage(), *selected, 0).differingPixels, 0)
            << day;
        EXPECT_EQ(cg::testing::compareImages(*item->image(), *unselected, 0).differingPixels, 0)
            << day;
    };
    expectDay("10");
    clock->setNow(berlin(2025, 3, 11, 0, 0));
    // Setting the clock does not redraw anything by itself. The change of day reaches the screen
    // when the waiting work runs.
    ui::testing::runUntilIdle();
    expectDay("11");

    scrollTo(berlin(2025, 5, 20, 12));
    EXPECT_EQ(titleText(), "May 2025");
    // Clicking the title goes back to today's month through the same page animation as scrollTo,
    // so it needs the same ten steps before settle.
    screen->todayViewClick();
    for (int step = 0; step < 10; ++step) {
        ui::testing::advance(0.1);
    }
    settle();
    EXPECT_EQ(titleText(), "March 2025");
}

// In portrait a page turned by a drag brings the list up from below the calendar in 0.2 s; in
// landscape the list is replaced in place.
TEST_F(PadPlannerScreenTest, AMonthChangeSlidesTheListUpInPortraitOnly) {
    // Gives the April page one paid row. That page does not hold today, so it has no today lists
    // and ends up with a single section, which the test uses to see that April has replaced March.
    store(berlin(2025, 4, 14, 9), 20);
    struct Case {
        const char* name;
        fnd::Rect window;
        bool slides;
    };
    const Case cases[] = {
        {"portrait", fnd::Rect(0, 0, 768, 1024), true},
        {"landscape", fnd::Rect(0, 0, 1024, 768), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        openTab(c.window);
        // The resting frame is taken before the drag, as the place the list has to come back to.
        const fnd::Rect resting = screen->transactionsViewControllerPlaceholder()->frame();
        // Opening the tab may have logged animations of its own, so the log is emptied right
        // before the drag.
        ui::AnimationLog::shared().clear();
        dragOnePage();
        ASSERT_EQ(screen->sectionTypes().size(), 1u);  // the April page is shown
        size_t slides = 0;
        for (const auto& record : ui::AnimationLog::shared().entries()) {
            // Comparing doubles with == is fine here, because the duration is expected to be the
            // constant itself and not a computed value. Animations of another length are not
            // counted.
            slides += record.kind == "animate" && record.duration == Screen::kListSlideDuration ? 1 : 0;
        }
        EXPECT_EQ(slides, c.slides ? 1u : 0u);

        // The slide ends where the list rests.
        EXPECT_EQ(screen->listTopOffset(), 0);
        if (c.slides) {
            // In portrait the stored direction has to be back at 0 once the slide is over.
            EXPECT_EQ(screen->direction(), 0);
        }
        EXPECT_EQ(screen->transactionsViewControllerPlaceholder()->frame(), resting);
        // The first window and its controllers are released and their waiting work is run, so
        // nothing from the portrait case can act during the landscape one.
        screen.reset();
        root.reset();
        tabs.reset();
        window.reset();
        ui::testing::runUntilIdle();
    }
}

// While the list searches, clear views over the calendar, the navigation bar and the tab bar
// catch taps: one closes the search and every catcher goes; the calendar ignores its gestures
// meanwhile.
TEST_F(PadPlannerScreenTest, TapsBesideTheSearchCloseItThroughTheCatchers) {
    openTab();
    auto list = screen->transactionsViewController();
    ASSERT_TRUE(list);
    const std::vector<std::shared_ptr<ui::View>> hosts = {
        screen->calendarView(), root->navigationBar(), tabs->tabBar()};
    // Each round taps the catcher of another host but checks all three, so one tap anywhere has to
    // clean up everywhere. Searching again on the same screen also shows that a closed search can
    // be reopened.
    for (size_t host = 0; host < hosts.size(); ++host) {
        SCOPED_TRACE(host);
        screen->searchButtonClick();
        // Half a second carries the list past its search animation, so the alphas checked below
        // are final values.
        ui::testing::advance(0.5);
        ASSERT_TRUE(list->searching());
        for (const auto& each : hosts) {
            const auto catchers = catchersIn(each);
            // Exactly one per host: in the second and third round a catcher left over from an
            // earlier search would make it two.
            ASSERT_EQ(catchers.size(), 1u);
            // The catcher has to cover its host fully, or a tap near the edge would reach the
            // calendar or a bar button underneath.
            EXPECT_EQ(catchers[0]->frame(), each->bounds());
        }
        EXPECT_DOUBLE_EQ(root->navigationBar()->alpha(), 0.3);
        EXPECT_DOUBLE_EQ(tabs->tabBar()->alpha(), 0.3);
        EXPECT_FALSE(screen->calendarView()->scrollView()->panGestureRecognizer()->isEnabled());

        auto catcher = catchersIn(hosts[host]).front();
        // The tap returns the view it hit. Getting the catcher back proves that it lies on top and
        // that nothing else took the touch.
        EXPECT_EQ(ui::input::tap(catcher), catcher);
        ui::testing::advance(0.5);
        EXPECT_FALSE(list->searching());
        for (const auto& each : hosts) {
            EXPECT_TRUE(catchersIn(each).empty());
        }
        EXPECT_DOUBLE_EQ(root->navigationBar()->alpha(), 1);
        EXPECT_DOUBLE_EQ(tabs->tabBar()->alpha(), 1);
        EXPECT_TRUE(screen->calendarView()->scrollView()->panGestureRecognizer()->isEnabled());
    }
}

// The add flow opens in a popover under the add item, its anchor 8 points in from the item
// (towards the bar's middle, mirrored right to left), kept when the popover is repositioned;
// with a day selected the flow starts on that day at the present time.
TEST_F(PadPlannerScreenTest, TheAddPopoverPointsUpAtTheAddItemEightPointsIn) {
    for (const bool rtl : {false, true}) {
        SCOPED_TRACE(rtl);
        // The current environment is copied, changed and set before openTab, so the bar items are
        // laid out in the direction under test.
        ui::Environment environmentNow = ui::Environment::current();
        environmentNow.layoutDirection =
            rtl ? ui::UserInterfaceLayoutDirection::RightToLeft : ui::UserInterfaceLayoutDirection::LeftToRight;
        ui::Environment::setCurrent(environmentNow);
        openTab();
        const fnd::Rect item = screen->addBarButtonItem()->customFrame();
        // An item that has not been laid out has an empty frame, and the anchor compared below
        // would then mean nothing.
        ASSERT_GT(item.width(), 0);
        screen->addBarTransactionButtonClick();
        // The item is disabled between the click and the showing of the popover, so a second click
        // cannot open another flow. Once the popover is up it is enabled again, and the search
        // item is the one switched off.
        EXPECT_FALSE(screen->addBarButtonItem()->isEnabled());
        settle();
        ASSERT_EQ(flows.size(), 1u);
        auto shown = screen->presentedViewController();
        ASSERT_TRUE(shown);
        auto popover = shown->popoverPresentationController();
        ASSERT_TRUE(popover);
        EXPECT_EQ(popover->permittedArrowDirections(), ui::PopoverArrowDirections::Up);
        fnd::Rect expected = item;
        // For an item whose frame starts at x 960 the anchor starts at 952. Mirrored, an item at x
        // 20 gives 28. The size stays the same.
        expected.origin.x += rtl ? 8 : -8;
        EXPECT_EQ(popover->sourceRect(), expected);
        EXPECT_EQ(popover->sourceView(), screen->addBarButtonItem()->customSuperview());
        EXPECT_TRUE(screen->addBarButtonItem()->isEnabled());
        EXPECT_FALSE(screen->searchBarButtonItem()->isEnabled());
        // Today is selected: the flow starts now.
        ASSERT_TRUE(flows[0]->date);
        EXPECT_EQ(*flows[0]->date, berlin(2025, 3, 10, 10));

        // An arbitrary rectangle goes in, so the comparison after the call passes only if the
        // screen has written its own anchor over it.
        fnd::Rect moved(1, 2, 3, 4);
        std::shared_ptr<ui::View> view;
        screen->popoverPresentationControllerWillRepositionPopoverToRect(*popover, moved, view);
        EXPECT_EQ(moved, expected);
        screen->dismissViewControllerAnimated(false, nullptr);
        // The delegate's callback is called directly. It has to enable the search item and let go
        // of the flow's controller, and both are checked next.
        screen->popoverPresentationControllerDidDismissPopover(*popover);
        settle();
        EXPECT_TRUE(screen->searchBarButtonItem()->isEnabled());
        EXPECT_FALSE(screen->addTransactionViewController());

        // A selected day: the flow starts on it at the present time of day.
        screen->calendarView()->scrollToDate(berlin(2025, 3, 20, 12));
        settle();
        screen->addBarTransactionButtonClick();
        settle();
        ASSERT_EQ(flows.size(), 2u);
        ASSERT_TRUE(flows[1]->date);
        EXPECT_EQ(*flows[1]->date, berlin(2025, 3, 20, 10));
        screen->dismissViewControllerAnimated(false, nullptr);
        settle();
        // Emptied so that the right-to-left round again counts its flows from one.
        flows.clear();
        screen.reset();
        root.reset();
        tabs.reset();
        window.reset();
        ui::testing::runUntilIdle();
    }
    // setCurrent changes shared state, so the direction left by the last round is put back.
    ui::Environment environmentNow = ui::Environment::current();
    environmentNow.layoutDirection = ui::UserInterfaceLayoutDirection::LeftToRight;
    ui::Environment::setCurrent(environmentNow);
}

// A transaction outside the page turns the calendar to it; once the new page has loaded the
// editor opens on its row 0.01 s later. Before the load nothing opens.
TEST_F(PadPlannerScreenTest, EditingATransactionOfAnotherMonthOpensItAfterTheNextLoad) {
    auto may = store(berlin(2025, 5, 12, 9), 33, "Shoes");
    openTab();
    // The count is taken before the call and later only has to have grown, because the test does
    // not depend on how many loads the turn of the calendar causes.
    const int64_t loads = screen->loadsApplied();
    screen->gotoEditTransaction(may);
    EXPECT_TRUE(editors.empty());
    for (int step = 0; step < 10; ++step) {
        ui::testing::advance(0.1);
    }
    settle();
    EXPECT_GT(screen->loadsApplied(), loads);
    ASSERT_TRUE(screen->calendarView()->startDateOfView());
    // The page shows whole weeks and 1 May 2025 is a Thursday, so the view begins in the last days
    // of April whether a week starts on Sunday or Monday. That is why the check is "not after" and
    // not "equal".
    EXPECT_LE(*screen->calendarView()->startDateOfView(), berlin(2025, 5, 1));
    ui::testing::advance(0.01);
    settle();
    ASSERT_EQ(editors.size(), 1u);
    auto opened = std::dynamic_pointer_cast<Transaction>(editors[0]->item);
    ASSERT_TRUE(opened);
    // Compared by key and not by pointer, since the row may hold another object for the same
    // stored transaction.
    EXPECT_EQ(opened->primaryKey(), may->primaryKey());
    // Opened at its row: the selected day's only paid row.
    auto popover = listPopover();
    ASSERT_TRUE(popover);
    auto cell = std::dynamic_pointer_cast<ui::TableViewCell>(popover->sourceView());
    ASSERT_TRUE(cell) << "the popover is not anchored at a row";
    EXPECT_EQ(cell->accessibilityIdentifier(), "ipad.0.0");

    // A later load opens nothing more.
    screen->dismissViewControllerAnimated(false, nullptr);
    screen->transactionsViewController()->dismissViewControllerAnimated(false, nullptr);
    // Storing a transaction causes another load. If the request to edit were still kept after its
    // first use, this load would open the editor again.
    store(berlin(2025, 5, 13, 9), 5);
    settle();
    // Five times the delay of 0.01 s, so a repeated opening would have happened by now.
    ui::testing::advance(0.05);
    settle();
    EXPECT_EQ(editors.size(), 1u);
}

// A reminder of a plan due in another month turns the calendar there and opens the occurrence
// after the next load, clearing the reminder; one of this month opens at once.
TEST_F(PadPlannerScreenTest, AReminderOfAnotherMonthOpensAfterTheCalendarTurned) {
    auto plan = storePlan(berlin(2025, 1, 8, 9), 45);
    openTab();
    auto delegate = std::make_shared<PadReminderDelegate>();
    ui::Application::sharedApplication()->setDelegate(delegate);

    auto reminder = LocalNotification::create();
    // The key names the plan and the plan date names which of its occurrences is meant. Both are
    // needed, as the plan itself is dated 8 January.
    reminder->setTransactionPrimaryKey(plan->primaryKey());
    reminder->setTransactionPlanDate(berlin(2025, 5, 8, 9));
    delegate->reminder = reminder;
    screen->checkLocalNotification();
    // The reminder has to stay with the delegate until its occurrence is really opened. Cleared
    // now, it would be lost while the page is still loading.
    EXPECT_EQ(delegate->clears, 0);
    EXPECT_TRUE(editors.empty());
    for (int step = 0; step < 10; ++step) {
        ui::testing::advance(0.1);
    }
    settle();
    ui::testing::advance(0.01);
    settle();
    EXPECT_EQ(delegate->clears, 1);
    EXPECT_EQ(delegate->reminder, nullptr);
    ASSERT_EQ(editors.size(), 1u);
    auto opened = std::dynamic_pointer_cast<Transaction>(editors[0]->item);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->date(), std::optional<fnd::Date>(berlin(2025, 5, 8, 9)));
    // rfind with position 0 finds the text only at the very start, so this checks that the
    // occurrence's key begins with the plan's key without fixing what follows it.
    EXPECT_EQ(opened->primaryKey().rfind(plan->primaryKey(), 0), 0u) << opened->primaryKey();

    // Later loads do not open it again.
    screen->transactionsViewController()->dismissViewControllerAnimated(false, nullptr);
    store(berlin(2025, 5, 13, 9), 5);
    settle();
    ui::testing::advance(0.05);
    settle();
    EXPECT_EQ(editors.size(), 1u);
    EXPECT_EQ(delegate->clears, 1);
}

// The landscape planner on 10 March 2025: the calendar with today outlined and its markers
// beside the list of today's due and paid rows.
TEST_F(PadPlannerScreenTest, TheLandscapePlannerLooksAsDrawn) {
    storePlan(berlin(2025, 1, 14, 9), 45);        // overdue on the 14th of February, planned on the 14th
    // The stored rows each feed a different part of the picture: this one is paid today, the one
    // of 4 March only marks its day in the calendar, and the rent due tomorrow fills the due soon
    // section.
    store(berlin(2025, 3, 10, 8, 30), 12.5, "Bakery");
    store(berlin(2025, 3, 4, 18), 64.2, "Groceries for the week");
    auto rent = make(Transaction::kExpense, Transaction::kClassPlanned, berlin(2025, 3, 11, 9), 850, groceries);
    rent->setDescription("Rent");
    ASSERT_TRUE(transactions->addObject(rent).ok());
    auto* theme = dynamic_cast<testing::TestThemeSource*>(&ThemeSource::shared());
    ASSERT_TRUE(theme);
    // A reference, so the colours are changed in the theme itself. This comes before openTab, so
    // the views are built with them.
    auto& colors = theme->current().colors;
    colors["calendarActiveDayColor"] = cg::Color(0.1, 0.1, 0.12, 1);
    colors["calendarInactiveDayColor"] = cg::Color(0.6, 0.6, 0.65, 1);
    colors["calendarSelectionColor"] = cg::Color(0.85, 0.9, 0.97, 1);
    colors["tableViewCellSeparatorColor"] = cg::Color(0.8, 0.8, 0.82, 1);
    openTab();
    window->setBackgroundColor(cg::Color::white());
    screen->view()->setBackgroundColor(cg::Color::white());
    settle();
    // The sections are checked before the drawing, so wrong data is reported as such and not only
    // as a picture that differs.
    ASSERT_EQ(screen->sectionTypes().size(), 3u);  // goals hint, due soon, paid
    auto image = ui::Renderer::imageOfView(*window, 1, true);
    ASSERT_TRUE(image);
    // The picture is written out before the comparison, so after a mismatch there is a file to
    // look at beside the golden one.
    const auto out = std::filesystem::path(ORVANE_TEST_OUTPUT_DIR) / "PadPlannerLandscape.png";
    std::filesystem::create_directories(out.parent_path());
    (void)fnd::FileManager::defaultManager().createFile(out, image->pngData());
    EXPECT_TRUE(cg::testing::matchesGolden(
        *image, cg::testing::sourcePath("app/features/planner/testing/goldens/PadPlannerLandscape.png")));
}

// The same landscape planner in a dark theme: the dark look with the row and calendar colours of
// a shipped dark theme, the shell's bars over the screen's ground.
TEST_F(PadPlannerScreenTest, TheLandscapePlannerInADarkTheme) {
    storePlan(berlin(2025, 1, 14, 9), 45);
    store(berlin(2025, 3, 10, 8, 30), 12.5, "Bakery");
    store(berlin(2025, 3, 4, 18), 64.2, "Groceries for the week");
    auto rent = make(Transaction::kExpense, Transaction::kClassPlanned, berlin(2025, 3, 11, 9), 850,
                     groceries);
    rent->setDescription("Rent");
    ASSERT_TRUE(transactions->addObject(rent).ok());
    auto look = testing::lookTheme(testing::LookTheme::Dark);
    for (const auto& [key, colour] : environment->theme().current().colors) {
        // emplace leaves a key alone if it is already there, so the dark look keeps its own
        // colours and only takes from the current theme those it lacks. The assignments through []
        // further down do replace existing values.
        look.colors.emplace(key, colour);
    }
    // Turns components of 0 to 255 into the 0 to 1 range that Color takes. The selection colour's
    // alpha of 72 becomes about 0.28, so what lies below shows through.
    auto rgb = [](int r, int g, int b, int a = 255) {
        return cg::Color(r / 255.0, g / 255.0, b / 255.0, a / 255.0);
    };
    auto& colors = look.colors;
    colors["positiveValueColor"] = rgb(104, 214, 140);
    colors["negativeValueColor"] = rgb(255, 140, 130);
    colors["neutralValueColor"] = rgb(150, 158, 172);
    colors["positiveSumTextColor"] = rgb(20, 24, 30);
    colors["negativeSumTextColor"] = rgb(20, 24, 30);
    colors["neutralSumTextColor"] = rgb(20, 24, 30);
    colors["budgetLightTextColor"] = rgb(150, 158, 172);
    colors["transactionStateRegisteredColor"] = rgb(96, 204, 128);
    colors["transactionStatePlannedColor"] = rgb(255, 196, 80);
    colors["transactionStateOverdueColor"] = rgb(255, 128, 96);
    colors["dateRangeFocusedTextColor"] = rgb(20, 24, 30);
    colors["sumTextColor"] = rgb(236, 240, 246);
    colors["calendarActiveDayColor"] = rgb(236, 240, 246);
    colors["calendarInactiveDayColor"] = rgb(122, 130, 146);
    colors["calendarSelectionColor"] = rgb(96, 170, 255, 72);
    auto& theme = environment->theme();
    // The look replaces the contents of the current theme under its own id, and switching to that
    // same theme then puts it into use before the window is made.
    theme.setTheme(theme.currentTheme(), look);
    theme.switchToTheme(theme.currentTheme());

    // The tab as openTab makes it, under the shell's bar look.
    AppearanceView::applyApperance();
    window = ui::create<ui::Window>(fnd::Rect(0, 0, 1024, 768));
    root = std::dynamic_pointer_cast<ui::NavigationController>(
        ControllerRegistry::instantiate(Screen::kClassName));
    ASSERT_TRUE(root);
    screen = std::dynamic_pointer_cast<Screen>(root->topViewController());
    ASSERT_TRUE(screen);
    tabs = ui::create<ui::TabBarController>();
    tabs->setViewControllers(
        {root, ui::create<ui::NavigationController>(ui::create<ui::ViewController>())}, false);
    // The one step that differs from openTab: the tab controller goes in through setShellRoot
    // instead of setRootViewController, which is why the set-up is repeated here.
    testing::setShellRoot(*window, tabs);
    environment->shell().setWindow(window);
    environment->shell().setCurrentTabBar(tabs->tabBar());
    environment->shell().setMainTabbarControllerView(tabs->view());
    window->makeKeyAndVisible();
    settle();
    ASSERT_EQ(screen->sectionTypes().size(), 3u);  // goals hint, due soon, paid
    auto image = ui::Renderer::imageOfView(*window, 1, true);
    ASSERT_TRUE(image);
    // A file name of its own keeps this picture from overwriting the light one in the same output
    // directory.
    const auto out = std::filesystem::path(ORVANE_TEST_OUTPUT_DIR) / "PadPlannerLandscape-dark.png";
    std::filesystem::create_directories(out.parent_path());
    (void)fnd::FileManager::defaultManager().createFile(out, image->pngData());
    EXPECT_TRUE(cg::testing::matchesGolden(
        *image, cg::testing::sourcePath(
                    "app/features/planner/testing/goldens/PadPlannerLandscape-dark.png")));
}

}  // namespace
}  // namespace orv
