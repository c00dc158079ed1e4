/*
 * Drives the planner's calendar screen end to end against a test ledger, with the clock held at
 * 10:00 on 10 March 2025 in Berlin. Each screen test stores its transactions first, then opens the
 * screen in a phone-sized window and waits until its loads have reached the main thread. The
 * checks read the section lists as short texts and the day markers from the calendar's real cells.
 * Taps, swipes, paging and typing are mostly imitated by calling the screen's or the calendar's
 * own methods, so the run loop must be drained before their effects are read. Editors are replaced
 * by a fake that records what the screen hands over. Two tests need no screen and call the static
 * functions directly.
 */
#include "app/features/planner/BillsViewController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "app/core/foundation/dates/OVCalendar.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "platform/foundation/Calendar.h"
#include "app/core/model/Periodicity.h"
#include "app/features/planner/CalendarCollectionViewCell.h"
#include "app/kit/ledger/rows/BillsTableViewCell.h"
#include "app/kit/ledger/rows/testing/RowsTestSupport.h"
#include "app/core/settings/BaseSettingsHandler.h"
#include "app/core/settings/SettingsEnvironment.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/kit/themes/ThemeSource.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/TransactionEditorHooks.h"
#include "app/kit/uikit/controllers/UIViewActivity.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/AnimationLog.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/InputDriver.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/StoryboardSegue.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"

namespace orv {
namespace {

using testing::berlin;
using TransactionList = BillsViewController::TransactionList;

// "class:dd hh:mm" of each transaction, in the Berlin calendar.
std::vector<std::string> describeRows(const TransactionList& list) {
    // The order of the list is kept, so comparisons also check the sorting. With the classes used
    // here a registered expense of the 5th at nine gives "0:05 09:00" and a planned one "1:05
    // 09:00".
    std::vector<std::string> out;
    auto calendar = OVCalendar::cachedCurrentCalendar();
    for (const auto& t : list) {
        // The date is dereferenced without a test, so every transaction passed in must have one.
        const auto parts = calendar->components(
            fnd::CalendarUnitDay | fnd::CalendarUnitHour | fnd::CalendarUnitMinute, *t->date());
        // A normal entry such as "1:10 23:00" takes 10 characters and the terminator; snprintf
        // cuts a longer text instead of writing past the array.
        char text[32];
        std::snprintf(text, sizeof text, "%d:%02d %02d:%02d", t->transactionClassType(),
                      int(parts.day.value_or(0)), int(parts.hour.value_or(0)), int(parts.minute.value_or(0)));
        out.emplace_back(text);
    }
    return out;
}

// The editor and the add flow as the registry and the segues make them.
class FakeEditor : public ViewController, public TransactionEditing, public TransactionAddFlow {
public:
    void setItem(const fnd::ObjectPtr& transaction) override { item = transaction; }
    void setItemEditing(const fnd::ObjectPtr& transaction) override { copy = transaction; }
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
    // Stays empty until the screen calls setDate, which lets a test tell an editor opened without
    // a day from one opened with a date.
    std::optional<fnd::Date> date;
};

// Another screen that searches transactions.
class OtherSearcher : public TransactionLogicDelegate {
public:
    // Counts every answer, including one that found nothing, so a test can wait for the end of a
    // search that has no matches.
    void searchCompleted(std::optional<TransactionList>) override { ++calls; }
    int calls = 0;
};

class CalendarListTest : public testing::RowsLedgerTest {
protected:
    // The base class is set up first because the provider and the categories used below come from
    // it. The installed clock must be a ManualClock. Fixing it at 10:00 on the 10th decides what
    // the tests see: a plan of 5 March is overdue and one of 14 March is still planned.
    void SetUp() override {
        RowsLedgerTest::SetUp();
        clock = std::dynamic_pointer_cast<fnd::ManualClock>(fnd::Clock::installed());
        ASSERT_TRUE(clock);
        clock->setNow(berlin(2025, 3, 10, 10));
        transactions = provider->getLogic<TransactionLogic>();
        ASSERT_TRUE(transactions);
        groceries = category("Groceries", Categories::kExpense);
        for (const char* segue : {TransactionEditing::kEditSegue, TransactionAddFlow::kAddSegue}) {
            // Replaces the real destinations of the edit and add segues. Each opening appends a
            // new FakeEditor, so editors.size() counts the openings and editors.back() is the
            // latest. The builder captures the fixture, so it must not outlive the test; TearDown
            // removes it.
            ui::Segues::add(segue, [this, segue](const std::shared_ptr<ui::ViewController>& source) {
                auto editor = ui::create<FakeEditor>();
                editors.push_back(editor);
                return std::make_shared<ui::StoryboardSegue>(segue, source, editor,
                                                             ui::StoryboardSegue::Kind::Custom);
            });
        }
    }
    // The segues go first because their builders point to this fixture. The screen and the
    // navigation controller are released next, and the interface is run until idle while the
    // window still exists. The main run loop is drained last, so no queued block is left to run
    // after the base class has torn down the ledger.
    void TearDown() override {
        ui::Segues::remove(TransactionEditing::kEditSegue);
        ui::Segues::remove(TransactionAddFlow::kAddSegue);
        editors.clear();
        screen.reset();
        navigation.reset();
        ui::testing::runUntilIdle();
        window.reset();
        fnd::RunLoop::main().runUntilIdle();
        RowsLedgerTest::TearDown();
    }

