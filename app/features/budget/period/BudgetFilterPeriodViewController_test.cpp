/*
 * Drives the period list through its public methods and checks the rows it builds, the reports it
 * sends and what reaches the stored settings. The tests work on a screen that has already loaded,
 * except one that calls the static row builder directly; they then extend the list, pick a row or
 * hand back a period from the settings screen. Since loading happens on a queue, rows and reports
 * are read after that queue and the main loop have been drained.
 */
#include "app/features/budget/period/BudgetFilterPeriodViewController.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/features/budget/period/BudgetSettingsFilterPeriodViewController.h"
#include "app/features/budget/period/testing/BudgetPeriodTestFixture.h"
#include "platform/ui/StoryboardSegue.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/ui/TableView.h"
#include "platform/ui/testing/Driving.h"

namespace orv {
namespace {

using fnd::testing::utc;

// The report handler captures the fixture, so the fixture has to outlive the screens; they are
// locals of the test bodies, which end first.
class BudgetPeriodListTest : public testing::BudgetPeriodTest {
protected:
    // The period and handler are set before the view loads, because loading the view is what
    // starts the first fill around the period.
    std::shared_ptr<BudgetFilterPeriodViewController> list(const BudgetPeriod& chosen) {
        auto screen = ui::create<BudgetFilterPeriodViewController>();
        screen->setPeriod(chosen);
        screen->setPeriodChanged([this](const BudgetPeriod& period, bool picked) {
            // A period without a start is recorded as second 0 of the epoch, so a missing date
            // shows up as a wrong value instead of an empty optional being read.
            reported.push_back({period.startDate().value_or(fnd::Date(0)), picked});
        });
        screen->loadViewIfNeeded();
        settle(*screen);
        return screen;
    }
    // Alternates between the load queue and the main loop, since work finished on one can enqueue
    // work on the other. The queue must not be suspended here: with operations pending, the wait
    // would not return.
    void settle(BudgetFilterPeriodViewController& screen) {
        for (int round = 0; round < 3; ++round) {
            screen.loadDataQueue()->waitUntilAllOperationsAreFinished();
            ui::testing::runUntilIdle();
        }
    }
    // Every period starts the second after the one before it ends.
    static void expectAdjacent(const std::vector<BudgetPeriod>& rows) {
        // Begins at 1 because each row is compared with its predecessor; a list of no rows or one
        // row passes unchecked, so callers assert the size first.
        for (size_t i = 1; i < rows.size(); ++i) {
            BudgetPeriod before = rows[i - 1];
            // A failed fatal assertion leaves this helper, not the test that called it.
            ASSERT_TRUE(before.endDate() && rows[i].startDate());
            EXPECT_EQ(before.endDate()->timeIntervalSince1970() + 1,
                      rows[i].startDate()->timeIntervalSince1970())
                << "row " << i;
        }
    }
    // The period must have a start date, as the optional is read without a check.
    static fnd::Date startOf(const BudgetPeriod& period) { return *period.startDate(); }

