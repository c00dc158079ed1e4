/*
 * Checks the planner screen's static helpers without creating the screen: first the size and
 * layout rules, then the loading of a calendar page from stored transactions. The load tests write
 * plans and payments through the ledger logic, call loadPage with an explicit range, current time
 * and reminder setting, and compare the returned lists and day marks. The fixture's clock and the
 * default time given to loadPage are the same moment, so a change to one needs the same change to
 * the other.
 */
#include "app/features/planner/MainBillsViewController_iPad.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Periodicity.h"
#include "app/core/model/Transaction.h"
#include "app/features/planner/BillsViewController.h"
#include "app/kit/ledger/rows/testing/RowsTestSupport.h"
#include "platform/foundation/Clock.h"

namespace orv {
namespace {

using testing::berlin;
using Screen = MainBillsViewController_iPad;

TEST(PadPlannerSizes, CalendarSizesByDeviceClassAndTheLayoutThresholds) {
    struct Case {
        const char* name;
        bool gen7, pro, pro10;
        fnd::Size portrait, compact, landscape;
    };
    // The last row sets two flags at once to pin the precedence: with gen7 and pro both true the
    // portrait size must be 768 by 420, not 1024 by 650.
    const Case cases[] = {
        {"gen 7", true, false, false, {768, 420}, {320, 320}, {482, 700}},
        {"pro", false, true, false, {1024, 650}, {678, 495}, {732, 903}},
        {"pro 10", false, false, true, {768, 420}, {320, 320}, {482, 720}},
        {"other", false, false, false, {768, 420}, {320, 320}, {482, 647}},
        {"gen 7 wins over pro", true, true, false, {768, 420}, {320, 320}, {482, 700}},
    };
    for (const auto& c : cases) {
        const auto sizes = Screen::calendarSizesForDevice(c.gen7, c.pro, c.pro10);
        EXPECT_EQ(sizes.portrait, c.portrait) << c.name;
        EXPECT_EQ(sizes.compactPortrait, c.compact) << c.name;
        EXPECT_EQ(sizes.landscape, c.landscape) << c.name;
    }
    // Each pair straddles a boundary. The portrait limit is exclusive, so 1024 is already
    // landscape, while the compact limit is inclusive, so 320 is still compact. Passing true
    // selects the larger limits, 1366 and 678.
    EXPECT_TRUE(Screen::isPortraitLayout(1023, false));
    EXPECT_FALSE(Screen::isPortraitLayout(1024, false));
    EXPECT_TRUE(Screen::isPortraitLayout(1365, true));
    EXPECT_FALSE(Screen::isPortraitLayout(1366, true));
    EXPECT_TRUE(Screen::isCompactWidth(320, false));
    EXPECT_FALSE(Screen::isCompactWidth(321, false));
    EXPECT_TRUE(Screen::isCompactWidth(678, true));
    EXPECT_FALSE(Screen::isCompactWidth(679, true));
}

class PadPlannerLoadTest : public testing::RowsLedgerTest {
protected:
    ui::Environment screenEnvironment() const override { return ui::Environment::pad(); }
    void SetUp() override {
        RowsLedgerTest::SetUp();
        // The base SetUp has to run first, because the provider used below comes from it. The
        // assertion ends SetUp before a failed cast could be dereferenced, and the test body is
        // then skipped.
        auto clock = std::dynamic_pointer_cast<fnd::ManualClock>(fnd::Clock::installed());
        ASSERT_TRUE(clock);
        clock->setNow(berlin(2025, 3, 10, 10));
        transactions = provider->getLogic<TransactionLogic>();
        groceries = category("Groceries", Categories::kExpense);
    }
    std::shared_ptr<Transaction> storePlan(fnd::Date first, double sum, int64_t periodicity) {
        auto plan = make(Transaction::kExpense, Transaction::kClassPlanned, first, sum, groceries);
        auto rule = Periodicity::create();
        rule->setPeriodicityType(periodicity);
        plan->setPeriodicity(rule);
        // EXPECT is needed here because gtest's ASSERT macros return without a value and would not
        // compile in a function that returns a plan.
        EXPECT_TRUE(transactions->addObject(plan).ok());
        return plan;
    }
    void store(fnd::Date date, double sum) {
        EXPECT_TRUE(transactions->addObject(make(Transaction::kExpense, 0, date, sum, groceries)).ok());
    }
    // March 2025's page: 23 February to 5 April.
    std::optional<Screen::PageData> march(int64_t reminder, fnd::Date now = berlin(2025, 3, 10, 10)) {
        return Screen::loadPage(*transactions, berlin(2025, 2, 23), berlin(2025, 4, 5, 23, 59, 59),
                                now, reminder);
    }
    // Keeps the list's order, so comparing the result checks sorting as well as content.
    static std::vector<double> sums(const Screen::TransactionList& list) {
        std::vector<double> out;
        for (const auto& t : list) {
            out.push_back(t->sum());
        }
        return out;
    }
    std::shared_ptr<TransactionLogic> transactions;
    std::shared_ptr<Categories> groceries;
};

// A plan three days ahead is due soon with reminder leads of 7, 5 and 3 days, not with 1 day or
// with reminders off.
TEST_F(PadPlannerLoadTest, APlanThreeDaysAheadIsDueSoonOnlyWithinTheReminderLead) {
    storePlan(berlin(2025, 3, 13, 9), 45, 0);
    struct Case {
        int64_t reminder;
        bool listed;
    };
    // The reminder is a choice, not a number of days: 0, 1, 2 and 3 stand for leads of 7, 5, 3 and
    // 1 days, and -1 is off. Choice 2 is the edge case, since 10 to 13 March is exactly three
    // calendar days.
    const Case cases[] = {{0, true}, {1, true}, {2, true}, {3, false}, {-1, false}};
    for (const auto& c : cases) {
        auto page = march(c.reminder);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->todayPlanned.size(), c.listed ? 1u : 0u) << c.reminder;
        // The calendar mark ignores the lead: the day, keyed as year, month and day digits, stays
        // marked even when todayPlanned is empty.
        EXPECT_EQ(page->planned.count(20250313), 1u);
    }
}

// The February occurrence of a monthly plan is overdue: listed today while the page holds
// today, marked on no day outside the page; a later page (without today) has no today lists.
TEST_F(PadPlannerLoadTest, AnOverdueOccurrenceIsListedTodayAndNeighbourDaysAreNotListed) {
    storePlan(berlin(2025, 1, 8, 9), 45, 4);
    store(berlin(2025, 3, 10, 8), 12);
    store(berlin(2025, 2, 25, 8), 7);  // a neighbouring month's day on the page
    // With reminders off, upcoming plans cannot enter todayPlanned, so whatever it holds is there
    // for being overdue.
    auto page = march(-1);
    ASSERT_TRUE(page);
    // January, February and March 8, oldest first.
    EXPECT_EQ(sums(page->todayPlanned), (std::vector<double>{45, 45, 45}));
    // All three sums are 45, so only the date can show that the oldest occurrence comes first. It
    // also shows that overdue occurrences from before the page's start on 23 February are still
    // listed.
    EXPECT_EQ(page->todayPlanned.front()->date(), std::optional<fnd::Date>(berlin(2025, 1, 8, 9)));
    EXPECT_EQ(page->overdue, (std::set<int64_t>{20250308}));  // only the page.s days are marked
    EXPECT_EQ(page->registered, (std::set<int64_t>{20250225, 20250310}));
    EXPECT_EQ(sums(page->todayPaid), (std::vector<double>{12}));
    // The page's lists carry the neighbour's day; the month's filter leaves it out.
    EXPECT_EQ(sums(page->calendarPaid), (std::vector<double>{12, 7}));

    // The current time stays at 10 March, before this page begins, so even the widest lead lists
    // nothing for today. Of the monthly occurrences only 8 April is marked, as 8 March precedes
    // the range and 8 May follows its end on 3 May.
    auto april = Screen::loadPage(*transactions, berlin(2025, 3, 30), berlin(2025, 5, 3, 23, 59, 59),
                                  berlin(2025, 3, 10, 10), 0);
    ASSERT_TRUE(april);
    EXPECT_TRUE(april->todayPlanned.empty());
    EXPECT_TRUE(april->todayPaid.empty());
    EXPECT_EQ(april->planned, (std::set<int64_t>{20250408}));
    EXPECT_TRUE(april->overdue.empty());
    // A cancelled load answers nothing.
    EXPECT_FALSE(Screen::loadPage(*transactions, berlin(2025, 2, 23), berlin(2025, 4, 5), berlin(2025, 3, 10),
                                  0, [] { return true; }));
}

}  // namespace
}  // namespace orv