    // Brings the screen up as a pushed controller above an empty root and returns once its first
    // load is shown. Transactions meant for that load have to be stored before this call.
    void open(std::optional<fnd::Date> day = std::nullopt) {
        // The long side of 812 is exactly the limit from which statusBarHeight() answers 43, which
        // the search test relies on.
        window = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 812));
        navigation = ui::create<ui::NavigationController>(ui::create<ui::ViewController>());
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        environment->shell().setWindow(window);
        ui::testing::runUntilIdle();
        screen = ui::create<BillsViewController>();
        // The day has to be set before the push, since the first load already follows it.
        screen->setSelectedDay(day);
        navigation->pushViewController(screen, false);
        settle();
    }
    // A load works on the screen's queue and is applied on the main queue, so both must be empty:
    // with pendingLoads() alone the wait could end while a result is still waiting to be applied.
    // Layout and animations are run afterwards. A load that doesn't finish within the limit fails
    // the test here instead of hanging it.
    void settle() {
        EXPECT_TRUE(fnd::RunLoop::main().runUntil(
            [&] { return screen->pendingLoads() == 0 && fnd::RunLoop::main().pendingCount() == 0; }, 10));
        ui::testing::runUntilIdle();
    }
    // Adds one expense in the groceries category directly through the logic, without the screen.
    // The class type decides between planned and registered; whether a plan counts as overdue
    // follows from the clock at the time of the load.
    std::shared_ptr<Transaction> store(int32_t classType, fnd::Date date, double sum) {
        auto transaction = make(Transaction::kExpense, classType, date, sum, groceries);
        EXPECT_TRUE(transactions->addObject(transaction).ok());
        return transaction;
    }
    // The rule is attached before the plan is added, so the plan is stored as a repeating one and
    // the lists show its occurrences. Type 2 repeats weekly.
    std::shared_ptr<Transaction> storePlan(fnd::Date first, double sum, int64_t periodicity) {
        auto plan = make(Transaction::kExpense, Transaction::kClassPlanned, first, sum, groceries);
        auto rule = Periodicity::create();
        rule->setPeriodicityType(periodicity);
        plan->setPeriodicity(rule);
        EXPECT_TRUE(transactions->addObject(plan).ok());
        return plan;
    }
    // The marker flags of a day's cell in the calendar's current month: "O", "P", "R" or "-".
    std::string marker(int64_t month, int64_t day) {
        auto grid = screen->calendarView()->currentMonthView();
        // Both the month grid and its collection view are laid out first, because a collection
        // view has cells only for items it has laid out. Otherwise the lookup below could return
        // null and the answer would be "?".
        grid->layoutIfNeeded();
        grid->collectionView()->layoutIfNeeded();
        for (size_t i = 0; i < grid->items().size(); ++i) {
            // The month is compared as well as the day, since a grid also shows days of the
            // neighbouring months: in March 2025 both 25 February and 25 March are present.
            if (grid->items()[i].month != month || grid->items()[i].day != day) {
                continue;
            }
            auto cell = std::dynamic_pointer_cast<CalendarCollectionViewCell>(
                grid->collectionView()->cellForItemAtIndexPath(ui::IndexPath::forItem(int64_t(i), 0)));
            if (!cell) {
                return "?";
            }
            // Flags are joined rather than chosen, so a cell that wrongly carried two markers
            // would read "OP" and fail the comparison with a single letter.
            std::string flags;
            flags += cell->containsOverdue() ? "O" : "";
            flags += cell->containsPlanned() ? "P" : "";
            flags += cell->containsRegistered() ? "R" : "";
            return flags.empty() ? "-" : flags;
        }
        // The day isn't in the grid at all, unlike "?", where the day is there but has no cell.
        return "none";
    }
    // Keeps two kinds of empty apart: no inner lists while the screen's data is cleared, three
    // empty inner lists once a load has found nothing.
    std::vector<std::vector<std::string>> sections() const {
        std::vector<std::vector<std::string>> out;
        for (const auto& list : screen->sectionsDataSource()) {
            out.push_back(describeRows(list));
        }
        return out;
    }

