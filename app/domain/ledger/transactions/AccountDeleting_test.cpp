/*
 * Deletes accounts through the balance logic on a real profile database and compares what is left
 * in the rows, the journal, the in-memory objects and the cloud entries. An unused account can go
 * for good, while one that transactions name stays as a row marked deleted; a full delete also
 * takes the account's transactions. The fixture swaps in a goal logic that writes down the keys it
 * is told and a backup hook that counts its calls. Sums are recounted on a background queue, so a
 * test settles that queue before it reads figures that depend on a recount or clears the list of
 * sent entries.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/domain/ledger/accounts/AccountLifecycleHooks.h"
#include "app/domain/ledger/hooks/GoalLogicHooks.h"
#include "app/domain/ledger/transactions/testing/RegistrationTestSupport.h"
#include "app/core/model/OnlineBankAccount.h"
#include "app/core/model/testing/TransactionTestSupport.h"
#include "app/core/model/Sync.h"
#include "app/core/storage/SystemInfo.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

// The goals of a profile, as far as the account store tells them.
class ToldGoals : public BaseLogic, public GoalLogicHooks {
public:
    ToldGoals(const std::shared_ptr<BaseProvider>& provider, const std::string& objectClass)
        : BaseLogic(provider, objectClass) {}
    // Keeps the key in the order of the calls, so a test can compare the whole list and notice a
    // missing, repeated or foreign account at once.
    void handleDeleteBalance(const std::shared_ptr<Balance>& account) override {
        told.push_back(account->primaryKey());
    }
    void handleDeleteCategory(const std::shared_ptr<Categories>&) override {}
    std::vector<std::string> told;
};

// Deleting accounts on a profile with the transaction logic: for good or softly, with their
// transactions, and what the goals, backups and online banking hear of it.
class AccountDeletingTest : public testing::RegistrationTest {
protected:
    // The base opens the profile first. The goal logic has to be registered before a test first
    // asks the provider for it, since goalsTold() looks it up there by type.
    void SetUp() override {
        RegistrationTest::SetUp();
        LogicFactory::shared().registerLogicClass<ToldGoals>(GoalLogicHooks::kModelClass);
        AccountLifecycleHooks hooks;
        // Counts the call before answering, so a backup that reports failure is counted as well.
        // The hook captures this fixture and must not outlive it, which is why TearDown replaces
        // the shared hooks.
        hooks.createBackupSilentMode = [this](const std::string&) {
            ++backups;
            return backupWorks;
        };
        AccountLifecycleHooks::setShared(hooks);
    }
    // Undoes SetUp in reverse: the hooks and the goal logic class are process-wide, and left in
    // place they would reach into the next test with a fixture that is gone.
    void TearDown() override {
        AccountLifecycleHooks::setShared({});
        LogicFactory::shared().unregisterLogicClass(GoalLogicHooks::kModelClass);
        RegistrationTest::TearDown();
    }

    // Counts the row whatever its flags say: 1 after a soft delete, 0 only when the account was
    // removed for good.
    int64_t rowsOf(const std::string& key) {
        return count("SELECT COUNT(*) FROM `balance` WHERE `primaryKey` = '" + key + "'");
    }
    // Types 7 and 8 are the opening balance and the balance adjustment, the rows the ledger keeps
    // for the account itself. A fresh account from addAccount has one of them, its opening
    // balance.
    int64_t liveSystemRows(const std::string& key) {
        return count("SELECT COUNT(*) FROM `transactions` WHERE `cashFlowPrimaryKey` = '" + key +
                     "' AND `transactionType` IN (7, 8) AND `isDeleted` = 0");
    }
    std::shared_ptr<Transaction> add(int32_t type, double sum,
                                     const std::shared_ptr<Balance>& source,
                                     const std::shared_ptr<Balance>& destination = nullptr) {
        // With a destination the same amount arrives as leaves, so the helper suits accounts of
        // one currency. The check is an EXPECT because an ASSERT cannot be used in a function that
        // returns a value.
        auto made = transaction(type, sum);
        made->setCashFlow(source);
        made->setSecondCashFlow(destination);
        if (destination) {
            made->setSecondSum(sum);
        }
        EXPECT_TRUE(transactions->addWithRegisteredObject(made, false).ok());
        return made;
    }
    void settleQueue() {
        // Work on the sum queue and blocks on the main queue can hand over to each other, so one
        // pass over both may leave something pending. Five alternating rounds let several such
        // hand-overs finish before the figures are read.
        for (int round = 0; round < 5; ++round) {
            balances->balanceSumQueue()->waitUntilAllOperationsAreFinished();
            fnd::testing::drainMainQueue();
        }
    }

    // The accounts the profile's goals heard of.
    std::vector<std::string>& goalsTold() {
        // Answers a reference to the logic's own list, so clearing it through this method really
        // empties what the next delete adds to.
        auto goals = provider->getLogic<ToldGoals>();
        EXPECT_TRUE(goals);
        return goals->told;
    }
    int backups = 0;
    bool backupWorks = true;
};

// Walks the conditions for removal one at a time. The first two cases differ only in the sync
// count of the system info, so that counter decides here, not the entries in the `sync` table.
TEST_F(AccountDeletingTest, AnUnusedAccountGoesForGoodOnlyBeforeAnyChangeWasJournaled) {
    struct Case {
        const char* what;
        bool ordinary;         // has an ordinary transaction
        bool ordinaryDeleted;  // ... marked deleted
        int32_t syncCount;
        bool removed;
    };
    const std::vector<Case> cases = {
        {"unused, nothing journaled", false, false, 0, true},
        {"unused, changes journaled", false, false, 1, false},
        {"used by a live transaction", true, false, 0, false},
        {"used only by a deleted transaction", true, true, 0, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new key for each case keeps the rows and journal entries of earlier cases out of the
        // queries, as all cases share one profile.
        const std::string key = "ACC" + std::to_string(++n);
        auto account = addAccount(key, Balance::kCashFlow, 50);
        if (c.ordinary) {
            auto spent = add(Transaction::kExpense, 5, account);
            if (c.ordinaryDeleted) {
                // Marked in plain SQL, past the transaction logic. The row still names the
                // account, and that alone must keep the account's row from being removed.
                ASSERT_EQ(exec("UPDATE `transactions` SET `isDeleted` = 1 WHERE `primaryKey` = '" +
                               spent->primaryKey() + "'"),
                          SQLITE_DONE);
            }
        }
        if (!provider->systemInfo()) {
            provider->setSystemInfo(std::make_shared<SystemInfo>());
        }
        // Set right before the delete, after the account and its transaction were added, so the
        // delete sees exactly the count of the case.
        provider->systemInfo()->setSyncCount(c.syncCount);
        goalsTold().clear();
        ASSERT_TRUE(balances->deleteObject(account).ok());
        EXPECT_EQ(rowsOf(key), c.removed ? 0 : 1);
        EXPECT_EQ(liveSystemRows(key), 0);  // the opening balance is marked deleted either way
        EXPECT_EQ(goalsTold(), std::vector<std::string>{key});
        if (c.removed) {
            EXPECT_EQ(count("SELECT `action` FROM `sync` WHERE `itemId` = '" + key + "'"),
                      Sync::kActionDelete);
            EXPECT_TRUE(balances->activeAccounts(Balance::kCashFlow).empty() ||
                        balances->activeAccounts(Balance::kCashFlow).front()->primaryKey() != key);
        } else {
            // The two flags add up to 1, so one of them is set; the checks on the object below
            // tell which: deleted, not hidden. A hidden account would have both and give 2.
            EXPECT_EQ(
                count("SELECT `isDeleted` + `isHidden` FROM `balance` WHERE `primaryKey` = '" +
                      key + "'"),
                1);
            EXPECT_TRUE(account->isDeleted());
            EXPECT_FALSE(account->isHidden());
        }
    }
    // Three of the four cases left a row marked deleted, so the profile has deleted accounts to
    // report.
    EXPECT_TRUE(balances->existObjectIsDeleted(true));
}

// Refuses one step per round: first the DELETE of the account's row, then the UPDATE that marks
// its opening balance. Whichever fails, rows, journal, object flag and goals must look as if the
// delete had never been asked for.
TEST_F(AccountDeletingTest, AFailedDeleteLeavesTheAccountAndItsOpeningBalanceAsTheyWere) {
    for (const char* table : {"balance", "transactions"}) {
        SCOPED_TRACE(table);
        auto account = addAccount(std::string("K") + table, Balance::kCashFlow, 50);
        // Taken after the account was added, so its own entries are part of the baseline and any
        // surplus comes from the failed delete.
        const int64_t entries = journalRows();
        failWritesTo(table, std::string(table) == "balance" ? "DELETE" : "UPDATE");
        EXPECT_FALSE(balances->deleteObject(account).ok());
        allowWritesTo(table, std::string(table) == "balance" ? "DELETE" : "UPDATE");
        EXPECT_EQ(rowsOf(account->primaryKey()), 1);
        EXPECT_EQ(liveSystemRows(account->primaryKey()), 1);
        EXPECT_EQ(journalRows(), entries);
        EXPECT_FALSE(account->isDeleted());
        EXPECT_TRUE(goalsTold().empty());
    }
}

TEST_F(AccountDeletingTest, AFullDeleteTakesTheTransactionsAndRecountsTheOtherAccounts) {
    auto cash = addAccount("CASH", Balance::kCashFlow, 100);
    auto card = addAccount("CARD", Balance::kCreditCard, 40);
    auto other = addAccount("OTHER", Balance::kCashFlow, 10);
    add(Transaction::kExpense, 7, cash);
    add(Transaction::kTransfer, 30, cash, card);
    add(Transaction::kTransfer, 4, other, cash);
    // A transfer into the account with no source goes too.
    auto orphan = transaction(Transaction::kTransfer, 3);
    // Only the receiving side is set, so no other account is the sender. That sets it apart from
    // the transfer out of OTHER, which must survive.
    orphan->setSecondCashFlow(cash);
    orphan->setSecondSum(3);
    ASSERT_TRUE(transactions->addObject(orphan).ok());
    int announced = 0;
    // Registered after the transactions were added, so the counter hears just the delete.
    auto observer = fnd::NotificationCenter::defaultCenter().addObserver(
        "TransactionWasAddedNotification", [&](const fnd::Notification&) { ++announced; });
    backupWorks = false;  // logged, and the delete goes on

    ASSERT_TRUE(balances->fullDeleteObject(cash).ok());
    settleQueue();
    fnd::NotificationCenter::defaultCenter().removeObserver(observer);
    EXPECT_EQ(backups, 1);
    // What it sends goes; what another account sends into it stays with the sender.
    EXPECT_EQ(count("SELECT COUNT(*) FROM `transactions` WHERE `isDeleted` = 0 AND "
                    "(`cashFlowPrimaryKey` = 'CASH' OR `secondCashFlowPrimaryKey` = 'CASH')"),
              1);
    EXPECT_EQ(announced, 4);       // opening, expense, the transfer to the card and the orphan
    EXPECT_EQ(rowsOf("CASH"), 1);  // its deleted transactions still name it
    EXPECT_TRUE(cash->isDeleted());
    // The card no longer counts the transfer.
    EXPECT_DOUBLE_EQ(card->sum(), 40);
    // OTHER began with 10 and sent 4 to the deleted account. The transfer stays with its sender,
    // so 6 remain; had it gone as well, the sum would be back at 10.
    EXPECT_DOUBLE_EQ(other->sum(), 6);
    // Compares the figure kept on the object with one counted afresh from the rows, which catches
    // a transfer that left the table but not the kept sum.
    EXPECT_DOUBLE_EQ(card->sum(), balances->getSumForObject(card, false));
}

TEST_F(AccountDeletingTest, DeletedTransactionsAreSentAsTheOptionsSay) {
    struct Case {
        const char* what;
        WriteOptions options;
        bool sent;
    };
    const std::vector<Case> cases = {
        {"plain", {}, true},
        {"kept back", {.sendICloud = false}, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto cash = addAccount("CASH" + std::to_string(++n), Balance::kCashFlow, 100);
        auto spent = add(Transaction::kExpense, 7, cash);
        // Settling comes before the clearing: an entry of the setup that was sent late would
        // otherwise land in the emptied list and pass for one of the delete.
        settleQueue();
        cloud->sent.clear();

        ASSERT_TRUE(balances->deleteTransactions(cash, c.options).ok());
        settleQueue();
        EXPECT_EQ(count("SELECT `isDeleted` FROM `transactions` WHERE `primaryKey` = '" +
                        spent->primaryKey() + "'"),
                  1);
        bool sent = false;
        for (const auto& each : cloud->sentEntries()) {
            sent = sent || (each.entry && each.entry->itemId() == spent->primaryKey());
        }
        EXPECT_EQ(sent, c.sent);
        // Before the delete the account stood at 100 − 7 = 93. Zero shows that the opening balance
        // went too; had it stayed, the sum would be 100.
        EXPECT_DOUBLE_EQ(cash->sum(), 0);  // the account keeps the figures of no row
    }
}

TEST_F(AccountDeletingTest, ADeletedAccountAndItsOpeningAreSentAsTheOptionsSay) {
    struct Case {
        const char* what;
        WriteOptions options;
        bool sent;
    };
    const std::vector<Case> cases = {
        {"plain", {}, true},
        {"kept back", {.sendICloud = false}, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto cash = addAccount("OPEN" + std::to_string(++n), Balance::kCashFlow, 100);
        settleQueue();
        cloud->sent.clear();

        ASSERT_TRUE(balances->deleteObject(cash, c.options).ok());
        settleQueue();
        int sent = 0;
        for (const auto& each : cloud->sentEntries()) {
            sent += each.entry ? 1 : 0;
        }
        // The account's own entry and its opening transaction's, or none.
        EXPECT_EQ(sent > 1, c.sent);
        // Together the two checks rule out a half measure: a single sent entry is neither more
        // than one nor none, so it fails in both cases.
        EXPECT_EQ(sent == 0, !c.sent);
    }
}

// The trigger refuses just one chosen row, so other rows of the account may already be marked when
// the failure comes. Refusing the whole table would stop the first update and leave nothing to put
// back.
TEST_F(AccountDeletingTest, TransactionsDeletedHalfwayAreAllPutBack) {
    auto cash = addAccount("CASH", Balance::kCashFlow, 100);
    add(Transaction::kExpense, 7, cash);
    auto last = add(Transaction::kExpense, 9, cash);
    const int64_t entries = journalRows();
    ASSERT_EQ(exec("CREATE TRIGGER `fail_last` BEFORE UPDATE ON `transactions` WHEN "
                   "OLD.`primaryKey` = '" +
                   last->primaryKey() + "' BEGIN SELECT RAISE(ABORT, 'refused'); END"),
              SQLITE_DONE);
    EXPECT_FALSE(balances->fullDeleteObject(cash).ok());
    exec("DROP TRIGGER `fail_last`");
    EXPECT_EQ(count("SELECT COUNT(*) FROM `transactions` WHERE `isDeleted` = 1"), 0);
    EXPECT_EQ(journalRows(), entries);
    EXPECT_FALSE(cash->isDeleted());
    EXPECT_EQ(rowsOf("CASH"), 1);
}

TEST_F(AccountDeletingTest, AFullDeleteKeepsOnlineBankingImportsItCanConvert) {
    auto cash = addAccount("CASH", Balance::kCashFlow, 100);
    auto loan = addAccount("LOAN", Balance::kOtherLiability, 1000);
    loan->setOnlineAccount(std::make_shared<testing::TestBankAccount>());
    // Builds an import of 60 on the cash account. For a loan payment the amount splits into 50
    // principal and 10 interest, and the loan it names is bound to a bank account, which gives the
    // payment somewhere to go.
    auto imported = [&](int32_t type, bool income) {
        auto made = transaction(type, 60);
        made->setTransactionClassType(Transaction::kClassImported);
        made->setImportType(Transaction::kImportOnlineBanking);
        made->setIsIncomeImport(income);
        made->setCashFlow(cash);
        if (type == Transaction::kLiabilityPayment) {
            made->setLiabilities(loan);
            made->setPrincipal(50);
            made->setInterest(10);
        }
        EXPECT_TRUE(transactions->addObject(made).ok());
        return made;
    };
    auto payment = imported(Transaction::kLiabilityPayment, false);
    auto expense = imported(Transaction::kExpense, false);
    ASSERT_TRUE(balances->fullDeleteObject(cash).ok());
    settleQueue();
    // The loan payment now stands on the bound loan as a plain expense with one line.
    EXPECT_EQ(text("SELECT `transactionType` || ' ' || `cashFlowPrimaryKey` || ' ' || "
                   "`liabilitiesPrimaryKey` || ' ' || `principal` || ' ' || `isDeleted` FROM "
                   "`transactions` WHERE `primaryKey` = '" +
                   payment->primaryKey() + "'"),
              "0 LOAN  0.0 0");
    // The imported payment was given no split line here, so the one found was made by the
    // conversion.
    EXPECT_EQ(count("SELECT COUNT(*) FROM `splitTransaction` WHERE `transactionsPrimaryKey` = '" +
                    payment->primaryKey() + "'"),
              1);
    // A plain import of the account goes with it.
    EXPECT_EQ(count("SELECT `isDeleted` FROM `transactions` WHERE `primaryKey` = '" +
                    expense->primaryKey() + "'"),
              1);
    EXPECT_DOUBLE_EQ(loan->sum(), balances->getSumForObject(loan, false));
}

}  // namespace
}  // namespace orv
