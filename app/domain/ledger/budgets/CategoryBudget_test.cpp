#include "app/domain/ledger/budgets/CategoryBudget.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/foundation/text/OVTextServices.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/budgets/PlanDates.h"
#include "app/domain/ledger/budgets/testing/BudgetTestSupport.h"
#include "app/core/model/BudgetInfo.h"
#include "app/core/model/Currency.h"
#include "platform/foundation/RunLoop.h"

namespace orv {
namespace {

using testing::berlin;
using testing::globalDay;
using testing::globalDayEnd;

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
        return provider->getLogic<CurrencyLogic>()->getCurrency("EUR");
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

// The rollover of a list is read in one pass over the split lines for every rolling category;
// each record must get what its own statements give it. The ledger mixes what that pass must
// keep apart: plan series of several lines and currencies, subcategories, a top-level rolling
// category, an income one, lines without category, lines before a range's start and on its
// last second, deleted, planned and registered-later transactions, a closed account, and a
// deleted and a hidden rolling category.
class RolloverOnePassTest : public CategoryBudgetTest {
protected:
    void SetUp() override {
        CategoryBudgetTest::SetUp();
        account("dollars", "USD");
        account("closed", "EUR", true);
        category("Home", Categories::kExpense);
        category("Rent", Categories::kExpense, "Home", true);
        category("Power", Categories::kExpense, "Home", true);
        category("Water", Categories::kExpense, "Home");
        sql("INSERT INTO `category` (`primaryKey`, `name`, `flowType`, `parentPrimaryKey`, "
            "`rollover`, `isDeleted`) VALUES('Old', 'Old', 2, 'Home', 1, 1)");
        category("Food", Categories::kExpense, "", true);
        sql("INSERT INTO `category` (`primaryKey`, `name`, `flowType`, `parentPrimaryKey`, "
            "`rollover`, `hidden`) VALUES('Secret', 'Secret', 2, '', 1, 1)");
        category("Salary", Categories::kIncome, "", true);

        // Rent: 300 from October, 320 from January; Power 80 USD from December; Food 200 from
        // November, ended in January, then 250 from February.
        plan("rent-1", "Rent", 300, globalDay(2024, 10, 1), globalDayEnd(2024, 12, 31));
        plan("rent-2", "Rent", 320, globalDay(2025, 1, 1));
        plan("power", "Power", 80, globalDay(2024, 12, 1), std::nullopt, 4, false, "USD");
        plan("water", "Water", 20, globalDay(2024, 12, 1));
        plan("old", "Old", 40, globalDay(2024, 11, 1));
        plan("food-1", "Food", 200, globalDay(2024, 11, 1), globalDayEnd(2025, 1, 31));
        plan("food-2", "Food", 250, globalDay(2025, 2, 1));
        plan("secret", "Secret", 60, globalDay(2025, 1, 1));
        plan("salary", "Salary", 1000, globalDay(2025, 1, 1), std::nullopt, 4, true);

        // Before the ranges start: not counted.
        transaction("rent-early", berlin(2024, 9, 30, 23, 59, 59), 0, {{"Rent", 1000}});
        transaction("food-early", berlin(2024, 10, 20, 10), 0, {{"Food", 1000}});
        // Within the ranges, from their first second to the last of February.
        transaction("rent-first", berlin(2024, 10, 1), 0, {{"Rent", 290}, {"", 17}});
        transaction("rent-nov", berlin(2024, 11, 3, 9), 0, {{"Rent", 310}, {"Food", 45.5}});
        transaction("rent-usd", berlin(2024, 12, 2, 9), 0, {{"Rent", 250}}, "dollars");
        transaction("rent-closed", berlin(2025, 1, 4, 9), 0, {{"Rent", 33}}, "closed");
        transaction("rent-last", berlin(2025, 2, 28, 23, 59, 59), 0, {{"Rent", 12.25}});
        transaction("power-1", berlin(2024, 12, 15, 9), 0, {{"Power", 70}}, "dollars");
        transaction("power-2", berlin(2025, 1, 15, 9), 6, {{"Power", 95}}, "dollars");
        transaction("water", berlin(2025, 1, 20, 9), 0, {{"Water", 25}});
        transaction("old", berlin(2025, 1, 21, 9), 0, {{"Old", 35}});
        transaction("food-1", berlin(2024, 12, 5, 9), 0, {{"Food", 180}, {"Water", 4}});
        transaction("food-2", berlin(2025, 2, 5, 9), 3, {{"Food", 60}, {"", 8}});
        transaction("secret", berlin(2025, 1, 8, 9), 0, {{"Secret", 75}});
        transaction("salary-1", berlin(2025, 1, 25, 9), 1, {{"Salary", 990}});
        transaction("salary-2", berlin(2025, 2, 25, 9), 4, {{"Salary", 20}, {"", 5}});
        transaction("salary-usd", berlin(2025, 2, 26, 9), 5, {{"Salary", 100}}, "dollars");
        // Never counted: deleted, planned, another flow's type, after the range.
        transaction("rent-deleted", berlin(2025, 1, 5, 9), 0, {{"Rent", 999}}, "cash", 0, true);
        transaction("rent-planned", berlin(2025, 1, 6, 9), 0, {{"Rent", 888}}, "cash", 1);
        transaction("rent-income", berlin(2025, 1, 7, 9), 1, {{"Rent", 777}});
        transaction("salary-expense", berlin(2025, 1, 7, 9), 0, {{"Salary", 666}});
        transaction("rent-march", berlin(2025, 3, 1), 0, {{"Rent", 120}, {"", 9}});
        // Registered later (class 3) counts; the deleted and hidden categories spend in March
        // so that the month lists them.
        transaction("food-later", berlin(2025, 2, 10, 9), 0, {{"Food", 22}}, "cash", 3);
        transaction("old-march", berlin(2025, 3, 2, 9), 0, {{"Old", 5}});
        transaction("secret-march", berlin(2025, 3, 2, 9), 0, {{"Secret", 5}});
    }