    std::shared_ptr<fnd::ManualClock> clock;
    std::shared_ptr<TransactionLogic> transactions;
    std::shared_ptr<Categories> groceries;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<BillsViewController> screen;
    std::vector<std::shared_ptr<FakeEditor>> editors;
};

// A plan for today at 23:00: at 10:00 it is planned (section 1, planned marker); at 23:30,
// after a reload, overdue (section 0, overdue marker).
TEST_F(CalendarListTest, PlanOfTonightBeforeAndAfterItsHour) {
    store(Transaction::kClassPlanned, berlin(2025, 3, 10, 23), 30);
    open();
    EXPECT_EQ(screen->title(), "March 2025");
    EXPECT_EQ(sections(), (std::vector<std::vector<std::string>>{{}, {"1:10 23:00"}, {}}));
    EXPECT_EQ(marker(3, 10), "P");
    EXPECT_FALSE(screen->needShowEmptySection());
    auto list = screen->tableView();
    EXPECT_EQ(list->accessibilityIdentifier(), "calendarList");
    auto row = list->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 1));
    ASSERT_TRUE(row);
    // The identifier carries section and row, so the first planned row is "calendar.1.0".
    EXPECT_EQ(row->accessibilityIdentifier(), "calendar.1.0");
    // The list starts 5 points under the month's last week.
    EXPECT_DOUBLE_EQ(list->frame().origin.y,
                     screen->calendarView()->currentMonthView()->frame().height() + 5);

    clock->setNow(berlin(2025, 3, 10, 23, 30));
    // The call only queues a load; the new sections and markers can be read after settle().
    screen->loadData();
    settle();
    EXPECT_EQ(sections(), (std::vector<std::vector<std::string>>{{"1:10 23:00"}, {}, {}}));
    EXPECT_EQ(marker(3, 10), "O");
}

// One marker a day, overdue before planned before registered, over the whole visible weeks
// (the last days of February included); the list keeps only the selected days.
TEST_F(CalendarListTest, MarkersByPriorityAndTheSelectedRange) {
    store(Transaction::kClassRegistered, berlin(2025, 3, 5, 9), 10);
    store(Transaction::kClassPlanned, berlin(2025, 3, 5, 8), 11);       // overdue
    store(Transaction::kClassRegistered, berlin(2025, 3, 14, 9), 12);
    store(Transaction::kClassPlanned, berlin(2025, 3, 14, 18), 13);     // planned
    store(Transaction::kClassRegistered, berlin(2025, 3, 20, 9), 14);
    store(Transaction::kClassRegistered, berlin(2025, 2, 25, 9), 15);   // first visible week
    store(Transaction::kClassRegistered, berlin(2025, 3, 21, 9), 16);
    store(Transaction::kClassPlanned, berlin(2025, 4, 10, 9), 17);      // not visible
    open();
    struct Case {
        int64_t month, day;
        const char* shown;
    };
    const Case cases[] = {{3, 5, "O"}, {3, 14, "P"}, {3, 20, "R"}, {2, 25, "R"}, {3, 11, "-"}};
    for (const auto& c : cases) {
        EXPECT_EQ(marker(c.month, c.day), c.shown) << c.month << "-" << c.day;
    }
    // The key of 25 February 2025 is 2025 · 10000 + 2 · 100 + 25 = 20250225.
    EXPECT_EQ(screen->registeredDateComponentsSet().count(20250225), 1u);
    EXPECT_EQ(screen->plannedDateComponentsSet().count(20250410), 0u);
    // The expense of 25 February has a marker but no row, because without a selection the list
    // covers only the month itself. Registered rows come newest first, from the 21st down to the
    // 5th.
    EXPECT_EQ(sections(), (std::vector<std::vector<std::string>>{
                              {"1:05 08:00"},
                              {"1:14 18:00"},
                              {"0:21 09:00", "0:20 09:00", "0:14 09:00", "0:05 09:00"}}));

    // Selecting the 14th narrows the list to that day, so the overdue row of the 5th leaves it.
    // Its marker remains, as markers are loaded for a range of their own.
    screen->calendarView()->showDay(berlin(2025, 3, 14));
    settle();
    EXPECT_EQ(sections(), (std::vector<std::vector<std::string>>{{}, {"1:14 18:00"}, {"0:14 09:00"}}));
    EXPECT_EQ(marker(3, 5), "O") << "markers still cover the visible weeks";
}

