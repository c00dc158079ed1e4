#include "app/domain/ledger/budgets/CategoryLookups.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/foundation/text/OVTextServices.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/domain/ledger/testing/LedgerTestSupport.h"

namespace orv {
namespace {

// A small tree: income Salary, Food (income, to clash with the expense one); expense Food,
// Car with Fuel and Car Wash, Home with Rent, Gas.
class CategoryLookupsTest : public testing::LedgerTest {
protected:
    void SetUp() override {
        LedgerTest::SetUp();
        logic = provider->getLogic<CategoryLogic>();
        ASSERT_TRUE(logic);
        salary = add("Salary", Categories::kIncome);
        incomeFood = add("Food", Categories::kIncome);
        food = add("Food", Categories::kExpense);
        car = add("Car", Categories::kExpense);
        fuel = add("Fuel", Categories::kExpense, car);
        carWash = add("Car Wash", Categories::kExpense, car);
        home = add("Home", Categories::kExpense);
        rent = add("Rent", Categories::kExpense, home);
        gas = add("Gas", Categories::kExpense);
    }
    std::shared_ptr<Categories> add(const std::string& name, int64_t flow,
                                    const std::shared_ptr<Categories>& parent = nullptr) {
        auto category = Categories::create();
        category->setName(name);
        category->setFlowType(flow);
        if (parent) {
            category->setParentCategory(parent);
        }
        EXPECT_TRUE(logic->addObject(category).ok());
        return category;
    }

    std::shared_ptr<CategoryLogic> logic;
    std::shared_ptr<Categories> salary, incomeFood, food, car, fuel, carWash, home, rent, gas;
};

TEST_F(CategoryLookupsTest, NameLookupRunsItsPassesInOrder) {
    auto topRent = add("Rent", Categories::kExpense);
    struct Case {
        std::string text;
        int64_t flow;
        std::shared_ptr<Categories> found;
    };
    const std::vector<Case> cases = {
        {"salary", 0, salary},
        {"SALARY", 1, salary},
        {"Salary", 2, nullptr},
        // Both flows: income first.
        {"food", 0, incomeFood},
        {"food", 2, food},
        {"fuel", 2, fuel},
        // A parent and child named together win over a leaf merely contained in the text.
        {"Car: Car Wash", 2, carWash},
        {"Home: Gas", 2, gas},
        {"Home: Rent", 2, rent},
        {"paid rent twice", 2, topRent},
        {"unknown", 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " / " + std::to_string(c.flow));
        auto found = logic->getObjectByName(c.text, c.flow);
        EXPECT_EQ(found ? found->primaryKey() : "", c.found ? c.found->primaryKey() : "");
    }
}

TEST_F(CategoryLookupsTest, SentenceFindsWholeNamesThenLongWords) {
    struct Case {
        std::string sentence;
        std::shared_ptr<Categories> found;
    };
    const std::vector<Case> cases = {
        {"spent 20 on food today", food},  // expense first
        {"filled up on fuel", fuel},
        {"a quick wash downtown", carWash},  // a word of four letters or more
        {"the car was dirty", nullptr},      // "car" of a two-word name has three letters only
        {"nothing here", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sentence);
        auto found = logic->getObjectInString(c.sentence);
        EXPECT_EQ(found ? found->primaryKey() : "", c.found ? c.found->primaryKey() : "");
    }
    EXPECT_EQ(logic->categoryNameArray(),
              (std::vector<std::string>{"food", "salary", "car", "car wash", "fuel", "food", "gas",
                                        "home", "rent"}));
}

TEST_F(CategoryLookupsTest, SaveItemRefusesEmptyAndRepeatedNamesAtTheSameLevel) {
    auto fresh = Categories::create();
    fresh->setFlowType(Categories::kExpense);
    EXPECT_FALSE(logic->saveItem(fresh, "", "", "", nullptr, nullptr, nullptr, false));
    EXPECT_FALSE(logic->saveItem(fresh, "Fuel", "", "", car, nullptr, nullptr, false));
    const auto alerts = hooks->userInterface->alertTitles();
    ASSERT_EQ(alerts.size(), 2u);
    // The same name under another parent, or in the other flow, is no repeat.
    EXPECT_TRUE(logic->saveItem(fresh, "Fuel", "diesel", "107", home, nullptr, nullptr, false));
    EXPECT_EQ(fresh->parentCategory(), home);
    EXPECT_EQ(count("SELECT COUNT(*) FROM `category` WHERE `name`='Fuel'"), 2);
    EXPECT_EQ(logic->isCategoryExistsByFullName("Salary", food), nullptr);
    EXPECT_EQ(logic->getCategoryByName("Rent")->primaryKey(), rent->primaryKey());
    EXPECT_EQ(logic->getCategoryByFullName("Car")->primaryKey(), car->primaryKey());
    EXPECT_FALSE(logic->getCategoryByFullName("Car: Fuel"));
}

TEST_F(CategoryLookupsTest, BudgetClassOfAnOldProfileNeedsItsTable) {
    // Today's profiles have no `income` table: no statement fails, nothing is found.
    EXPECT_FALSE(logic->getBudgetClassType(food, true));
    EXPECT_TRUE(hooks->userInterface->alertTitles().empty());
}

}  // namespace
}  // namespace orv
