#include "app/features/planner/MainBillsViewController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Periodicity.h"
#include "app/features/planner/DayView.h"
#include "app/kit/ledger/rows/BillsSectionFooterView.h"
#include "app/kit/ledger/rows/BillsTableViewCell.h"
#include "app/kit/uikit/cells/ButtonsPanel.h"
#include "app/kit/ledger/rows/testing/RowsTestSupport.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/core/settings/BaseSettingsHandler.h"
#include "app/core/settings/SettingsEnvironment.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/GlobalExecutionManaging.h"
#include "app/kit/uikit/cells/CustomTableView.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/InputDriver.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"

namespace orv {
namespace {

using testing::berlin;
using TransactionList = std::vector<std::shared_ptr<Transaction>>;

// "class:mm-dd hh:mm:sum" of a transaction in the Berlin calendar (UTC+1 in March).
std::string describe(const Transaction& t) {
    // The shift by one hour lets gmtime_r print Berlin wall time whatever the time zone of the
    // machine: 09:00 in Berlin is 08:00 UTC, and 08:00 plus 3600 seconds prints as 09:00. It holds
    // for winter time only; a date in summer time would print an hour early.
    const time_t seconds = time_t(t.date()->timeIntervalSince1970() + 3600);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[64];
    // tm_mon counts from 0, hence the + 1. A planned row (class type 1) of 45 due on 8 February at
    // 09:00 gives "1:02-08 09:00:45.00".
    std::snprintf(text, sizeof text, "%d:%02d-%02d %02d:%02d:%.2f", t.transactionClassType(),
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, t.sum());
    return text;
}
std::vector<std::string> describe(const MainBillsViewController::ObjectList& list) {
    std::vector<std::string> out;
    for (const auto& item : list) {
        // The screen's lists hold items of several types; those that are not transactions are
        // skipped, so the result can be shorter than the list.
        if (auto t = std::dynamic_pointer_cast<Transaction>(item)) {
            out.push_back(describe(*t));
        }
    }
    return out;
}
std::vector<std::string> describe(const TransactionList& list) {
    std::vector<std::string> out;
    for (const auto& t : list) {
        out.push_back(describe(*t));
    }
    return out;
}

// Counts the holds of the global operation queue.
class CountingExecution : public GlobalExecutionManaging {
public:
    // The operation is dropped and never runs, so no test may wait for work handed to this queue.
    void addOperation(std::shared_ptr<fnd::Operation>) override {}
    void cancelOperationsWithClass(const std::string&) override {}
    // Locks and unlocks are counted apart instead of as one depth, so a test can tell a queue that
    // was held and released from one that was never held.
    void lockExecution() override { ++locks; }
    void unlockExecution() override { ++unlocks; }
    int locks = 0;
    int unlocks = 0;
};

// The fixture behind the tests below. It adds a fixed "now", three categories and the counting
// queue to the ledger of RowsLedgerTest. The window, tabs, screen and tile stay null until
// openPlanner() is called, so a test of static functions can do without them.
class PlannerTest : public testing::RowsLedgerTest {
protected:
    // The base class goes first because the clock, the provider and the category helper used here
    // come from it. A failed ASSERT in SetUp() keeps the test body from running, so the bodies may
    // use clock and transactions unchecked.
    void SetUp() override {
        RowsLedgerTest::SetUp();
        clock = std::dynamic_pointer_cast<fnd::ManualClock>(fnd::Clock::installed());
        ASSERT_TRUE(clock);
        // Every relative date in the tests counts from this instant, Monday 10 March 2025 at 10:00
        // in Berlin.
        clock->setNow(berlin(2025, 3, 10, 10));
        transactions = provider->getLogic<TransactionLogic>();
        ASSERT_TRUE(transactions);
        groceries = category("Groceries", Categories::kExpense);
        bakery = category("Bakery", Categories::kExpense);
        salary = category("Salary", Categories::kIncome);
        execution = std::make_shared<CountingExecution>();
        // The shared execution is global, so TearDown() has to take it back out, or the next test
        // would count into this one's object.
        GlobalExecutionManaging::setShared(execution);
        // With 3 a plan due on 13 March is not listed yet, while overdue ones are. Tests that need
        // plans further ahead set another value before openPlanner().
        AppWideSettings::setNotificationSettings(3);
    }
    // The order matters: the application stops following the clock first, the fixture's hold on
    // the screen and tabs goes next, and the queues are drained while the counting execution and
    // the base fixture's ledger still exist, so late work does not meet a missing one. Tests that
    // never opened the planner pass through with null pointers, for which reset() does nothing.
    void TearDown() override {
        ui::Application::sharedApplication()->followClockForSignificantTimeChanges(nullptr);
        screen.reset();
        tabs.reset();
        ui::testing::runUntilIdle();
        window.reset();
        fnd::RunLoop::main().runUntilIdle();
        GlobalExecutionManaging::setShared(nullptr);
        RowsLedgerTest::TearDown();
    }

    // The planner as the first tab of two, on a bare table, with the date tile.
    void openPlanner() {
        window = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 812));
        screen = ui::create<MainBillsViewController>();
        auto planner = ui::create<ui::NavigationController>(screen);
        other = ui::create<ui::NavigationController>(ui::create<ui::ViewController>());
        tabs = ui::create<ui::TabBarController>();
        // The planner takes index 0 and the empty controller index 1; a test selects index 1 to
        // put the planner out of sight.
        tabs->setViewControllers({planner, other}, false);
        window->setRootViewController(tabs);
        window->makeKeyAndVisible();
        environment->shell().setWindow(window);
        // The view has to exist before its bounds size the table on the next line.
        screen->loadViewIfNeeded();
        auto table = ui::create<CustomTableView>(screen->view()->bounds());
        screen->view()->addSubview(table);
        screen->setTableView(table);
        tile = ui::create<DayView>(fnd::Rect(0, 0, 375, 90));
        screen->setTodayView(tile);
        ui::testing::runUntilIdle();
        // Observing starts only after the table and the tile are attached, so that the first load
        // has both to fill. Rows and settings a test wants in that load must be in place before
        // openPlanner() is called.
        screen->startDataProviderObserving();
        settle();
    }
    // Runs the main queue until the screen's loads are done.
    void settle() {
        // Both conditions are needed: a load may be finished while its blocks still wait on the
        // main queue, and an empty queue may only mean that a load is still under way elsewhere.
        // The wait gives up at its limit of 10 and records a failure, but the test goes on. The UI
        // queue is drained afterwards, so that table changes are done before rows are looked at.
        EXPECT_TRUE(fnd::RunLoop::main().runUntil(
            [&] { return screen->pendingLoads() == 0 && fnd::RunLoop::main().pendingCount() == 0; },
            10));
        ui::testing::runUntilIdle();
    }

