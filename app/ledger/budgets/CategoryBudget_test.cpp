#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/foundation/text/OVTextServices.h"
#include "app/ledger/accounts/CurrencyLogic.h"
#include "app/ledger/budgets/testing/BudgetTestSupport.h"
#include "app/model/BudgetInfo.h"
#include "app/model/Currency.h"
#include "platform/foundation/RunLoop.h"

namespace orv {
namespace {

using testing::berlin;
using testing::globalDay;

class CategoryBudgetTest : public testing::BudgetTest {
protected:
    static BudgetInfoPtr recordOf(const std::vector<BudgetInfoPtr>& records,
                                  const std::string& key) {
        for (const auto& record : records) {
            if (record->primaryKey() == key) {
                return record;
            }
        }
        return nullptr;
    }
    std::shared_ptr<Currency> euro() {
        return provider->getLogic<CurrencyLogic>("Currency")->getCurrency("EUR");
    }
};

// One budget month worked out by hand: 10 March 2025, EUR the default, USD at 1.25.
// "Rent" rolls over 300 EUR a month since January and spent 250, 380 and (on one line of a
// 150 expense whose other line has no category) 120; "Fuel" plans 100 USD a month since March
// and spent 50 USD on a dollar account. A deleted, a planned and an income row of March
// count for nothing.
//   Rent:   plan 300, fact 120, rollover (300 + 300) − (250 + 380) = −30, progress 120 / 270.
//   Living: plan 300 + 100 / 1.25 = 380, fact 120 + 50 / 1.25 = 160, rollover −30.
//   No category: fact 30.
class BudgetMonthTest : public CategoryBudgetTest {
protected:
    void SetUp() override {
        CategoryBudgetTest::SetUp();
        account("dollars", "USD");
        category("Living", Categories::kExpense);
        category("Rent", Categories::kExpense, "Living", true);
        category("Fuel", Categories::kExpense, "Living");
        plan("rent-plan", "Rent", 300, globalDay(2025, 1, 1));
        plan("fuel-plan", "Fuel", 100, globalDay(2025, 3, 1), std::nullopt, 4, false, "USD");
        transaction("jan", berlin(2025, 1, 15, 10), 0, {{"Rent", 250}});
        transaction("feb", berlin(2025, 2, 15, 10), 0, {{"Rent", 380}});
        transaction("mar", berlin(2025, 3, 5, 10), 0, {{"Rent", 120}, {"", 30}});
        transaction("fuel", berlin(2025, 3, 6, 10), 0, {{"Fuel", 50}}, "dollars");
        transaction("deleted", berlin(2025, 3, 7, 10), 0, {{"Rent", 999}}, "cash", 0, true);
        transaction("planned", berlin(2025, 3, 8, 10), 0, {{"Rent", 500}}, "cash", 1);
        transaction("income", berlin(2025, 3, 9, 10), 1, {{"Rent", 700}});
    }
    std::vector<BudgetInfoPtr> march() {
        return categories->getBudgetArrayForPeriodFrom(
            berlin(2025, 3, 1), berlin(2025, 3, 31, 23, 59, 59), false, CategoryLogic::kLoadAll);
    }
};

TEST_F(BudgetMonthTest, MatchesTheHandComputation) {
    const std::vector<BudgetInfoPtr> records = march();
    ASSERT_EQ(records.size(), 2u);

    // Sorted by fact: the parent (160) before the lines without category (30).
    const BudgetInfoPtr living = records[0];
    EXPECT_EQ(living->primaryKey(), "Living");
    ASSERT_TRUE(living->currency());
    EXPECT_EQ(living->currency()->primaryKey(), "EUR");  // two plan currencies: the default
    EXPECT_NEAR(living->planSum(), 380, 1e-9);
    EXPECT_NEAR(living->factSum(), 160, 1e-9);
    EXPECT_NEAR(living->rolloverSum(), -30, 1e-9);

    ASSERT_EQ(living->subItems().size(), 2u);
    const BudgetInfoPtr rent = living->subItems()[0];
    EXPECT_EQ(rent->primaryKey(), "Rent");
    EXPECT_NEAR(rent->planSum(), 300, 1e-9);
    EXPECT_NEAR(rent->factSum(), 120, 1e-9);
    EXPECT_NEAR(rent->rolloverSum(), -30, 1e-9);
    EXPECT_FLOAT_EQ(rent->progressValue(), 120.0f / 270.0f);
    const BudgetInfoPtr fuel = living->subItems()[1];
    EXPECT_EQ(fuel->primaryKey(), "Fuel");
    EXPECT_EQ(fuel->currency()->primaryKey(), "USD");
    EXPECT_NEAR(fuel->planSum(), 100, 1e-9);
    EXPECT_NEAR(fuel->factSum(), 50, 1e-9);

    const BudgetInfoPtr none = records[1];
    ASSERT_TRUE(none->category());
    EXPECT_TRUE(none->category()->forUncategorized());
    EXPECT_EQ(none->category()->name(),
              OVTextServices::shared()->localizedStringForKey("NoCategoryBudget"));
    EXPECT_NEAR(none->factSum(), 30, 1e-9);
    EXPECT_NEAR(none->planSum(), 0, 1e-9);

    // The plan sum of the store agrees: plan and rollover of the rolling-over category.
    auto rentCategory = categories->getCategory("Rent");
    EXPECT_NEAR(
        plans->planSumForCategoryArray({rentCategory}, berlin(2025, 3, 1), berlin(2025, 3, 31),
                                       euro(), PlanItemLogic::kContentCategories),
        270, 1e-9);
    EXPECT_NEAR(
        plans->factSumForCategory(rentCategory, berlin(2025, 3, 1), berlin(2025, 3, 31), euro()),
        120, 1e-9);
}

TEST_F(BudgetMonthTest, TheSameMonthSeenLaterHasNoRollover) {
    setNow(testing::berlin(2025, 4, 10, 12));
    const std::vector<BudgetInfoPtr> records = march();
    const BudgetInfoPtr living = recordOf(records, "Living");
    ASSERT_TRUE(living);
    EXPECT_NEAR(living->planSum(), 380, 1e-9);
    EXPECT_NEAR(living->factSum(), 160, 1e-9);
    EXPECT_NEAR(living->rolloverSum(), 0, 1e-9);
    EXPECT_NEAR(living->subItems()[0]->rolloverSum(), 0, 1e-9);
    EXPECT_NEAR(plans->planSumForCategoryArray({categories->getCategory("Rent")},
                                               berlin(2025, 3, 1), berlin(2025, 3, 31), euro(),
                                               PlanItemLogic::kContentCategories),
                300, 1e-9);
}

TEST_F(BudgetMonthTest, UncategorizedFactOfOneCategoryCountsOnlyItsFlowsFirstType) {
    // A line without category on a type-3 transaction is not spending of the flow.
    transaction("to-asset", berlin(2025, 3, 4, 10), 3, {{"", 45}});
    auto none = categories->unCategorizedCategory(Categories::kExpense);
    EXPECT_NEAR(categories->getFactSumForCategory(none, berlin(2025, 3, 1),
                                                  berlin(2025, 3, 31, 23, 59, 59)),
                30, 1e-9);
    EXPECT_NEAR(categories->getFactSumForCategories({none}, berlin(2025, 3, 1),
                                                    berlin(2025, 3, 31, 23, 59, 59))[""],
                30, 1e-9);
    // The current month budget of the list form reads the same.
    categories->fillCurrentBudgetForCategoryArray({none, categories->getCategory("Rent")});
    EXPECT_NEAR(none->currentBudgetFactSum(), 30, 1e-9);
    auto rent = categories->getCategory("Rent");
    EXPECT_NEAR(rent->currentBudgetFactSum(), 120, 1e-9);
    EXPECT_NEAR(rent->currentBudgetPlanSum(), 270, 1e-9);
}

TEST_F(BudgetMonthTest, DeletedAccountsCountInTheListFormOnly) {
    account("closed", "EUR", true);
    transaction("closed-rent", berlin(2025, 3, 3, 10), 0, {{"Rent", 10}}, "closed");
    auto rent = categories->getCategory("Rent");
    const fnd::Date from = berlin(2025, 3, 1);
    const fnd::Date to = berlin(2025, 3, 31, 23, 59, 59);
    EXPECT_NEAR(categories->getFactSumForCategory(rent, from, to), 120, 1e-9);
    EXPECT_NEAR(categories->getFactSumForCategories({rent}, from, to)["Rent"], 130, 1e-9);
}

TEST_F(CategoryBudgetTest, ListedCategoriesFollowPlansAndActualAmounts) {
    category("Home", Categories::kExpense);
    category("Power", Categories::kExpense, "Home");
    category("Zero", Categories::kExpense);
    category("Spent", Categories::kExpense);
    plan("power", "Power", 50, globalDay(2025, 3, 1));
    plan("zero", "Zero", 0, globalDay(2025, 3, 1));
    transaction("spent", berlin(2025, 3, 2, 10), 0, {{"Spent", 20}});
    const fnd::Date from = berlin(2025, 3, 1);
    const fnd::Date to = berlin(2025, 3, 31);

    // Plans only: the subcategory brings its parent; a zero plan lists nothing.
    std::vector<BudgetInfoPtr> planned =
        categories->getListBudgetArrayForPeriodFrom(from, to, false, false);
    ASSERT_EQ(planned.size(), 1u);
    EXPECT_EQ(planned[0]->primaryKey(), "Home");
    ASSERT_EQ(planned[0]->subItems().size(), 1u);
    EXPECT_EQ(planned[0]->subItems()[0]->primaryKey(), "Power");

    // With actual amounts, sorted by fact then plan.
    std::vector<BudgetInfoPtr> all =
        categories->getBudgetArrayForPeriodFrom(from, to, false, CategoryLogic::kLoadAll);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0]->primaryKey(), "Spent");
    EXPECT_EQ(all[1]->primaryKey(), "Home");
    EXPECT_NEAR(all[1]->planSum(), 50, 1e-9);

