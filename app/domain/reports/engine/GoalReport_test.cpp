/*
 * Checks the day-by-day series that the report engine gives for a goal, and the rules that decide
 * on the review prompt. The fixture holds the clock at noon on 20 March 2024 in Berlin and
 * installs hooks that supply goal periods and categories, which have to be in place before a goal
 * report is asked for. Goal tests store planned expenses through the transaction logic where they
 * need them, request a date range and compare the values by calendar day. The prompt rules are
 * tried with bare counts, with null roots and with budget rows written to the database.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Periodicity.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "app/domain/reports/engine/testing/ReportEngineTestSupport.h"

namespace orv {
namespace {

using testing::ReportEngineTest;

// Calendar-month goal periods from the month of the creation date.
class MonthlyGoalPeriods : public GoalPeriodCalculator {
public:
    // The day of creation is dropped: a goal made on 20 March has its first period from 1 March.
    explicit MonthlyGoalPeriods(fnd::Date creation)
        : first_(OVDateBounds::startOfMonth(creation)) {}
    GoalDateInterval initialDateInterval() const override { return monthOf(first_); }
    // Dates before the creation month have no period. Earlier days of the creation month do have
    // one, because the check is against the month's first day.
    std::optional<GoalDateInterval> dateIntervalForDate(fnd::Date date) const override {
        if (date < first_) {
            return std::nullopt;
        }
        return monthOf(OVDateBounds::startOfMonth(date));
    }
    // With a first period in March, n = 1 gives 1 to 30 April. Counting from the first of a month
    // avoids the shortening that a day such as the 31st would meet in a shorter month.
    GoalDateInterval dateIntervalForPeriodAfterInitial(int64_t n) const override {
        return monthOf(OVDateBounds::dateByAddingCalendarUnit(first_, fnd::CalendarUnitMonth, n));
    }

private:
    static GoalDateInterval monthOf(fnd::Date start) {
        return {start, OVDateBounds::endOfMonth(start)};
    }
    fnd::Date first_;
};

// A Berlin local time in 2024 as a fixed-offset date. On 31 March the offset changes from 1 to 2
// at hour 3, so midnight of that day still has offset 1. Later months count as summer time, which
// fits the March and April dates used here.
fnd::Date berlin(int month, int day, int hour = 0) {
    const bool summer = month > 3 || (month == 3 && day == 31 && hour >= 3);
    return fnd::testing::atOffset(summer ? 2 : 1, 2024, month, day, hour);
}

// Today is 20 March 2024 in Berlin; summer time starts on 31 March, a day of 23 hours.
class GoalReportTest : public ReportEngineTest {
protected:
    // The constructor runs before SetUp, so the base set-up already works with the Berlin zone and
    // the fixed clock.
    GoalReportTest() {
        setsJanuary = false;
        dates().setZone("Europe/Berlin");
        dates().setNow(berlin(3, 20, 12));
    }
    void SetUp() override {
        ReportEngineTest::SetUp();
        GoalReportHooks hooks;
        hooks.periodCalculator = [](int64_t, fnd::Date creation) {
            return std::make_unique<MonthlyGoalPeriods>(creation);
        };
        // The goal's own category list is handed back as it is, so a test decides the categories
        // by filling the goal.
        hooks.categoriesForGoal = [](const ReportGoal& goal) {
            return std::optional<std::vector<std::shared_ptr<Categories>>>(goal.categories);
        };
        // The hooks are set through a static call and are not tied to this fixture object, hence
        // the reset in TearDown.
        GoalReportHooks::setCurrent(hooks);
    }
    void TearDown() override {
        GoalReportHooks::setCurrent({});
        ReportEngineTest::TearDown();
    }

    // Gives null when the stored object is not a Categories, so callers pass keys that the
    // fixture's data contains.
    std::shared_ptr<Categories> category(const std::string& key) {
        return std::dynamic_pointer_cast<Categories>(
            provider->getLogicForType("Categories")->getObject(key));
    }
    // A once-only planned expense on the cash account with lines per category.
    void plannedExpense(const std::string& key, fnd::Date date,
                        const std::vector<std::pair<std::string, double>>& lines) {
        auto t = Transaction::create();
        t->setPrimaryKey(key);
        t->setTransactionClassType(Transaction::kClassPlanned);
        t->setTransactionTypeIdentifier(Transaction::kExpense);
        t->setDate(date);
        t->setCashFlow(std::dynamic_pointer_cast<Balance>(
            provider->getLogic<BalanceLogic>()->getObject("cash")));
        // Starting from an empty split list leaves just the lines added below.
        t->setSplitArray({});
        double total = 0;
        for (const auto& [categoryKey, sum] : lines) {
            t->addCategories(category(categoryKey))->setSum(sum);
            total += sum;
        }
        // The transaction's sum equals the sum of its lines: 10 for food and 90 for rent make 100.
        t->setSum(total);
        auto rule = Periodicity::create();
        rule->setPeriodicityType(0);
        t->setPeriodicity(rule);
        TransactionChangeFlags flags;
        flags.perform = false;
        flags.sendICloud = false;
        flags.checkOpening = false;
        // A failed ASSERT in a helper leaves the helper, not the calling test; the test is marked
        // as failed but runs on.
        ASSERT_TRUE(provider->getLogic<TransactionLogic>()->addTransaction(t, flags).ok());
    }

    // A goal with a limit of 500 on the food category. Without any planned food expense its series
    // stays at 500, the base that the tests below subtract from.
    ReportGoal reduceFood() {
        ReportGoal goal;
        goal.type = 2;
        goal.categories = {category("food")};
        goal.sum = 500;
        goal.currency = provider->getLogic<CurrencyLogic>()->getDefaultCurrency();
        goal.periodicityType = 2;
        return goal;
    }
};

TEST_F(GoalReportTest, PlannedAmountsLandOnCalendarDaysAcrossTheClockChange) {
    plannedExpense("overdue", berlin(3, 18, 9), {{"food", 20}});
    plannedExpense("mixed", berlin(3, 25, 9), {{"food", 10}, {"rent", 90}});
    plannedExpense("after-change-1", berlin(4, 2, 9), {{"food", 30}});
    // Less than 13 times 24 hours after the range's start, yet on its 14th calendar day.
    plannedExpense("after-change-2", berlin(4, 2).addingTimeInterval(1800), {{"food", 5}});
    // The range ends one second before midnight, so 10 April is included whole: 12 days of March
    // and 10 of April make 22 values.
    const auto data = engine->reportDataForGoal(reduceFood(), berlin(3, 20),
                                                berlin(4, 10).addingTimeInterval(86400 - 1));
    ASSERT_TRUE(data);
    ASSERT_EQ(data->size(), 22u) << "20 March to 10 April";
    EXPECT_EQ((*data)[0]->date(), berlin(3, 20));
    EXPECT_EQ((*data)[12]->date(), berlin(4, 1)) << "the 23-hour day is one day";
    // The goal amount less the planned food expenses, accumulated within each month: the
    // overdue one from tomorrow, only the food line of the mixed one, both of 2 April.
    // The fixture's own food plans of February are overdue too.
    const Figures fixturePlans = figuresOf(
        "SELECT s.categoryPrimaryKey, SUM(s.sum) FROM splitTransaction s JOIN transactions t ON "
        "s.transactionsPrimaryKey = t.primaryKey WHERE t.isDeleted = 0 AND "
        "t.transactionClassType IN (1, 2) AND s.categoryPrimaryKey = 'food' AND t.date < ? "
        "AND t.primaryKey LIKE 'ONCE%'",
        {fnd::Value(berlin(3, 20).timeIntervalSince1970())});
    ASSERT_EQ(fixturePlans.size(), 1u);
    const double overdue = 20 + fixturePlans.begin()->second;
    // Index 0 is 20 March, 5 is 25 March, 11 is 31 March, 12 is 1 April and 13 is 2 April. The
    // March deductions stop before index 12 because a new goal month starts again from 500.
    std::vector<double> expected(22, 500);
    for (size_t i = 1; i < 12; ++i)
        expected[i] -= overdue;
    for (size_t i = 5; i < 12; ++i)
        expected[i] -= 10;
    // Both expenses of 2 April count from that day on, 30 + 5 = 35, which leaves 465 to the end of
    // the range. Counting in blocks of 24 hours would put the one at 00:30 on index 12.
    for (size_t i = 13; i < 22; ++i)
        expected[i] -= 35;
    for (size_t i = 0; i < 22; ++i) {
        EXPECT_NEAR((*data)[i]->value(), expected[i], 1e-6) << "day " << i;
    }
    EXPECT_TRUE((*data)[11]->isPeriodEnd()) << "31 March ends the goal month";
}

TEST_F(GoalReportTest, RangeWhollyPastHasNoPlannedAmounts) {
    plannedExpense("old", berlin(3, 5, 9), {{"food", 20}});
    // The expense of 5 March lies inside the range but is overdue on 20 March, so it is not shown
    // on its own past day.
    const auto data = engine->reportDataForGoal(reduceFood(), berlin(3, 1),
                                                berlin(3, 10).addingTimeInterval(86400 - 1));
    ASSERT_TRUE(data);
    ASSERT_EQ(data->size(), 10u);
    for (const auto& day : *data) {
        EXPECT_NEAR(day->value(), 500, 1e-6);
    }
}

TEST_F(GoalReportTest, OverdueAmountsGoNowhereWhenTodayIsTheLastDay) {
    plannedExpense("overdue", berlin(3, 18, 9), {{"food", 20}});
    // Planned for 18:00, later than the fixed noon, yet today's value is expected to stay at 500.
    plannedExpense("today", berlin(3, 20, 18), {{"food", 7}});
    // The range ends today, while overdue amounts start tomorrow, 21 March, so there is no day
    // left to carry them.
    const auto data = engine->reportDataForGoal(reduceFood(), berlin(3, 11),
                                                berlin(3, 20).addingTimeInterval(86400 - 1));
    ASSERT_TRUE(data);
    ASSERT_EQ(data->size(), 10u);
    for (const auto& day : *data) {
        EXPECT_NEAR(day->value(), 500, 1e-6);
    }
}

TEST_F(GoalReportTest, GoalTypesChooseTheirSeries) {
    ReportGoal other = reduceFood();
    other.type = 7;
    // An unknown goal type gives no result at all, unlike the savings goal below, which gives a
    // result with no days in it.
    EXPECT_FALSE(engine->reportDataForGoal(other, berlin(3, 1), berlin(3, 2)));
    ReportGoal savings;
    savings.type = 0;
    auto empty = engine->reportDataForGoal(savings, berlin(3, 1), berlin(3, 2));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());

    // A liabilities goal is the negated merged balance of its accounts.
    ReportGoal debt;
    debt.type = 1;
    debt.balances = {
        std::dynamic_pointer_cast<Balance>(provider->getLogic<BalanceLogic>()->getObject("loan"))};
    // One second before 3 March is still 2 March, so the series has two days.
    auto debtData =
        engine->reportDataForGoal(debt, berlin(3, 1), berlin(3, 3).addingTimeInterval(-1));
    // The same account is read again as type 0, which gives the balance with its sign unchanged
    // for comparison.
    debt.type = 0;
    auto loanData =
        engine->reportDataForGoal(debt, berlin(3, 1), berlin(3, 3).addingTimeInterval(-1));
    ASSERT_TRUE(debtData && loanData);
    ASSERT_EQ(debtData->size(), 2u);
    ASSERT_EQ(loanData->size(), 2u);
    EXPECT_NEAR((*debtData)[1]->value(), -(*loanData)[1]->value(), 1e-9);
    // Without this check a zero balance would pass the negation test above, since zero equals its
    // own negative.
    EXPECT_NE((*loanData)[1]->value(), 0);
}

// The review prompt rules, with the examples they were written for.
TEST(ReviewDecisionTest, RulesInOrder) {
    const struct {
        int64_t ni, no, bi, be;
        bool expected;
    } cases[] = {
        {1, 10, 0, 10, false},  // one income category, no income budget
        {2, 3, 0, 2, true},     // several income categories, few expenses on both counts
        {2, 6, 0, 3, false},    // expense counts on different sides of five
        {2, 6, 0, 6, true},     // both at least five
        {1, 5, 1, 5, false},    // the second rule
        {0, 0, 2, 0, true},     // several budgeted income categories
        {1, 2, 1, 2, false},
    };
    for (const auto& c : cases) {
        // The four counts are printed on failure because the table rows carry no names.
        EXPECT_EQ(DiagramReportItemLogic::needShowReview(c.ni, c.no, c.bi, c.be), c.expected)
            << c.ni << " " << c.no << " " << c.bi << " " << c.be;
    }
    // A missing root on either side gives false, even with no provider to read a budget from.
    auto root = ReportItem::create();
    EXPECT_FALSE(DiagramReportItemLogic::needShowReview(nullptr, root, nullptr));
    EXPECT_FALSE(DiagramReportItemLogic::needShowReview(root, nullptr, nullptr));
}

TEST_F(GoalReportTest, ReviewDecisionReadsBudgetedCategoriesFromTheProfile) {
    auto income = ReportItem::create();
    auto outcome = ReportItem::create();
    for (int i = 0; i < 2; ++i)
        income->mutableItems().push_back(ReportItem::create());
    for (int i = 0; i < 3; ++i)
        outcome->mutableItems().push_back(ReportItem::create());
    // Three expense rows and the fixture's budget lie on the same side of five, and two income
    // rows meet the rule for several income categories.
    EXPECT_TRUE(DiagramReportItemLogic::needShowReview(income, outcome, provider));
    // Five budgeted expense categories put the budget on the other side of five.
    int n = 0;
    // The counter gives the rows the distinct keys r0 to r4, one for each category.
    for (const char* key : {"food", "coffee", "rent", "interest", "vehicle"}) {
        ASSERT_EQ(provider->executeSQL(std::string("INSERT INTO `planItem` (`primaryKey`, "
                                                   "`parentPrimaryKey`, `sum`, `isIncome`) "
                                                   "VALUES ('r") +
                                       std::to_string(n++) + "', '" + key + "', 1, 0)"),
                  101);
    }
    // The report rows are unchanged, so the new answer comes from the budget read through the
    // provider: three expenses against at least five budgeted ones.
    EXPECT_FALSE(DiagramReportItemLogic::needShowReview(income, outcome, provider));
}

}  // namespace
}  // namespace orv