    // Stores one transaction and hands back the same object that went to the ledger, so a test can
    // later compare its key or its fields. A class type of 0 makes a registered row; a transfer
    // passes a null category.
    std::shared_ptr<Transaction> store(int32_t kind, int32_t classType, fnd::Date date, double sum,
                                       const std::shared_ptr<Categories>& lineCategory,
                                       const std::string& key = "") {
        auto transaction = make(kind, classType, date, sum, lineCategory);
        // An empty key leaves the one from make() in place. A given key must be set before
        // addObject(), so that the row is stored under it.
        if (!key.empty()) {
            transaction->setPrimaryKey(key);
        }
        EXPECT_TRUE(transactions->addObject(transaction).ok());
        return transaction;
    }
    // Stores a plan as a single ledger row whose first occurrence falls on the given date. The
    // periodicity is 0 for a plan that falls once, 2 for weekly and 4 for monthly; the further
    // occurrences appear only in the lists the screen loads.
    std::shared_ptr<Transaction> storePlan(fnd::Date first, double sum,
                                           const std::shared_ptr<Categories>& planCategory,
                                           int64_t periodicity = 4) {
        auto plan = make(Transaction::kExpense, Transaction::kClassPlanned, first, sum, planCategory);
        auto rule = Periodicity::create();
        rule->setPeriodicityType(periodicity);
        plan->setPeriodicity(rule);
        EXPECT_TRUE(transactions->addObject(plan).ok());
        return plan;
    }
    // The button of the row's own panel (other rows have theirs, covered by their contents).
    std::shared_ptr<ui::View> panelButton(const ui::IndexPath& path, const std::string& identifier) {
        auto cell = std::dynamic_pointer_cast<BillsTableViewCell>(
            screen->tableView()->cellForRowAtIndexPath(path));
        // Null stands for a row without a visible cell of this type, a cell without a panel and,
        // below, a panel without that button, so a caller has to check the result or the tap made
        // with it.
        if (!cell || !cell->rightButtonsPanel) {
            return nullptr;
        }
        for (const auto& button : cell->rightButtonsPanel->buttons()) {
            if (button->accessibilityIdentifier() == identifier) {
                return button;
            }
        }
        return nullptr;
    }
    // Looks the section up by type because section numbers depend on which sections the load
    // produced.
    ui::IndexPath firstRowOf(uint64_t type) const {
        const auto& types = screen->sectionTypes();
        const auto found = std::find(types.begin(), types.end(), type);
        // A missing section fails the test but does not stop it; the path returned then points one
        // past the last section.
        EXPECT_NE(found, types.end()) << "no section " << type;
        return ui::IndexPath::forRow(0, int64_t(found - types.begin()));
    }

    // The clock that the base fixture installed, held as its manual type so that tests can move
    // it.
    std::shared_ptr<fnd::ManualClock> clock;
    std::shared_ptr<TransactionLogic> transactions;
    std::shared_ptr<Categories> groceries, bakery, salary;
    std::shared_ptr<CountingExecution> execution;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::TabBarController> tabs;
    // The second tab, which holds an empty controller and exists only to be selected instead of
    // the planner.
    std::shared_ptr<ui::NavigationController> other;
    std::shared_ptr<MainBillsViewController> screen;
    std::shared_ptr<DayView> tile;
};

