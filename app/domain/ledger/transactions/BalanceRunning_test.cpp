/*
 * Saves a few transactions with known dates and sums, then checks the balance after each one and
 * the totals up to a date against figures worked out by hand. Rows are added without moving the
 * accounts' kept figures, so a kept figure and a count of the rows can differ until settle() is
 * called. Running balances come in two forms, one writing into the transactions and one returning
 * values, and both take an operation whose cancelling stops them. Lists for them run from newest
 * to oldest.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/domain/ledger/transactions/testing/RegistrationTestSupport.h"
#include "platform/foundation/OperationQueue.h"

namespace orv {
namespace {

// Running balances of a register and the totals over accounts, on a profile with the
// transaction logic (which gives each transaction's step).
class BalanceRunningTest : public testing::RegistrationTest {
protected:
    // Saves the row with the options for performing, sending and opening checks turned off; the
    // account keeps its old figure. A failed save is reported with EXPECT because gtest's ASSERT
    // needs a function returning void.
    std::shared_ptr<Transaction> add(int32_t type, double sum,
                                     const std::shared_ptr<Balance>& source, double date,
                                     const std::shared_ptr<Balance>& asset = nullptr,
                                     bool balanceChange = true) {
        auto made = transaction(type, sum);
        made->setCashFlow(source);
        made->setAssets(asset);
        made->setIsBalanceChange(balanceChange);
        made->setDate(fnd::Date(date));
        EXPECT_TRUE(
            transactions
                ->addObject(made, {.perform = false, .sendICloud = false, .checkOpening = false})
                .ok());
        return made;
    }
};

TEST_F(BalanceRunningTest, ARegisterRunsFromTheBalanceBeforeItsOldestTransaction) {
    auto cash = addAccount("CASH", Balance::kCashFlow, 100);
    auto early = add(Transaction::kExpense, 10, cash, 2000);
    auto income = add(Transaction::kIncome, 50, cash, 3000);
    auto late = add(Transaction::kExpense, 5, cash, 3000);
    // Newest first, as a register lists them.
    balances->setBalanceForTransactionsInArray({late, income, early}, cash, nullptr);
    EXPECT_DOUBLE_EQ(early->balance(), 90);
    EXPECT_DOUBLE_EQ(income->balance(), 140);
    EXPECT_DOUBLE_EQ(late->balance(), 135);
    EXPECT_TRUE(early->calculateBalance() && late->calculateBalance());

    // A cancelled load sets nothing.
    auto cancelled = fnd::BlockOperation::make([] {});
    // Cancelled before the call, so the mark that a balance was set stays false on the new row.
    cancelled->cancel();
    auto fresh = add(Transaction::kIncome, 1, cash, 4000);
    balances->setBalanceForTransactionsInArray({fresh}, cash, cancelled);
    EXPECT_FALSE(fresh->calculateBalance());

    // Each balance including itself, counted on the sum queue.
    balances->setBalanceForTransactionsInNotOrderArray({income, early}, cash);
    // The counting runs on another queue, so the balances may be read only after this wait.
    balances->balanceSumQueue()->waitUntilAllOperationsAreFinished();
    EXPECT_DOUBLE_EQ(income->balance(), 140);
    EXPECT_DOUBLE_EQ(early->balance(), 90);
}

TEST_F(BalanceRunningTest, ASoldAssetStartsItsRunningBalanceAgainFromNothing) {
    auto cash = addAccount("CASH", Balance::kCashFlow, 1000);
    auto house = addAccount("HOUSE", Balance::kOtherAsset, 0);
    auto bought = add(Transaction::kAssetIn, 300, cash, 2000, house);
    // The final false means the sale does not leave the asset standing, unlike the default used
    // for the two purchases.
    auto sold = add(Transaction::kAssetOut, 350, cash, 3000, house, false);
    auto again = add(Transaction::kAssetIn, 40, cash, 4000, house);
    balances->setBalanceForTransactionsInArray({again, sold, bought}, house, nullptr);
    EXPECT_DOUBLE_EQ(bought->balance(), 300);
    // Simply subtracting would give 300 - 350 = -50; a full sale ends at 0 instead, and the next
    // purchase counts from there to 40. The sum over the rows has to follow the same rule.
    EXPECT_DOUBLE_EQ(sold->balance(), 0);
    EXPECT_DOUBLE_EQ(again->balance(), 40);
    EXPECT_DOUBLE_EQ(again->balance(), balances->getSumForObject(house, false));
}

TEST_F(BalanceRunningTest, RunningBalancesAsValuesLeaveTheRowsAlone) {
    auto cash = addAccount("CASH", Balance::kCashFlow, 100);
    auto house = addAccount("HOUSE", Balance::kOtherAsset, 0);
    auto early = add(Transaction::kExpense, 10, cash, 2000);
    auto bought = add(Transaction::kAssetIn, 30, cash, 2500, house);
    auto income = add(Transaction::kIncome, 50, cash, 3000);
    const std::vector<std::shared_ptr<Transaction>> rows{income, bought, early};
    auto values = balances->runningBalancesForTransactionsInArray(rows, cash, nullptr);
    ASSERT_TRUE(values);
    // Results follow the order of the rows, newest first. Read from the end: 100 - 10 = 90, 90 -
    // 30 for the asset bought from cash = 60, 60 + 50 = 110. Whole numbers like these are exact in
    // a double, so plain equality works.
    EXPECT_EQ(*values, (std::vector<double>{110, 60, 90}));
    // Has to run before the writing form below, which sets these same fields.
    for (const auto& row : rows) {
        EXPECT_FALSE(row->calculateBalance());
        EXPECT_DOUBLE_EQ(row->balance(), 0);
    }
    // The writing form stores exactly these values.
    balances->setBalanceForTransactionsInArray(rows, cash, nullptr);
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_DOUBLE_EQ(rows[i]->balance(), (*values)[i]);
    }
    auto cancelled = fnd::BlockOperation::make([] {});
    cancelled->cancel();
    // A cancelled operation and a null account both give an empty result, not an empty list, so
    // callers must test it before dereferencing.
    EXPECT_FALSE(balances->runningBalancesForTransactionsInArray(rows, cash, cancelled.get()));
    EXPECT_FALSE(balances->runningBalancesForTransactionsInArray(rows, nullptr, nullptr));
}

TEST_F(BalanceRunningTest, TotalsAddWhatIsOwnedAndTakeOffWhatIsOwed) {
    auto cash = addAccount("CASH", Balance::kCashFlow, 100);
    auto card = addAccount("CARD", Balance::kCreditCard, 30);
    add(Transaction::kExpense, 20, card, 2000);  // owed on the card: 50
    add(Transaction::kIncome, 5, cash, 3000);
    // Before the income: 100 in cash, 50 owed.
    EXPECT_DOUBLE_EQ(balances->getSumFromDate(fnd::Date(2500), std::nullopt), 50);
    EXPECT_DOUBLE_EQ(balances->getSumFromDate(fnd::Date(3500), std::nullopt), 55);
    EXPECT_DOUBLE_EQ(balances->getSumFromDate(fnd::Date(3500), BalanceLogic::AccountList{card}),
                     -50);
    // The type total adds the figures as they stand, not the rows.
    EXPECT_DOUBLE_EQ(balances->getSumByBalanceType(Balance::kCashFlow), 100);
    settle(cash);
    EXPECT_DOUBLE_EQ(balances->getSumByBalanceType(Balance::kCashFlow), 105);
    auto later = transaction(Transaction::kExpense, 0);
    later->setDate(fnd::Date(5000));
    // The transaction is never saved and serves to mark a point after all rows. For a single type
    // the debt keeps its own sign, so 30 + 20 gives 50 here and not -50.
    EXPECT_DOUBLE_EQ(balances->getSumBeforeTransaction(later, Balance::kCreditCard), 50);
}

}  // namespace
}  // namespace orv
