// The typed change events of categories and budget plan lines: one event per committed write,
// heard on the main queue once the outermost savepoint commits; nothing of a write that fails
// halfway or that a caller takes back.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/core/model/PlanItem.h"
#include "app/domain/ledger/accounts/LedgerChanges.h"
#include "app/domain/ledger/accounts/testing/LedgerChangesRecorder.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/domain/ledger/budgets/PlanItemLogic.h"
#include "app/domain/ledger/budgets/testing/CategoryTestSupport.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

using Object = LedgerChange::Object;
using Action = LedgerChange::Action;

class BudgetChangesTest : public testing::CategoryLogicTest {
protected:
    void SetUp() override {
        CategoryLogicTest::SetUp();
        plans = provider->getLogic<PlanItemLogic>();
        ASSERT_TRUE(plans);
        fnd::testing::drainMainQueue();
        recorder = std::make_unique<testing::LedgerChangesRecorder>(
            profileKey,
            [this](Object object, const std::string& key) { return stored(object, key); });
    }
    void TearDown() override {
        recorder.reset();
        CategoryLogicTest::TearDown();
    }

    // The row as plain SQL reads it when the event arrives: a category's name and deletion
    // mark, a plan line's sum; "" when there is none.
    std::string stored(Object object, const std::string& key) {
        if (object == Object::category) {
            return text(
                "SELECT `name` || '|' || `isDeleted` FROM `category` WHERE `primaryKey` = '" + key +
                "'");
        }
        if (object == Object::planLine) {
            return text("SELECT printf('%.2f', `sum`) FROM `planItem` WHERE `primaryKey` = '" +
                        key + "'");
        }
        return "?";
    }
    // What was heard since the last call, once the main queue has run.
    std::vector<LedgerChange> drained() {
        fnd::testing::drainMainQueue();
        std::vector<LedgerChange> changes;
        for (const auto& one : recorder->heard) {
            EXPECT_TRUE(one.onMain);
            changes.push_back(one.change);
        }
        return changes;
    }
    std::vector<std::string> rowsHeard() const {
        std::vector<std::string> rows;
        for (const auto& one : recorder->heard) {
            rows.insert(rows.end(), one.rows.begin(), one.rows.end());
        }
        return rows;
    }
    LedgerChange change(Object object, Action action, const std::string& key) const {
        return {object, action, {key}, profileKey};
    }

    std::shared_ptr<PlanItemLogic> plans;
    std::unique_ptr<testing::LedgerChangesRecorder> recorder;
};

TEST_F(BudgetChangesTest, EachCommittedWriteIsOneEventWithTheStoredRow) {
    auto food = make("Food", Categories::kExpense);
    ASSERT_TRUE(logic->addObject(food).ok());
    // Committed, heard once the main queue runs.
    EXPECT_TRUE(recorder->heard.empty());
    EXPECT_EQ(drained(),
              std::vector{change(Object::category, Action::inserted, food->primaryKey())});
    EXPECT_EQ(rowsHeard(), std::vector<std::string>{"Food|0"});

    recorder->heard.clear();
    food->setName("Groceries");
    ASSERT_TRUE(logic->editObject(food).ok());
    EXPECT_EQ(drained(),
              std::vector{change(Object::category, Action::updated, food->primaryKey())});
    EXPECT_EQ(rowsHeard(), std::vector<std::string>{"Groceries|0"});

    const std::string key = addPlan(food->primaryKey(), 80);
    auto line = plans->getPlanItem(key);
    ASSERT_TRUE(line);
    recorder->heard.clear();
    line->setSum(95);
    ASSERT_TRUE(plans->editObject(line).ok());
    EXPECT_EQ(drained(), std::vector{change(Object::planLine, Action::updated, key)});
    EXPECT_EQ(rowsHeard(), std::vector<std::string>{"95.00"});

    recorder->heard.clear();
    ASSERT_TRUE(plans->deleteObject(line).ok());
    EXPECT_EQ(drained(), std::vector{change(Object::planLine, Action::deleted, key)});
    EXPECT_EQ(rowsHeard(), std::vector<std::string>{""});

    // A plan line made for the category and added through the store.
    auto made = PlanItem::create();
    made->setParentPrimaryKey(food->primaryKey());
    made->setSum(40);
    made->setBeginDate(fnd::Date(1700000000));
    made->setPeriodicity(Periodicity::create());
    recorder->heard.clear();
    ASSERT_TRUE(plans->addObject(made).ok());
    EXPECT_EQ(drained(),
              std::vector{change(Object::planLine, Action::inserted, made->primaryKey())});
    EXPECT_EQ(rowsHeard(), std::vector<std::string>{"40.00"});
}