// 10 March 2025, 10:00 in Berlin: a monthly Groceries plan whose February occurrence is unpaid
// and an expense paid today. Paying the February occurrence from its row registers it now and
// leaves March planned; crossing midnight moves the tile to the 11th and loads once.
TEST_F(PlannerTest, HintDueSoonAndPaidThenPayingTheFebruaryOccurrenceAndCrossingMidnight) {
    // The plan uses the default monthly periodicity, so by 10 March it has two unpaid occurrences,
    // 8 February and 8 March.
    storePlan(berlin(2025, 2, 8, 9), 45, groceries);
    store(Transaction::kExpense, 0, berlin(2025, 3, 10, 8, 30), 12.5, bakery);
    openPlanner();

    ASSERT_GE(screen->sectionTypes().size(), 3u);
    EXPECT_EQ(screen->sectionTypes().front(), MainBillsViewController::kSectionGoals);
    // The first row is a hint and not a transaction, so code that walks the rows must allow for a
    // failed cast.
    EXPECT_TRUE(std::dynamic_pointer_cast<GoalsSectionHintViewModel>(
        screen->itemAtIndexPath(ui::IndexPath::forRow(0, 0))));
    EXPECT_EQ(screen->titleForHeaderInSection(0), "GOALS");
    const auto due = firstRowOf(MainBillsViewController::kSectionDueSoon);
    EXPECT_EQ(screen->titleForHeaderInSection(due.section), "DUE SOON");
    // One stored plan gives two rows here. Both are overdue and the oldest comes first.
    EXPECT_EQ(describe(*screen->planTransactions()),
              (std::vector<std::string>{"1:02-08 09:00:45.00", "1:03-08 09:00:45.00"}));
    const auto paid = firstRowOf(MainBillsViewController::kSectionPaid);
    EXPECT_EQ(screen->titleForHeaderInSection(paid.section), "PAID");
    EXPECT_EQ(describe(*screen->paidTransactions()), std::vector<std::string>{"0:03-10 08:30:12.50"});
    // Only the paid 12.5 counts; the two planned rows of 45 add nothing until they are paid.
    EXPECT_EQ(screen->total(), (std::map<int64_t, double>{{2, 12.5}}));
    auto footer = std::dynamic_pointer_cast<BillsSectionFooterView>(screen->tableView()->tableFooterView());
    ASSERT_TRUE(footer);
    EXPECT_EQ(tile->dayLabel()->text(), "10");

    // The swipe opens the row's button panel, in which the Paid button is then looked up and
    // tapped like a user would do it.
    ui::input::swipeRow(screen->tableView(), due);
    ui::testing::runUntilIdle();
    EXPECT_FALSE(screen->swipedCellIndexPaths().empty());
    ASSERT_NE(ui::input::tap(panelButton(due, "panel.Paid")), nullptr);
    // The list may grow before the reload that follows is over, so the wait asks for two paid rows
    // and for no pending load.
    ASSERT_TRUE(fnd::RunLoop::main().runUntil(
        [&] { return screen->paidTransactions()->size() == 2 && screen->pendingLoads() == 0; }, 10))
        << describe(*screen->paidTransactions()).size() << " paid";
    settle();
    EXPECT_EQ(describe(*screen->planTransactions()), std::vector<std::string>{"1:03-08 09:00:45.00"});
    // The payment carries the clock's now, 10:00, and not the due date of 8 February, so it stands
    // above the purchase of 08:30.
    EXPECT_EQ(describe(*screen->paidTransactions()),
              (std::vector<std::string>{"0:03-10 10:00:45.00", "0:03-10 08:30:12.50"}));
    // 12.5 + 45 = 57.5 under the same key as before.
    EXPECT_DOUBLE_EQ(screen->total().at(2), 57.5);
    // The store has to agree with the screen: exactly one registered row of 45, dated at the
    // clock's now in whole seconds.
    EXPECT_EQ(count("SELECT COUNT(*) FROM `transactions` WHERE `transactionClassType` = 0 AND `sum` = 45 "
                    "AND `date` = " + std::to_string(int64_t(berlin(2025, 3, 10, 10).timeIntervalSince1970()))),
              1);

    // Until this call, moving the clock by hand would not tell the application about a new day.
    ui::Application::sharedApplication()->followClockForSignificantTimeChanges(clock);
    const int64_t before = screen->fullLoadsApplied();
    // 23:59:30 is still the same day, so the count of loads must not move.
    clock->setNow(berlin(2025, 3, 10, 23, 59, 30));
    settle();
    EXPECT_EQ(screen->fullLoadsApplied(), before);
    clock->setNow(berlin(2025, 3, 11, 0, 0, 30));
    settle();
    EXPECT_EQ(tile->dayLabel()->text(), "11");
    // Exactly one more load: the change of day must not start a second one.
    EXPECT_EQ(screen->fullLoadsApplied(), before + 1);
    // todayDate() is the start of the day, 00:00:00, although the clock reads 00:00:30.
    EXPECT_EQ(*screen->todayDate(), berlin(2025, 3, 11));
}

