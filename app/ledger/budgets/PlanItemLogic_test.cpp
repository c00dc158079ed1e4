/*
 * Checks plan lines against a test profile's database with two fixtures. The first writes
 * `planItem` rows by SQL and covers reading, reloading, deleting and the currency move; the second
 * adds categories and an account and covers saving, lookups, counts and depersonalizing. Stored
 * results are read back with SQL where the table matters, and through the objects where reading or
 * reloading is the point.
 */
#include "app/ledger/budgets/PlanItemLogic.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/ledger/accounts/CurrencyLogic.h"
#include "app/ledger/budgets/testing/BudgetTestSupport.h"
#include "app/ledger/testing/LedgerTestSupport.h"
#include "app/model/Currency.h"
#include "app/model/Sync.h"
#include "platform/foundation/DispatchQueue.h"
#include "app/model/PlanItem.h"

namespace orv {
namespace {

// Provides one stored repeat rule for rows to refer to, since a row whose rule cannot be found
// never becomes a line.
class PlanItemLogicTest : public testing::LedgerTest {
protected:
    void SetUp() override {
        // The base set-up has to come first, because the lines after it use the provider and the
        // database.
        LedgerTest::SetUp();
        logic = provider->getLogic<PlanItemLogic>("PlanItem");
        ASSERT_TRUE(logic);
        // The second value is the rule's type, which the reading test expects back as 4.
        ASSERT_EQ(exec("INSERT INTO `periodicity` VALUES('rule', 4, 0, 1, 0)"), SQLITE_DONE);
    }
    // Currency, class type and payee are left out and take the table's defaults. The fraction in
    // 250.5 makes the rounding of the currency move visible.
    void insertRow(const std::string& key, const std::string& rule, int64_t begin,
                   int64_t end = 0) {
        ASSERT_EQ(exec("INSERT INTO `planItem` (`primaryKey`, `parentPrimaryKey`, `sum`, "
                       "`beginDate`, `endDate`, `periodicityPrimaryKey`, `isIncome`) VALUES('" +
                       key + "', 'food', 250.5, " + std::to_string(begin) + ", " +
                       std::to_string(end) + ", '" + rule + "', 0)"),
                  SQLITE_DONE);
    }

