/*
 * Saves, removes and offers plans for one category in a test database and compares the resulting
 * rows, written out as a single string per series, with the expected ones. Stored lines are set up
 * through plan(), while the line under test goes through savePlanItem, so that the overlap
 * resolution runs as part of a real save. Several tests also look at the sync journal and at
 * objects already in memory, because a failed save must restore those along with the rows. Bounds
 * of stored lines are given with the global helpers, dates handed to the editing methods with the
 * Berlin ones.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/budgets/testing/BudgetTestSupport.h"
#include "app/core/model/Currency.h"

namespace orv {
namespace {

using testing::berlin;
using testing::globalDay;
using testing::globalDayEnd;

class PlanSeriesTest : public testing::BudgetTest {
protected:
    void SetUp() override {
        // The base has to be set up first, since creating the category needs its database.
        BudgetTest::SetUp();
        food = category("Food", Categories::kExpense);
    }
    // A new line of the category saved as the budget editor saves it.
    bool save(fnd::Date begin, std::optional<fnd::Date> end, int type, double sum = 40,
              std::shared_ptr<PlanItem> item = nullptr, const std::string& currency = "EUR") {
        // Tests that need the object afterwards, to save it again or to see what a failure left in
        // it, pass their own line; otherwise a fresh one is made.
        if (!item) {
            item = PlanItem::create();
        }
        // A new rule object for each save, with type 1 repeating by day, 4 by month and 5 by year.
        // Count and custom flag keep their defaults.
        auto rule = Periodicity::create();
        rule->setPeriodicityType(type);
        PlanItemLogic::Values values;
        values.sum = sum;
        values.currency = provider->getLogic<CurrencyLogic>()->getCurrency(currency);
        values.beginDate = begin;
        values.endDate = end;
        values.periodicity = rule;
        return plans->savePlanItem(item, food, values);
    }

    std::shared_ptr<Categories> food;
};

// One row of the table: what is stored, what is then saved and how the series must read. The
// initialisers are positional, so the order of the fields matters.
struct SeriesCase {
    const char* name;
    // Stored lines: begin, end (none: open), repeat type.
    struct Stored {
        fnd::Date begin;
        std::optional<fnd::Date> end;
        int type;
    };
    std::vector<Stored> stored;
    fnd::Date begin;
    std::optional<fnd::Date> end;
    int type;
    // Lines as begin..end in ascending order, parted by a blank; an open line has nothing after
    // the dots.
    const char* expected;
};

TEST_F(PlanSeriesTest, SavingAPlanMakesRoomForItInTheSeries) {
    // Between them the cases reach each branch of the resolution: split, delete, move behind, cut
    // short and leave alone. In the last one 31 March 2024 has just 23 hours in Berlin, so adding
    // or subtracting a fixed 24 hours would miss the day bounds around it.
    const std::vector<SeriesCase> cases = {
        {"month inside a year splits the year",
         {{globalDay(2024, 1, 1), globalDayEnd(2024, 12, 31), 5}},
         globalDay(2024, 3, 1),
         globalDayEnd(2024, 3, 31),
         4,
         "2024-01-01..2024-02-29 23:59:59 2024-03-01..2024-03-31 23:59:59 "
         "2024-04-01..2024-12-31 23:59:59"},
        {"open plan deletes every later plan and ends the running one",
         {{globalDay(2024, 1, 1), std::nullopt, 4},
          {globalDay(2024, 6, 1), globalDayEnd(2024, 6, 30), 4},
          {globalDay(2024, 8, 1), std::nullopt, 4}},
         globalDay(2024, 5, 1),
         std::nullopt,
         4,
         "2024-01-01..2024-04-30 23:59:59 2024-05-01.."},
        {"covering plan deletes the covered one",
         {{globalDay(2024, 3, 1), globalDayEnd(2024, 3, 31), 4}},
         globalDay(2024, 2, 1),
         globalDayEnd(2024, 4, 30),
         4,
         "2024-02-01..2024-04-30 23:59:59"},
        {"later plan is moved behind the new one",
         {{globalDay(2024, 4, 1), globalDayEnd(2024, 6, 30), 4}},
         globalDay(2024, 3, 1),
         globalDayEnd(2024, 4, 30),
         4,
         "2024-03-01..2024-04-30 23:59:59 2024-05-01..2024-06-30 23:59:59"},
        {"plan starting on the 31st is cut and resumed",
         {{globalDay(2024, 1, 31), std::nullopt, 4}},
         globalDay(2024, 3, 1),
         globalDayEnd(2024, 3, 31),
         4,
         "2024-01-31..2024-02-29 23:59:59 2024-03-01..2024-03-31 23:59:59 2024-04-01.."},
        {"plan ended before the new one stays",
         {{globalDay(2024, 1, 1), globalDayEnd(2024, 1, 31), 4}},
         globalDay(2024, 3, 1),
         std::nullopt,
         4,
         "2024-01-01..2024-01-31 23:59:59 2024-03-01.."},
        {"plan across a summer-time change keeps whole days",
         {{globalDay(2024, 3, 1), std::nullopt, 4}},
         globalDay(2024, 3, 31),
         globalDayEnd(2024, 3, 31),
         1,
         "2024-03-01..2024-03-30 23:59:59 2024-03-31..2024-03-31 23:59:59 2024-04-01.."},
    };
    int caseNumber = 0;
    for (const SeriesCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The category is shared by all cases, so lines left by the previous one would show up in
        // the series string.
        sql("DELETE FROM `planItem`");
        ++caseNumber;
        int index = 0;
        for (const auto& stored : c.stored) {
            // The case number is part of the key, so no case reuses the key of a line that an
            // earlier one stored.
            plan("case" + std::to_string(caseNumber) + "-" + std::to_string(index++), "Food", 40,
                 stored.begin, stored.end, stored.type);
        }
        ASSERT_TRUE(save(c.begin, c.end, c.type));
        EXPECT_EQ(series("Food"), c.expected);
        // Every line has a key and a rule of its own.
        EXPECT_EQ(count("SELECT COUNT(DISTINCT `periodicityPrimaryKey`) FROM `planItem`"),
                  count("SELECT COUNT(*) FROM `planItem`"));
    }
}

TEST_F(PlanSeriesTest, SplitYearKeepsItsKeyForTheHeadAndCopiesTheTail) {
    plan("year", "Food", 1200, globalDay(2024, 1, 1), globalDayEnd(2024, 12, 31), 5);
    ASSERT_TRUE(save(globalDay(2024, 3, 1), globalDayEnd(2024, 3, 31), 4));
    // The row with the old key is shortened in place and becomes the head.
    EXPECT_EQ(text("SELECT datetime(`endDate`, 'unixepoch') FROM `planItem` WHERE "
                   "`primaryKey`='year'"),
              "2024-02-29 23:59:59");
    // The tail is recognised by its begin on 1 April and a key other than the old one. It carries
    // the full 1200, as a split does not divide the sum.
    EXPECT_EQ(count("SELECT COUNT(*) FROM `planItem` WHERE `sum` = 1200 AND `beginDate` = " +
                    std::to_string(int64_t(globalDay(2024, 4, 1).timeIntervalSince1970())) +
                    " AND `primaryKey` <> 'year'"),
              1);
    // Journal: the head edited, the tail and the new line added.
    EXPECT_EQ(count("SELECT COUNT(*) FROM `sync` WHERE `tableName`='planItem' AND `action`=1"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM `sync` WHERE `tableName`='planItem' AND `action`=2"), 1);
}

TEST_F(PlanSeriesTest, SavingAStoredKeyAgainUpdatesItsRow) {
    auto line = PlanItem::create();
    ASSERT_TRUE(save(globalDay(2024, 3, 1), globalDayEnd(2024, 3, 31), 4, 100, line));
    // The same line saved again with other values (as a change received again does).
    ASSERT_TRUE(save(globalDay(2024, 2, 1), globalDayEnd(2024, 3, 31), 4, 250, line));
    EXPECT_EQ(count("SELECT COUNT(*) FROM `planItem`"), 1);
    EXPECT_EQ(text("SELECT `sum` FROM `planItem` WHERE `primaryKey`=" + quoted(line->primaryKey())),
              "250.0");
    EXPECT_EQ(series("Food"), "2024-02-01..2024-03-31 23:59:59");
}

TEST_F(PlanSeriesTest, AFailedSaveLeavesTheSeriesRowsObjectsAndJournalAsTheyWere) {
    struct Case {
        const char* table;
        const char* operation;
        const char* currency;
    };
    // Failing while the year is split (the tail's rule), and after the line is stored (its
    // currency made a favourite).
    const std::vector<Case> cases = {{"periodicity", "INSERT", "EUR"},
                                     {"currency", "UPDATE", "USD"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        sql("DELETE FROM `planItem`");
        plan(std::string("year-") + c.table, "Food", 1200, globalDay(2024, 1, 1),
             globalDayEnd(2024, 12, 31), 5);
        // Taken before the failing save, so that the check below sees the object in memory and not
        // just its row.
        auto year = plans->getPlanItem(std::string("year-") + c.table);
        ASSERT_TRUE(year);
        const int64_t journalBefore = journalRows();
        failWritesTo(c.table, c.operation);
        auto line = PlanItem::create();
        EXPECT_FALSE(
            save(globalDay(2024, 3, 1), globalDayEnd(2024, 3, 31), 4, 100, line, c.currency));
        // Lifted before the checks, as the same table has to accept the second save further down.
        allowWritesTo(c.table, c.operation);

        EXPECT_EQ(series("Food"), "2024-01-01..2024-12-31 23:59:59");
        EXPECT_EQ(journalRows(), journalBefore);
        // Without the reload of touched lines this would read 29 February, although the row is
        // back to the full year.
        EXPECT_EQ(year->endDate(), globalDayEnd(2024, 12, 31));
        // The line that was to be saved is reset as well: sum zero and no begin, as when it was
        // created.
        EXPECT_DOUBLE_EQ(line->sum(), 0);
        EXPECT_FALSE(line->beginDate());
        EXPECT_FALSE(provider->getLogic<CurrencyLogic>()->getCurrency("USD")->isFavorite());

        // Saved again once the write goes through, the same line is stored.
        ASSERT_TRUE(save(globalDay(2024, 3, 1), globalDayEnd(2024, 3, 31), 4, 100, line, "EUR"));
        // Head, new line and tail. A leftover from the failed attempt would raise the count.
        EXPECT_EQ(count("SELECT COUNT(*) FROM `planItem`"), 3);
    }
}

// Removing a plan cuts the series in the same way as saving one, but puts no line into the gap.
TEST_F(PlanSeriesTest, RemovingAPeriodsPlan) {
    plan("jan", "Food", 40, globalDay(2024, 1, 1), globalDayEnd(2024, 3, 31));
    plan("apr", "Food", 40, globalDay(2024, 4, 1), globalDayEnd(2024, 4, 30));
    plan("may", "Food", 40, globalDay(2024, 5, 1));
    // From mid-February on: every later line goes, the running one ends the day before.
    ASSERT_TRUE(plans->deletePlanForCategory(food, globalDay(2024, 2, 15), std::nullopt).ok());
    EXPECT_EQ(series("Food"), "2024-01-01..2024-02-14 23:59:59");

    // Only one month of an open plan: it is cut around the month.
    sql("DELETE FROM `planItem`");
    plan("open", "Food", 40, globalDay(2024, 1, 1));
    ASSERT_TRUE(
        plans->deletePlanForCategory(food, globalDay(2024, 3, 1), globalDayEnd(2024, 3, 31)).ok());
    // The part behind the gap stays open, just as the line was before.
    EXPECT_EQ(series("Food"), "2024-01-01..2024-02-29 23:59:59 2024-04-01..");
}

TEST_F(PlanSeriesTest, EditingAMonthInsideAYearOffersTheYearLimitedToTheMonth) {
    // The line is yearly and the edited period a month, so the offer keeps the yearly rule and sum
    // while its bounds shrink to March.
    plan("year", "Food", 1200, globalDay(2025, 1, 1), globalDayEnd(2025, 12, 31), 5);
    auto offered =
        plans->budgetEditChangePlanItem(nullptr, food, berlin(2025, 3, 1), berlin(2025, 3, 31));
    ASSERT_TRUE(offered);
    // A different key shows that a copy is offered; editing it cannot alter the stored year.
    EXPECT_NE(offered->primaryKey(), "year");
    EXPECT_DOUBLE_EQ(offered->sum(), 1200);
    EXPECT_EQ(offered->periodicity()->periodicityType(), 5);
    EXPECT_EQ(offered->beginDate(), globalDay(2025, 3, 1));
    EXPECT_EQ(offered->endDate(), globalDayEnd(2025, 3, 31));
}

TEST_F(PlanSeriesTest, APeriodWithoutPlanIsOfferedUntilTheNextPlan) {
    // Nothing covers March, so the offer comes from the suggestion, which is open, and is then
    // closed on the day before 1 June.
    plan("later", "Food", 80, globalDay(2025, 6, 1));
    transaction("feb", berlin(2025, 2, 10, 10), 0, {{"Food", 33}});
    auto offered =
        plans->budgetEditChangePlanItem(nullptr, food, berlin(2025, 3, 1), berlin(2025, 3, 31));
    ASSERT_TRUE(offered);
    EXPECT_EQ(offered->endDate(), globalDayEnd(2025, 5, 31));

    // No plan and nothing spent in March: February's spending is suggested.
    sql("DELETE FROM `planItem`");
    // Three steps are tried: no plan in March, no spending in March, then February with its 33.
    auto suggested = plans->planItemForCategory(food, berlin(2025, 3, 1));
    ASSERT_TRUE(suggested);
    EXPECT_DOUBLE_EQ(suggested->sum(), 33);
    // The suggestion alone stays open; the limit at the next plan is added by
    // budgetEditChangePlanItem.
    EXPECT_FALSE(suggested->endDate());
}

TEST_F(PlanSeriesTest, SlicesOfAMonthlyPlanOverAYear) {
    // From 15 January: the first slice is prorated, the others carry the monthly amount.
    plan("monthly", "Food", 310, globalDay(2025, 1, 15));
    const auto slices =
        plans->changePlanItemArray(food, globalDay(2025, 1, 1), globalDayEnd(2025, 12, 31));
    // Repetitions start on the 15th, January to December. The last one begins within the year and
    // so counts, even though it runs on into January 2026.
    ASSERT_EQ(slices.size(), 12u);
    EXPECT_EQ(slices.front()->beginDate(), globalDay(2025, 12, 15));  // latest first
    EXPECT_EQ(slices.back()->beginDate(), globalDay(2025, 1, 15));
    EXPECT_EQ(slices.back()->endDate(), globalDayEnd(2025, 2, 14));
    for (const auto& slice : slices) {
        EXPECT_NE(slice->primaryKey(), "monthly");
    }
    // Index 5 counts from the latest: December is 0, so this is the slice from 15 July. Its sum is
    // worked out from days, hence the tolerance.
    EXPECT_NEAR(slices[5]->sum(), 310, 1e-9);
    EXPECT_EQ(count("SELECT COUNT(*) FROM `planItem`"), 1);  // nothing stored
}

TEST_F(PlanSeriesTest, PeriodBoundArrays) {
    auto month = Periodicity::create();
    month->setPeriodicityType(4);
    const auto begins = PlanItemLogic::loadBeginDatesArrayFrom(berlin(2025, 3, 10), *month);
    // Five months on each side of March plus March itself, which therefore sits at index 5.
    ASSERT_EQ(begins.size(), 11u);
    EXPECT_EQ(begins.front(), berlin(2024, 10, 1));
    EXPECT_EQ(begins[5], berlin(2025, 3, 1));
    EXPECT_EQ(begins.back(), berlin(2025, 8, 1));
    // Passing false extends towards the past: ten months before 1 October 2024 is 1 December 2023.
    const auto more = PlanItemLogic::addIntoBeginDatesArray(begins, false, *month);
    ASSERT_EQ(more.size(), 21u);
    EXPECT_EQ(more.front(), berlin(2023, 12, 1));

    auto quarterByMonths = Periodicity::create();
    quarterByMonths->setPeriodicityType(4);
    quarterByMonths->setCount(3);
    // The count takes effect through this flag; without it the rule would be treated as a plain
    // month and the first end would fall in March.
    quarterByMonths->setIsCustom(true);
    const auto ends = PlanItemLogic::loadEndDatesArrayFrom(berlin(2025, 3, 10), *quarterByMonths);
    ASSERT_EQ(ends.size(), 10u);
    EXPECT_EQ(ends.front(), berlin(2025, 5, 31));  // the last day of the three months
    const auto moreEnds = PlanItemLogic::addIntoEndDatesArray(ends, *quarterByMonths);
    ASSERT_EQ(moreEnds.size(), 20u);
}

}  // namespace
}  // namespace orv
