/*
 * Drives a category store against a database and compares what each change leaves in the rows, in
 * the cached objects, in the journal, in the entries sent to the cloud and with the observers.
 * Tests that must tell stored state from memory read through a second store made by freshLogic.
 * Checks on side effects take a count before the step and compare afterwards, and the main queue
 * is drained before sent entries are counted. Failure tests block one kind of write on one table,
 * run the change, lift the block and then look for leftovers in both the database and the objects.
 */
#include "app/domain/ledger/budgets/CategoryLogic.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/domain/ledger/budgets/testing/CategoryTestSupport.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

using testing::CategoryLogicTest;
using testing::RecordingGoals;

// MARK: - Rows and lists

TEST_F(CategoryLogicTest, AddedCategoryReadsBackFromItsRowAndIsJournaled) {
    auto category = make("Food", Categories::kExpense);
    category->setDescription("groceries and more");
    category->setIndexNumber(3);
    category->setRollover(true);
    ASSERT_TRUE(logic->addObject(category).ok());
    EXPECT_EQ(journalAction(category->primaryKey()), Sync::kActionAdd);

    // A second store has to build the category from its row. Asking `logic` could hand back the
    // very object just added, and the field checks would then pass even if a column were never
    // written; the pointer comparison below guards against that.
    auto read = freshLogic()->getCategory(category->primaryKey());
    ASSERT_TRUE(read);
    EXPECT_NE(read, category);
    EXPECT_EQ(read->name(), "Food");
    EXPECT_EQ(read->description(), "groceries and more");
    EXPECT_EQ(read->imageName(), "107");
    EXPECT_EQ(read->flowType(), Categories::kExpense);
    EXPECT_EQ(read->indexNumber(), 3);
    EXPECT_TRUE(read->rollover());
    EXPECT_TRUE(read->parentCategoryPrimaryKey().empty());
    EXPECT_FALSE(read->isDeleted());
    // No account and no currency were chosen: the row holds NULL for both.
    EXPECT_EQ(count("SELECT COUNT(*) FROM `category` WHERE `defaultCashFlowPrimaryKey` IS NULL AND "
                    "`currencyKey` IS NULL"),
              1);
}

// Rent is added before Car, so a list in insertion order would fail the name checks below. Fuel is
// a child and must show up only in the flat list.
TEST_F(CategoryLogicTest, ListsHoldTopLevelCategoriesOfTheirFlowSortedByIndexThenName) {
    ASSERT_TRUE(logic->fillNewDatabase().ok());  // no defaults here: the import categories only
    added("Salary", Categories::kIncome);
    auto rent = added("Rent", Categories::kExpense);
    auto car = added("Car", Categories::kExpense);
    added("Fuel", Categories::kExpense, car);

    auto fresh = freshLogic();
    auto names = [](const Categories::List& list) {
        std::vector<std::string> found;
        for (const auto& category : list) {
            found.push_back(category->name());
        }
        return found;
    };
    EXPECT_EQ(names(fresh->arrayIncomeCategory()), (std::vector<std::string>{"Salary"}));
    EXPECT_EQ(names(fresh->arrayOutcomeCategory()), (std::vector<std::string>{"Car", "Rent"}));
    // Car has a subcategory, so Fuel stands in its place; Rent has none and stands for itself.
    EXPECT_EQ(names(fresh->flatArrayOfExpenseCategories()),
              (std::vector<std::string>{"Fuel", "Rent"}));
    // The import categories are stored, hidden, and never listed.
    ASSERT_TRUE(fresh->getIncomeImportCategory());
    EXPECT_TRUE(fresh->getOutcomeImportCategory()->hidden());
    // checkContainsObject is the call that puts a category into the kept lists, so handing it a
    // hidden import category directly shows that the exclusion holds there too and not just in the
    // query that first fills the lists.
    fresh->checkContainsObject(fresh->getOutcomeImportCategory());
    EXPECT_EQ(names(fresh->arrayOutcomeCategory()), (std::vector<std::string>{"Car", "Rent"}));

    // The deleted list read first does not keep the live one from loading.
    auto another = freshLogic();
    EXPECT_TRUE(another->arrayIsDeletedOutcomeCategory().empty());
    EXPECT_EQ(names(another->arrayOutcomeCategory()), (std::vector<std::string>{"Car", "Rent"}));
    // The list is loaded before the indexes change, so the order checked below comes from sorting
    // a list already in memory and not from a new query.
    fresh = freshLogic();
    fresh->arrayOutcomeCategory();

    // Reads sort again: the index comes before the name.
    fresh->getCategory(rent->primaryKey())->setIndexNumber(0);
    // Nothing is saved here. The new indexes count because getCategory returns the same objects
    // the list holds. With Rent at 0 and Car at 1 the result is Rent, Car, while the names alone
    // would give Car, Rent.
    fresh->getCategory(car->primaryKey())->setIndexNumber(1);
    EXPECT_EQ(names(fresh->arrayOutcomeCategory()), (std::vector<std::string>{"Rent", "Car"}));
}