    const fnd::Date from = berlin(2025, 3, 1);
    const fnd::Date to = berlin(2025, 3, 31, 23, 59, 59);

    // The record of a category without subcategories, filled on its own: the per-category
    // plan and fact statements.
    BudgetInfoPtr ownRollover(const BudgetInfo& record) {
        auto own = std::make_shared<BudgetInfo>(record.category(), from, to);
        own->setCurrency(record.currency());
        categories->fillRollover(*own,
                                 OVDateBounds::endOfDay(OVDateBounds::startOfPreviousDay(from)),
                                 CategoryLogic::kLoadAll);
        return own;
    }

    // Compares every record of the list (parents as the sum of their subcategories); answers
    // how many rolling records were compared.
    int expectOwnRollovers(const std::vector<BudgetInfoPtr>& records) {
        int compared = 0;
        auto compare = [&](const BudgetInfoPtr& record) -> BudgetInfoPtr {
            SCOPED_TRACE(record->primaryKey());
            if (!record->category()->rollover()) {
                EXPECT_EQ(record->rolloverPlanSum(), 0);
                EXPECT_EQ(record->rolloverFactSum(), 0);
                return nullptr;
            }
            auto own = ownRollover(*record);
            ++compared;
            EXPECT_NEAR(record->rolloverPlanSum(), own->rolloverPlanSum(), 1e-9);
            EXPECT_NEAR(record->rolloverFactSum(), own->rolloverFactSum(), 1e-9);
            return own;
        };
        for (const auto& record : records) {
            if (!record->category() || record->category()->forUncategorized()) {
                EXPECT_EQ(record->rolloverSum(), 0);
                continue;
            }
            if (!record->category()->hasSubcategoriesStrong()) {
                compare(record);
                continue;
            }
            double plan = 0;
            double fact = 0;
            for (const auto& sub : record->subItems()) {
                if (auto own = compare(sub)) {
                    plan += plan_dates::convert(own->rolloverPlanSum(), sub->currency(),
                                                record->currency());
                    fact += plan_dates::convert(own->rolloverFactSum(), sub->currency(),
                                                record->currency());
                }
            }
            SCOPED_TRACE(record->primaryKey());
            EXPECT_NEAR(record->rolloverPlanSum(), plan, 1e-9);
            EXPECT_NEAR(record->rolloverFactSum(), fact, 1e-9);
        }
        return compared;
    }
};

TEST_F(RolloverOnePassTest, EachFlowsRecordsMatchTheirOwnStatements) {
    const auto expense =
        categories->getBudgetArrayForPeriodFrom(from, to, false, CategoryLogic::kLoadAll);
    // Rent, Power, Old under Home; Food; Secret.
    EXPECT_EQ(expectOwnRollovers(expense), 5);
    const auto income =
        categories->getBudgetArrayForPeriodFrom(from, to, true, CategoryLogic::kLoadAll);
    EXPECT_EQ(expectOwnRollovers(income), 1);

    // Not all nothing: Rent planned Oct–Dec 300 and Jan–Feb 320, and spent 290 + 310 + 250 USD
    // + 33 on the closed account + 12.25 on February's last second.
    auto rent = categories->getCategory("Rent");
    BudgetInfoPtr rentRecord;
    for (const auto& record : expense) {
        for (const auto& sub : record->subItems()) {
            if (sub->category() == rent) {
                rentRecord = sub;
            }
        }
    }
    ASSERT_TRUE(rentRecord);
    EXPECT_NEAR(rentRecord->rolloverPlanSum(), 3 * 300 + 2 * 320, 1e-9);
    EXPECT_NEAR(rentRecord->rolloverFactSum(), 290 + 310 + 250 / 1.25 + 33 + 12.25, 1e-9);
}

TEST_F(RolloverOnePassTest, AListOfBothFlowsMatchesTheirOwnStatements) {
    // An income category first: a parent's subcategories still count their own flow's types.
    const Categories::List list = {categories->getCategory("Salary"),
                                   categories->getCategory("Food"),
                                   categories->getCategory("Home")};
    categories->fillBudgetForCategoryArray(list, from, to);
    std::vector<BudgetInfoPtr> records;
    for (const auto& category : list) {
        records.push_back(category->budgetInfoFrom(from, to));
    }
    // Salary, Food, and Rent, Power and the deleted Old under Home.
    EXPECT_EQ(expectOwnRollovers(records), 5);
    // Salary: 1000 in January and February, earned 990 + 20 + 100 USD.
    EXPECT_NEAR(records[0]->rolloverPlanSum(), 2000, 1e-9);
    EXPECT_NEAR(records[0]->rolloverFactSum(), 990 + 20 + 100 / 1.25, 1e-9);
    // March's facts under Home: Rent 120 and the deleted Old 5.
    const BudgetInfoPtr home = records[2];
    EXPECT_NEAR(home->factSum(), 125, 1e-9);
    const BudgetInfoPtr rent = recordOf(home->subItems(), "Rent");
    ASSERT_TRUE(rent);
    EXPECT_NEAR(rent->factSum(), 120, 1e-9);
}

}  // namespace
}  // namespace orv