// The database part alone: the list's range by whole seconds, and a load whose period was
// moved by another one applies nothing.
TEST_F(CalendarListTest, PageLoadRangeAndStaleness) {
    // The three expenses sit on the edges of the list's range: its first second, its last whole
    // second, and the midnight just after it.
    store(Transaction::kClassRegistered, berlin(2025, 3, 12), 1);
    store(Transaction::kClassRegistered, berlin(2025, 3, 20, 23, 59, 59), 2);
    store(Transaction::kClassRegistered, berlin(2025, 3, 21), 3);
    const auto start = berlin(2025, 2, 23);
    const auto end = berlin(2025, 4, 5, 23, 59, 59);
    // The upper bound ends in a fraction, 23:59:59.9. Taken in whole seconds it still includes the
    // expense at 23:59:59 and leaves out the one at 00:00:00 on the 21st.
    auto page = BillsViewController::loadCalendarPage(*transactions, start, end, berlin(2025, 3, 12),
                                                      berlin(2025, 3, 20, 23, 59, 59.9),
                                                      berlin(2025, 3, 10, 10), false);
    ASSERT_TRUE(page);
    EXPECT_EQ(describeRows(page->registered), (std::vector<std::string>{"0:20 23:59", "0:12 00:00"}));
    // Three days although the list has two rows: the days are collected over the visible weeks up
    // to 5 April, which include the 21st.
    EXPECT_EQ(page->registeredDays.size(), 3u);
    EXPECT_GT(page->width, 0);

    // Another load moves the period while this one runs.
    bool moved = false;
    auto stale = BillsViewController::loadCalendarPage(
        *transactions, start, end, start, end, berlin(2025, 3, 10, 10), false, [&] {
            // The period is moved on the first question only, and the answer is false every time.
            // The empty result can therefore come only from the check of the period and not from a
            // cancellation.
            if (!moved) {
                moved = true;
                transactions->setBillsPeriod(berlin(2025, 3, 30), berlin(2025, 5, 10));
            }
            return false;
        });
    EXPECT_FALSE(stale);
    // The opposite case: nobody moves the period, and the load stops because the callback reports
    // a cancellation.
    auto cancelled = BillsViewController::loadCalendarPage(*transactions, start, end, start, end,
                                                           berlin(2025, 3, 10, 10), false, [] { return true; });
    EXPECT_FALSE(cancelled);
}

