/*
 * Exercises the category tree through the category store on a real SQLite database, comparing
 * stored rows, journal entries and objects held in memory. Most cases build a small tree, trigger
 * one change and then read the tables directly, so a correct object cannot hide a wrong row.
 * Failure cases block one kind of write on one table and expect the state from before the call.
 */
#include "app/domain/ledger/budgets/CategoryTree.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/domain/ledger/budgets/testing/CategoryTestSupport.h"

namespace orv {
namespace {

using testing::CategoryLogicTest;

// MARK: - General category

TEST_F(CategoryLogicTest, FirstSubcategoryOfAUsedCategorySplitsOffAGeneralOne) {
    // The order matters: the transaction must be there before Fuel is added, because adding the
    // first subcategory is what triggers the split.
    auto car = added("Car", Categories::kExpense);
    const std::string transaction = addTransaction(car->primaryKey());
    auto fuel = added("Fuel", Categories::kExpense, car);

    // A new top-level category carries the old name and icon, and names the one it came from.
    const std::string newParentKey =
        text("SELECT `primaryKey` FROM `category` WHERE `parentPrimaryKey`='' AND `name`='Car'");
    // The queries below are built from this key, so an empty one would make them meaningless.
    ASSERT_FALSE(newParentKey.empty());
    EXPECT_NE(newParentKey, car->primaryKey());
    EXPECT_EQ(text("SELECT `checkForGeneralCategoryPK` FROM `category` WHERE `primaryKey`='" +
                   newParentKey + "'"),
              car->primaryKey());
    EXPECT_EQ(text("SELECT `imageName` FROM `category` WHERE `primaryKey`='" + newParentKey + "'"),
              "107");
    // The old category is its general subcategory, beside the new one.
    EXPECT_EQ(rows("`parentPrimaryKey`='" + newParentKey + "'"), 2);
    EXPECT_EQ(text("SELECT `name` FROM `category` WHERE `primaryKey`='" + car->primaryKey() + "'"),
              localized("GeneralCurrencyGroupTitle"));
    // The pointer obtained before the split shows the new name and parent without being read
    // again.
    EXPECT_EQ(car->name(), localized("GeneralCurrencyGroupTitle"));
    ASSERT_TRUE(car->parentCategory());
    EXPECT_EQ(car->parentCategory()->primaryKey(), newParentKey);
    EXPECT_EQ(fuel->parentCategory()->primaryKey(), newParentKey);
    // The transaction still points at the renamed category.
    EXPECT_EQ(text("SELECT `categoryPrimaryKey` FROM `splitTransaction` WHERE "
                   "`transactionsPrimaryKey`='" +
                   transaction + "'"),
              car->primaryKey());
    // Car has left the top level, so the new parent is the only expense category listed.
    ASSERT_EQ(logic->arrayOutcomeCategory().size(), 1u);
    EXPECT_EQ(logic->arrayOutcomeCategory().front()->primaryKey(), newParentKey);
    // The parent's row is new, yet its journal entry is expected to be an edit.
    EXPECT_EQ(journalAction(newParentKey), Sync::kActionEdit);

    // Without transactions or plan lines a first subcategory changes nothing else.
    auto home = added("Home", Categories::kExpense);
    // The condition `1` counts all rows. Only Repairs may be added; a split would have brought a
    // second row, the new parent.
    const int64_t before = rows("1");
    added("Repairs", Categories::kExpense, home);
    EXPECT_EQ(rows("1"), before + 1);
    EXPECT_EQ(home->name(), "Home");
}

TEST_F(CategoryLogicTest, SplitOffThatFailsLeavesTheUsedCategoryWhereItWas) {
    auto car = added("Car", Categories::kExpense);
    // A plan line instead of a transaction covers the other condition that leads to a split.
    addPlan(car->primaryKey());
    const int64_t journalBefore = journalRows();
    // Starts after the setup, so only notifications from the failing add are counted.
    observe();

    // The new subcategory's own entry is refused after the split-off was written.
    failWritesTo("sync", "INSERT");
    auto fuel = make("Fuel", Categories::kExpense, car);
    EXPECT_FALSE(logic->addObject(fuel).ok());
    allowWritesTo("sync", "INSERT");

    // Neither Fuel nor the parent made by the split may remain, which leaves Car alone.
    EXPECT_EQ(rows("1"), 1);
    EXPECT_EQ(rows("`name`='Car' AND `parentPrimaryKey`=''"), 1);
    EXPECT_EQ(journalRows(), journalBefore);
    // The split had already renamed and reparented this object, so undoing the rows is not enough;
    // the object must get its old values back too.
    EXPECT_EQ(car->name(), "Car");
    EXPECT_FALSE(car->parentCategory());
    EXPECT_FALSE(logic->getCategory(fuel->primaryKey()));
    ASSERT_EQ(logic->arrayOutcomeCategory().size(), 1u);
    // Compares pointers: the list must hold the same object as before, not a fresh copy of it.
    EXPECT_EQ(logic->arrayOutcomeCategory().front(), car);
    EXPECT_EQ(observed(), 0);
}

// MARK: - Default tree

TEST_F(CategoryLogicTest, NewProfileGetsTheDefaultTreeJournaledAtTheStartOf1970) {
    source->add("in-1", "Salary", Categories::kIncome);
    source->add("in-2", "Business", Categories::kIncome);
    source->add("in-2-1", "Sales", Categories::kIncome, "in-2");
    source->add("out-1", "Food", Categories::kExpense);
    // Its key is not in the source, so the row can disappear only through the delete at the start
    // of the fill.
    ASSERT_EQ(exec("INSERT INTO `category` (`primaryKey`, `name`) VALUES('left', 'Old')"),
              SQLITE_DONE);

    ASSERT_TRUE(logic->fillNewDatabase().ok());
    EXPECT_EQ(rows("`primaryKey`='left'"), 0);
    struct Row {
        std::string key;
        int64_t index;
        std::string parent;
    };
    // in-2-1 expects 2 because subcategories share their flow's counter, and out-1 expects 0
    // because expenses start anew.
    for (const Row& row :
         {Row{"in-1", 0, ""}, Row{"in-2", 1, ""}, Row{"in-2-1", 2, "in-2"}, Row{"out-1", 0, ""}}) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(
            rows("`primaryKey`='" + row.key + "' AND `indexNumber`=" + std::to_string(row.index) +
                 " AND `parentPrimaryKey`='" + row.parent + "' AND `hidden`=0"),
            1);
        // The selected value is the date itself, not a number of rows: 1 means one second into
        // 1970, the date for defaults that need no sync.
        EXPECT_EQ(count("SELECT `systemDate` FROM `sync` WHERE `itemId`='" + row.key +
                        "' AND `action`=1 AND `tableName`='category'"),
                  1);
    }
    EXPECT_EQ(rows("`primaryKey` IN ('IIA0E5DC-2BED-11DE-A1C2-7DA455D89593', "
                   "'IEA0E5DC-2BED-11DE-A1C2-7DA455D89593') AND `hidden`=1"),
              2);
    EXPECT_EQ(text("SELECT `name` FROM `category` WHERE `flowType`=1 AND `hidden`=1"),
              localized("CategoryIncomeImport"));
    // Six rows were written but only the four from the source are journaled; the two import
    // categories are not.
    EXPECT_EQ(journalRows(), 4);
}

TEST_F(CategoryLogicTest, NewProfileFillFailingAtEachStepKeepsTheOldRows) {
    source->add("in-1", "Salary", Categories::kIncome);
    source->add("out-1", "Food", Categories::kExpense);
    ASSERT_EQ(exec("INSERT INTO `category` (`primaryKey`, `name`) VALUES('left', 'Old')"),
              SQLITE_DONE);
    struct Step {
        std::string table, operation;
    };
    // The steps fail ever later in the fill: at the delete, at the first default's row, and at its
    // journal entry once that row is in.
    for (const Step& step :
         {Step{"category", "DELETE"}, Step{"category", "INSERT"}, Step{"sync", "INSERT"}}) {
        SCOPED_TRACE(step.table + " " + step.operation);
        failWritesTo(step.table, step.operation);
        EXPECT_FALSE(logic->fillNewDatabase().ok());
        // Lifted in each pass so that the next one fails at its own step only. Since the old row
        // must survive every time, all passes start from the same state.
        allowWritesTo(step.table, step.operation);
        EXPECT_EQ(rows("1"), 1);
        EXPECT_EQ(rows("`primaryKey`='left'"), 1);
        EXPECT_EQ(journalRows(), 0);
    }
}

// MARK: - Equal category and key replacement

TEST_F(CategoryLogicTest, EqualSubcategoryNeedsAnEqualParent) {
    auto car = added("Car", Categories::kExpense);
    auto fuel = added("Fuel", Categories::kExpense, car);
    auto boat = added("Boat", Categories::kExpense);
    // The two Fuel rows differ only in their parent, so the parent's values alone decide which one
    // is found.
    added("Fuel", Categories::kExpense, boat);

    // Received records hold their parents (a child only refers back to its parent).
    auto receivedCar = make("Car", Categories::kExpense);
    // The received objects are new ones, so the match has to come from their field values and not
    // from keys.
    auto found = logic->getCategoryByCategory(make("Fuel", Categories::kExpense, receivedCar));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->primaryKey(), fuel->primaryKey());
    auto receivedBike = make("Bike", Categories::kExpense);
    // Two categories named Fuel exist, but none lies under a Bike, so there must be no match.
    EXPECT_FALSE(logic->getCategoryByCategory(make("Fuel", Categories::kExpense, receivedBike)));
    // Without a parent the search takes its other branch, which accepts top-level rows only.
    auto top = logic->getCategoryByCategory(make("Boat", Categories::kExpense));
    ASSERT_TRUE(top);
    EXPECT_EQ(top->primaryKey(), boat->primaryKey());
}

