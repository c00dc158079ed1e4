/*
 * Saves and registers transactions from three threads at once, the main thread, a serial queue and
 * the global queue, and checks that the shared accounts end with the sum of all the changes. The
 * first test goes through the full write, so the in-memory sums can also be compared with a
 * recount. The second repeats registration of two shared records and checks the sums and cleared
 * sums by arithmetic. In both, the main thread does its own share before it waits on the promises
 * of the two queues, and the sums are read after those waits.
 */
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <vector>

#include "app/domain/ledger/transactions/testing/RegistrationTestSupport.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

class RegistrationThreadsTest : public testing::RegistrationTest {};

TEST_F(RegistrationThreadsTest, SavesFromSeveralThreadsOnTheSameAccountsAddUp) {
    auto cash = addAccount("CASH", Balance::kCashFlow, 1000, true);
    auto card = addAccount("CARD", Balance::kCreditCard, 300);
    auto savings = addAccount("SAVINGS", Balance::kCashFlow, 0);
    auto house = addAccount("HOUSE", Balance::kOtherAsset, 2000);

    // The amounts are exact in binary, so repeated additions gather no rounding error. A single
    // lost change is off by at least 1 on each account, far beyond the 1e-6 tolerance.
    constexpr int kRounds = 25;
    constexpr double kExpense = 1.25, kIncome = 2.5, kTransfer = 3, kIntoHouse = 4;
    // One round: an expense and an income on the same accounts, a transfer between two cash
    // accounts and one into an asset that is recounted from its rows.
    const auto saveRounds = [&] {
        for (int round = 0; round < kRounds; ++round) {
            // Each round builds new records because each is inserted as a row of its own. The four
            // accounts are what the threads share.
            auto expense = transaction(Transaction::kExpense, kExpense);
            expense->setCashFlow(cash);
            expense->setIsCleared(true);
            auto income = transaction(Transaction::kIncome, kIncome);
            income->setCashFlow(card);
            income->setIsCleared(false);
            auto transfer = transaction(Transaction::kTransfer, kTransfer);
            transfer->setCashFlow(cash);
            transfer->setSecondCashFlow(savings);
            transfer->setSecondSum(kTransfer);
            // The transfer out of cash stays uncleared while the expense is cleared, so cash's sum
            // and cleared sum must drift apart by 3 a round.
            transfer->setIsCleared(false);
            auto intoHouse = transaction(Transaction::kTransfer, kIntoHouse);
            intoHouse->setCashFlow(savings);
            intoHouse->setSecondCashFlow(house);
            intoHouse->setSecondSum(kIntoHouse);
            for (const auto& t : {expense, income, transfer, intoHouse}) {
                EXPECT_TRUE(transactions->addWithRegisteredObject(t, false).ok());
            }
        }
    };

    auto serial = fnd::DispatchQueue::makeSerial("RegistrationThreadsTest");
    // The lambdas capture these promises and the accounts by reference, so both waits must finish
    // before the test's scope ends.
    std::promise<void> serialDone, globalDone;
    serial->async([&] {
        saveRounds();
        serialDone.set_value();
    });
    fnd::DispatchQueue::global().async([&] {
        saveRounds();
        globalDone.set_value();
    });
    saveRounds();  // on the main thread
    serialDone.get_future().wait();
    globalDone.get_future().wait();
    // Drained after both waits and before the sums are read, so that whatever the saves posted to
    // the main queue has run by then.
    fnd::testing::drainMainQueue();

    constexpr int kSaves = 3 * kRounds;
    struct Case {
        std::shared_ptr<Balance> account;
        double expected;
    };
    // With 75 rounds in all, cash ends at 1000 - 75 * 4.25 = 681.25, card at 300 - 187.5 = 112.5,
    // savings at 75 * (3 - 4) = -75 and house at 2000 + 300 = 2300.
    const std::vector<Case> cases = {
        {cash, 1000 - kSaves * (kExpense + kTransfer)},
        // An income lowers what the card owes.
        {card, 300 - kSaves * kIncome},
        {savings, kSaves * (kTransfer - kIntoHouse)},
        {house, 2000 + kSaves * kIntoHouse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.account->primaryKey());
        EXPECT_NEAR(c.account->sum(), c.expected, 1e-6);
        EXPECT_NEAR(c.account->sum(), balances->getSumForObject(c.account, false), 1e-6);
    }
    // The cleared expenses alone count here: 1000 - 75 * 1.25 = 906.25.
    EXPECT_NEAR(cash->clearedSum(), 1000 - kSaves * kExpense, 1e-6);
    // Four rows a round make 300. The type filter leaves out the rows that hold the accounts'
    // opening balances.
    EXPECT_EQ(count("SELECT COUNT(*) FROM `transactions` WHERE `transactionType` IN (0, 1, 2)"),
              4 * kSaves);
}

TEST_F(RegistrationThreadsTest, RegisteringOnSeveralThreadsAtOnceLosesNoChange) {
    // Registration alone, without the rows' writes between: the figures' changes meet often.
    auto cash = addAccount("CASH", Balance::kCashFlow, 1000, true);
    auto card = addAccount("CARD", Balance::kCreditCard, 300, true);
    // All three threads register these same two records, and nothing changes them once the threads
    // start.
    auto expense = transaction(Transaction::kExpense, 1.5);
    expense->setCashFlow(cash);
    expense->setIsCleared(true);
    auto transfer = transaction(Transaction::kTransfer, 2);
    transfer->setCashFlow(cash);
    transfer->setSecondCashFlow(card);
    transfer->setSecondSum(2);
    transfer->setIsCleared(true);

    constexpr int kRounds = 2000;
    const auto registerRounds = [&] {
        for (int round = 0; round < kRounds; ++round) {
            transactions->registerTransaction(expense, false);
            transactions->registerTransaction(transfer, false);
        }
    };
    auto serial = fnd::DispatchQueue::makeSerial("RegistrationThreadsTest.register");
    std::promise<void> serialDone, globalDone;
    serial->async([&] {
        registerRounds();
        serialDone.set_value();
    });
    fnd::DispatchQueue::global().async([&] {
        registerRounds();
        globalDone.set_value();
    });
    registerRounds();
    serialDone.get_future().wait();
    globalDone.get_future().wait();

    // 6000 registrations of each record bring cash to 1000 - 6000 * 3.5 = -20000 and the card to
    // 300 - 12000 = -11700. Both records are cleared, so the cleared sums must match the sums.
    constexpr double kTimes = 3 * kRounds;
    EXPECT_NEAR(cash->sum(), 1000 - kTimes * (1.5 + 2), 1e-6);
    EXPECT_NEAR(cash->clearedSum(), 1000 - kTimes * (1.5 + 2), 1e-6);
    // A transfer into a card lowers what it owes.
    EXPECT_NEAR(card->sum(), 300 - kTimes * 2, 1e-6);
    EXPECT_NEAR(card->clearedSum(), 300 - kTimes * 2, 1e-6);
}

}  // namespace
}  // namespace orv
