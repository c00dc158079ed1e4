/*
 * Checks account balances counted from transaction rows, run against an SQLite database that each
 * test fills itself. A test inserts rows through the fixture, builds an account in memory with
 * just a key and a type, and compares what getSumForObject returns with a total worked out by
 * hand. The account is matched to its rows by key, and its type decides which columns and
 * transaction types count. The tests cover the current balance, the balance before a transaction
 * or date, and recounts while rows change or several threads ask.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/testing/LedgerTestSupport.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Transaction.h"
#include "platform/foundation/Sandbox.h"

namespace orv {
namespace {

// Shares the logic under test and a row counter among the tests. The counter names the rows T1, T2
// and so on in order of insertion, and a test may point at a row by that name, so adding a row
// call in front shifts the names after it.
class BalanceSumsTest : public testing::LedgerTest {
protected:
    void SetUp() override {
        LedgerTest::SetUp();
        // The provider comes from the base fixture, so the base SetUp has to run first.
        balances = provider->getLogic<BalanceLogic>();
        ASSERT_TRUE(balances);
    }

    // The account is not stored and gets no currency here; a test can therefore pair one key with
    // different types.
    std::shared_ptr<Balance> account(const std::string& key, int32_t balanceType) {
        auto made = Balance::create();
        made->setPrimaryKey(key);
        made->setBalanceType(balanceType);
        return made;
    }
    // A transaction row; `columns` and `values` add to the key, type, date and class.
    void row(int type, const std::string& columns, const std::string& values, int64_t date = 100,
             int classType = 0) {
        // The column names and values are pasted in as SQL text, so a string value needs its own
        // quotes. A failed assertion leaves only this helper, not the calling test, and the row
        // number is used up all the same.
        ASSERT_EQ(exec("INSERT INTO `transactions` (`primaryKey`, `transactionType`, `date`, "
                       "`transactionClassType`, " +
                       columns + ") VALUES ('T" + std::to_string(++rows) + "', " +
                       std::to_string(type) + ", " + std::to_string(date) + ", " +
                       std::to_string(classType) + ", " + values + ")"),
                  SQLITE_DONE);
    }

    std::shared_ptr<BalanceLogic> balances;
    // GoogleTest builds a new fixture for each test, so numbering restarts at T1.
    int rows = 0;
};

TEST_F(BalanceSumsTest, EachAccountKindCountsItsOwnTerms) {
    // Cash-flow CASH, card CARD, asset HOUSE, loan LOAN.
    row(1, "`sum`, `cashFlowPrimaryKey`", "1000, 'CASH'");  // income
    row(0, "`sum`, `cashFlowPrimaryKey`", "30.5, 'CASH'");  // expense
    row(2, "`sum`, `secondSum`, `cashFlowPrimaryKey`, `secondCashFlowPrimaryKey`",
        "100, 100, 'CASH', 'CARD'");                       // pays the card
    row(0, "`sum`, `cashFlowPrimaryKey`", "250, 'CARD'");  // card purchase
    // With a balance change of 1 the purchase adds its 400 to HOUSE as well as taking it from
    // CASH.
    row(3, "`sum`, `cashFlowPrimaryKey`, `assetsPrimaryKey`, `isBalanceChange`",
        "400, 'CASH', 'HOUSE', 1");  // buys into the asset
    // Cash loses the whole 105, but the loan falls only by principal and extra payment, 80 + 20 =
    // 100; the interest of 5 does not reduce the debt.
    row(6,
        "`sum`, `principal`, `extraPayment`, `interest`, `cashFlowPrimaryKey`, "
        "`liabilitiesPrimaryKey`",
        "105, 80, 20, 5, 'CASH', 'LOAN'");  // loan payment
    // Borrowing raises both sides: 500 more cash and 500 more owed.
    row(5, "`sum`, `cashFlowPrimaryKey`, `liabilitiesPrimaryKey`, `isBalanceChange`",
        "500, 'CASH', 'LOAN', 1");                        // borrows
    row(7, "`sum`, `cashFlowPrimaryKey`", "50, 'CASH'");  // opening
    // Neither planned, deleted nor another account's transactions count.
    row(1, "`sum`, `cashFlowPrimaryKey`", "999, 'CASH'", 100, 1);
    row(1, "`sum`, `cashFlowPrimaryKey`, `isDeleted`", "999, 'CASH', 1");
    row(1, "`sum`, `cashFlowPrimaryKey`", "999, 'OTHER'");
    // An import counts.
    row(1, "`sum`, `cashFlowPrimaryKey`", "0.25, 'CASH'", 100, 3);

    struct Case {
        const char* key;
        int32_t type;
        double expected;
    };
    // What is owed counts as a positive balance: the card's purchase of 250 less the payment of
    // 100 gives 150. CASH comes to 914.75. A key without rows and the unknown type 9 both give 0,
    // the latter although CASH has rows.
    const std::vector<Case> cases = {
        {"CASH", Balance::kCashFlow, 1000 - 30.5 - 100 - 400 - 105 + 500 + 50 + 0.25},
        {"CARD", Balance::kCreditCard, 250 - 100},
        {"HOUSE", Balance::kOtherAsset, 400},
        {"LOAN", Balance::kOtherLiability, 500 - 100},
        {"EMPTY", Balance::kCashFlow, 0},
        {"CASH", 9, 0},
    };
    for (const Case& c : cases) {
        // CASH appears twice, so the trace carries the type as well as the key.
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.type));
        EXPECT_DOUBLE_EQ(balances->getSumForObject(account(c.key, c.type), false), c.expected);
    }
    EXPECT_DOUBLE_EQ(balances->getSumForObject(nullptr, false), 0);
}

TEST_F(BalanceSumsTest, ClearedHiddenAndAssetSalesNarrowTheCount) {
    row(1, "`sum`, `cashFlowPrimaryKey`, `isCleared`", "10, 'CASH', 1");
    row(1, "`sum`, `cashFlowPrimaryKey`, `isCleared`", "5, 'CASH', 0");
    // Hiding marks the opening balance deleted; the hidden balance adds it back.
    row(7, "`sum`, `cashFlowPrimaryKey`, `isDeleted`, `isCleared`", "100, 'CASH', 1, 1");
    auto cash = account("CASH", Balance::kCashFlow);
    EXPECT_DOUBLE_EQ(balances->getSumForObject(cash, false), 15);
    EXPECT_DOUBLE_EQ(balances->getSumForObject(cash, true), 10);
    EXPECT_DOUBLE_EQ(balances->getSumForObject(cash, false, true), 115);
    // Both conditions apply together: the cleared 10 plus the deleted but cleared opening 100,
    // without the uncleared 5.
    EXPECT_DOUBLE_EQ(balances->getSumForObject(cash, true, true), 110);

    // The asset counts from its latest sale without a balance change on.
    row(3, "`sum`, `assetsPrimaryKey`, `isBalanceChange`", "300, 'CAR', 1", 100);
    // This sale is the starting point: the 300 before it drops out and its own 280 is not
    // subtracted. The purchase of 70 on the same date, stored after it, still counts.
    row(4, "`sum`, `assetsPrimaryKey`, `isBalanceChange`", "280, 'CAR', 0", 200);
    row(3, "`sum`, `assetsPrimaryKey`, `isBalanceChange`", "70, 'CAR', 1", 200);
    row(3, "`sum`, `assetsPrimaryKey`, `isBalanceChange`", "20, 'CAR', 1", 300);
    // A sale with a balance change does not restart the count; it just takes off its 5, leaving
    // 85.
    row(4, "`sum`, `assetsPrimaryKey`, `isBalanceChange`", "5, 'CAR', 1", 300);
    EXPECT_DOUBLE_EQ(balances->getSumForObject(account("CAR", Balance::kOtherAsset), false),
                     70 + 20 - 5);
}

TEST_F(BalanceSumsTest, TheBalanceIsRoundedToTheCurrencysPlaces) {
    row(1, "`sum`, `cashFlowPrimaryKey`", "0.125, 'CASH'");
    row(1, "`sum`, `cashFlowPrimaryKey`", "0.01, 'CASH'");
    // The raw sum is 0.135, which has to come out as 0.14.
    EXPECT_DOUBLE_EQ(balances->getSumForObject(account("CASH", Balance::kCashFlow), false), 0.14);
}

TEST_F(BalanceSumsTest, BeforeATransactionTheOrderOfStoringBreaksTiesOfTheSameDate) {
    row(1, "`sum`, `cashFlowPrimaryKey`", "1, 'CASH'", 50);
    row(1, "`sum`, `cashFlowPrimaryKey`", "10, 'CASH'", 100);
    row(0, "`sum`, `cashFlowPrimaryKey`", "100, 'CASH'", 100);
    row(1, "`sum`, `cashFlowPrimaryKey`", "1000, 'CASH'", 100);
    row(1, "`sum`, `cashFlowPrimaryKey`", "10000, 'CASH'", 150);
    auto cash = account("CASH", Balance::kCashFlow);
    auto second = Transaction::create();
    // T3 is the expense of 100, the third row inserted.
    second->setPrimaryKey("T3");
    // The rows are stored with date 100, so the fraction must not matter: compared as 100.75, they
    // would all look earlier and T4's 1000 would slip in.
    second->setDate(fnd::Date(100.75));
    EXPECT_DOUBLE_EQ(balances->getSumForObject(cash, second, std::nullopt, false, true),
                     1 + 10 - 100);
    // Without the transaction itself everything on its date stays out, even T2, which was stored
    // before it.
    EXPECT_DOUBLE_EQ(balances->getSumForObject(cash, second), 1);
    // The date is an exclusive limit: the 10000 dated 150 is left out, giving 911.
    EXPECT_DOUBLE_EQ(balances->getSumForObject(cash, fnd::Date(150)), 1 + 10 - 100 + 1000);
    EXPECT_DOUBLE_EQ(balances->getSumForObject(cash, nullptr, std::nullopt, false, true), 0);

    // A key made to look like SQL is a value like any other.
    auto odd = Transaction::create();
    odd->setPrimaryKey("x') OR 1=1 --");
    odd->setDate(fnd::Date(100));
    // No row has this key, so no row dated 100 can count as stored earlier and only the 1 dated 50
    // remains.
    EXPECT_DOUBLE_EQ(balances->getSumForObject(cash, odd, std::nullopt, false, true), 1);
}

TEST_F(BalanceSumsTest, BeforeADateAnAssetCountsFromItsLatestEarlierSale) {
    row(3, "`sum`, `assetsPrimaryKey`, `isBalanceChange`", "300, 'CAR', 1", 100);
    // A deleted sale still marks where the count starts.
    ASSERT_EQ(exec("INSERT INTO `transactions` (`primaryKey`, `transactionType`, `date`, "
                   "`assetsPrimaryKey`, `isBalanceChange`, `isDeleted`, `sum`) VALUES ('SALE', "
                   "4, 200, 'CAR', 0, 1, 280)"),
              SQLITE_DONE);
    row(3, "`sum`, `assetsPrimaryKey`, `isBalanceChange`", "70, 'CAR', 1", 250);
    row(4, "`sum`, `assetsPrimaryKey`, `isBalanceChange`", "280, 'CAR', 0", 400);
    auto car = account("CAR", Balance::kOtherAsset);
    // The cut-off also limits which sale is looked for. Before 150 there is none, so the 300
    // counts; before 300 the one at 200 leaves the 70; before 500 the one at 400 leaves nothing.
    EXPECT_DOUBLE_EQ(balances->getSumForObject(car, fnd::Date(150)), 300);
    EXPECT_DOUBLE_EQ(balances->getSumForObject(car, fnd::Date(300)), 70);
    EXPECT_DOUBLE_EQ(balances->getSumForObject(car, fnd::Date(500)), 0);
}

TEST_F(BalanceSumsTest, ARecountReadsTheRowsAsTheyAreAtEachCall) {
    row(1, "`sum`, `cashFlowPrimaryKey`", "10, 'CASH'");
    row(0, "`sum`, `cashFlowPrimaryKey`", "40, 'CARD'");
    auto cash = account("CASH", Balance::kCashFlow);
    auto card = account("CARD", Balance::kCreditCard);
    // Counting once before the other writer commits means the next call would show a result
    // carried over from this one.
    ASSERT_DOUBLE_EQ(balances->getSumForObject(cash, false), 10);

    // A second writer's commit is seen by the next recount on this connection.
    sqlite3* other = nullptr;
    const auto file = fnd::Sandbox::documents() / ("." + profileKey) / "database.sql";
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    // Waits up to five seconds for a lock instead of failing at once as busy.
    sqlite3_busy_timeout(other, 5000);
    ASSERT_EQ(sqlite3_exec(other,
                           "INSERT INTO `transactions` (`primaryKey`, `transactionType`, `date`, "
                           "`transactionClassType`, `sum`, `cashFlowPrimaryKey`) VALUES ('W1', 1, 100, "
                           "0, 5, 'CASH')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(other);
    EXPECT_DOUBLE_EQ(balances->getSumForObject(cash, false), 15);

    // Inside a savepoint the recount reads its uncommitted rows; after the rollback they are gone.
    ASSERT_TRUE(provider->beginTransaction());
    row(1, "`sum`, `cashFlowPrimaryKey`", "1, 'CASH'");
    EXPECT_DOUBLE_EQ(balances->getSumForObject(cash, false), 16);
    // The card's rows are untouched by the savepoint, so its 40 stays the same.
    EXPECT_DOUBLE_EQ(balances->getSumForObject(card, false), 40);
    ASSERT_TRUE(provider->rollbackTransaction());
    EXPECT_DOUBLE_EQ(balances->getSumForObject(cash, false), 15);

    // Recounts of two accounts of one kind (one statement text) at once, each with its own
    // answer.
    row(1, "`sum`, `cashFlowPrimaryKey`", "40, 'WALLET'");
    auto wallet = account("WALLET", Balance::kCashFlow);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    // The amounts are whole numbers that a double holds exactly, so the threads can compare with
    // plain inequality.
    for (const auto& [which, expected] : {std::pair{cash, 15.0}, std::pair{wallet, 40.0}}) {
        // Structured bindings cannot be captured by name in C++17, hence the initialisers; they
        // also give each thread its own copies, which outlive the loop step.
        threads.emplace_back([this, which = which, expected = expected, &wrong] {
            for (int i = 0; i < 500; ++i) {
                if (balances->getSumForObject(which, false) != expected) ++wrong;
            }
        });
    }
    // Joining comes before the count is read, and a thread still joinable when the vector is
    // destroyed would end the program.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace orv
