/*
 * Checks how freshly loaded budget plans are merged into records that are already on show. The
 * table-driven test builds a shown and a loaded list from one Made, so that a name stands for the
 * same category object in both, runs the controller's static merge and compares the result as
 * text. A second test covers the copy between two single records whose currencies differ. The last
 * tests drive the real screen through the fixture: a plan is saved or deleted, the queue is
 * settled, and the grid's lists and sums must follow without a full reload.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "app/core/model/BudgetInfo.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Currency.h"
#include "app/features/budget/BaseMainBudgetViewController.h"
#include "app/features/budget/testing/BudgetScreenFixture.h"

namespace orv {
namespace {

using Records = BaseMainBudgetViewController::Records;

// A rate here counts units for one euro: the euro has 1 and the dollar 1.25. An amount therefore
// changes currency by dividing by its old rate and multiplying by the new one.
std::shared_ptr<Currency> currencyOf(const std::string& key, double rate) {
    auto currency = Currency::create();
    currency->setKey(key);
    currency->setRate(rate);
    return currency;
}

// The objects one case works with. Categories are kept by name, so the shown and the loaded record
// of "Food" hold one category object and can be matched by it. Use one Made for both lists of a
// case; records from two of them would share no category.
struct Made {
    std::map<std::string, std::shared_ptr<Categories>> categories;
    std::shared_ptr<Currency> euro = currencyOf("EUR", 1);
    std::shared_ptr<Currency> dollar = currencyOf("USD", 1.25);

    std::shared_ptr<Categories> category(const std::string& name) {
        // The lookup inserts an empty pointer for a name not seen yet; the reference then fills
        // that slot, so the next call with the name finds the same object.
        auto& made = categories[name];
        if (!made) {
            made = Categories::create();
            made->setPrimaryKey("key-" + name);
            made->setName(name);
        }
        return made;
    }
    // Without a currency the record is in euros. The rollover plan is a tenth of the plan, so it
    // differs between records with different plans.
    std::shared_ptr<BudgetInfo> record(const std::string& name, double plan, double fact,
                                       const std::shared_ptr<Currency>& currency = nullptr) {
        auto made = std::make_shared<BudgetInfo>(category(name));
        made->setPlanSum(plan);
        made->setFactSum(fact);
        made->setRolloverPlanSum(plan / 10);
        made->setCurrency(currency ? currency : euro);
        return made;
    }
};

// Turns a list into one string, which lets a whole merge result be compared at once, order
// included. Subcategories are described by the same function in brackets, and each record ends in
// "; ", also inside the brackets: a parent with one child reads "Home 25/0 [Water 0/5; ]; ". The
// casts cut off fractions, so use whole sums in the rows.
std::string describe(const Records& records) {
    std::string text;
    for (const auto& record : records) {
        text += record->category()->name() + " " + std::to_string(static_cast<int>(record->planSum())) +
                "/" + std::to_string(static_cast<int>(record->factSum()));
        if (!record->subItems().empty()) {
            text += " [" + describe(record->subItems()) + "]";
        }
        text += "; ";
    }
    return text;
}

// The shown records keep their facts and take the new plans; new records come last; records
// left without plan and facts (their subcategories too) go.
TEST(BudgetPlanMergeTest, ShownRecordsTakeTheNewPlans) {
    // The two lists are given as functions because each case builds them from its own Made, which
    // exists only once the loop runs.
    struct Row {
        const char* what;
        std::function<Records(Made&)> shown;
        std::function<Records(Made&)> loaded;
        const char* expected;
    };
    // Loaded records carry facts of 0, so any fact in the expected text must come from the shown
    // side. In the first row Food takes the plan 120 and keeps 40; in the second the empty load
    // sets Food's plan to 0, and Car, left with 0/0, is dropped.
    const Row rows[] = {
        {"a changed plan",
         [](Made& m) { return Records{m.record("Food", 100, 40), m.record("Car", 50, 60)}; },
         [](Made& m) { return Records{m.record("Food", 120, 0), m.record("Car", 50, 0)}; },
         "Food 120/40; Car 50/60; "},
        {"a deleted plan keeps a record with facts and drops one without",
         [](Made& m) { return Records{m.record("Food", 100, 40), m.record("Car", 50, 0)}; },
         [](Made&) { return Records{}; }, "Food 0/40; "},
        {"a new plan is appended, not sorted in",
         [](Made& m) { return Records{m.record("Food", 100, 40)}; },
         [](Made& m) { return Records{m.record("Rent", 900, 0), m.record("Food", 100, 0)}; },
         "Food 100/40; Rent 900/0; "},
        {"a parent whose subcategories all lost their plans goes",
         [](Made& m) {
             // Neither the parent nor a child has facts. With the load empty, the children fall to
             // 0/0 and go, and the parent goes with them, hence the empty text.
             auto parent = m.record("Home", 30, 0);
             parent->addSubItem(m.record("Water", 10, 0));
             parent->addSubItem(m.record("Heat", 20, 0));
             return Records{parent};
         },
         [](Made&) { return Records{}; }, ""},
        {"a parent kept by a subcategory's facts; a new subcategory joins it",
         [](Made& m) {
             // The parent's own facts are 0; only Water's 5 can keep it in the list. Water loses
             // its plan and stays as 0/5.
             auto parent = m.record("Home", 30, 0);
             parent->addSubItem(m.record("Water", 10, 5));
             return Records{parent};
         },
         [](Made& m) {
             // The loaded parent has only Heat below it. Heat must land behind Water, since the
             // merge works on subcategories by the same rules as on the top list.
             auto parent = m.record("Home", 25, 0);
             parent->addSubItem(m.record("Heat", 25, 0));
             return Records{parent};
         },
         "Home 25/0 [Water 0/5; Heat 25/0; ]; "},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Made made;
        Records shown = row.shown(made);
        // The shown list is changed in place, so the check below reads the same variable.
        BaseMainBudgetViewController::fillNewPlanForExistArray(shown, row.loaded(made));
        EXPECT_EQ(describe(shown), row.expected);
    }
}

// A plan in another currency converts the facts kept and brings its currency.
TEST(BudgetPlanMergeTest, ACurrencyChangeConvertsTheKeptFacts) {
    Made made;
    auto shown = made.record("Travel", 100, 40);
    shown->setRolloverFactSum(8);
    auto loaded = made.record("Travel", 300, 0, made.dollar);
    // Replaces the 30 that record() derived from the plan, so that 12 can only come from this
    // setter. The shown record starts with 10.
    loaded->setRolloverPlanSum(12);
    BaseMainBudgetViewController::copyPlanInfoExistInfo(*shown, *loaded);
    EXPECT_DOUBLE_EQ(shown->planSum(), 300);
    EXPECT_DOUBLE_EQ(shown->rolloverPlanSum(), 12);
    // 40 euros are 50 dollars at 1.25 dollars a euro.
    EXPECT_DOUBLE_EQ(shown->factSum(), 40 / 1.0 * 1.25);
    EXPECT_DOUBLE_EQ(shown->rolloverFactSum(), 8 * 1.25);
    // Compares pointers: the record must take over the loaded currency object itself.
    EXPECT_EQ(shown->currency(), made.dollar);
    // The same currency again changes no fact.
    BaseMainBudgetViewController::copyPlanInfoExistInfo(*shown, *loaded);
    // Multiplying by 1.25 a second time would give 62.5.
    EXPECT_DOUBLE_EQ(shown->factSum(), 50);
}

class BudgetPlanOnlyLoadTest : public testing::BudgetScreenTest {};

// A plan saved while the budget is shown: a plan-only load puts the new category last and keeps
// the facts shown; a full load then sorts it in.
TEST_F(BudgetPlanOnlyLoadTest, ANewPlanIsAppendedThenSortedByAFullLoad) {
    fillMarch();
    auto tobacco = named(categories->arrayOutcomeCategory(), "Alcohol & tobacco");
    auto software = named(categories->arrayOutcomeCategory(), "Software & services");
    ASSERT_TRUE(tobacco && software);
    // This small plan is in place before the screen appears, so it belongs to the records already
    // shown.
    plan(tobacco, 10);
    auto shown = showScreen();
    auto grid = shown->collectionView();
    // The counter lets the test prove that saving one plan leads to exactly one applied load.
    const int64_t before = shown->loadsApplied();
    plan(software, 5000);
    settleScreen();
    EXPECT_EQ(shown->loadsApplied(), before + 1);
    const std::vector<std::string> appended{"Garden", "Sports & fitness", "Alcohol & tobacco",
                                            "Software & services"};
    EXPECT_EQ(namesOf(grid->budgetArray()), appended);
    EXPECT_EQ(namesOf(grid->dataArray()[0]), appended);
    // The March data plans 300; with 10 and 5000 added this makes 5310. The facts stay at 60.
    EXPECT_DOUBLE_EQ(grid->planExpenseSum, 5310);
    EXPECT_DOUBLE_EQ(grid->factExpenseSum, 60);

    shown->reloadData();
    settleScreen();
    // Software with 5000 now stands before tobacco with 10. Garden and Sports & fitness stay in
    // front although their plans come to 300 together, so plan size alone does not decide the
    // order.
    const std::vector<std::string> sorted{"Garden", "Sports & fitness", "Software & services",
                                          "Alcohol & tobacco"};
    EXPECT_EQ(namesOf(grid->budgetArray()), sorted);
    // The model, asked directly for March, must give the same order as the grid. The end is one
    // less than the start of April, which keeps April out.
    EXPECT_EQ(namesOf(categories->getBudgetArrayForPeriodFrom(
                  fnd::Date(testing::kBudgetMarchStart), fnd::Date(testing::kBudgetAprilStart - 1),
                  false, 0)),
              sorted);
}

// A deleted plan item: the plan-only load drops the category that has no facts.
TEST_F(BudgetPlanOnlyLoadTest, ADeletedPlanDropsACategoryWithoutFacts) {
    fillMarch();
    auto pets = named(categories->arrayOutcomeCategory(), "Software & services");
    auto item = plan(pets, 70);
    auto shown = showScreen();
    auto grid = shown->collectionView();
    const auto before = namesOf(grid->budgetArray());
    // Without this check the test would also pass if the category had never been listed.
    ASSERT_NE(std::find(before.begin(), before.end(), "Software & services"), before.end());
    ASSERT_TRUE(provider->getLogic<PlanItemLogic>()->deleteObject(item).ok());
    settleScreen();
    const auto names = namesOf(grid->budgetArray());
    EXPECT_EQ(std::find(names.begin(), names.end(), "Software & services"), names.end());
    // The 70 of the deleted plan has left the total, and 300 from the March data remains.
    EXPECT_DOUBLE_EQ(grid->planExpenseSum, 300);
    EXPECT_DOUBLE_EQ(grid->factExpenseSum, 60);
}

}  // namespace
}  // namespace orv