// An empty month: three empty sections and one separator line under the calendar. Paging
// empties the list at once and slides the new month in from the bottom in 0.3 s.
TEST_F(CalendarListTest, EmptyMonthAndPaging) {
    // 2 April lies in the week that begins in March, so March's grid shows the day, yet the
    // month's own list must stay empty.
    store(Transaction::kClassRegistered, berlin(2025, 4, 2, 9), 5);
    open();
    EXPECT_EQ(sections(), (std::vector<std::vector<std::string>>{{}, {}, {}}));
    EXPECT_TRUE(screen->needShowEmptySection());
    auto list = screen->tableView();
    // With no rows at all, the first section's header is one point high and serves as the
    // separator line, while the next one takes no height.
    EXPECT_EQ(screen->tableViewHeightForHeaderInSection(*list, 0), 1.0);
    EXPECT_EQ(screen->tableViewHeightForHeaderInSection(*list, 1), 0.0);
    EXPECT_TRUE(screen->tableViewViewForHeaderInSection(*list, 0));

    // Cleared so that an animation found below belongs to the paging and not to the opening.
    ui::AnimationLog::shared().clear();
    auto calendar = screen->calendarView();
    auto scroll = calendar->scrollView();
    calendar->scrollViewWillBeginDragging(*scroll);
    // The finger lets go at 1.6 page widths with deceleration still to come, and the scroll then
    // arrives at 2 widths, where the calendar turns to April.
    scroll->setContentOffset({scroll->frame().width() * 1.6, 0});
    calendar->scrollViewDidEndDragging(*scroll, true);
    scroll->setContentOffset({scroll->frame().width() * 2, 0});
    // Checked before settle(), so it is the paging that clears the list and not the load. An empty
    // outer vector means no sections, which differs from the three empty ones seen before.
    EXPECT_TRUE(screen->sectionsDataSource().empty()) << "emptied at once";
    EXPECT_EQ(screen->title(), "April 2025");
    settle();
    EXPECT_EQ(sections(), (std::vector<std::vector<std::string>>{{}, {}, {"0:02 09:00"}}));
    const auto& log = ui::AnimationLog::shared().entries();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const ui::AnimationRecord& r) {
        return r.duration == BillsViewController::kSlideInDuration;
    }));
    // After the slide the list must be back at the left edge and fully opaque.
    EXPECT_DOUBLE_EQ(list->frame().origin.x, 0);
    EXPECT_DOUBLE_EQ(list->alpha(), 1);
    // The line moves with the content: now only the registered section has a row, so it has the
    // one-point header and the first section has none.
    EXPECT_EQ(screen->tableViewHeightForHeaderInSection(*list, 0), 0.0);
    EXPECT_EQ(screen->tableViewHeightForHeaderInSection(*list, 2), 1.0);
}

// Opening on a day of another month shows that month with only that day; Add takes that day
// at the current time of day, and without a selection nothing.
TEST_F(CalendarListTest, SelectedDayAndAdd) {
    store(Transaction::kClassRegistered, berlin(2025, 5, 7, 9), 5);
    // A neighbour in the same month, which would appear if the list showed all of May.
    store(Transaction::kClassRegistered, berlin(2025, 5, 8, 9), 6);
    open(berlin(2025, 5, 7, 15));
    EXPECT_EQ(screen->title(), "May 2025");
    EXPECT_EQ(sections(), (std::vector<std::vector<std::string>>{{}, {}, {"0:07 09:00"}}));
    // The preset day serves the opening only; afterwards the selection lives in the calendar and
    // this value is empty.
    EXPECT_FALSE(screen->selectedDay());
    screen->addButtonClicked();
    ASSERT_EQ(editors.size(), 1u);
    // The day comes from the selection and the time from the clock: opened with 15:00 on 7 May,
    // the editor gets 10:00 on 7 May.
    EXPECT_EQ(editors.back()->date, berlin(2025, 5, 7, 10));
    screen->calendarView()->currentMonthView()->clearSelection(true);
    settle();
    screen->addButtonClicked();
    ASSERT_EQ(editors.size(), 2u);
    EXPECT_FALSE(editors.back()->date);
}