// Deleting an unused category takes its unused subcategory and their plan lines with it: each
// row's deletion is told, after the one commit, when the rows are gone. A category that devices
// or transactions still know is marked deleted, and that is told as its deletion.
TEST_F(BudgetChangesTest, ADeletionTellsEveryRowItRemovedOrMarked) {
    auto car = added("Car", Categories::kExpense);
    auto fuel = added("Fuel", Categories::kExpense, car);
    const std::string carPlan = addPlan(car->primaryKey());
    const std::string fuelPlan = addPlan(fuel->primaryKey());
    drained();
    recorder->heard.clear();
    ASSERT_TRUE(logic->deleteObject(car).ok());
    std::vector<LedgerChange> changes = drained();
    const std::vector<LedgerChange> expected = {
        change(Object::planLine, Action::deleted, carPlan),
        change(Object::planLine, Action::deleted, fuelPlan),
        change(Object::category, Action::deleted, fuel->primaryKey()),
        change(Object::category, Action::deleted, car->primaryKey())};
    for (const LedgerChange& one : expected) {
        EXPECT_EQ(std::count(changes.begin(), changes.end(), one), 1)
            << static_cast<int>(one.object) << " " << one.keys.at(0);
    }
    EXPECT_EQ(changes.size(), expected.size());
    for (const std::string& row : rowsHeard()) {
        EXPECT_EQ(row, "");
    }

    // Synchronised: the category stays as a marked row.
    model->environment->count = 3;
    auto home = added("Home", Categories::kExpense);
    drained();
    recorder->heard.clear();
    ASSERT_TRUE(logic->deleteObject(home).ok());
    EXPECT_EQ(drained(),
              std::vector{change(Object::category, Action::deleted, home->primaryKey())});
    EXPECT_EQ(rowsHeard(), std::vector<std::string>{"Home|1"});
}

// A deletion refused at its last statement takes back the plan lines and the subcategory it had
// removed on the way: none of their events is heard. So with a caller's savepoint rolled back,
// and a refused plan line row.
TEST_F(BudgetChangesTest, AWriteThatFailsOrIsTakenBackIsNeverHeard) {
    auto car = added("Car", Categories::kExpense);
    auto fuel = added("Fuel", Categories::kExpense, car);
    addPlan(car->primaryKey());
    addPlan(fuel->primaryKey());
    drained();

    recorder->heard.clear();
    failWritesTo("sync", "UPDATE");
    EXPECT_FALSE(logic->deleteObject(car).ok());
    allowWritesTo("sync", "UPDATE");
    EXPECT_TRUE(drained().empty());
    EXPECT_EQ(rows("1"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM `planItem`"), 2);

    recorder->heard.clear();
    ASSERT_TRUE(provider->beginTransaction());
    ASSERT_TRUE(logic->addObject(make("Travel", Categories::kExpense)).ok());
    car->setName("Vehicle");
    ASSERT_TRUE(logic->editObject(car).ok());
    ASSERT_TRUE(provider->rollbackTransaction());
    EXPECT_TRUE(drained().empty());
    EXPECT_EQ(rows("`name` IN ('Travel', 'Vehicle')"), 0);

    recorder->heard.clear();
    auto line = plans->getPlanItem(addPlan(car->primaryKey(), 70));
    ASSERT_TRUE(line);
    line->setSum(10);
    failWritesTo("planItem", "UPDATE");
    EXPECT_FALSE(plans->editObject(line).ok());
    allowWritesTo("planItem", "UPDATE");
    EXPECT_TRUE(drained().empty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM `planItem` WHERE `sum` = 70"), 1);
}

}  // namespace
}  // namespace orv