TEST_F(CategoryLogicTest, ChildJournaledWithoutSendingThenItsParentAsAnEdit) {
    auto parent = added("Car", Categories::kExpense);
    // Adding the parent queues a send of its own. Without draining it first, that send would land
    // after `sentBefore` is taken and be mistaken for one caused by the child.
    fnd::testing::drainMainQueue();
    const size_t sentBefore = cloud->sentEntries().size();
    auto child = added("Fuel", Categories::kExpense, parent);
    EXPECT_EQ(journalAction(child->primaryKey()), Sync::kActionAdd);
    EXPECT_EQ(journalAction(parent->primaryKey()), Sync::kActionEdit);
    fnd::testing::drainMainQueue();
    const auto sent = cloud->sentEntries();
    // Two entries are journaled but just one is sent, and it is the parent's. The assertion also
    // protects the call to back() below, which needs a non-empty vector.
    ASSERT_EQ(sent.size(), sentBefore + 1);
    EXPECT_EQ(sent.back().entry->itemId(), parent->primaryKey());
    // The child must not enter the top-level list when it is added, so Car remains the single
    // item.
    EXPECT_EQ(logic->arrayOutcomeCategory().size(), 1u);
}

// A subcategory's change travels in its parent's entry: the parent's entry is sent exactly
// when the change asks for a send, whatever the child's own entry does.
TEST_F(CategoryLogicTest, ParentEntryOfAChildsChangeIsSentOnlyWhenTheChangeSends) {
    struct SendCase {
        const char* what;
        WriteOptions options;
        size_t parentSends;
    };
    const SendCase cases[] = {
        {"plain edit", {}, 1},
        {"kept back from iCloud", {.sendICloud = false}, 0},
    };
    for (const SendCase& each : cases) {
        SCOPED_TRACE(each.what);
        // Each case gets its own parent and child, so the entries counted at the end can't belong
        // to the case before.
        auto parent = added(std::string("Car ") + each.what, Categories::kExpense);
        auto child = added("Fuel", Categories::kExpense, parent);
        // Adding the child has already sent the parent's entry once, so that send must be through
        // before the count is taken.
        fnd::testing::drainMainQueue();
        const size_t sentBefore = cloud->sentEntries().size();
        child->setDescription("edited");
        ASSERT_TRUE(logic->editObject(child, each.options).ok());
        // Both entries are journaled in both cases; `sendICloud = false` holds back the send, not
        // the record of the change.
        EXPECT_EQ(journalAction(child->primaryKey()), Sync::kActionEdit);
        EXPECT_EQ(journalAction(parent->primaryKey()), Sync::kActionEdit);
        fnd::testing::drainMainQueue();
        const auto sent = cloud->sentEntries();
        size_t parentSends = 0;
        // Counting starts at `sentBefore` to skip the setup's sends. The child's key must not
        // appear at all, even when the change asks for a send.
        for (size_t i = sentBefore; i < sent.size(); ++i) {
            EXPECT_NE(sent[i].entry->itemId(), child->primaryKey());
            parentSends += sent[i].entry->itemId() == parent->primaryKey() ? 1 : 0;
        }
        EXPECT_EQ(parentSends, each.parentSends);
    }
}

// MARK: - Saving under the tree rules