// Row actions: delete offers the span choice only for an occurrence; paying an overdue
// occurrence registers it at its planned date.
TEST_F(CalendarListTest, DeleteChoicesAndPayingAtThePlannedDate) {
    // At 10:00 on the 10th the occurrences of the 3rd and the 10th at nine are both past, which
    // gives the two overdue rows required below. Later ones are planned.
    storePlan(berlin(2025, 3, 3, 9), 20, 2);  // weekly from the 3rd
    store(Transaction::kClassPlanned, berlin(2025, 3, 25, 9), 7);
    open();
    auto list = screen->tableView();
    ASSERT_GE(screen->sectionsDataSource()[0].size(), 2u);
    // Opens the row, presses Delete and returns the titles of the alert's buttons, or nothing when
    // no alert appeared. It then taps the last button, which is Cancel in both expected lists, so
    // the ledger is unchanged for the next step.
    auto titles = [&](const ui::IndexPath& path) {
        auto cell = std::dynamic_pointer_cast<BillsTableViewCell>(list->cellForRowAtIndexPath(path));
        EXPECT_TRUE(cell);
        ui::input::swipeRow(list, path);
        ui::testing::runUntilIdle();
        screen->swipeTableViewCellButtonWithTypeClicked(*cell, ButtonsPanelButtonTypeDelete);
        ui::testing::runUntilIdle();
        auto alert = std::dynamic_pointer_cast<ui::AlertController>(screen->presentedViewController());
        std::vector<std::string> out;
        if (!alert) {
            return out;
        }
        EXPECT_EQ(alert->preferredStyle(), ui::AlertControllerStyle::Alert);
        for (const auto& action : alert->actions()) {
            out.push_back(action->title());
        }
        alert->tapAction(alert->actions().back());
        ui::testing::runUntilIdle();
        return out;
    };
    EXPECT_EQ(titles(ui::IndexPath::forRow(0, 0)),
              (std::vector<std::string>{localizedText("DeleteFutureEnteres"),
                                        localizedText("DeleteCurrentPlanButtonTitle"),
                                        localizedText("CancelButtonTitle")}));
    const auto& planned = screen->sectionsDataSource()[1];
    // The single plan is found by its amount, because later occurrences of the weekly plan, each
    // of 20, share the section and its row isn't fixed.
    const auto single = std::find_if(planned.begin(), planned.end(), [](const auto& t) { return t->sum() == 7; });
    ASSERT_NE(single, planned.end());
    EXPECT_EQ(titles(ui::IndexPath::forRow(int64_t(single - planned.begin()), 1)),
              (std::vector<std::string>{localizedText("DeleteShortButtonTitle"), localizedText("CancelButtonTitle")}));

    auto cell = std::dynamic_pointer_cast<BillsTableViewCell>(list->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 0)));
    ASSERT_TRUE(cell);
    ui::input::swipeRow(list, ui::IndexPath::forRow(0, 0));
    ui::testing::runUntilIdle();
    screen->swipeTableViewCellButtonWithTypeClicked(*cell, ButtonsPanelButtonTypePaid);
    // Paying changes the ledger and the lists are loaded again, so the result can't be read before
    // this.
    settle();
    ASSERT_FALSE(screen->sectionsDataSource()[2].empty());
    // Registered rows run from newest to oldest, so the last one is the earliest. It carries the
    // 3rd at nine, not the moment of payment on the 10th.
    EXPECT_EQ(describeRows(screen->sectionsDataSource()[2]).back(), "0:03 09:00");
}

