/*
 * Checks the derived figures and clears of BudgetInfo, and how BaseBudgetObject reads and writes
 * through its category. Two helpers build a currency with a given rate and a record with given
 * amounts, so most expectations are plain arithmetic on the arguments. The clearing test works on
 * one record in sequence, each step relying on the state left by the one before.
 */
#include "app/core/model/BudgetInfo.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/model/BaseBudgetObject.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Currency.h"
#include "app/core/model/PlanItem.h"

namespace orv {
namespace {

// The key matters as well as the rate: the description check in the clearing test looks for "EUR".
std::shared_ptr<Currency> currencyWithRate(double rate, int64_t places = 2) {
    auto currency = Currency::create();
    currency->setKey("EUR");
    currency->setRate(rate);
    currency->setDecimalPlaces(places);
    return currency;
}

// The record has no category, and without a currency argument it rounds to 2 places and converts
// nothing.
BudgetInfo budgetRecord(double plan, double fact, double rolloverPlan = 0, double rolloverFact = 0,
                        std::shared_ptr<Currency> currency = nullptr) {
    BudgetInfo info;
    info.setPlanSum(plan);
    info.setFactSum(fact);
    info.setRolloverPlanSum(rolloverPlan);
    info.setRolloverFactSum(rolloverFact);
    info.setCurrency(std::move(currency));
    return info;
}

TEST(BudgetInfo, ProgressIsTheShareOfTheBudgetUsed) {
    struct Case {
        std::string label;
        double plan, fact, rolloverPlan, rolloverFact;
        float progress;
    };
    // The budget is plan + rolloverPlan - rolloverFact. With 100, 50 and 0 it is 150, so a fact of
    // 150 gives 1.0; with 100, 0 and 150 it is -50, which counts as no budget and gives 2.0 or 0.0
    // depending on whether anything was spent.
    const std::vector<Case> cases = {
        {"half used", 100, 50, 0, 0, 0.5f},
        {"used up", 100, 100, 0, 0, 1.0f},
        {"rollover adds to the budget", 100, 150, 50, 0, 1.0f},
        {"overspent rollover eats the budget", 100, 50, 0, 150, 2.0f},
        {"overspent rollover, nothing spent", 100, 0, 0, 150, 0.0f},
        {"spending without a plan", 0, 10, 0, 0, 2.0f},
        {"neither", 0, 0, 0, 0, 0.0f},
        {"negative plan", -5, 10, 0, 0, 2.0f},
        // Amounts are rounded to the currency's places first: 0.004 of a cent is nothing.
        {"rounded fact", 100, 0.004, 0, 0, 0.0f},
    };
    for (const Case& c : cases) {
        // Adds the case's label to a failure message, since the cases share one assertion.
        SCOPED_TRACE(c.label);
        EXPECT_FLOAT_EQ(
            budgetRecord(c.plan, c.fact, c.rolloverPlan, c.rolloverFact).progressValue(),
            c.progress);
    }
}

TEST(BudgetInfo, DefaultCurrencyAmountsDivideByTheRate) {
    // Plan 100 and an overspent rollover of 30 at rate 2: (100 - 30) / 2.
    BudgetInfo info = budgetRecord(100, 40, 0, 30, currencyWithRate(2));
    EXPECT_DOUBLE_EQ(info.rolloverSum(), -30);
    EXPECT_DOUBLE_EQ(info.planDefaultCurrencySum(), 50);
    EXPECT_DOUBLE_EQ(info.factDefaultCurrencySum(), 20);
    // Each part is converted before adding: 100 / 2 = 50 and -30 / 2 = -15, together 35.
    EXPECT_DOUBLE_EQ(info.planRolloverDefaultCurrencySum(), 35);
    // More overspent than planned: never below 0.
    EXPECT_DOUBLE_EQ(
        budgetRecord(10, 0, 0, 30, currencyWithRate(2)).planRolloverDefaultCurrencySum(), 0);
    // Without a currency, or with a rate that is no rate, the amounts stay as they are.
    EXPECT_DOUBLE_EQ(budgetRecord(10, 0).planDefaultCurrencySum(), 10);
    // Rate 0 fails the "above 0" test, so 10 comes back undivided instead of as infinity.
    EXPECT_DOUBLE_EQ(budgetRecord(10, 0, 0, 0, currencyWithRate(0)).planDefaultCurrencySum(), 10);
}

// The sign does not matter, just the size: -1e-17 is still no amount, while -0.5 is one.
TEST(BudgetInfo, EmptyBelowTheSmallestAmount) {
    EXPECT_TRUE(budgetRecord(1e-17, 1e-17).isEmpty());
    EXPECT_TRUE(budgetRecord(0, -1e-17).isEmpty());
    EXPECT_FALSE(budgetRecord(0, 0.01).isEmpty());
    EXPECT_FALSE(budgetRecord(-0.5, 0).isEmpty());
}

// The local category pointer has to live through the test, because the records hold their category
// weakly.
TEST(BudgetInfo, ClearsKeepOrDropThePeriod) {
    auto category = Categories::create();
    category->setName("Food");
    category->setCurrency(currencyWithRate(1));
    BudgetInfo info(category, fnd::Date(100), fnd::Date(200));
    EXPECT_EQ(info.primaryKey(), category->primaryKey());
    EXPECT_EQ(info.currency(), category->currency());
    // The fields get different non-zero values, so a clear that missed one would show below.
    info.setPlanSum(5);
    info.setFactSum(6);
    info.setRolloverPlanSum(7);
    info.setRolloverFactSum(8);
    info.addPlanItem(PlanItem::create());
    info.addSubItem(std::make_shared<BudgetInfo>());

    info.clearValueAndSubItems();
    EXPECT_EQ(info.beginDate(), fnd::Date(100));
    EXPECT_EQ(info.endDate(), fnd::Date(200));
    EXPECT_TRUE(info.isEmpty());
    // isEmpty ignores rollover, so it needs its own check: it was 7 - 8 = -1 before the clear.
    EXPECT_DOUBLE_EQ(info.rolloverSum(), 0);
    EXPECT_TRUE(info.planItems().empty());
    EXPECT_TRUE(info.subItems().empty());

    info.clear();
    EXPECT_FALSE(info.beginDate());
    EXPECT_FALSE(info.endDate());
    // Setting no category keeps the key.
    info.setCategory(nullptr);
    // The key is still there after both clears and after the category link was dropped.
    EXPECT_EQ(info.primaryKey(), category->primaryKey());
    auto withCategory = std::make_shared<BudgetInfo>(category);
    EXPECT_EQ(BudgetInfo::getCategoryArrayFromBudgetArray({withCategory}),
              (std::vector<std::shared_ptr<Categories>>{category}));
    // The text starts with the category's name, a space and the currency's key.
    EXPECT_NE(withCategory->description().find("Food EUR"), std::string::npos);
}

TEST(BaseBudgetObject, NamesComeFromItsCategory) {
    BaseBudgetObject budget;
    EXPECT_EQ(budget.categoryName(), "");
    EXPECT_EQ(budget.description(), "");
    budget.setDescription("ignored");
    auto category = Categories::create();
    category->setName("Food");
    budget.setCategory(category);
    budget.setDescription("weekly");
    // The text set through the budget object is read back from the category, which shows where it
    // is kept.
    EXPECT_EQ(category->description(), "weekly");
    EXPECT_EQ(budget.categoryName(), "Food (weekly)");
    EXPECT_FALSE(budget.autoContinue());
    EXPECT_EQ(budget.planItemsCount(), 0);
    EXPECT_TRUE(budget.getPlanItemsForPeriodFrom(fnd::Date(0), fnd::Date(1)).empty());
}

}  // namespace
}  // namespace orv