TEST_F(CategoryLogicTest, ReplacementMovesEveryReferenceOrNone) {
    auto car = added("Car", Categories::kExpense);
    // Fuel is added while Car is still unused; with the transaction already present, this would
    // have split Car.
    auto fuel = added("Fuel", Categories::kExpense, car);
    const std::string transaction = addTransaction(car->primaryKey());
    const std::string plan = addPlan(car->primaryKey());
    ASSERT_EQ(exec("INSERT INTO `keyWords` (`categoryId`, `keyWord`) VALUES('" + car->primaryKey() +
                   "', 'petrol')"),
              SQLITE_DONE);
    const std::string split =
        "SELECT `categoryPrimaryKey` FROM `splitTransaction` WHERE "
        "`transactionsPrimaryKey`='" +
        transaction + "'";

    // A key already taken stops the replacement at the category row: nothing moved.
    auto other = added("Other", Categories::kExpense);
    // The refusal comes at the third statement, after split lines and children have been updated,
    // so the next two checks show those updates being undone.
    EXPECT_FALSE(logic->replaceCategory(car->primaryKey(), other->primaryKey()).ok());
    EXPECT_EQ(text(split), car->primaryKey());
    EXPECT_EQ(rows("`parentPrimaryKey`='" + car->primaryKey() + "'"), 1);

    ASSERT_TRUE(logic->replaceCategory(car->primaryKey(), "new-car").ok());
    EXPECT_EQ(text(split), "new-car");
    EXPECT_EQ(rows("`primaryKey`='new-car'"), 1);
    EXPECT_EQ(text("SELECT `parentPrimaryKey` FROM `category` WHERE `primaryKey`='" +
                   fuel->primaryKey() + "'"),
              "new-car");
    EXPECT_EQ(text("SELECT `parentPrimaryKey` FROM `planItem` WHERE `primaryKey`='" + plan + "'"),
              "new-car");
    EXPECT_EQ(text("SELECT `categoryId` FROM `keyWords`"), "new-car");
    // Car's own journal entry has moved to the new key along with the rows.
    EXPECT_EQ(count("SELECT COUNT(*) FROM `sync` WHERE `itemId`='new-car'"), 1);
    // The object in memory keeps its key until it is read again.
    EXPECT_NE(car->primaryKey(), "new-car");
}

}  // namespace
}  // namespace orv