// Search scripts: opening dims the list under a field (the calendar image rising to 87 on a
// tall phone); typing shows the indicator, then results; clearing returns to the dimmed list;
// none found shows the empty label; the widest column is kept; cancel restores everything.
TEST_F(CalendarListTest, SearchScripts) {
    // The large amount needs a much wider sum column than the 2 of the other expense, which makes
    // a shrinking column visible.
    auto wide = make(Transaction::kExpense, Transaction::kClassRegistered, berlin(2025, 3, 2, 9), 123456.78, groceries);
    wide->setDescription("rent");
    ASSERT_TRUE(transactions->addObject(wide).ok());
    auto small = make(Transaction::kExpense, Transaction::kClassRegistered, berlin(2025, 3, 3, 9), 2, groceries);
    small->setDescription("coffee");
    ASSERT_TRUE(transactions->addObject(small).ok());
    open();
    EXPECT_DOUBLE_EQ(BillsViewController::statusBarHeight(), 43);
    screen->searchButtonClicked();
    ui::testing::runUntilIdle();
    EXPECT_TRUE(screen->isSearch());
    EXPECT_TRUE(navigation->isNavigationBarHidden());
    EXPECT_TRUE(screen->calendarView()->isHidden());
    auto calendarImage = screen->calendarImageView();
    ASSERT_TRUE(calendarImage);
    // The bottom edge of the raised image is at 87, which is 44 points below the 43 left free for
    // the status bar.
    EXPECT_DOUBLE_EQ(calendarImage->frame().origin.y + calendarImage->frame().height(), 87);
    EXPECT_DOUBLE_EQ(screen->tableImageView()->alpha(), 0.4);
    auto field = screen->searchBar();
    EXPECT_TRUE(field->superview());

    // Sets the field's text and calls the delegate method with the same text. Despite its name,
    // isEmpty() is used here as the sign of a running search: it must be true right after a
    // non-empty text is given, and the wait ends when the answer sets it back to false.
    auto search = [&](const std::string& text) {
        field->setText(text);
        screen->searchBarTextDidChange(*field, text);
        EXPECT_TRUE(screen->isEmpty() || text.empty());
        EXPECT_TRUE(fnd::RunLoop::main().runUntil([&] { return !screen->isEmpty(); }, 10));
        ui::testing::runUntilIdle();
    };
    search("rent");
    ASSERT_EQ(screen->searchResultItems().size(), 1u);
    EXPECT_TRUE(screen->searchTableView()->superview());
    // The answer puts the search spinner away.
    auto spinner = UIViewActivity::activityIndicator(*screen->searchTableView());
    EXPECT_FALSE(spinner->isAnimating());
    EXPECT_FALSE(spinner->superview());
    const double wideColumn = screen->maxDisplyedSumInSearch();
    EXPECT_GT(wideColumn, 0);
    search("coffee");
    ASSERT_EQ(screen->searchResultItems().size(), 1u);
    // The amount found now is 2, so an equal width shows that the earlier maximum was kept.
    EXPECT_DOUBLE_EQ(screen->maxDisplyedSumInSearch(), wideColumn) << "the column only grows";
    search("nothing like this");
    EXPECT_TRUE(screen->searchResultItems().empty());
    auto empty = UIViewActivity::emptyLabel(*screen->searchTableView());
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->isHidden());
    // An empty text takes the results table away and shows the snapshot of the list again, while
    // the search itself stays open.
    search("");
    EXPECT_FALSE(screen->searchTableView()->superview());
    EXPECT_FALSE(screen->tableImageView()->isHidden());

    screen->cancelSearch();
    ui::testing::runUntilIdle();
    EXPECT_FALSE(screen->isSearch());
    EXPECT_FALSE(navigation->isNavigationBarHidden());
    EXPECT_FALSE(screen->calendarView()->isHidden());
    EXPECT_FALSE(screen->tableView()->isHidden());
    EXPECT_FALSE(field->superview());
    EXPECT_TRUE(field->text().empty());
    // The image object is still held by the screen after the search; only its place in the view
    // tree is given up.
    EXPECT_FALSE(screen->calendarImageView()->superview());
}

// The Search key searches again after another screen has searched meanwhile: the results
// come back here, not to the other screen.
TEST_F(CalendarListTest, SearchKeyAfterAnotherScreensSearch) {
    auto rent = make(Transaction::kExpense, Transaction::kClassRegistered, berlin(2025, 3, 2, 9), 800, groceries);
    rent->setDescription("rent");
    ASSERT_TRUE(transactions->addObject(rent).ok());
    open();
    screen->searchButtonClicked();
    ui::testing::runUntilIdle();
    auto field = screen->searchBar();
    field->setText("rent");
    screen->searchBarTextDidChange(*field, "rent");
    // The first search has to finish before the delegate changes, or its answer could reach the
    // other searcher and be counted there.
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return !screen->isEmpty(); }, 10));

    auto other = std::make_shared<OtherSearcher>();
    // The logic is shared and answers the delegate set last, so from here on its results go to the
    // other searcher.
    transactions->setDelegate(other);
    transactions->searchTransactions("zzz", false);
    // Waiting for this answer makes the later check exact: a second call could come only from the
    // search started by the key.
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return other->calls == 1; }, 10));

    screen->searchBarSearchButtonClicked(*field);
    EXPECT_TRUE(screen->isEmpty());
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return !screen->isEmpty(); }, 10));
    ui::testing::runUntilIdle();
    // Still one call, so the screen had made itself the delegate again before it searched.
    EXPECT_EQ(other->calls, 1);
    EXPECT_EQ(screen->searchResultItems().size(), 1u);
    // The key puts the keyboard away, but Cancel must remain usable, as the search is still open.
    EXPECT_FALSE(field->isFirstResponder());
    ASSERT_TRUE(field->cancelButton());
    EXPECT_TRUE(field->cancelButton()->isEnabled());
}