    // Any change of the plan drops the kept figures.
    categories->getCategory("Home")->setCurrentBudgetFrom(from, to);
    ASSERT_FALSE(categories->getCategory("Home")->budgetInfoArray().empty());
    plans->perform();
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(categories->getCategory("Home")->budgetInfoArray().empty());
}

TEST_F(CategoryBudgetTest, RolloverStartsAfterThePeriodOfTheFirstPlan) {
    category("Food", Categories::kExpense, "", true);
    plan("food", "Food", 200, globalDay(2025, 3, 1));
    transaction("feb", berlin(2025, 2, 10, 10), 0, {{"Food", 70}});
    // The first plan begins in the period shown: nothing rolls over, February's spending
    // included.
    auto records = categories->getBudgetArrayForPeriodFrom(berlin(2025, 3, 1), berlin(2025, 3, 31),
                                                           false, CategoryLogic::kLoadAll);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_NEAR(records[0]->rolloverSum(), 0, 1e-9);

    // Two periods later (now in May): March and April planned 400, spent 0.
    setNow(berlin(2025, 5, 10, 12));
    transaction("apr", berlin(2025, 4, 10, 10), 0, {{"Food", 150}});
    records = categories->getBudgetArrayForPeriodFrom(berlin(2025, 5, 1), berlin(2025, 5, 31),
                                                      false, CategoryLogic::kLoadAll);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_NEAR(records[0]->rolloverSum(), 400 - 150, 1e-9);
}

}  // namespace
}  // namespace orv
