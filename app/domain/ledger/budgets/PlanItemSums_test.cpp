/*
 * Checks the plan and actual sums and the period queries of the plan-line store against rows
 * written through a shared budget fixture. Most cases work on March 2025 in euro, with categories,
 * plan lines and transactions created first and the figures then read back through two short
 * helpers. Plan lines are dated with global days, while transactions and the queried period use
 * Berlin time, so the cases also exercise the conversion between the two. Rows added within a test
 * stay for its later expectations, which makes the order of its steps matter.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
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

// Fixes the period and the target currency, so that a test names only the categories and the
// content type it is about.
class PlanItemSumsTest : public testing::BudgetTest {
protected:
    // The base set-up has to run first, because the currency is looked up through the provider it
    // prepares.
    void SetUp() override {
        BudgetTest::SetUp();
        euro = provider->getLogic<CurrencyLogic>()->getCurrency("EUR");
    }
    double fact(const PlanItemLogic::CategoryList& list, int32_t contentType) {
        return plans->factSumForCategoryArray(list, from, to, euro, contentType);
    }
    double planned(const PlanItemLogic::CategoryList& list, int32_t contentType) {
        return plans->planSumForCategoryArray(list, from, to, euro, contentType);
    }

    std::shared_ptr<Currency> euro;
    const fnd::Date from = berlin(2025, 3, 1);
    const fnd::Date to = berlin(2025, 3, 31);
};

// Walks through combinations of type, category, class and deletion, adding one row of 10 at a time
// and comparing running totals after each. An error therefore shows at the row that causes it,
// named by the trace.
TEST_F(PlanItemSumsTest, ActualSidesCountOnlyRegisteredRowsOfTheirTypes) {
    auto food = category("Food", Categories::kExpense);
    struct Case {
        const char* name;
        int type;
        const char* lineCategory;
        int classType;
        bool deleted;
        double food;     // added to the category's fact
        double expense;  // added to all expense
    };
    const std::vector<Case> cases = {
        {"expense", 0, "Food", 0, false, 10, 10},
        {"expense without category", 0, "", 0, false, 0, 10},
        {"to an asset with category", 3, "Food", 0, false, 10, 10},
        {"to an asset without category", 3, "", 0, false, 0, 0},
        {"loan payment with category", 6, "Food", 0, false, 10, 10},
        {"imported", 0, "Food", 3, false, 10, 10},
        {"planned", 0, "Food", 1, false, 0, 0},
        {"deleted", 0, "Food", 0, true, 0, 0},
        {"income on the category", 1, "Food", 0, false, 0, 0},
    };
    // The totals are never reset between rows. After the whole table they are 40 for the category
    // and 50 for all expense.
    double foodTotal = 0;
    double expenseTotal = 0;
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        transaction("t" + std::to_string(index++), berlin(2025, 3, 10, 9), c.type,
                    {{c.lineCategory, 10}}, "cash", c.classType, c.deleted);
        foodTotal += c.food;
        expenseTotal += c.expense;
        EXPECT_NEAR(fact({food}, PlanItemLogic::kContentCategories), foodTotal, 1e-9);
        EXPECT_NEAR(fact({}, PlanItemLogic::kContentExpense), expenseTotal, 1e-9);
    }
    // Income minus expense, and income plus expense without categories (the income row on
    // the expense category is income).
    transaction("salary", berlin(2025, 3, 2, 9), 1, {{"", 100}});
    // The 110 is the salary of 100 plus the 10 of type 1 booked on the expense category. Against
    // 50 of expense, the next two expectations come to 60 and 160.
    EXPECT_NEAR(fact({}, PlanItemLogic::kContentIncome), 110, 1e-9);
    EXPECT_NEAR(fact({}, PlanItemLogic::kContentIncomeMinusExpense), 110 - expenseTotal, 1e-9);
    EXPECT_NEAR(fact({}, PlanItemLogic::kContentCategories), 110 + expenseTotal, 1e-9);
    // Only the days of the period count: the last day's evening does, the next day does not.
    transaction("late", berlin(2025, 3, 31, 23, 30), 0, {{"Food", 1}});
    // Half an hour past the period's last day, with an amount large enough to stand out if it were
    // counted: the category must come to 41, not 1041.
    transaction("after", berlin(2025, 4, 1, 0, 30), 0, {{"Food", 1000}});
    EXPECT_NEAR(fact({food}, PlanItemLogic::kContentCategories), foodTotal + 1, 1e-9);
    // Without a begin date the sum is 0 even though matching rows exist.
    EXPECT_DOUBLE_EQ(plans->factSumForCategory(food, std::nullopt, to, euro), 0);
}

// The key contains quotes and an OR that would hold for every row if it were pasted into the SQL
// text. The second category supplies rows that would then be added: 303 instead of 3, and 507
// instead of 7.
TEST_F(PlanItemSumsTest, KeysAreBoundNotWrittenIntoTheStatement) {
    auto odd = category("x' OR '1'='1", Categories::kExpense);
    category("Food", Categories::kExpense);
    plan("odd", "x' OR '1'='1", 7, globalDay(2025, 3, 1));
    plan("food", "Food", 500, globalDay(2025, 3, 1));
    transaction("odd", berlin(2025, 3, 3, 9), 0, {{"x' OR '1'='1", 3}});
    transaction("food", berlin(2025, 3, 3, 9), 0, {{"Food", 300}});
    EXPECT_NEAR(fact({odd}, PlanItemLogic::kContentCategories), 3, 1e-9);
    EXPECT_NEAR(planned({odd}, PlanItemLogic::kContentCategories), 7, 1e-9);
    // The same key goes through the category logic as well, which has its own entry point for
    // actual sums.
    EXPECT_NEAR(categories->getFactSumForCategory(odd, from, to), 3, 1e-9);
}

// Pairs a positive with a negative plan on each flow, so that clipping by category and clipping of
// the final sum give different results: 200 against 150 for the two expense categories.
TEST_F(PlanItemSumsTest, PlanTotalsPerCategoryAreClippedAtZero) {
    auto food = category("Food", Categories::kExpense);
    auto refund = category("Refund", Categories::kExpense);
    auto salary = category("Salary", Categories::kIncome);
    auto bonus = category("Bonus", Categories::kIncome);
    // Over all of March the line yields its full 200; over the first 15 of 31 days it yields about
    // 96.77.
    plan("food", "Food", 200, globalDay(2025, 3, 1));
    plan("refund", "Refund", -50, globalDay(2025, 3, 1));
    plan("salary", "Salary", 1000, globalDay(2025, 1, 1), std::nullopt, 4, true);
    plan("bonus", "Bonus", -30, globalDay(2025, 1, 1), std::nullopt, 4, true);
    // A plan of another period only: the period's lines alone are loaded.
    plan("old", "Bonus", 999, globalDay(2024, 1, 1), globalDayEnd(2024, 12, 31), 4, true);

    EXPECT_NEAR(planned({food, refund}, PlanItemLogic::kContentCategories), 200, 1e-9);
    EXPECT_NEAR(planned({refund}, PlanItemLogic::kContentCategories), 0, 1e-9);
    EXPECT_NEAR(planned({}, PlanItemLogic::kContentExpense), 200, 1e-9);
    EXPECT_NEAR(planned({}, PlanItemLogic::kContentIncome), 1000, 1e-9);
    // Each side is clipped before the subtraction: 1000 without the -30, less 200 without the -50,
    // gives 800.
    EXPECT_NEAR(planned({}, PlanItemLogic::kContentIncomeMinusExpense), 800, 1e-9);
    EXPECT_NEAR(planned({salary, bonus}, PlanItemLogic::kContentCategories), 1000, 1e-9);
    // Half a month of a monthly plan.
    EXPECT_NEAR(plans->planSumForCategoryArray({food}, berlin(2025, 3, 1), berlin(2025, 3, 15),
                                               euro, PlanItemLogic::kContentCategories),
                200.0 * 15 / 31, 1e-9);
    // No category list: nothing planned, no statement without a category condition.
    EXPECT_DOUBLE_EQ(planned({}, PlanItemLogic::kContentCategories), 0);
}

// The January plan leaves 100 to carry over, but no line reaches into March. The category thus
// forms no group in the plan sum, and the 100 must not appear there.
TEST_F(PlanItemSumsTest, ARollingCategoryWithoutPlanInThePeriodAddsNoRollover) {
    auto food = category("Food", Categories::kExpense, "", true);
    plan("jan", "Food", 100, globalDay(2025, 1, 1), globalDayEnd(2025, 1, 31));
    EXPECT_NEAR(categories->rolloverPlanForCategory(food, berlin(2025, 2, 28, 23, 59, 59)), 100,
                1e-9);
    EXPECT_DOUBLE_EQ(planned({food}, PlanItemLogic::kContentCategories), 0);
}

// Plans and spending sit only on the children, so every figure for the parent has to come from
// expanding it.
TEST_F(PlanItemSumsTest, ParentsStandForTheirLiveSubcategories) {
    auto home = category("Home", Categories::kExpense);
    category("Power", Categories::kExpense, "Home");
    category("Water", Categories::kExpense, "Home");
    plan("power", "Power", 40, globalDay(2025, 1, 1), std::nullopt, 4, false, "EUR");
    plan("water", "Water", 25, globalDay(2025, 1, 1), std::nullopt, 4, false, "USD");
    transaction("power", berlin(2025, 3, 3, 9), 0, {{"Power", 30}});

    // The dollar plan is converted at 1.25: 40 plus 20 gives 60.
    EXPECT_NEAR(planned({home}, PlanItemLogic::kContentCategories), 40 + 25 / 1.25, 1e-9);
    EXPECT_NEAR(fact({home}, PlanItemLogic::kContentCategories), 30, 1e-9);
    // Two plan currencies under the parent: the default one.
    EXPECT_EQ(plans->currencyForCategory(home)->primaryKey(), "EUR");
    // Asked for by itself, the child has a single plan currency, so that one is returned instead
    // of the default.
    EXPECT_EQ(plans->currencyForCategory(categories->getCategory("Water"))->primaryKey(), "USD");

    // All subcategories deleted: the parent stands for no lines at all.
    sql("UPDATE `category` SET `isDeleted` = 1 WHERE `parentPrimaryKey` = 'Home'");
    // The update changed the table directly, while requestCategory reads isDeleted() from loaded
    // objects. The parent is cleared and both children are reloaded before the expectations look
    // at them.
    home->clearCategory();
    categories->reloadObject(categories->getCategory("Power"));
    categories->reloadObject(categories->getCategory("Water"));
    EXPECT_TRUE(PlanItemLogic::requestCategory({home}).empty());
    EXPECT_DOUBLE_EQ(fact({home}, PlanItemLogic::kContentCategories), 0);
    EXPECT_DOUBLE_EQ(planned({home}, PlanItemLogic::kContentCategories), 0);
}

// Uses a closed line, a closed line with a zero sum and an open line, so each query shows how it
// treats ended, empty and open lines.
TEST_F(PlanItemSumsTest, PeriodQueries) {
    auto food = category("Food", Categories::kExpense);
    plan("jan", "Food", 10, globalDay(2025, 1, 1), globalDayEnd(2025, 1, 31));
    plan("feb", "Food", 0, globalDay(2025, 2, 1), globalDayEnd(2025, 2, 28));
    plan("mar", "Food", 30, globalDay(2025, 3, 1));
    // Sorting makes the comparison independent of the order a query returns. Each key is followed
    // by a space, hence the trailing one in the expected texts.
    auto keys = [](const PlanItemLogic::PlanItemList& items) {
        std::vector<std::string> sorted;
        for (const auto& item : items) {
            sorted.push_back(item->primaryKey());
        }
        std::sort(sorted.begin(), sorted.end());
        std::string joined;
        for (const auto& key : sorted) {
            joined += key + " ";
        }
        return joined;
    };
    // January still runs on the 15th and the open March line begins before the end, so both
    // overlap; February overlaps too but is dropped for its zero sum.
    EXPECT_EQ(keys(plans->planItemArray(food, globalDay(2025, 1, 15), globalDay(2025, 3, 15))),
              "jan mar ");
    EXPECT_EQ(
        keys(plans->planItemArray(food, globalDay(2025, 1, 15), globalDay(2025, 3, 15), false)),
        "feb jan mar ");
    // January ended before 15 February, and without an end date the March line is included
    // although it begins later.
    EXPECT_EQ(keys(plans->planItemArray(food, globalDay(2025, 2, 15), std::nullopt, false)),
              "feb mar ");
    EXPECT_EQ(keys(plans->getCurrentPlanItemsForCategories({food}, berlin(2025, 3, 1),
                                                           berlin(2025, 3, 31))),
              "mar ");
    EXPECT_TRUE(plans->getCurrentPlanItemsForCategories({}, from, to).empty());
    // The open March line begins on the very date asked for and is still returned, while February
    // is missing because its sum is zero.
    EXPECT_EQ(keys(plans->getPlanItemsForCategory(food, globalDay(2025, 3, 1))), "jan mar ");
}

}  // namespace
}  // namespace orv