// The calendar list of March 2025 on a phone: an overdue plan on the 5th, a planned one on the
// 14th, two paid expenses; markers on those days, the three sections under the month.
TEST_F(CalendarListTest, GoldenMarch) {
    store(Transaction::kClassPlanned, berlin(2025, 3, 5, 8), 45);
    store(Transaction::kClassPlanned, berlin(2025, 3, 14, 18), 120);
    store(Transaction::kClassRegistered, berlin(2025, 3, 3, 9), 12.5);
    store(Transaction::kClassRegistered, berlin(2025, 3, 8, 9), 7.2);
    auto* theme = dynamic_cast<testing::TestThemeSource*>(&ThemeSource::shared());
    ASSERT_TRUE(theme);
    // A reference into the current theme, so the assignments change what the views read. They are
    // made before open() so that the screen is built with them.
    auto& colors = theme->current().colors;
    colors["calendarActiveDayColor"] = cg::Color(0.1, 0.1, 0.12, 1);
    colors["calendarInactiveDayColor"] = cg::Color(0.6, 0.6, 0.65, 1);
    colors["dateRangeFocusedTextColor"] = cg::Color::white();
    colors["tableViewCellSeparatorColor"] = cg::Color(0.8, 0.8, 0.82, 1);
    open();
    window->setBackgroundColor(cg::Color::white());
    screen->view()->setBackgroundColor(cg::Color::white());
    // Layout and pending interface work are finished before the picture is taken, so that it
    // doesn't catch a half-drawn state.
    window->layoutIfNeeded();
    ui::testing::runUntilIdle();
    auto image = ui::Renderer::imageOfView(*window, 2);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(cg::testing::matchesGolden(
        *image, cg::testing::sourcePath("app/features/planner/testing/goldens/CalendarListMarch.png")));
}

// The usage flags follow the months paged to, from the 16th launch on.
TEST_F(CalendarListTest, PagingFlagsFromTheSixteenthLaunch) {
    // The open profile's settings, in a file of the test's sandbox.
    struct ProfileSettings : SettingsEnvironment {
        std::shared_ptr<BaseSettingsHandler> openProfileSettingsHandler() override { return handler; }
        std::shared_ptr<SettingsHandler> handler;
    };
    auto profileSettings = std::make_shared<ProfileSettings>();
    profileSettings->handler = SettingsHandler::initWithSettingsFilePath(root() / "Settings.plist");
    SettingsEnvironment::setShared(profileSettings);
    // Puts the shared environment back on every way out, including an ASSERT that returns early.
    // It is declared after profileSettings, so it runs while that object still exists.
    struct Restore {
        ~Restore() { SettingsEnvironment::setShared(nullptr); }
    } restore;
    auto settings = profileSettings->handler;
    ASSERT_TRUE(settings);
    // One launch below kUsageRecordMinimumLaunches, so paging to February and back must leave the
    // flags alone.
    settings->setCountOfAppLoads(15);
    open();
    auto control = screen->calendarView()->monthViewControl();
    control->leftButtonClick();
    control->rigthButtonClick();
    settle();
    EXPECT_FALSE(screen->didScrollToPastMonth());
    // The screen isn't opened again, so the count has to be looked up when a month is paged to and
    // not kept from the opening.
    settings->setCountOfAppLoads(16);
    control->leftButtonClick();
    settle();
    EXPECT_TRUE(screen->didScrollToPastMonth());
    EXPECT_FALSE(screen->didScrollToFutureMonth());
    // The flags depend on where the paging arrives and not on its direction: going right from
    // February reaches March, the current month, and only the next step to April counts as future.
    control->rigthButtonClick();
    EXPECT_FALSE(screen->didScrollToFutureMonth()) << "back on the current month";
    control->rigthButtonClick();
    settle();
    EXPECT_TRUE(screen->didScrollToFutureMonth());
}

// The entry written when the screen is closed.
TEST_F(CalendarListTest, ScrollCalendarRecord) {
    // The flags are written as 0 and 1, the future one first, and the surrounding line breaks and
    // spaces are part of the expected text.
    EXPECT_EQ(BillsViewController::scrollCalendarRecord(false, true),
              "\n \nScrollCalendar: {didScrollToFutureMonth = 0; didScrollToPastMonth = 1;}\n \n");
}

}  // namespace
}  // namespace orv