    std::shared_ptr<PlanItemLogic> logic;
};

TEST_F(PlanItemLogicTest, RowsWithRuleAndBeginDateBecomeLines) {
    insertRow("open", "rule", 1700000000);
    insertRow("ended", "rule", 1700000000, 1710000000);
    // No rule is stored under this key, so the lookup fails although the column is filled; the
    // next row has a valid rule but 0, meaning no date, as its begin.
    insertRow("no-rule", "missing", 1700000000);
    insertRow("no-begin", "rule", 0);

    auto open = logic->getPlanItem("open");
    ASSERT_TRUE(open);
    EXPECT_EQ(open->parentPrimaryKey(), "food");
    EXPECT_DOUBLE_EQ(open->sum(), 250.5);
    EXPECT_EQ(open->beginDate(), fnd::Date(1700000000));
    EXPECT_FALSE(open->endDate());  // 0 is open-ended
    EXPECT_FALSE(open->isIncome());
    ASSERT_TRUE(open->periodicity());
    EXPECT_EQ(open->periodicity()->periodicityType(), 4);
    EXPECT_EQ(logic->getPlanItem("ended")->endDate(), fnd::Date(1710000000));
    EXPECT_FALSE(logic->getPlanItem("no-rule"));
    EXPECT_FALSE(logic->getPlanItem("no-begin"));

    // A reload reads the row again into the same object.
    ASSERT_EQ(exec("UPDATE `planItem` SET `sum`=99 WHERE `primaryKey`='open'"), SQLITE_DONE);
    // The UPDATE went past the object, so the new amount can only come from the reload.
    logic->reloadObject(open);
    EXPECT_DOUBLE_EQ(open->sum(), 99);
}

TEST_F(PlanItemLogicTest, DeleteTakesItsRuleAndJournalsOrNothing) {
    insertRow("line", "rule", 1700000000);
    auto line = logic->getPlanItem("line");
    ASSERT_TRUE(line);

    // Blocks the second of the two deletes. The line's own row has been removed by then, so
    // finding it again below shows that the first delete was undone.
    failWritesTo("periodicity", "DELETE");
    EXPECT_FALSE(logic->deleteObject(line).ok());
    allowWritesTo("periodicity", "DELETE");
    EXPECT_EQ(count("SELECT COUNT(*) FROM `planItem`"), 1);
    EXPECT_EQ(journalRows(), 0);

    ASSERT_TRUE(logic->deleteObject(line).ok());
    EXPECT_EQ(count("SELECT COUNT(*) FROM `planItem`"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM `periodicity`"), 0);
    // Here count() yields the selected column's value, not a number of rows: the journal entry of
    // the deleted line carries action 3.
    EXPECT_EQ(count("SELECT `action` FROM `sync` WHERE `itemId`='line' AND `tableName`='planItem'"),
              3);
}

TEST_F(PlanItemLogicTest, CurrencyMoveScalesAndRoundsEveryAmount) {
    insertRow("line", "rule", 1700000000);
    // 250.5 * 100.3 = 25125.15, which rounds to 25125; the trailing .0 in the expected text shows
    // that the amount stays a real number.
    ASSERT_TRUE(logic->updateByCurrency("JPY", 100.3).ok());
    EXPECT_EQ(text("SELECT `currencyKey` || ':' || `sum` FROM `planItem`"), "JPY:25125.0");
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

using testing::berlin;
using testing::globalDay;
using testing::globalDayEnd;

// Saves go through savePlanItem here, so each test starts from a set of values rather than a
// stored row.
class PlanItemSaveTest : public testing::BudgetTest {
protected:
    // An open line from 1 March 2025: no end date is set, and each call creates its own rule, so
    // two saved lines do not share one. Tests change only the field they are about.
    PlanItemLogic::Values monthly(double sum, const std::string& currency) {
        PlanItemLogic::Values values;
        values.sum = sum;
        values.currency = provider->getLogic<CurrencyLogic>("Currency")->getCurrency(currency);
        values.beginDate = globalDay(2025, 3, 1);
        values.periodicity = Periodicity::create();
        return values;
    }
};

TEST_F(PlanItemSaveTest, AParentCategoryIsRefusedUnlessTheChangeComesFromSync) {
    auto home = category("Home", Categories::kExpense);
    // This child is what makes Home a parent category, and so the reason for the refusal.
    category("Power", Categories::kExpense, "Home");
    const size_t alertsBefore = hooks->userInterface->alertTitles().size();

    auto line = PlanItem::create();
    EXPECT_FALSE(plans->savePlanItem(line, home, monthly(50, "EUR")));
    // A refused save leaves no trace: no row, no journal entry, and the line's amount still at 0.
    EXPECT_EQ(count("SELECT COUNT(*) FROM `planItem`"), 0);
    EXPECT_EQ(journalRows(), 0);
    EXPECT_DOUBLE_EQ(line->sum(), 0);
    // The alert is expected only when the test runs on the main thread.
    EXPECT_EQ(hooks->userInterface->alertTitles().size(),
              alertsBefore + (fnd::isMainThread() ? 1 : 0));

    auto received = Sync::create();
    received->setItemId(line->primaryKey());
    // The same line, category and values pass once a received Sync record accompanies them.
    EXPECT_TRUE(
        plans->savePlanItem(line, home, monthly(50, "EUR"), true, received, false, false, false)
            .ok());
    EXPECT_EQ(count("SELECT COUNT(*) FROM `planItem` WHERE `parentPrimaryKey`='Home'"), 1);
}

TEST_F(PlanItemSaveTest, MissingReferencesAreNullOnInsertAndEmptyOnUpdate) {
    auto food = category("Food", Categories::kExpense);
    auto line = PlanItem::create();
    PlanItemLogic::Values values = monthly(50, "EUR");
    values.currency = nullptr;
    ASSERT_TRUE(plans->savePlanItem(line, food, values));
    // typeof() is used because joining a NULL with || would turn the whole text into NULL. The
    // open end is stored as 0, not as NULL.
    EXPECT_EQ(text("SELECT typeof(`currencyKey`) || typeof(`classTypePrimaryKey`) || "
                   "typeof(`payeePrimaryKey`) || ':' || `endDate` FROM `planItem`"),
              "nullnullnull:0.0");
    // Saved again with an end, the stored line is updated in place (an open line saved again
    // replaces its own row).
    values.endDate = globalDayEnd(2025, 3, 31);
    ASSERT_TRUE(plans->savePlanItem(line, food, values));
    // quote() writes an empty string as two quote marks and a NULL as the word NULL, so six marks
    // mean three empty strings.
    EXPECT_EQ(text("SELECT quote(`currencyKey`) || quote(`classTypePrimaryKey`) || "
                   "quote(`payeePrimaryKey`) FROM `planItem`"),
              "''''''");
    // Both read back as no reference.
    plans->reloadObject(line);
    EXPECT_FALSE(line->classType());
    EXPECT_FALSE(line->payee());
    EXPECT_EQ(line->endDate(), globalDayEnd(2025, 3, 31));
}

TEST_F(PlanItemSaveTest, ThePlansCurrencyBecomesAFavourite) {
    auto food = category("Food", Categories::kExpense);
    // The fixture stores USD with `isFavorite` 0, so the 1 read below comes from this save.
    ASSERT_TRUE(plans->savePlanItem(PlanItem::create(), food, monthly(50, "USD")));
    EXPECT_EQ(count("SELECT `isFavorite` FROM `currency` WHERE `key`='USD'"), 1);
    // The category's budget currency is read again after the save.
    EXPECT_EQ(food->actualCurrency()->primaryKey(), "USD");
}

TEST_F(PlanItemSaveTest, LaterPlansLookupsAndCounts) {
    auto food = category("Food", Categories::kExpense);
    category("Salary", Categories::kIncome);
    plan("open", "Food", 40, globalDay(2025, 1, 1));
    auto open = plans->getPlanItem("open");
    // Food has only this one line, so nothing can follow it.
    EXPECT_FALSE(plans->existPlanItemAfterPlanItem(open));
    EXPECT_TRUE(plans->plannedEver(food));

    plan("first", "Salary", 10, globalDay(2025, 1, 1), globalDayEnd(2025, 1, 31), 4, true);
    plan("zero", "Salary", 0, globalDay(2025, 2, 1), globalDayEnd(2025, 2, 28), 4, true);
    // `zero` does start after `first`, but an amount of 0 does not count as a later plan.
    EXPECT_FALSE(plans->existPlanItemAfterPlanItem(plans->getPlanItem("first")));
    plan("later", "Salary", 20, globalDay(2025, 3, 1), std::nullopt, 4, true);
    EXPECT_TRUE(plans->existPlanItemAfterPlanItem(plans->getPlanItem("first")));

    // The range touches both `zero` and `later`; the line without an amount is passed over.
    EXPECT_EQ(plans
                  ->existBudget(categories->getCategory("Salary"), berlin(2025, 2, 1),
                                berlin(2025, 3, 10))
                  ->primaryKey(),
              "later");
    // 10 February lies inside the period of `zero`, yet the answer is the line that begins in
    // March.
    EXPECT_EQ(
        plans->planItemExistForCategory(categories->getCategory("Salary"), berlin(2025, 2, 10))
            ->primaryKey(),
        "later");
    // All four rows count here, `zero` included, while they belong to just two categories, Food
    // and Salary.
    EXPECT_EQ(plans->getStatisticPlanItemCount(), 4);
    EXPECT_EQ(plans->getStatisticDifferentPlanItemCount(), 2);
    EXPECT_EQ(plans->getStatisticDifferentPlanItemCount(true), 1);

    plans->depersonalizeData();
    // In key order the rows are first, later, open and zero: amounts of 10, 20 and 40 all become
    // 100, and 0 stays 0.
    EXPECT_EQ(text("SELECT group_concat(`sum`, ',') FROM (SELECT `sum` FROM `planItem` ORDER BY "
                   "`primaryKey`)"),
              "100.0,100.0,100.0,0.0");
}

}  // namespace
}  // namespace orv