// The lists of a full load on the ledger, against plain SQL over the same rows where the
// ledger reads stored rows only.
TEST_F(PlannerTest, LoadTableByReminderSettingDayEndsAndEqualTimes) {
    storePlan(berlin(2025, 3, 13, 9), 20, groceries, 0);   // in 3 days, once
    storePlan(berlin(2025, 3, 16, 9), 30, groceries, 0);   // in 6 days, once
    storePlan(berlin(2025, 3, 1, 9), 15, bakery, 0);       // overdue, once
    // This row and the next two sit on the edges of the day: the last second of 10 March is in,
    // while the first second of the 11th and the last second of the 9th are out.
    store(Transaction::kExpense, 0, berlin(2025, 3, 10, 23, 59, 59), 5, bakery, "k-late");
    store(Transaction::kExpense, 0, berlin(2025, 3, 11, 0, 0, 0), 6, bakery, "k-tomorrow");
    store(Transaction::kExpense, 0, berlin(2025, 3, 9, 23, 59, 59), 7, bakery, "k-yesterday");
    // k-b and k-a share 09:00 and are stored in the reverse order of their keys, so only a sort by
    // key puts k-a first; the order of insertion would give k-b.
    store(Transaction::kExpense, 0, berlin(2025, 3, 10, 9), 8, bakery, "k-b");
    store(Transaction::kIncome, 0, berlin(2025, 3, 10, 9), 9, salary, "k-a");
    store(Transaction::kTransfer, 0, berlin(2025, 3, 10, 7), 10, nullptr, "k-transfer");

    struct Case {
        int64_t setting;
        std::vector<std::string> dueSoon;
    };
    // The overdue plan of 1 March is listed under each setting. A setting of 2 also reaches the
    // 13th, and 0 reaches both the 13th and the 16th; -1, 3 and 7 reach neither.
    const Case cases[] = {
        {-1, {"1:03-01 09:00:15.00"}},
        {3, {"1:03-01 09:00:15.00"}},
        {2, {"1:03-01 09:00:15.00", "1:03-13 09:00:20.00"}},
        {0, {"1:03-01 09:00:15.00", "1:03-13 09:00:20.00", "1:03-16 09:00:30.00"}},
        {7, {"1:03-01 09:00:15.00"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        // The lists are loaded directly, without a screen, so nothing has to settle. "Now" comes
        // from the manual clock, 10 March at 10:00.
        auto loaded = MainBillsViewController::loadLists(*transactions, fnd::Date::now(), c.setting,
                                                         {}, true);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(describe(loaded->dueSoon), c.dueSoon);
        // Newest first, equal times by key; 23:59:59 today in, midnight tomorrow out.
        std::vector<std::string> keys;
        for (const auto& t : loaded->paid) {
            keys.push_back(t->primaryKey());
        }
        // BETWEEN includes both ends, so the last second of the day has to be given as 23:59:59.
        // The inner query sorts before the keys are joined.
        const std::string oracle = text(
            "SELECT group_concat(`primaryKey`, ',') FROM (SELECT `primaryKey` FROM `transactions` "
            "WHERE `transactionClassType` IN (0, 3) AND `isDeleted` = 0 AND `date` BETWEEN " +
            std::to_string(int64_t(berlin(2025, 3, 10).timeIntervalSince1970())) + " AND " +
            std::to_string(int64_t(berlin(2025, 3, 10, 23, 59, 59).timeIntervalSince1970())) +
            " ORDER BY `date` DESC, `primaryKey` ASC)");
        std::string joined;
        for (const auto& key : keys) {
            joined += (joined.empty() ? "" : ",") + key;
        }
        EXPECT_EQ(joined, oracle);
        // The literal list backs up the SQL: two empty results would agree with each other, but
        // not with this.
        EXPECT_EQ(keys, (std::vector<std::string>{"k-late", "k-a", "k-b", "k-transfer"}));
    }
    // The window's end: the end of the day the lead names, in calendar days.
    EXPECT_EQ(MainBillsViewController::dueSoonWindowEnd(berlin(2025, 3, 10, 10), 1),
              berlin(2025, 3, 15, 23, 59, 59));
    // With 1 the window runs five calendar days ahead, from the 10th to the 15th; with 9 there is
    // no lead and it ends today at 23:59:59.
    EXPECT_EQ(MainBillsViewController::dueSoonWindowEnd(berlin(2025, 3, 10, 10), 9),
              berlin(2025, 3, 10, 23, 59, 59));
    // Across the changes of daylight saving time (30 March, 26 October) the window ends at the
    // end of the seventh calendar day.
    EXPECT_EQ(MainBillsViewController::dueSoonWindowEnd(berlin(2025, 10, 20, 10), 0),
              berlin(2025, 10, 27, 23, 59, 59));
    // Seven times 24 hours would miss here: 27 March 23:59:59 plus 168 hours is 4 April 00:59:59,
    // because the night of 30 March loses an hour. In October the same sum falls an hour short, at
    // 22:59:59 on the 27th.
    EXPECT_EQ(MainBillsViewController::dueSoonWindowEnd(berlin(2025, 3, 27, 10), 0),
              berlin(2025, 4, 3, 23, 59, 59));
}

// A paid transfer counts in no total; no suggestions are asked for with a count of 0; the
// suggestions' load holds the global queue and lets it go.
TEST_F(PlannerTest, TransferGivesNoTotalAndRepeatCountZeroGivesNoFrequentSection) {
    // The transfer is dated today, so it belongs among the paid rows and yet must not create a
    // total.
    store(Transaction::kTransfer, 0, berlin(2025, 3, 10, 7), 10, nullptr);
    // Two equal purchases a week apart give the ledger a history, so an empty list of suggestions
    // is due to the count of 0 and not to a lack of rows.
    store(Transaction::kExpense, 0, berlin(2025, 2, 20, 9), 4.5, bakery);
    store(Transaction::kExpense, 0, berlin(2025, 2, 27, 9), 4.5, bakery);
    // The count has to be set before openPlanner(), since the first load already reads it. The
    // setter is reached through the concrete provider type, hence the cast.
    std::dynamic_pointer_cast<DatabaseProvider>(provider)->setRepeatTransactionsCount(0);
    openPlanner();
    EXPECT_TRUE(screen->total().empty());
    // Without a total there is no footer view at all, rather than a footer showing zero.
    EXPECT_EQ(screen->tableView()->tableFooterView(), nullptr);
    EXPECT_TRUE(screen->frequentTransactions()->empty());
    EXPECT_EQ(std::count(screen->sectionTypes().begin(), screen->sectionTypes().end(),
                         MainBillsViewController::kSectionFrequent),
              0);
    EXPECT_GE(execution->locks, 1);
    // A lock without its unlock would leave the global queue held after the load. The check above
    // makes sure this is not merely 0 equal to 0.
    EXPECT_EQ(execution->locks, execution->unlocks);
}

// Changes while another tab is selected are remembered and loaded once on return.
TEST_F(PlannerTest, TriggersWhileTheTabIsNotSelectedGiveOneLoadOnReturn) {
    openPlanner();
    tabs->setSelectedIndex(1);
    ui::testing::runUntilIdle();
    // Taken after the first load, so that the comparisons below count only what the triggers
    // cause.
    const int64_t before = screen->fullLoadsApplied();
    // Four triggers follow one another: a changed ledger and three notifications about settings.
    // None of them may load while the planner's tab is not selected.
    store(Transaction::kExpense, 0, berlin(2025, 3, 10, 9), 3, bakery);
    fnd::NotificationCenter::defaultCenter().post(AppWideSettings::kChangeNotificationDaysNotification);
    fnd::NotificationCenter::defaultCenter().post("OVDecimalSettingsDidChangedNotification");
    fnd::NotificationCenter::defaultCenter().post(AppWideSettings::kChangeRepeatTransactionCountNotification);
    settle();
    EXPECT_EQ(screen->fullLoadsApplied(), before);
    EXPECT_TRUE(screen->needReloadData());
    // A full load is pending: the suggestions' own flag is not raised as well.
    EXPECT_FALSE(screen->needReloadFrequentTransactions());
    tabs->setSelectedIndex(0);
    settle();
    // Four remembered triggers give one load, not four, and that load also clears the flag and
    // brings in the stored row.
    EXPECT_EQ(screen->fullLoadsApplied(), before + 1);
    EXPECT_FALSE(screen->needReloadData());
    EXPECT_EQ(screen->paidTransactions()->size(), 1u);
}

// The day check: only the object YES of the shell's notification counts.
TEST_F(PlannerTest, CheckDateActsOnlyOnYes) {
    openPlanner();
    // The application does not follow the clock in this test, so moving it to the next day changes
    // nothing by itself; only the notification can move the tile.
    clock->setNow(berlin(2025, 3, 11, 9));
    fnd::NotificationCenter::defaultCenter().post("CheckDateNotification",
                                                   fnd::Number::numberWithBool(false));
    settle();
    EXPECT_EQ(tile->dayLabel()->text(), "10");
    fnd::NotificationCenter::defaultCenter().post("CheckDateNotification",
                                                   fnd::Number::numberWithBool(true));
    settle();
    // The same notification with YES makes the screen read the clock, and the tile goes from the
    // 10th to the 11th.
    EXPECT_EQ(tile->dayLabel()->text(), "11");
}

// One table of button against row kind on the real ledger: what each button does to a
// registered row, a one-time plan, an occurrence of a weekly plan and a suggestion.
TEST_F(PlannerTest, SwipeButtonsByRowKind) {
    // A count above 0 lets the load ask for suggestions; it must be set before openPlanner().
    std::dynamic_pointer_cast<DatabaseProvider>(provider)->setRepeatTransactionsCount(2);
    // A bakery habit for the suggestions: one purchase in each of the last weeks and months.
    for (int day : {3, 6, 13, 20, 27}) {
        store(Transaction::kExpense, 0, berlin(2025, 2, day, 8), 4.5, bakery);
    }
    for (int month : {10, 11, 12}) {
        store(Transaction::kExpense, 0, berlin(2024, month, 15, 8), 4.5, bakery);
    }
    store(Transaction::kExpense, 0, berlin(2025, 3, 3, 8), 4.5, bakery);
    // The only registered row dated today, and so the one the later steps reach through
    // rowOf(Registered).
    auto paidToday = store(Transaction::kExpense, 0, berlin(2025, 3, 10, 8, 30), 12.5, salary);
    // The sums 20 and 7 serve as marks: rowOf() tells the one-time plan from the weekly one by
    // them, so no other plan here may use them.
    storePlan(berlin(2025, 3, 11, 9, 30), 20, groceries, 0);
    storePlan(berlin(2025, 3, 5, 9), 7, groceries, 2);
    openPlanner();

    enum Kind { Registered, OneTime, Weekly, Frequent };
    // Finds the first row of a kind by walking sections and rows in table order. It is asked again
    // before each action, because loads and deletions move rows and an index path kept from
    // earlier could point to another row.
    const auto rowOf = [&](Kind kind) -> std::optional<ui::IndexPath> {
        for (int64_t section = 0; section < int64_t(screen->sectionTypes().size()); ++section) {
            auto items = screen->itemsInSection(section);
            for (int64_t row = 0; row < int64_t(items->size()); ++row) {
                auto t = std::dynamic_pointer_cast<Transaction>((*items)[size_t(row)]);
                if (!t) {
                    continue;
                }
                const bool match = (kind == Registered && t->isRegistered()) ||
                                   (kind == OneTime && t->isPlanned() && t->sum() == 20) ||
                                   (kind == Weekly && t->isPlanned() && t->sum() == 7) ||
                                   (kind == Frequent && t->isFrequent());
                if (match) {
                    return ui::IndexPath::forRow(row, section);
                }
            }
        }
        return std::nullopt;
    };
    // The steps below dereference rowOf() without a check and rely on these three kinds being
    // present.
    ASSERT_TRUE(rowOf(Registered) && rowOf(OneTime) && rowOf(Weekly));
    // Whether this history yields a suggestion is up to the ledger, so its absence is remembered
    // here and only skips the last steps.
    const bool haveSuggestion = rowOf(Frequent).has_value();

    // Buttons that only close the open rows, on every kind of row.
    for (int32_t button : {4, 6, 8, 42}) {
        for (Kind kind : {Registered, OneTime, Weekly}) {
            SCOPED_TRACE(::testing::Message() << "button " << button << " kind " << kind);
            ui::input::swipeRow(screen->tableView(), *rowOf(kind));
            ui::testing::runUntilIdle();
            ASSERT_FALSE(screen->swipedCellIndexPaths().empty());
            screen->didSelectSwipeButton(*screen->tableView(), button, *rowOf(kind));
            ui::testing::runUntilIdle();
            EXPECT_TRUE(screen->swipedCellIndexPaths().empty());
            EXPECT_EQ(screen->presentedViewController(), nullptr);
        }
    }
    // A button of a row that left the table only closes the open rows.
    ui::input::swipeRow(screen->tableView(), *rowOf(Registered));
    ui::testing::runUntilIdle();
    // No index path means the row is gone. The button number 1 would otherwise pay, yet here only
    // the open rows may close.
    screen->didSelectSwipeButton(*screen->tableView(), 1, std::nullopt);
    EXPECT_TRUE(screen->swipedCellIndexPaths().empty());

    // Delete sheets: the span choice for the weekly plan only.
    struct SheetCase {
        Kind kind;
        std::vector<std::string> titles;
    };
    const SheetCase sheets[] = {
        {Weekly, {"Delete this and all future entries", "Delete only this entry", "Cancel"}},
        {OneTime, {"Delete", "Cancel"}},
        {Registered, {"Delete", "Cancel"}},
    };
    for (const auto& c : sheets) {
        SCOPED_TRACE(c.kind);
        // Button 7 only asks. Each sheet is left with Cancel, so no row changes between the cases
        // and the next sheet can be presented.
        screen->didSelectSwipeButton(*screen->tableView(), 7, *rowOf(c.kind));
        ui::testing::runUntilIdle();
        auto sheet = std::dynamic_pointer_cast<ui::AlertController>(screen->presentedViewController());
        ASSERT_TRUE(sheet);
        std::vector<std::string> titles;
        for (const auto& action : sheet->actions()) {
            titles.push_back(action->title());
        }
        EXPECT_EQ(titles, c.titles);
        EXPECT_TRUE(sheet->tapButtonWithTitle("Cancel"));
        ui::testing::runUntilIdle();
    }

    // Toggle cleared: the flag flips and is stored.
    const bool cleared = paidToday->isCleared();
    screen->didSelectSwipeButton(*screen->tableView(), 3, *rowOf(Registered));
    settle();
    // The query selects a column of a single row, so count() gives the flag itself, 0 or 1.
    EXPECT_EQ(count("SELECT `isCleared` FROM `transactions` WHERE `primaryKey` = '" +
                    paidToday->primaryKey() + "'"),
              cleared ? 0 : 1);

    // Copy: an unsaved copy for the editor.
    screen->didSelectSwipeButton(*screen->tableView(), 5, *rowOf(Registered));
    ui::testing::runUntilIdle();
    ASSERT_TRUE(screen->selectedItem());
    EXPECT_TRUE(screen->isCopyTransaction());
    // The copy has a key of its own, so saving it would add a record instead of overwriting the
    // paid one.
    EXPECT_NE(screen->selectedItem()->primaryKey(), paidToday->primaryKey());
    // The selection is dropped so that the copy does not carry over into the steps below.
    screen->clearSelectedItem();

    // Reschedule the one-time plan due tomorrow at 09:30 by three days: 13 March, 09:30.
    screen->didSelectSwipeButton(*screen->tableView(), 2, *rowOf(OneTime));
    ui::testing::runUntilIdle();
    auto reschedule = std::dynamic_pointer_cast<ui::AlertController>(screen->presentedViewController());
    ASSERT_TRUE(reschedule);
    // The second action is the one for three days. They count from today and not from the due
    // date: 10 March plus 3 is the 13th, while the 11th plus 3 would be the 14th. The plan keeps
    // its time, 09:30.
    EXPECT_TRUE(reschedule->tapButtonWithTitle(reschedule->actions()[1]->title()));
    settle();
    EXPECT_EQ(count("SELECT COUNT(*) FROM `transactions` WHERE `sum` = 20 AND `isDeleted` = 0 AND "
                    "`date` = " + std::to_string(int64_t(berlin(2025, 3, 13, 9, 30).timeIntervalSince1970()))),
              1);

    // Delete only this occurrence of the weekly plan: it leaves the list, the plan goes on.
    const size_t dueBefore = screen->planTransactions()->size();
    screen->didSelectSwipeButton(*screen->tableView(), 7, *rowOf(Weekly));
    ui::testing::runUntilIdle();
    auto weekly = std::dynamic_pointer_cast<ui::AlertController>(screen->presentedViewController());
    ASSERT_TRUE(weekly);
    EXPECT_TRUE(weekly->tapButtonWithTitle("Delete only this entry"));
    settle();
    // Exactly one row less: the chosen occurrence goes, and the plan's other listed rows stay.
    EXPECT_EQ(screen->planTransactions()->size(), dueBefore - 1);

    // Deleting a paid row takes it out of the list at once, before the ledger has finished.
    screen->didSelectSwipeButton(*screen->tableView(), 7, *rowOf(Registered));
    ui::testing::runUntilIdle();
    auto single = std::dynamic_pointer_cast<ui::AlertController>(screen->presentedViewController());
    ASSERT_TRUE(single);
    // Taken while the sheet is still open, because the list shrinks as soon as Delete is tapped.
    const size_t paidBefore = screen->paidTransactions()->size();
    EXPECT_TRUE(single->tapButtonWithTitle("Delete"));
    // Waits for the shorter list alone and not for pending loads; settle() afterwards lets the
    // ledger finish before the store is asked.
    EXPECT_TRUE(fnd::RunLoop::main().runUntil(
        [&] { return screen->paidTransactions()->size() == paidBefore - 1; }, 10));
    settle();
    // The query is satisfied both by a row marked as deleted and by a row that is gone.
    EXPECT_EQ(count("SELECT COUNT(*) FROM `transactions` WHERE `primaryKey` = '" +
                    paidToday->primaryKey() + "' AND `isDeleted` = 0"),
              0);

    if (!haveSuggestion) {
        GTEST_SKIP() << "the ledger suggested nothing for this history";
    }
    // Help on a suggestion: the alert follows the closing panel by a quarter of a second.
    screen->didSelectSwipeButton(*screen->tableView(), 9, *rowOf(Frequent));
    ui::testing::runUntilIdle();
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    // 0.3 seconds is just past the delay of 0.25, and the check before it shows that nothing is
    // presented early.
    ui::testing::advance(0.3);
    auto help = std::dynamic_pointer_cast<ui::AlertController>(screen->presentedViewController());
    ASSERT_TRUE(help);
    EXPECT_EQ(help->alertTitle(), "Orvane");
    // The alert has to be closed before the next sheet can be presented.
    EXPECT_TRUE(help->tapButtonWithTitle(help->actions()[0]->title()));
    ui::testing::runUntilIdle();
    // Deleting a suggestion drops it from the list.
    const size_t suggestions = screen->frequentTransactions()->size();
    screen->didSelectSwipeButton(*screen->tableView(), 7, *rowOf(Frequent));
    ui::testing::runUntilIdle();
    auto drop = std::dynamic_pointer_cast<ui::AlertController>(screen->presentedViewController());
    ASSERT_TRUE(drop);
    EXPECT_TRUE(drop->tapButtonWithTitle("Delete"));
    EXPECT_TRUE(fnd::RunLoop::main().runUntil(
        [&] { return screen->frequentTransactions()->size() == suggestions - 1; }, 10));
}

// Swiping a second row closes the first; a tap while a row is open only closes it.
TEST_F(PlannerTest, SecondSwipeClosesTheFirstAndATapOnlyCloses) {
    storePlan(berlin(2025, 3, 11, 9), 20, groceries, 0);
    storePlan(berlin(2025, 3, 12, 9), 30, groceries, 0);
    // With 2 the window reaches 13 March, so the plans of the 11th and the 12th are both listed
    // and give two rows to swipe.
    AppWideSettings::setNotificationSettings(2);
    openPlanner();
    const auto first = firstRowOf(MainBillsViewController::kSectionDueSoon);
    const auto second = ui::IndexPath::forRow(1, first.section);
    ui::input::swipeRow(screen->tableView(), first);
    ui::testing::runUntilIdle();
    ui::input::swipeRow(screen->tableView(), second);
    ui::testing::runUntilIdle();
    // One entry, not two: opening the second row must have removed the first from the record of
    // open rows.
    ASSERT_EQ(screen->swipedCellIndexPaths().entries().size(), 1u);
    EXPECT_EQ(screen->swipedCellIndexPaths().entries()[0].indexPath, second);
    // The tapped row is not the open one. The tap still only closes the open row and does not open
    // the transaction.
    screen->tableViewDidSelectRowAtIndexPath(*screen->tableView(), first);
    ui::testing::runUntilIdle();
    EXPECT_TRUE(screen->swipedCellIndexPaths().empty());
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    // A full load forgets the open rows when it is queued, on this thread.
    ui::input::swipeRow(screen->tableView(), first);
    ui::testing::runUntilIdle();
    ASSERT_FALSE(screen->swipedCellIndexPaths().empty());
    screen->loadData();
    // Checked before the queue runs again: loadData() itself must clear the open rows, as their
    // index paths could be wrong after the load.
    EXPECT_TRUE(screen->swipedCellIndexPaths().empty());
    // Lets the queued load finish before the test is torn down.
    settle();
}

// Pay and reschedule write first: when the store refuses the write, the record, its row and
// the store all stay as they were and the user is told; once writes go through again the same
// actions land.
TEST_F(PlannerTest, PayAndRescheduleThatTheStoreRefusesChangeNothingAndSaySo) {
    auto oneTime = storePlan(berlin(2025, 3, 11, 9, 30), 20, groceries, 0);
    // The monthly plan shows two rows of 45, February and March. rowWith() returns the first
    // match, so the February one is paid.
    auto monthly = storePlan(berlin(2025, 2, 8, 9), 45, groceries);
    AppWideSettings::setNotificationSettings(2);
    openPlanner();
    // Counts registered rows of the given sum, that is payments that reached the store.
    // to_string() writes 45 as 45.000000, which SQL compares as a number.
    const auto stored = [&](double sum) {
        return count("SELECT COUNT(*) FROM `transactions` WHERE `sum` = " + std::to_string(sum) +
                     " AND `isDeleted` = 0 AND `transactionClassType` = 0");
    };
    const auto rowWith = [&](double sum) -> std::optional<ui::IndexPath> {
        for (int64_t section = 0; section < int64_t(screen->sectionTypes().size()); ++section) {
            auto items = screen->itemsInSection(section);
            for (int64_t row = 0; row < int64_t(items->size()); ++row) {
                auto t = std::dynamic_pointer_cast<Transaction>((*items)[size_t(row)]);
                if (t && t->sum() == sum) {
                    return ui::IndexPath::forRow(row, section);
                }
            }
        }
        return std::nullopt;
    };
    // Looks the row up afresh on each call and gives the transaction the screen holds now, or null
    // if none has that sum.
    const auto shown = [&](double sum) {
        auto path = rowWith(sum);
        return path ? std::dynamic_pointer_cast<Transaction>(
                          (*screen->itemsInSection(path->section))[size_t(path->row)])
                    : nullptr;
    };
    // Closing the alert is part of the check, as the next action may present another one. A failed
    // ASSERT in here leaves only the lambda, not the test.
    const auto expectFailureAlert = [&] {
        auto alert =
            std::dynamic_pointer_cast<ui::AlertController>(screen->presentedViewController());
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->message(), "The transaction could not be saved. Please try again.");
        EXPECT_TRUE(alert->tapButtonWithTitle(alert->actions()[0]->title()));
        ui::testing::runUntilIdle();
    };
    const int64_t dueAt = int64_t(berlin(2025, 3, 11, 9, 30).timeIntervalSince1970());
    // Both kinds of write are refused, so it does not matter whether an action adds a row or
    // changes one. This comes after the plans are stored and the first load is done, since storing
    // them needs writes.
    failWritesTo("transactions", "INSERT");
    failWritesTo("transactions", "UPDATE");

    // Pay the February occurrence of the monthly plan, then the one-time plan.
    for (double sum : {45.0, 20.0}) {
        SCOPED_TRACE(sum);
        // The object is held from before the action, so the checks below see whether it was
        // changed in memory ahead of the failed write; shown() then checks what the list holds.
        auto record = shown(sum);
        ASSERT_TRUE(record);
        const auto dateBefore = record->date();
        screen->didSelectSwipeButton(*screen->tableView(), 1, *rowWith(sum));
        settle();
        expectFailureAlert();
        EXPECT_EQ(stored(sum), 0);
        EXPECT_TRUE(record->isPlanned());
        EXPECT_EQ(record->date(), dateBefore);
        ASSERT_TRUE(shown(sum));
        EXPECT_TRUE(shown(sum)->isPlanned());
    }
    // Reschedule the one-time plan by a week.
    screen->didSelectSwipeButton(*screen->tableView(), 2, *rowWith(20));
    ui::testing::runUntilIdle();
    auto sheet = std::dynamic_pointer_cast<ui::AlertController>(screen->presentedViewController());
    ASSERT_TRUE(sheet);
    // The third action is the one for a week; the second, for three days, is used in the test of
    // the buttons.
    EXPECT_TRUE(sheet->tapButtonWithTitle(sheet->actions()[2]->title()));
    settle();
    expectFailureAlert();
    // The date is compared in three places: the object handed to the ledger, the row on the screen
    // and the stored row. All three must still say 11 March, 09:30.
    EXPECT_EQ(oneTime->date(), berlin(2025, 3, 11, 9, 30));
    EXPECT_EQ(shown(20)->date(), berlin(2025, 3, 11, 9, 30));
    EXPECT_EQ(count("SELECT `date` FROM `transactions` WHERE `primaryKey` = '" +
                    oneTime->primaryKey() + "'"),
              dueAt);

    allowWritesTo("transactions", "INSERT");
    allowWritesTo("transactions", "UPDATE");
    // The same action as in the loop, now with writes allowed. That it succeeds shows that the
    // failure left the row usable.
    screen->didSelectSwipeButton(*screen->tableView(), 1, *rowWith(45));
    settle();
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    // Exactly one payment: the refused attempt must not be stored late next to the new one.
    EXPECT_EQ(stored(45), 1);
    const auto paid = screen->paidTransactions();
    EXPECT_TRUE(std::any_of(paid->begin(), paid->end(), [](const auto& item) {
        auto t = std::dynamic_pointer_cast<Transaction>(item);
        return t && t->sum() == 45 && t->isRegistered();
    }));
    (void)monthly;
}

// The usage record of a swipe: only past 15 launches, never on a tablet, never without a
// transaction; the reschedule adds its days.
TEST_F(PlannerTest, SwipeUsageRecords) {
    // Made but not stored, because the record is built from the object alone.
    auto planned = make(Transaction::kExpense, 1, berlin(2025, 3, 11, 9), 20, groceries);
    // 15 launches are still too few and 16 are enough. The next two calls use 16, so that only the
    // tablet flag or the missing transaction can be the reason for the empty result.
    EXPECT_FALSE(MainBillsViewController::swipeActionRecord(1, planned.get(), 15, false, 0, std::nullopt));
    EXPECT_FALSE(MainBillsViewController::swipeActionRecord(1, planned.get(), 16, true, 0, std::nullopt));
    EXPECT_FALSE(MainBillsViewController::swipeActionRecord(1, nullptr, 16, false, 0, std::nullopt));
    // The days appear because the last argument has a value. The text is compared as a whole, with
    // its line breaks and the spelling resheduleDays, so changing any of it breaks this test.
    EXPECT_EQ(MainBillsViewController::swipeActionRecord(2, planned.get(), 16, false, 0, 3),
              "\n \nPerformTransactionSwipeAction: {mainTab = Today; resheduleDays = 3; "
              "swipeAction = Later; transactionClassType = Planned; transactionType = Expense;}\n \n");
    // Index 4 still has a name, and 5 gives an empty optional instead of a fallback name.
    EXPECT_EQ(MainBillsViewController::mainTabNameForIndex(4), "More");
    EXPECT_FALSE(MainBillsViewController::mainTabNameForIndex(5));
}

// The hint row's system action hides it above the visible top; pulling at least 60 % of it
// back into view brings it back for good.
TEST_F(PlannerTest, GoalsHintHidesAboveTheTopAndComesBackWhenPulled) {
    store(Transaction::kExpense, 0, berlin(2025, 3, 10, 8, 30), 12.5, bakery);
    // The open profile's settings, in a file of the test's sandbox.
    struct ProfileSettings : SettingsEnvironment {
        std::shared_ptr<BaseSettingsHandler> openProfileSettingsHandler() override { return handler; }
        std::shared_ptr<SettingsHandler> handler;
    };
    // This local variable hides the fixture's member of the same name for the rest of the test;
    // openPlanner() still uses the member.
    auto environment = std::make_shared<ProfileSettings>();
    environment->handler = SettingsHandler::initWithSettingsFilePath(root() / "Settings.plist");
    // Installed before openPlanner(), so that the screen works with these settings from its first
    // load on.
    SettingsEnvironment::setShared(environment);
    // The destructor resets the shared environment on each way out of the test, also when an
    // ASSERT returns early.
    struct Restore {
        ~Restore() { SettingsEnvironment::setShared(nullptr); }
    } restore;
    auto settings = environment->handler;
    ASSERT_TRUE(settings);
    openPlanner();
    auto table = screen->tableView();
    const auto hint = ui::IndexPath::forRow(0, 0);
    // Only the hint row has a system swipe action; a transaction row gives null and uses its own
    // button panel.
    EXPECT_EQ(screen->tableViewTrailingSwipeActionsConfigurationForRowAtIndexPath(
                  *table, firstRowOf(MainBillsViewController::kSectionPaid)),
              nullptr);
    auto configuration = screen->tableViewTrailingSwipeActionsConfigurationForRowAtIndexPath(*table, hint);
    ASSERT_TRUE(configuration);
    ASSERT_EQ(configuration->actions().size(), 1u);
    EXPECT_FALSE(configuration->performsFirstActionWithFullSwipe());
    auto action = configuration->actions()[0];
    EXPECT_TRUE(action->image());
    // The colour is almost, but not fully, transparent, and the narrow tolerance would reject an
    // alpha of 0.
    EXPECT_NEAR(action->backgroundColor().alpha(), 0.0001, 1e-9);
    bool done = false;
    // The handler is called as the table would call it. It must report back through the completion
    // before it returns, since done is checked without running any queue.
    action->handler()(*action, *table, [&](bool performed) { done = performed; });
    EXPECT_TRUE(done);
    EXPECT_TRUE(settings->isGoalsSectionHintHidden());
    auto cell = table->cellForRowAtIndexPath(hint);
    ASSERT_TRUE(cell);
    // The lower edge of the hint row in the table's content, which includes whatever lies above
    // the row and not just its height.
    const double bottom = cell->frame().origin.y + cell->frame().size.height;
    EXPECT_GT(bottom, 0);
    // A negative top inset moves the resting position down by that much: with a lower edge at 50
    // the inset is -50, and the table rests with the hint just above its visible top.
    EXPECT_DOUBLE_EQ(table->contentInset().top, -bottom);
    // The row stays; a reload keeps it hidden.
    EXPECT_TRUE(std::dynamic_pointer_cast<GoalsSectionHintViewModel>(screen->itemAtIndexPath(hint)));
    screen->reloadTableView();
    // A reload must neither reset the inset nor add to it a second time.
    EXPECT_DOUBLE_EQ(table->contentInset().top, -bottom);

    // The largest offset at which enough of the row is in view. A smaller offset means a longer
    // pull, so reach + 1 falls short by one point and keeps the hint hidden, while reach itself
    // brings it back.
    const double reach = std::ceil(bottom * MainBillsViewController::kHintPullFraction);
    table->setContentOffset({0, reach + 1});
    // The check runs when the finger lifts; false says that the table does not go on scrolling.
    screen->scrollViewDidEndDragging(*table, false);
    EXPECT_TRUE(settings->isGoalsSectionHintHidden());
    table->setContentOffset({0, reach});
    screen->scrollViewDidEndDragging(*table, false);
    EXPECT_FALSE(settings->isGoalsSectionHintHidden());
    // The inset returns to 0 along with the flag, so the hint rests in view again and later loads
    // find it shown.
    EXPECT_DOUBLE_EQ(table->contentInset().top, 0);
}

}  // namespace
}  // namespace orv