    struct Report {
        fnd::Date start;
        bool picked;
    };
    std::vector<Report> reported;
};

TEST_F(BudgetPeriodListTest, TwentyFourPeriodsCentredOnTheChosenOneAndTwelveMoreAtEitherEnd) {
    struct Case {
        const char* label;
        int32_t type;
        fnd::Date start;
        // The starts of rows 12, 13 and 0, and whether row 12 carries the check mark.
        fnd::Date row12;
        fnd::Date next;
        fnd::Date first;
        bool checked;
    };
    // Row 0 lies twelve periods before the chosen start: 12 March less 12 days is 28 February, 5
    // March less 84 days is 11 December, and 1 January 2025 less 12 quarters is 1 January 2022.
    const std::vector<Case> cases = {
        {"day", 1, utc(2025, 3, 12), utc(2025, 3, 12), utc(2025, 3, 13), utc(2025, 2, 28), true},
        // A week from a Wednesday: every row starts on a Wednesday.
        {"week", 2, utc(2025, 3, 5), utc(2025, 3, 5), utc(2025, 3, 12), utc(2024, 12, 11), true},
        // Twelve months back from 31 January 2025 is 31 January 2024; from there the
        // calendar's clamping moves the begin day to the 29th (29 February 2024), so no row
        // starts on 31 January 2025 and none is checked. The month after 29 January 2025 ends
        // on 27 February.
        {"month", 4, utc(2025, 1, 31), utc(2025, 1, 29), utc(2025, 2, 28), utc(2024, 1, 31), false},
        {"quarter", 6, utc(2025, 1, 1), utc(2025, 1, 1), utc(2025, 4, 1), utc(2022, 1, 1), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto screen = list(period(c.type, c.start));
        const auto& rows = screen->dataArray();
        ASSERT_EQ(rows.size(), 24U);
        EXPECT_EQ(startOf(rows[12]), c.row12);
        EXPECT_EQ(startOf(rows[13]), c.next);
        EXPECT_EQ(startOf(rows[0]), c.first);
        expectAdjacent(rows);
        for (const auto& row : rows) {
            EXPECT_EQ(row.periodicityType(), c.type);
        }
        auto table = screen->tableView();
        ASSERT_TRUE(table);
        for (int64_t row = 0; row < 24; ++row) {
            // A table keeps cells for visible rows, so each row is scrolled into view before its
            // cell is requested.
            table->scrollToRowAtIndexPath(ui::IndexPath::forRow(row, 0),
                                          ui::TableViewScrollPosition::Middle, false);
            auto cell = table->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0));
            ASSERT_TRUE(cell);
            EXPECT_EQ(cell->accessoryView() != nullptr, c.checked && row == 12) << row;
        }
        if (c.checked) {
            EXPECT_EQ(screen->selectedIndexPath(), std::optional(ui::IndexPath::forRow(12, 0)));
        }

        // Appending leaves existing indexes alone, so row 12 must still hold the same period among
        // the 36.
        screen->addPeriodToEnd();
        settle(*screen);
        ASSERT_EQ(screen->dataArray().size(), 36U);
        EXPECT_EQ(startOf(screen->dataArray()[12]), c.row12);
        expectAdjacent(screen->dataArray());
        screen->addPeriodToBegin();
        settle(*screen);
        ASSERT_EQ(screen->dataArray().size(), 48U);
        // The former first row is row 12 now.
        EXPECT_EQ(startOf(screen->dataArray()[12]), c.first);
        // Twelve rows inserted in front move the chosen period from row 12 to row 24.
        EXPECT_EQ(startOf(screen->dataArray()[24]), c.row12);
        expectAdjacent(screen->dataArray());
        EXPECT_EQ(table->numberOfRowsInSection(0), 48);
    }
}

// Each end is one calendar month after the start, less a second. 31 January plus a month clamps to
// 28 February, so the first period ends on 27 February at 23:59:59; the next starts on the 28th,
// and that day then carries on into March.
TEST_F(BudgetPeriodListTest, MonthsFromTheThirtyFirstFollowTheCalendarsClamping) {
    std::vector<BudgetPeriod> rows;
    BudgetFilterPeriodViewController::addPeriodFrom(period(4, utc(2025, 1, 31)), utc(2025, 1, 31),
                                                    3, rows);
    ASSERT_EQ(rows.size(), 3U);
    EXPECT_EQ(*rows[0].endDate(), utc(2025, 2, 27, 23, 59, 59));
    EXPECT_EQ(startOf(rows[1]), utc(2025, 2, 28));
    EXPECT_EQ(*rows[1].endDate(), utc(2025, 3, 27, 23, 59, 59));
    EXPECT_EQ(startOf(rows[2]), utc(2025, 3, 28));
}

TEST_F(BudgetPeriodListTest, ExtensionsWaitForAPendingLoadAndAPickSavesNothing) {
    auto screen = list(period(4, utc(2025, 3, 1)));
    // While a load is pending, neither end grows.
    auto queue = screen->loadDataQueue();
    // Suspending the queue holds the load in its pending state, so both extension calls are sure
    // to arrive before it finishes.
    queue->setSuspended(true);
    screen->loadData();
    screen->addPeriodToEnd();
    screen->addPeriodToBegin();
    // Resumed before settling, which waits for the queue to empty. Had the extensions been
    // accepted, the list would hold more than 24 rows.
    queue->setSuspended(false);
    settle(*screen);
    EXPECT_EQ(screen->dataArray().size(), 24U);

    // A drag that ends where it began adds nothing.
    auto table = screen->tableView();
    screen->scrollViewWillBeginDragging(*table);
    screen->scrollViewDidEndDragging(*table, false);
    settle(*screen);
    EXPECT_EQ(screen->dataArray().size(), 24U);

    // Read before the pick, so the later comparison holds whatever type the settings start with.
    const int64_t storedType = settings->budgetFiltrPeriod();
    // March sits at row 12, so row 14 is two months later, 1 May.
    screen->tableViewDidSelectRowAtIndexPath(*table, ui::IndexPath::forRow(14, 0));
    ASSERT_EQ(reported.size(), 1U);
    EXPECT_TRUE(reported[0].picked);
    EXPECT_EQ(reported[0].start, utc(2025, 5, 1));
    EXPECT_EQ(startOf(screen->period()), utc(2025, 5, 1));
    EXPECT_EQ(settings->budgetFiltrPeriod(), storedType);
    EXPECT_FALSE(settings->budgetPeriodBeginDate(4));
}

// The returned period changes the type from 4 to 2, so this also shows that the rows are rebuilt
// with the new type and not merely moved to a new date.
TEST_F(BudgetPeriodListTest, APeriodFromTheSettingsScreenIsSavedReportedAndRecentred) {
    auto screen = list(period(4, utc(2025, 3, 1)));
    screen->settingsReturned(period(2, utc(2025, 3, 5)));
    settle(*screen);
    ASSERT_EQ(reported.size(), 1U);
    EXPECT_FALSE(reported[0].picked);
    EXPECT_EQ(settings->budgetFiltrPeriod(), 2);
    // Begin dates are stored per type, hence the lookup under 2, the type of the returned period.
    EXPECT_EQ(settings->budgetPeriodBeginDate(2), utc(2025, 3, 5));
    ASSERT_EQ(screen->dataArray().size(), 24U);
    EXPECT_EQ(startOf(screen->dataArray()[12]), utc(2025, 3, 5));
    EXPECT_EQ(screen->dataArray()[12].periodicityType(), 2);
}

// Runs the same route twice, through the segue and the settings screen's closing, and differs only
// in the balance flag. The begin date is stored when the flag is off and left unset when it is on,
// while the list takes the new period both times.
TEST_F(BudgetPeriodListTest, ForTheTransactionListTheSettingsScreenLeavesTheBudgetPeriodAlone) {
    for (const bool onBalance : {false, true}) {
        SCOPED_TRACE(onBalance);
        auto screen = list(period(4, utc(2025, 3, 1)));
        if (onBalance) {
            // No profile is open here: the list keeps the period it was given.
            screen->setShowOnBalance(true);
        }
        auto segue = ui::Segues::make(BudgetFilterPeriodViewController::kSettingsSegue, screen);
        ASSERT_TRUE(segue);
        // Called directly in place of a navigation; it must come before the settings screen loads
        // its view, so that screen starts out prepared.
        screen->prepareForSegue(*segue, nullptr);
        auto settingsScreen = std::dynamic_pointer_cast<BudgetSettingsFilterPeriodViewController>(
            segue->destinationViewController());
        ASSERT_TRUE(settingsScreen);
        settingsScreen->loadViewIfNeeded();
        settingsScreen->pickStartDate(utc(2025, 3, 5));
        settingsScreen->prepereClose();
        settle(*screen);
        EXPECT_EQ(settings->budgetPeriodBeginDate(4).has_value(), !onBalance);
        ASSERT_FALSE(reported.empty());
        // Reports accumulate over both passes, so the latest one is examined.
        EXPECT_FALSE(reported.back().picked);
        EXPECT_EQ(startOf(screen->period()), utc(2025, 3, 5));
        // Clears the date stored by the first pass, which would otherwise still be found in the
        // second, where none is expected.
        settings->removeBudgetPeriodBeginDateForPeriodType(4);
    }
}

}  // namespace
}  // namespace orv
