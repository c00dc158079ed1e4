#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "app/domain/ledger/transactions/testing/RegistrationTestSupport.h"
#include "app/core/model/Sync.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/OperationQueue.h"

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
    EXPECT_EQ(stored("isDeleted") + stored("isHidden"), 2);
    EXPECT_EQ(count("SELECT `action` FROM `sync` WHERE `itemId` = 'HOME'"), Sync::kActionEdit);
    EXPECT_EQ(journalRows(), entries);  // the account's entry is refreshed
    const auto hidden = balances->arrayHiddenBalance(false, {Balance::kCashFlow});
    ASSERT_EQ(hidden.size(), 1u);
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
    EXPECT_FALSE(account->isDeleted());
    EXPECT_EQ(deletedSystemRows(), 0);
    EXPECT_EQ(journalRows(), entries);

    // The same on the way back: a restore that cannot bring the rows back changes nothing.
    account->setIsDeleted(true);
    ASSERT_TRUE(balances->editObject(account).ok());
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

// MARK: A recount beside a change of the account's state

// The profile's currency, which a count asks for once its statement has finished when a row's
// amount has no cash-flow side to take a currency from. Once armed, the first background thread
// that asks waits there until let go: a recount that has read the account's state and counted
// its balance, before it counts the cleared balance.
class PausingEnvironment : public testing::FakeModelEnvironment {
public:
    std::shared_ptr<BaseObject> defaultCurrency() override {
        if (!fnd::isMainThread() && armed_.exchange(false)) {
            reached_.set_value();
            released_.get_future().wait();
        }
        return testing::FakeModelEnvironment::defaultCurrency();
    }

    void arm() {
        reached_ = std::promise<void>();
        released_ = std::promise<void>();
        armed_.store(true);
    }
    void waitUntilReached() { reached_.get_future().wait(); }
    void release() { released_.set_value(); }

private:
    std::atomic<bool> armed_{false};
    std::promise<void> reached_;
    std::promise<void> released_;
};

// Closing and reopening an account change its state and mark its opening balance in one
// savepoint; a recount that read the state before and the rows after must not be stored.
TEST_F(AccountHidingTest, ARecountThatMeetsAChangedStateHalfWayIsCountedAgain) {
    struct Case {
        const char* name;
        bool deletedBefore;
        std::function<fnd::Status(const std::shared_ptr<Balance>&)> change;
        double sum, cleared;
    };
    const std::vector<Case> cases = {
        {"hidden", false, [&](const auto& card) { return balances->hideObject(card); }, 425,
         400},
        {"hidden inside a caller's savepoint", false,
         [&](const auto& card) {
             EXPECT_TRUE(provider->beginTransaction());
             const fnd::Status hidden = balances->hideObject(card);
             EXPECT_TRUE(provider->commitTransaction());
             return hidden;
         },
         425, 400},
        {"restored", true, [&](const auto& card) { return balances->restoreObject(card); }, 425,
         400},
        {"reopened by an edit", true,
         [&](const auto& card) {
             card->setIsDeleted(false);
             return balances->editObject(card);
         },
         425, 400},
    };
    auto pausing = std::make_shared<PausingEnvironment>();
    pausing->provider = provider;
    pausing->count = model->environment->count;
    pausing->version = model->environment->version;
    ModelEnvironment::setShared(pausing);
    const auto drain = [&] {
        balances->balanceSumQueue()->waitUntilAllOperationsAreFinished();
        fnd::testing::settleQueues();
        balances->balanceSumQueue()->waitUntilAllOperationsAreFinished();
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string key = "CARD" + std::to_string(i);
        // A cleared opening balance of 400 and an uncleared growth of 25 with no cash-flow
        // side (its amount is in the profile's currency).
        auto card = addAccount(key, Balance::kCreditCard, 400, true);
        auto growth = transaction(Transaction::kLiabilityGrows, 25);
        growth->setLiabilities(card);
        growth->setIsBalanceChange(true);
        growth->setIsCleared(false);
        ASSERT_TRUE(transactions->addObject(growth).ok());
        if (c.deletedBefore) {
            card->setIsDeleted(true);
            ASSERT_TRUE(balances->editObject(card).ok());
        }
        drain();
        settle(card);

        pausing->arm();
        balances->calcSum(card);
        pausing->waitUntilReached();
        const fnd::Status changed = c.change(card);
        pausing->release();
        ASSERT_TRUE(changed.ok());
        drain();

        // What the rows say, in plain SQL: the opening balance counts while the account is
        // open or hidden, the growth while it is live.
        const std::string rows =
            " FROM `transactions` WHERE `transactionClassType` IN (0, 3) AND ((`cashFlowPrimaryKey` "
            "= '" + key + "' AND `transactionType` = 7 AND (`isDeleted` = 0 OR " +
            (card->isHidden() ? "1" : "0") + ")) OR (`liabilitiesPrimaryKey` = '" + key +
            "' AND `transactionType` = 5 AND `isBalanceChange` = 1 AND `isDeleted` = 0))";
        const double sum = std::stod(text("SELECT COALESCE(SUM(`sum`), 0)" + rows));
        const double cleared =
            std::stod(text("SELECT COALESCE(SUM(`sum`), 0)" + rows + " AND `isCleared` = 1"));
        EXPECT_DOUBLE_EQ(sum, c.sum);
        EXPECT_DOUBLE_EQ(cleared, c.cleared);
        EXPECT_DOUBLE_EQ(card->sum(), c.sum);
        EXPECT_DOUBLE_EQ(card->clearedSum(), c.cleared);
        EXPECT_FALSE(card->needRecalculateSum());
    }
    ModelEnvironment::setShared(model->environment);
}

}  // namespace
}  // namespace orv
