/*
 * Drives deleting, hiding and restoring of an account through the balance logic, then compares the
 * stored rows, the account object, the sync journal and the account lists. The fixture starts each
 * test with one account that has system transactions and an ordinary expense. Its count helpers
 * query the tables directly, so a test sees what was stored and not only what the objects hold.
 * The last test makes writes to a table fail on purpose and checks that neither the rows nor the
 * object moved.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/ledger/transactions/testing/RegistrationTestSupport.h"
#include "app/model/Sync.h"

namespace orv {
namespace {

// Hiding, deleting and restoring an account on a profile with the transaction logic: the
// account's opening balances and adjustments follow its state.
class AccountHidingTest : public testing::RegistrationTest {
protected:
    void SetUp() override {
        RegistrationTest::SetUp();
        account = addAccount("HOME", Balance::kCashFlow, 100);
        auto adjustment = transaction(Transaction::kBalanceAdjustment, 5);
        adjustment->setCashFlow(account);
        ASSERT_TRUE(transactions->addObject(adjustment).ok());
        // The expense is the control: it belongs to the same account but is not a system row, so
        // deleting the account must leave it alone.
        auto expense = transaction(Transaction::kExpense, 7);
        expense->setCashFlow(account);
        ASSERT_TRUE(transactions->addObject(expense).ok());
        expenseKey = expense->primaryKey();
    }

    // Deleted system rows of the account, and journal entries of them that are edits.
    int64_t deletedSystemRows() {
        return count(
            "SELECT COUNT(*) FROM `transactions` WHERE `cashFlowPrimaryKey` = 'HOME' AND "
            "`transactionType` IN (7, 8) AND `isDeleted` = 1");
    }
    // The join ties journal entries to transaction rows by `itemId`, so the entry of the account
    // itself is not counted.
    int64_t systemEditEntries() {
        return count(
            "SELECT COUNT(*) FROM `sync` s JOIN `transactions` t ON s.`itemId` = "
            "t.`primaryKey` WHERE t.`transactionType` IN (7, 8) AND s.`action` = " +
            std::to_string(Sync::kActionEdit));
    }
    int64_t stored(const std::string& column) {
        return count("SELECT `" + column + "` FROM `balance` WHERE `primaryKey` = 'HOME'");
    }

    std::shared_ptr<Balance> account;
    std::string expenseKey;
};

TEST_F(AccountHidingTest, DeletingMarksTheSystemTransactionsAndRestoringBringsThemBack) {
    account->setIsDeleted(true);
    ASSERT_TRUE(balances->editObject(account).ok());
    // One of the two is the adjustment added in `SetUp`; the other is the opening balance that
    // comes with the account of 100.
    EXPECT_EQ(deletedSystemRows(), 2);
    EXPECT_EQ(systemEditEntries(), 2);
    // Ordinary transactions stay.
    EXPECT_EQ(
        count("SELECT `isDeleted` FROM `transactions` WHERE `primaryKey` = '" + expenseKey + "'"),
        0);

    ASSERT_TRUE(balances->restoreObject(account).ok());
    EXPECT_EQ(deletedSystemRows(), 0);
    EXPECT_FALSE(account->isDeleted() || account->isHidden());
    EXPECT_TRUE(account->needRecalculateSum());
    EXPECT_EQ(stored("isDeleted"), 0);
    EXPECT_EQ(balances->activeAccounts(Balance::kCashFlow).size(), 1u);
}

TEST_F(AccountHidingTest, HidingClosesTheAccountWithItsJournalEntryAndRestoringOpensIt) {
    const int64_t entries = journalRows();
    ASSERT_TRUE(balances->hideObject(account).ok());
    // Each flag is stored as 0 or 1, so 2 means that hiding sets both of them; one flag alone
    // would give 1.
    EXPECT_EQ(stored("isDeleted") + stored("isHidden"), 2);
    EXPECT_EQ(count("SELECT `action` FROM `sync` WHERE `itemId` = 'HOME'"), Sync::kActionEdit);
    EXPECT_EQ(journalRows(), entries);  // the account's entry is refreshed
    const auto hidden = balances->arrayHiddenBalance(false, {Balance::kCashFlow});
    ASSERT_EQ(hidden.size(), 1u);
    // This compares pointers: the list has to return the fixture's own object, not a second one
    // read from the table.
    EXPECT_EQ(hidden.front(), account);
    // The adjustment of a hidden account stays live.
    EXPECT_EQ(count("SELECT COUNT(*) FROM `transactions` WHERE `transactionType` = 8 AND "
                    "`isDeleted` = 0"),
              1);

    ASSERT_TRUE(balances->restoreObject(account).ok());
    EXPECT_EQ(stored("isDeleted") + stored("isHidden"), 0);
    EXPECT_TRUE(balances->arrayHiddenBalance(false, {Balance::kCashFlow}).empty());
}

TEST_F(AccountHidingTest, AWalkThatFailsLeavesTheAccountAndItsTransactionsAsTheyWere) {
    const int64_t entries = journalRows();
    failWritesTo("transactions", "UPDATE");
    account->setIsDeleted(true);
    EXPECT_FALSE(balances->editObject(account).ok());
    allowWritesTo("transactions", "UPDATE");
    EXPECT_EQ(stored("isDeleted"), 0);
    // The flag set before the failed edit has to be taken back in memory too, or the object would
    // disagree with its row.
    EXPECT_FALSE(account->isDeleted());
    EXPECT_EQ(deletedSystemRows(), 0);
    EXPECT_EQ(journalRows(), entries);

    // The same on the way back: a restore that cannot bring the rows back changes nothing.
    account->setIsDeleted(true);
    ASSERT_TRUE(balances->editObject(account).ok());
    // Both kinds of write are blocked, because a journal entry may be refreshed in place or added
    // anew.
    failWritesTo("sync", "UPDATE");
    failWritesTo("sync", "INSERT");
    EXPECT_FALSE(balances->restoreObject(account).ok());
    allowWritesTo("sync", "UPDATE");
    allowWritesTo("sync", "INSERT");
    EXPECT_EQ(stored("isDeleted"), 1);
    EXPECT_TRUE(account->isDeleted());
    EXPECT_EQ(deletedSystemRows(), 2);
    EXPECT_EQ(balances->deletedAccounts(Balance::kCashFlow).size(), 1u);
}

}  // namespace
}  // namespace orv
