#include "app/domain/ledger/accounts/LedgerChanges.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/core/model/Balance.h"
#include "app/domain/ledger/accounts/testing/LedgerChangesRecorder.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "app/domain/ledger/transactions/testing/RegistrationTestSupport.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

using Object = LedgerChange::Object;
using Action = LedgerChange::Action;

class LedgerChangesTest : public testing::RegistrationTest {
protected:
    void SetUp() override {
        RegistrationTest::SetUp();
        cash = addAccount("CASH", Balance::kCashFlow, 100);
        // The account's opening balance moves to just before its first other transaction, a
        // write of its own: made here, the cases' saves on the same day write their row alone.
        EXPECT_TRUE(transactions->addObject(expense(1)).ok());
        // What the set-up wrote is delivered before anyone listens.
        fnd::testing::drainMainQueue();
        recorder = std::make_unique<testing::LedgerChangesRecorder>(
            profileKey,
            [this](Object object, const std::string& key) { return stored(object, key); });
    }
    void TearDown() override {
        recorder.reset();
        RegistrationTest::TearDown();
    }

    // The row as plain SQL reads it: sum, deletion mark and the total of its split lines for a
    // transaction, the name for an account; "" when there is none.
    std::string stored(Object object, const std::string& key) {
        if (object == Object::account) {
            return text("SELECT `name` FROM `balance` WHERE `primaryKey` = '" + key + "'");
        }
        return text(
            "SELECT printf('%.2f|%d|%.2f', t.`sum`, t.`isDeleted`, (SELECT TOTAL(s.`sum`) "
            "FROM `splitTransaction` s WHERE s.`transactionsPrimaryKey` = t.`primaryKey`))"
            " FROM `transactions` t WHERE t.`primaryKey` = '" +
            key + "'");
    }
    static std::shared_ptr<SplitTransaction> line(const Transaction& owner, double sum,
                                                  int32_t index) {
        auto made = SplitTransaction::create();
        made->setTransactionPrimaryKey(owner.primaryKey());
        made->setCategoryPrimaryKey(std::string());
        made->setSum(sum);
        made->setIndex(index);
        return made;
    }
    std::shared_ptr<Transaction> expense(double sum) {
        auto made = transaction(Transaction::kExpense, sum);
        made->setCashFlow(cash);
        return made;
    }

    std::shared_ptr<Balance> cash;
    std::unique_ptr<testing::LedgerChangesRecorder> recorder;
};