TEST_F(CategoryLogicTest, SaveCategoryKeepsTheTreeRules) {
    auto income = added("Salary", Categories::kIncome);
    auto expense = added("Car", Categories::kExpense);
    auto sub = added("Fuel", Categories::kExpense, expense);
    // Flow 0 is neither income nor expense. It serves as the parent that accepts an expense child,
    // in contrast to the income parent, which refuses one.
    auto open = added("Mixed", 0);

    struct Case {
        std::string label;
        std::string name;
        int64_t flow;
        std::shared_ptr<Categories> parent;
        int answer;
        std::string alert;  // empty: none
    };
    const std::vector<Case> cases = {
        {"empty name", "", Categories::kExpense, nullptr, CategoryLogic::kSaveRefusedWithAlert,
         "ErrorEmptyGuideItem"},
        {"under a subcategory", "Diesel", Categories::kExpense, sub,
         CategoryLogic::kSaveRefusedWithAlert, "DontSelectCurrentParentCategoryMessage"},
        {"expense under income", "Tips", Categories::kExpense, income,
         CategoryLogic::kSaveRefusedWithAlert, "CategoryParentNotComplete"},
        {"expense under a parent without flow", "Tips", Categories::kExpense, open,
         CategoryLogic::kSaveDone, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const size_t alertsBefore = hooks->userInterface->alertTitles().size();
        // The condition "1" matches all rows of the table, so a refused save that still inserted
        // something would show up whatever its name.
        const int64_t rowsBefore = rows("1");
        auto category = make(c.name, c.flow, c.parent);
        EXPECT_EQ(logic->saveCategory(category, nullptr, false), c.answer);
        const auto alerts = hooks->userInterface->alertTitles();
        if (c.alert.empty()) {
            EXPECT_EQ(alerts.size(), alertsBefore);
            EXPECT_EQ(rows("1"), rowsBefore + 1);
        } else {
            // The count is asserted, not just expected, because back() on an empty vector is
            // undefined.
            ASSERT_EQ(alerts.size(), alertsBefore + 1);
            EXPECT_EQ(alerts.back(), localized(c.alert));
            EXPECT_EQ(rows("1"), rowsBefore);
        }
    }

    // A top-level income category with an expense child moved to the top: refused silently.
    auto mixedParent = added("Side jobs", Categories::kIncome);
    // The row is written with plain SQL because the store refuses an expense category under an
    // income parent, as the third case above shows.
    ASSERT_EQ(exec("INSERT INTO `category` (`primaryKey`, `name`, `flowType`, `parentPrimaryKey`) "
                   "VALUES('odd-child', 'Odd', 2, '" +
                   mixedParent->primaryKey() + "')"),
              SQLITE_DONE);
    mixedParent->clearCategory();  // the child row came in behind the store's back
    const size_t alertsBefore = hooks->userInterface->alertTitles().size();
    const int64_t journalBefore = journalRows();
    // The new name exists in memory only. Finding 'Side jobs' still in the table afterwards, with
    // the journal count unchanged, shows that the silent refusal came before any write.
    mixedParent->setName("Renamed");
    EXPECT_EQ(logic->saveCategory(mixedParent, nullptr, true), CategoryLogic::kSaveRefusedSilently);
    EXPECT_EQ(hooks->userInterface->alertTitles().size(), alertsBefore);
    EXPECT_EQ(journalRows(), journalBefore);
    EXPECT_EQ(rows("`name`='Side jobs'"), 1);
}

// MARK: - Deleting

TEST_F(CategoryLogicTest, DeleteRemovesTheRowOnlyWhenNothingUsesTheCategory) {
    struct Case {
        std::string label;
        int32_t journalCounter;
        bool childHasTransaction;
        bool softly;
    };
    // Either condition alone is enough for a soft delete: the second case has a counter of 3 and
    // no transaction, the third a counter of 0 and a transaction that belongs to the child, not to
    // the deleted parent. Only the first case meets neither and loses its rows.
    const std::vector<Case> cases = {
        {"unused, never synchronised", 0, false, false},
        {"unused, synchronised", 3, false, true},
        {"a subcategory has a transaction", 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        model->environment->count = c.journalCounter;
        auto parent = added("Car " + c.label, Categories::kExpense);
        auto child = added("Fuel " + c.label, Categories::kExpense, parent);
        if (c.childHasTransaction) {
            addTransaction(child->primaryKey());
        }
        const std::string plan = addPlan(child->primaryKey());
        ASSERT_TRUE(logic->deleteObject(parent).ok());
        const std::string key = "'" + parent->primaryKey() + "'";
        if (c.softly) {
            EXPECT_EQ(rows("`primaryKey`=" + key + " AND `isDeleted`=1"), 1);
            EXPECT_EQ(journalAction(parent->primaryKey()), Sync::kActionEdit);
            // The caller's object is itself marked, and the deleted list must hold that same
            // object, not a copy read again from the row.
            EXPECT_TRUE(parent->isDeleted());
            const auto deleted = logic->arrayIsDeletedOutcomeCategory();
            EXPECT_NE(std::find(deleted.begin(), deleted.end(), parent), deleted.end());
            // A soft delete marks the parent alone and leaves the subcategory's row in place.
            EXPECT_EQ(rows("`primaryKey`='" + child->primaryKey() + "'"), 1);
        } else {
            // The unused subcategory goes with it, with its own delete entry.
            EXPECT_EQ(rows("`primaryKey` IN (" + key + ", '" + child->primaryKey() + "')"), 0);
            EXPECT_EQ(journalAction(parent->primaryKey()), Sync::kActionDelete);
            EXPECT_EQ(journalAction(child->primaryKey()), Sync::kActionDelete);
        }
        // The parent's own plan lines go either way (this one belonged to the child).
        EXPECT_EQ(count("SELECT COUNT(*) FROM `planItem` WHERE `primaryKey`='" + plan + "'"),
                  c.softly ? 1 : 0);
        logic->arrayOutcomeCategory();
        for (const auto& listed : logic->arrayOutcomeCategory()) {
            EXPECT_NE(listed->primaryKey(), parent->primaryKey());
        }
    }
    // The goals are checked after the loop, so the count adds up over the cases: two for the hard
    // delete and one for each of the two soft ones.
    auto goals = provider->getLogic<RecordingGoals>();
    ASSERT_TRUE(goals);
    EXPECT_EQ(goals->deleted.size(), 4u);  // three parents and the child removed with one
}

TEST_F(CategoryLogicTest, DeleteThatFailsHalfwayLeavesEverythingAsItWas) {
    auto parent = added("Car", Categories::kExpense);
    auto child = added("Fuel", Categories::kExpense, parent);
    const std::string plan = addPlan(parent->primaryKey());
    const int64_t journalBefore = journalRows();
    // Loads the live list before the failure, so the later size check covers a list that was in
    // memory while the change was undone.
    logic->arrayOutcomeCategory();
    // Observing starts after the setup, so the notices of the adds are not counted.
    observe();

    // The parent's own delete entry is refused after its plan line and its child went.
    failWritesTo("sync", "UPDATE");
    EXPECT_FALSE(logic->deleteObject(parent).ok());
    allowWritesTo("sync", "UPDATE");

    EXPECT_EQ(rows("1"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM `planItem` WHERE `primaryKey`='" + plan + "'"), 1);
    // The plan line's periodicity row has to come back with it; a line restored without it would
    // be incomplete.
    EXPECT_EQ(count("SELECT COUNT(*) FROM `periodicity`"), 1);
    EXPECT_EQ(journalRows(), journalBefore);
    // The same object must still be served after the rollback, or callers holding `parent` would
    // drift apart from the store.
    EXPECT_EQ(logic->getCategory(parent->primaryKey()), parent);
    ASSERT_EQ(logic->arrayOutcomeCategory().size(), 1u);
    EXPECT_EQ(observed(), 0);
    auto goals = provider->getLogic<RecordingGoals>();
    // Goals can't take part in the rollback, so they may be told of a deletion only once the
    // outermost change is stored.
    EXPECT_TRUE(goals->deleted.empty());

    // Soft deletion refused by its row: the category stays live.
    model->environment->count = 5;
    failWritesTo("category", "UPDATE");
    EXPECT_FALSE(logic->deleteObject(parent).ok());
    allowWritesTo("category", "UPDATE");
    EXPECT_FALSE(parent->isDeleted());
    EXPECT_EQ(rows("`isDeleted`=1"), 0);
    EXPECT_EQ(logic->arrayOutcomeCategory().size(), 1u);
    EXPECT_TRUE(logic->arrayIsDeletedOutcomeCategory().empty());
}

// MARK: - Use

TEST_F(CategoryLogicTest, UseChecksCountDeletedTransactionsExceptTheLiveCheck) {
    auto used = added("Rent", Categories::kExpense);
    auto deletedOnly = added("Gym", Categories::kExpense);
    auto planned = added("Travel", Categories::kExpense);
    auto unused = added("Books", Categories::kExpense);
    addTransaction(used->primaryKey());
    addTransaction(deletedOnly->primaryKey(), true);
    addPlan(planned->primaryKey());
    // A split line whose transaction row is gone does not count.
    ASSERT_EQ(exec("INSERT INTO `splitTransaction` (`primaryKey`, `transactionsPrimaryKey`, "
                   "`categoryPrimaryKey`) VALUES('orphan', 'gone', '" +
                   unused->primaryKey() + "')"),
              SQLITE_DONE);

    struct Case {
        std::shared_ptr<Categories> category;
        bool use, live, has;
    };
    // The three answers widen differently. Gym has just a deleted transaction: it is in use, has
    // no live use, and has a transaction. Travel has just a plan line, which hasTransaction alone
    // counts.
    const std::vector<Case> cases = {
        {used, true, true, true},
        {deletedOnly, true, false, true},
        {planned, false, false, true},
        {unused, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.category->name());
        EXPECT_EQ(logic->checkForUse(c.category), c.use);
        EXPECT_EQ(logic->checkForUseInTransactionsWithoutDeleted(c.category), c.live);
        EXPECT_EQ(logic->hasTransaction(c.category), c.has);
    }
    added("Novels", Categories::kExpense, unused);
    EXPECT_TRUE(logic->checkForUse(unused));  // a child row counts
}

// MARK: - Moving under a parent

TEST_F(CategoryLogicTest, CategoryMovedUnderAParentHandsItsDeletedSubcategoriesUp) {
    auto home = added("Home", Categories::kExpense);
    auto car = added("Car", Categories::kExpense);
    auto oldChild = added("Tyres", Categories::kExpense, car);
    model->environment->count = 5;  // synchronised: deletion marks
    ASSERT_TRUE(logic->deleteObject(oldChild).ok());
    ASSERT_TRUE(oldChild->isDeleted());

    // The move fails at the last journal entry: the deleted child stays under the category.
    const std::string childParent =
        "SELECT `parentPrimaryKey` FROM `category` WHERE `primaryKey`='" + oldChild->primaryKey() +
        "'";
    // This changes the object only; the row and the deleted child follow when editObject runs.
    car->setParentCategory(home);
    failWritesTo("sync", "UPDATE");
    EXPECT_FALSE(logic->editObject(car).ok());
    allowWritesTo("sync", "UPDATE");
    EXPECT_EQ(text(childParent), car->primaryKey());
    // The rollback restores the row, but the objects were already changed and must be put back
    // separately: the child to its old parent and the moved category to no parent.
    EXPECT_EQ(oldChild->parentCategoryPrimaryKey(), car->primaryKey());
    EXPECT_TRUE(car->parentCategoryPrimaryKey().empty());

    // The failed edit reset the parent in memory, so the move has to be set again. Retrying
    // editObject alone would save Car as a top-level category.
    car->setParentCategory(home);
    ASSERT_TRUE(logic->editObject(car).ok());
    EXPECT_EQ(text(childParent), home->primaryKey());
    EXPECT_EQ(oldChild->parentCategory(), home);
    // Besides the rows, the former parent's loaded child list must let go of the moved child,
    // which the loop below checks.
    EXPECT_EQ(rows("`parentPrimaryKey`='" + car->primaryKey() + "'"), 0);
    for (const auto& child : car->categoryArray()) {
        EXPECT_NE(child->primaryKey(), oldChild->primaryKey());
    }
    // The moved child's edit is journaled, not sent on its own.
    EXPECT_EQ(journalAction(oldChild->primaryKey()), Sync::kActionEdit);
}

// MARK: - Order and dependencies

TEST_F(CategoryLogicTest, IndexUpdateJournalsEveryCategoryAndTellsOnlyOfChanges) {
    auto first = added("A", Categories::kExpense);
    auto second = added("B", Categories::kExpense);
    first->setIndexNumber(0);
    second->setIndexNumber(1);
    // Stores positions 0 and 1 first, so the next call with the same order finds no index to
    // change.
    ASSERT_TRUE(logic->updateIndexNumberInArray({first, second}, {.perform = false}).ok());
    observe();
    // Empties the journal so that the count below covers the next call alone.
    ASSERT_EQ(exec("DELETE FROM `sync`"), SQLITE_DONE);
    ASSERT_TRUE(logic->updateIndexNumberInArray({first, second}, {}).ok());
    // Both categories are journaled although neither index changed, while the observers hear
    // nothing.
    EXPECT_EQ(journalRows(), 2);
    EXPECT_EQ(observed(), 0);
    ASSERT_TRUE(logic->updateIndexNumberInArray({second, first}, {}).ok());
    EXPECT_EQ(rows("`name`='B' AND `indexNumber`=0"), 1);
    // Swapping the order changes two indexes, yet the observers are told once for the whole array,
    // not once per category.
    EXPECT_EQ(observed(), 1);
}

TEST_F(CategoryLogicTest, SubcategoryOfAMissingParentIsAnUnresolvedDependency) {
    auto orphan = make("Fuel", Categories::kExpense);
    // Only the key is set, and no row carries it. The answer names the table and the key joined by
    // a dot.
    orphan->setParentCategoryPrimaryKey("missing-parent");
    EXPECT_EQ(logic->unresolvedDependenciesOfObject(orphan),
              (std::vector<std::string>{"category.missing-parent"}));
    auto car = added("Car", Categories::kExpense);
    // The second category is not stored either; what matters is that its parent's row exists. Here
    // 2 is the expense flow, matching Car.
    EXPECT_TRUE(logic->unresolvedDependenciesOfObject(make("Fuel", 2, car)).empty());
}

}  // namespace
}  // namespace orv
