// Writers of the shared account records and readers on other threads, met at a fixed point: the
// writer is held inside its savepoint (in the first UPDATE of the table it writes, HeldWrite)
// while the test reads what it has written so far. Run under ThreadSanitizer, a field that is
// written there without its reader's lock is reported.

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/transactions/testing/RegistrationTestSupport.h"
#include "app/core/model/Balance.h"
#include "app/core/storage/testing/HeldWrite.h"

namespace orv {
namespace {

class AccountRacesTest : public testing::RegistrationTest {
protected:
    // A cash account named `key` with one expense of 5 after its opening.
    std::shared_ptr<Balance> accountWithAnExpense(const std::string& key, double opening) {
        auto account = addAccount(key, Balance::kCashFlow, opening);
        expense_ = transaction(Transaction::kExpense, 5);
        expense_->setCashFlow(account);
        expense_->setDate(fnd::Date(kLaterDate));
        EXPECT_TRUE(transactions->addObject(expense_).ok());
        return account;
    }
    std::shared_ptr<Transaction> expense_;
};

// A new account goes first in its kind and the others are renumbered, in a savepoint on the
// saving thread, while a list of that kind is sorted on another: the sort reads each place once
// (the renumbered ones as far as the save got) and the places end where the save puts them.
TEST_F(AccountRacesTest, RenumberingForANewAccountMeetsASortOfTheSameRecords) {
    for (int i = 0; i < 5; ++i) {
        auto account = addAccount("C" + std::to_string(i), Balance::kCashFlow, 0);
        account->setIndexNumber(i);
        ASSERT_TRUE(balances->editObject(account, {.perform = false}).ok());
    }
    ASSERT_EQ(balances->activeAccounts(Balance::kCashFlow).size(), 5u);
    auto added = Balance::create();
    added->setPrimaryKey("NEW");
    added->setName("New");
    added->setBalanceType(Balance::kCashFlow);
    added->setCurrencyKey("EUR");

    fnd::Status status;
    {
        testing::HeldWrite hold(*provider, "balance", "UPDATE");
        std::thread saving([&] { status = balances->editIndexOtherForAdd(added); });
        EXPECT_TRUE(hold.waitUntilHeld());
        const auto sorted = balances->activeAccounts(Balance::kCashFlow);
        EXPECT_GE(sorted.size(), 5u);
        hold.release();
        saving.join();
    }
    ASSERT_TRUE(status.ok());
    std::vector<std::string> order;
    for (const auto& account : balances->activeAccounts(Balance::kCashFlow)) {
        order.push_back(account->primaryKey() + ":" + std::to_string(account->indexNumber()));
    }
    EXPECT_EQ(order,
              (std::vector<std::string>{"NEW:0", "C0:1", "C1:2", "C2:3", "C3:4", "C4:5"}));
}

// A hidden account in use, deleted, is kept as a deleted row: it is marked not hidden on the
// deleting thread, inside the edit that marks its rows, while the tab reads whether it is
// hidden on another.
TEST_F(AccountRacesTest, DeletingAHiddenAccountMeetsAReadOfItsHiddenFlag) {
    auto account = accountWithAnExpense("HIDDEN", 20);
    ASSERT_TRUE(balances->hideObject(account).ok());
    ASSERT_TRUE(account->isHidden());
    fnd::Status status;
    {
        testing::HeldWrite hold(*provider, "balance", "UPDATE");
        std::thread deleting([&] { status = balances->deleteObject(account); });
        EXPECT_TRUE(hold.waitUntilHeld());
        EXPECT_FALSE(account->isHidden()) << "cleared before the row is written";
        hold.release();
        deleting.join();
    }
    ASSERT_TRUE(status.ok());
    EXPECT_FALSE(account->isHidden());
    EXPECT_TRUE(account->isDeleted());
}

// The status queue reads the account's last import date from the log and sets it on the shared
// record while the accounts list shows it on another thread.
TEST_F(AccountRacesTest, TheStatusQueueSetsTheLastImportDateWhileTheListReadsIt) {
    auto account = accountWithAnExpense("IMPORTED", 0);
    ASSERT_EQ(exec("INSERT INTO importedTransactionLog (primaryKey, transactionPrimaryKey, "
                   "balancePrimaryKey, importedDate) VALUES ('LOG', '" +
                   expense_->primaryKey() + "', 'IMPORTED', 1700000000)"),
              SQLITE_DONE);
    std::atomic<bool> done{false};
    std::thread status([&] {
        balances->reloadOfxLastUpdateDateForBalance(account);
        done.store(true, std::memory_order_relaxed);
    });
    std::optional<fnd::Date> seen;
    while (!done.load(std::memory_order_relaxed)) {
        // None or the whole date, never a mix of the two.
        seen = account->ofxLastUpdateDate();
        EXPECT_TRUE(!seen || *seen == fnd::Date(1700000000));
    }
    status.join();
    ASSERT_TRUE(account->ofxLastUpdateDate());
    EXPECT_EQ(*account->ofxLastUpdateDate(), fnd::Date(1700000000));
}

}  // namespace
}  // namespace orv