// Each write gives one event once committed, delivered on the main queue, naming the rows it
// wrote; the listener reads them as stored.
TEST_F(LedgerChangesTest, EachWriteIsOneEventAfterItsCommitWithTheCommittedRows) {
    using Write = std::function<fnd::Status(const std::shared_ptr<Transaction>&)>;
    struct Case {
        const char* name;
        Write prepare;
        Write write;
        Object object;
        Action action;
        bool accountKey;
        const char* row;
    };
    const std::vector<Case> cases = {
        {"save", nullptr, [&](const auto& t) { return transactions->addObject(t); },
         Object::transaction, Action::inserted, false, "12.00|0|0.00"},
        {"edit", [&](const auto& t) { return transactions->addObject(t); },
         [&](const auto& t) {
             t->setSum(15);
             return transactions->editObject(t);
         },
         Object::transaction, Action::updated, false, "15.00|0|0.00"},
        {"delete", [&](const auto& t) { return transactions->addObject(t); },
         [&](const auto& t) { return transactions->deleteObject(t); }, Object::transaction,
         Action::deleted, false, ""},
        // The figures the registration saves on the account are no change of the account.
        {"register", nullptr,
         [&](const auto& t) { return transactions->addWithRegisteredObject(t, false); },
         Object::transaction, Action::inserted, false, "12.00|0|0.00"},
        {"split edit",
         [&](const auto& t) {
             t->setSplitArray({line(*t, 5, 0), line(*t, 7, 1)});
             return transactions->addObject(t);
         },
         [&](const auto& t) {
             t->setSplitArray({line(*t, 2, 0), line(*t, 3, 1), line(*t, 7, 2)});
             return transactions->editObject(t);
         },
         Object::transaction, Action::updated, false, "12.00|0|12.00"},
        {"account edit", nullptr,
         [&](const auto&) {
             cash->setName("Purse");
             return balances->editObject(cash);
         },
         Object::account, Action::updated, true, "Purse"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = expense(12);
        if (c.prepare) {
            ASSERT_TRUE(c.prepare(t).ok());
        }
        fnd::testing::drainMainQueue();
        recorder->heard.clear();
        ASSERT_TRUE(c.write(t).ok());
        // Committed, but heard only once the main queue runs.
        EXPECT_TRUE(recorder->heard.empty());
        fnd::testing::drainMainQueue();
        ASSERT_EQ(recorder->heard.size(), 1u);
        const std::string key = c.accountKey ? cash->primaryKey() : t->primaryKey();
        EXPECT_EQ(recorder->heard[0].change, (LedgerChange{c.object, c.action, {key}, profileKey}));
        EXPECT_TRUE(recorder->heard[0].onMain);
        EXPECT_EQ(recorder->heard[0].rows, std::vector<std::string>{c.row});
    }
}

// A write that fails, at its first statement or halfway, or that a caller's savepoint takes
// back, leaves no row and no event.
TEST_F(LedgerChangesTest, AWriteThatFailsOrIsRolledBackLeavesNoRowAndNoEvent) {
    struct Case {
        const char* name;
        const char* refusedTable;
        const char* refusedOperation;
        bool rolledBack;
        bool account;
    };
    const std::vector<Case> cases = {
        {"refused row", "transactions", "INSERT", false, false},
        // The row is written, its split lines are not: the whole add is taken back.
        {"refused split line", "splitTransaction", "INSERT", false, false},
        {"caller's savepoint rolled back", nullptr, nullptr, true, false},
        {"refused account row", "balance", "UPDATE", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = expense(12);
        t->setSplitArray({line(*t, 5, 0), line(*t, 7, 1)});
        fnd::testing::drainMainQueue();
        recorder->heard.clear();
        if (c.refusedTable) {
            failWritesTo(c.refusedTable, c.refusedOperation);
        }
        if (c.rolledBack) {
            ASSERT_TRUE(provider->beginTransaction());
            ASSERT_TRUE(transactions->addObject(t).ok());
            ASSERT_TRUE(provider->rollbackTransaction());
        } else if (c.account) {
            cash->setName("Purse");
            EXPECT_FALSE(balances->editObject(cash).ok());
        } else {
            EXPECT_FALSE(transactions->addObject(t).ok());
        }
        if (c.refusedTable) {
            allowWritesTo(c.refusedTable, c.refusedOperation);
        }
        fnd::testing::drainMainQueue();
        EXPECT_TRUE(recorder->heard.empty());
        EXPECT_EQ(stored(Object::transaction, t->primaryKey()), "");
        EXPECT_EQ(
            count("SELECT COUNT(*) FROM `splitTransaction` WHERE `transactionsPrimaryKey` = '" +
                  t->primaryKey() + "'"),
            0);
        EXPECT_EQ(stored(Object::account, cash->primaryKey()), "CASH");
    }
}

// A write on another thread inside its own savepoint: its notification is posted on that
// thread after the commit, once, and the event reaches the main queue with the row stored.
TEST_F(LedgerChangesTest, AWriteOnAnotherThreadIsToldAfterItsOuterCommit) {
    std::thread::id writerThread;
    std::vector<std::thread::id> postedOn;
    bool postedBeforeCommit = false;
    auto notice = fnd::NotificationCenter::defaultCenter().addObserver(
        "TransactionWasAddedNotification",
        [&](const fnd::Notification&) { postedOn.push_back(std::this_thread::get_id()); });
    auto t = expense(30);
    std::thread([&] {
        writerThread = std::this_thread::get_id();
        EXPECT_TRUE(provider->beginTransaction());
        EXPECT_TRUE(transactions->addObject(t).ok());
        postedBeforeCommit = !postedOn.empty();
        EXPECT_TRUE(provider->commitTransaction());
    }).join();
    EXPECT_TRUE(fnd::testing::runMainUntil([&] { return !recorder->heard.empty(); }, 30));
    fnd::testing::drainMainQueue();
    fnd::NotificationCenter::defaultCenter().removeObserver(notice);
    EXPECT_FALSE(postedBeforeCommit);
    EXPECT_EQ(postedOn, std::vector<std::thread::id>{writerThread});
    ASSERT_EQ(recorder->heard.size(), 1u);
    EXPECT_EQ(recorder->heard[0].change,
              (LedgerChange{Object::transaction, Action::inserted, {t->primaryKey()}, profileKey}));
    EXPECT_TRUE(recorder->heard[0].onMain);
    EXPECT_EQ(recorder->heard[0].rows, std::vector<std::string>{"30.00|0|0.00"});
}

}  // namespace
}  // namespace orv
