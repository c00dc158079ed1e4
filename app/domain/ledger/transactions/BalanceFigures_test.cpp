#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/domain/ledger/accounts/LedgerStatements.h"
#include "app/domain/ledger/transactions/testing/PlanTestSupport.h"
#include "app/domain/ledger/transactions/testing/RegistrationTestSupport.h"
#include "app/core/model/RoundingMethods.h"
#include "app/core/model/SplitTransaction.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace balance_figures_test {

// The figures an account's registration keeps, against what its stored rows say: a recount
// that lands between a save's commit and its registration, the cleared toggle beside a later
// edit, amounts in another currency, a loan payment's total and a fully deleted account.
class BalanceFiguresTest : public testing::RegistrationTest {
protected:
    void SetUp() override {
        RegistrationTest::SetUp();
        // 160 yen and 1.1 dollars to the euro, the profile's currency.
        ASSERT_EQ(exec("INSERT INTO `currency` (`key`, `name`, `symbol`, `rate`, "
                       "`decimalPlaces`) VALUES ('JPY', 'Yen', 'Y', 160, 0), "
                       "('USD', 'Dollar', '$', 1.1, 2)"),
                  SQLITE_DONE);
    }

    // As the editor hands it over: the amount of a kind with split lines is its one line's.
    static std::shared_ptr<Transaction> transaction(int32_t type, double sum) {
        auto made = RegistrationTest::transaction(type, sum);
        made->setSplitArray({});
        if (type != Transaction::kTransfer && type != Transaction::kOpeningBalance &&
            type != Transaction::kBalanceAdjustment) {
            made->addCategories(nullptr)->setSum(sum);
        }
        return made;
    }

    std::shared_ptr<Balance> addAccountIn(const std::string& key, int32_t balanceType,
                                          const std::string& currency, double opening,
                                          bool useReconcile = false) {
        auto account = Balance::create();
        account->setPrimaryKey(key);
        account->setName(key);
        account->setBalanceType(balanceType);
        account->setCurrencyKey(currency);
        account->setUseReconcile(useReconcile);
        EXPECT_TRUE(balances->addObject(account).ok());
        if (opening != 0) {
            auto row = transaction(Transaction::kOpeningBalance, opening);
            row->setCashFlow(account);
            row->setDate(fnd::Date(kOpeningDate));
            row->setIsCleared(true);
            EXPECT_TRUE(transactions->addObject(row).ok());
        }
        settle(account);
        return account;
    }

    // A cash-flow account's balance from its live registered rows, in plain SQL.
    double cashRowsSum(const std::string& key) {
        StatementPtr statement = provider->prepareStatement(
            "SELECT COALESCE(SUM(CASE "
            "WHEN cashFlowPrimaryKey = ?1 AND transactionType IN (1, 4, 5, 7, 8) THEN `sum` "
            "WHEN cashFlowPrimaryKey = ?1 AND transactionType IN (0, 2, 3, 6) THEN -`sum` "
            "ELSE 0 END) + SUM(CASE WHEN secondCashFlowPrimaryKey = ?1 AND transactionType = 2 "
            "THEN `secondSum` ELSE 0 END), 0) FROM `transactions` WHERE "
            "transactionClassType IN (0, 3) AND isDeleted = 0");
        const StatementPtr keep = statement;
        statementBindString(keep, 1, key);
        double value = -1e99;
        if (statement && provider->sqlite3_step(statement) == SQLITE_ROW) {
            value = statementColumnDouble(keep, 0);
        }
        provider->sqlite_finalize(keep);
        return value;
    }

    // An expense of 30, not cleared, saved on the reconciling account (cleared balance 1000).
    std::shared_ptr<Transaction> unclearedExpense(const std::shared_ptr<Balance>& account) {
        auto expense = transaction(Transaction::kExpense, 30);
        expense->setCashFlow(account);
        expense->setIsCleared(false);
        if (!transactions->saveTransaction(expense, nullptr)) {
            return nullptr;
        }
        drainRecounts();
        EXPECT_DOUBLE_EQ(account->clearedSum(), 1000);
        return expense;
    }

    double journalRows() {
        StatementPtr statement = provider->prepareStatement("SELECT COUNT(*) FROM `sync`");
        const StatementPtr keep = statement;
        double value = -1;
        if (statement && provider->sqlite3_step(statement) == SQLITE_ROW) {
            value = statementColumnDouble(keep, 0);
        }
        provider->sqlite_finalize(keep);
        return value;
    }

    double rowDouble(const std::string& column, const std::string& key) {
        StatementPtr statement = provider->prepareStatement("SELECT `" + column +
                                                            "` FROM `transactions` WHERE "
                                                            "`primaryKey` = ?");
        const StatementPtr keep = statement;
        statementBindString(keep, 1, key);
        double value = -1e99;
        if (statement && provider->sqlite3_step(statement) == SQLITE_ROW) {
            value = statementColumnDouble(keep, 0);
        }
        provider->sqlite_finalize(keep);
        return value;
    }

    void drainRecounts() {
        balances->balanceSumQueue()->waitUntilAllOperationsAreFinished();
        fnd::testing::settleQueues();
        balances->balanceSumQueue()->waitUntilAllOperationsAreFinished();
    }

    // Closes the profile's connection and opens it again: the figures are what the stored rows
    // give.
    void reopen() {
        drainRecounts();
        ASSERT_TRUE(provider->reopenDatabase());
        provider->setDefaultCurrency(provider->getLogic<CurrencyLogic>()->getDefaultCurrency());
        balances = provider->getLogic<BalanceLogic>();
        transactions = provider->getLogic<TransactionLogic>();
        ASSERT_TRUE(balances && transactions);
    }

    static std::shared_ptr<Transaction> copyOf(const std::shared_ptr<Transaction>& t) {
        return std::dynamic_pointer_cast<Transaction>(t->copyObject());
    }
};

// MARK: A recount between a save's commit and its registration

// Runs `during` each time a registered transaction is announced as added: on the saving
// thread, after the row has committed and before the save registers it.
class AfterCommit {
public:
    explicit AfterCommit(std::function<void()> during)
        : token_(fnd::NotificationCenter::defaultCenter().addObserver(
              "TransactionWasAddedNotification",
              [during](const fnd::Notification&) { during(); })) {}
    ~AfterCommit() { fnd::NotificationCenter::defaultCenter().removeObserver(token_); }
    AfterCommit(const AfterCommit&) = delete;
    AfterCommit& operator=(const AfterCommit&) = delete;

private:
    fnd::NotificationObserverToken token_;
};

TEST_F(BalanceFiguresTest, ARecountBetweenTheCommitAndTheRegistrationCountsTheRowOnce) {
    auto cash = addAccount("CASH", Balance::kCashFlow, 1000);
    int recounts = 0;
    {
        const AfterCommit during([&] {
            // A recount on the sum queue, run to its end in the gap.
            balances->calcSum(cash);
            balances->balanceSumQueue()->waitUntilAllOperationsAreFinished();
            ++recounts;
        });
        auto income = transaction(Transaction::kIncome, 1);
        income->setCashFlow(cash);
        ASSERT_TRUE(transactions->saveTransaction(income, nullptr));
        // What the screens take as the balance right after the save.
        EXPECT_DOUBLE_EQ(transactions->getSumForBalance(cash), 1001);
    }
    drainRecounts();
    EXPECT_GE(recounts, 1);
    EXPECT_DOUBLE_EQ(cash->sum(), 1001);
    EXPECT_DOUBLE_EQ(cashRowsSum("CASH"), 1001);
    // The recount held back in the gap ran once the save was over.
    EXPECT_TRUE(cash->calculateSum());
    EXPECT_FALSE(cash->needRecalculateSum());
}

TEST_F(BalanceFiguresTest, ARecountInTheGapNeverClosesALoanThatIsStillOwed) {
    auto cash = addAccount("CASH", Balance::kCashFlow, 2000);
    auto loan = addAccount("LOAN", Balance::kOtherLiability, 1000);
    {
        const AfterCommit during([&] {
            balances->calcSum(loan);
            balances->balanceSumQueue()->waitUntilAllOperationsAreFinished();
        });
        // Half the loan is paid: a figure that held the payment twice would be 0, paid off.
        auto payment = transaction(Transaction::kLiabilityPayment, 500);
        payment->setCashFlow(cash);
        payment->setLiabilities(loan);
        payment->setPrincipal(500);
        ASSERT_TRUE(transactions->saveTransaction(payment, nullptr));
    }
    drainRecounts();
    EXPECT_FALSE(loan->isDeleted());
    EXPECT_FALSE(loan->isHidden());
    EXPECT_DOUBLE_EQ(loan->sum(), 500);
    EXPECT_DOUBLE_EQ(loan->sum(), balances->getSumForObject(loan, false));
}

TEST_F(BalanceFiguresTest, ARecountAheadOfTheRegistrationsAnOuterCommitRunsCountsTheRowOnce) {
    auto cash = addAccount("CASH", Balance::kCashFlow, 1000);
    // A caller's savepoint: the save's registration waits for its commit, behind the recount
    // queued for that moment first.
    ASSERT_TRUE(provider->beginTransaction());
    ledger_statements::afterCommit(provider, [&] {
        balances->calcSum(cash);
        balances->balanceSumQueue()->waitUntilAllOperationsAreFinished();
    });
    auto income = transaction(Transaction::kIncome, 1);
    income->setCashFlow(cash);
    const bool saved = transactions->saveTransaction(income, nullptr);
    ASSERT_TRUE(provider->commitTransaction());
    ASSERT_TRUE(saved);
    drainRecounts();
    EXPECT_DOUBLE_EQ(cash->sum(), 1001);
    EXPECT_DOUBLE_EQ(cashRowsSum("CASH"), 1001);
}

// An add inside a caller's savepoint moves the figures when the savepoint commits and never on
// a rollback, whether the registration waits with a copy of the row or (the caller leaving it
// unchanged until then) with the row itself.
TEST_F(BalanceFiguresTest, AnAddInASavepointMovesTheFiguresAtItsCommitOnly) {
    auto cash = addAccount("CASH", Balance::kCashFlow, 1000);
    double expected = 1000;
    for (const bool unchanged : {false, true}) {
        for (const bool commit : {true, false}) {
            ASSERT_TRUE(provider->beginTransaction());
            auto income = transaction(Transaction::kIncome, 5);
            income->setCashFlow(cash);
            EXPECT_TRUE(transactions
                            ->addWithRegisteredObject(
                                income, WriteOptions{.perform = false,
                                                     .unchangedUntilCommit = unchanged})
                            .ok());
            EXPECT_DOUBLE_EQ(cash->sum(), expected) << unchanged << commit;
            ASSERT_TRUE(commit ? provider->commitTransaction() : provider->rollbackTransaction());
            expected += commit ? 5 : 0;
            drainRecounts();
            EXPECT_DOUBLE_EQ(cash->sum(), expected) << unchanged << commit;
            EXPECT_DOUBLE_EQ(cashRowsSum("CASH"), expected) << unchanged << commit;
        }
    }
}

TEST_F(BalanceFiguresTest, RecountsBesideSavesOnAnotherThreadEndInStep) {
    auto cash = addAccount("CASH", Balance::kCashFlow, 1000);
    std::atomic<bool> saving{true};
    std::thread recounting([&] {
        while (saving.load()) {
            balances->calcSum(cash);
            balances->balanceSumQueue()->waitUntilAllOperationsAreFinished();
        }
    });
    constexpr int kSaves = 60;
    for (int i = 0; i < kSaves; ++i) {
        auto income = transaction(Transaction::kIncome, 1);
        income->setCashFlow(cash);
        EXPECT_TRUE(transactions->saveTransaction(income, nullptr));
        if (i % 3 == 0) {
            auto previous = copyOf(income);
            income->splitArray().back()->setSum(2);
            EXPECT_TRUE(transactions->saveTransaction(income, previous));
        }
    }
    saving.store(false);
    recounting.join();
    drainRecounts();
    const double expected = 1000 + kSaves + (kSaves + 2) / 3;
    EXPECT_DOUBLE_EQ(cashRowsSum("CASH"), expected);
    EXPECT_DOUBLE_EQ(cash->sum(), expected);
}

// MARK: The cleared toggle

TEST_F(BalanceFiguresTest, TheClearedWriteKeepsAnEditSavedBeforeIt) {
    auto cash = addAccount("CASH", Balance::kCashFlow, 1000, true);
    auto expense = transaction(Transaction::kExpense, 30);
    expense->setCashFlow(cash);
    expense->setIsCleared(false);
    ASSERT_TRUE(transactions->saveTransaction(expense, nullptr));
    ASSERT_DOUBLE_EQ(cash->sum(), 970);

    // The connection is held while the toggle is made and the edit saved: the toggle's
    // background write can only land after the edit.
    ASSERT_TRUE(provider->beginTransaction());
    expense->setIsCleared(true);
    transactions->saveChangeCleared(expense);
    auto previous = copyOf(expense);
    expense->splitArray().back()->setSum(45);
    const bool saved = transactions->saveTransaction(expense, previous);
    ASSERT_TRUE(provider->commitTransaction());
    ASSERT_TRUE(saved);
    drainRecounts();

    EXPECT_DOUBLE_EQ(rowDouble("sum", expense->primaryKey()), 45);
    EXPECT_DOUBLE_EQ(rowDouble("isCleared", expense->primaryKey()), 1);
    EXPECT_DOUBLE_EQ(cash->sum(), 955);
    EXPECT_DOUBLE_EQ(cash->clearedSum(), 955);

    reopen();
    auto reopened = balances->sharedAccount("CASH");
    ASSERT_TRUE(reopened);
    EXPECT_DOUBLE_EQ(balances->getSumForObject(reopened, false), 955);
    EXPECT_DOUBLE_EQ(balances->getSumForObject(reopened, true), 955);
    EXPECT_DOUBLE_EQ(cashRowsSum("CASH"), 955);
}

// The toggle moves the figures at once and writes the flag in the background. A recount asked
// right after it may read the rows before the flag lands; it must not store that count over the
// moved figures. Each round races one such recount against the write.
TEST_F(BalanceFiguresTest, ARecountBeforeTheClearedFlagIsWrittenIsNotStored) {
    auto cash = addAccount("CASH", Balance::kCashFlow, 1000, true);
    auto expense = unclearedExpense(cash);
    ASSERT_TRUE(expense);

    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        const bool cleared = round % 2 == 0;
        expense->setIsCleared(cleared);
        transactions->saveChangeCleared(expense);
        balances->calcSum(cash);
        drainRecounts();
        const double expected = cleared ? 970 : 1000;
        ASSERT_DOUBLE_EQ(rowDouble("isCleared", expense->primaryKey()), cleared ? 1 : 0);
        ASSERT_DOUBLE_EQ(cash->clearedSum(), expected);
        ASSERT_DOUBLE_EQ(balances->getSumForObject(cash, true), expected);
    }
}

// A flag that cannot be written leaves the row as it was: the figures moved for it are taken
// back by a count of the rows, and the journal gains nothing.
TEST_F(BalanceFiguresTest, AClearedFlagThatCannotBeWrittenTakesBackTheFiguresMovedForIt) {
    auto cash = addAccount("CASH", Balance::kCashFlow, 1000, true);
    auto expense = unclearedExpense(cash);
    ASSERT_TRUE(expense);
    ASSERT_EQ(exec("CREATE TRIGGER refuse_cleared BEFORE UPDATE OF `isCleared` ON "
                   "`transactions` BEGIN SELECT RAISE(ABORT, 'refused'); END"),
              SQLITE_DONE);
    const double journalBefore = journalRows();

    expense->setIsCleared(true);
    transactions->saveChangeCleared(expense);
    drainRecounts();

    EXPECT_DOUBLE_EQ(rowDouble("isCleared", expense->primaryKey()), 0);
    EXPECT_DOUBLE_EQ(cash->clearedSum(), 1000);
    EXPECT_DOUBLE_EQ(cash->sum(), 970);
    EXPECT_DOUBLE_EQ(journalRows(), journalBefore);
    EXPECT_FALSE(expense->isCleared());
}

TEST_F(BalanceFiguresTest, AnEditSavedBeforeTheClearedWriteKeepsTheClearedStateItSets) {
    // The edit made after the toggle sets the cleared state once more: cleared back, or the
    // toggle's state kept.
    for (const bool editSetsBack : {true, false}) {
        SCOPED_TRACE(editSetsBack);
        const std::string key = editSetsBack ? "CASH-BACK" : "CASH-KEPT";
        auto cash = addAccount(key, Balance::kCashFlow, 1000, true);
        auto expense = transaction(Transaction::kExpense, 30);
        expense->setCashFlow(cash);
        expense->setIsCleared(true);
        ASSERT_TRUE(transactions->saveTransaction(expense, nullptr));
        drainRecounts();
        ASSERT_DOUBLE_EQ(cash->clearedSum(), 970);

        // The toggle's background write can only land after the edit.
        ASSERT_TRUE(provider->beginTransaction());
        expense->setIsCleared(false);
        transactions->saveChangeCleared(expense);
        auto previous = copyOf(expense);
        expense->splitArray().back()->setSum(45);
        expense->setIsCleared(editSetsBack);
        const bool saved = transactions->saveTransaction(expense, previous);
        ASSERT_TRUE(provider->commitTransaction());
        ASSERT_TRUE(saved);
        drainRecounts();

        const double cleared = editSetsBack ? 955 : 1000;
        EXPECT_DOUBLE_EQ(rowDouble("sum", expense->primaryKey()), 45);
        EXPECT_DOUBLE_EQ(rowDouble("isCleared", expense->primaryKey()), editSetsBack ? 1 : 0);
        EXPECT_DOUBLE_EQ(cash->sum(), 955);
        EXPECT_DOUBLE_EQ(cash->clearedSum(), cleared);
        EXPECT_DOUBLE_EQ(balances->getSumForObject(cash, true), cleared);
    }
}

TEST_F(BalanceFiguresTest, UnpayingRightAfterTheClearedToggleTakesOffWhatTheToggleLeft) {
    auto cash = addAccount("CASH", Balance::kCashFlow, 1000, true);
    auto plan = testing::plannedSeries("PLAN", fnd::Date(kLaterDate), 4, 30);
    plan->setCashFlow(cash);
    plan->setIsCleared(true);
    ASSERT_TRUE(transactions->saveTransaction(plan, nullptr));
    const auto occurrences = transactions->generateOccurrenceOfTransaction(
        plan, fnd::Date(kLaterDate), fnd::Date(kLaterDate + 40 * 86400));
    ASSERT_FALSE(occurrences.empty());
    auto conducted = transactions->conductTransaction(occurrences.front());
    ASSERT_TRUE(conducted);
    drainRecounts();
    auto paid = transactions->getTransaction(conducted->primaryKey());
    ASSERT_TRUE(paid);
    ASSERT_TRUE(paid->isCleared());
    ASSERT_DOUBLE_EQ(cash->clearedSum(), 970);

    // The toggle's background write can only land after the payment is taken back, which
    // reads the paid row again.
    ASSERT_TRUE(provider->beginTransaction());
    paid->setIsCleared(false);
    transactions->saveChangeCleared(paid);
    const bool rolledBack = transactions->rollbackTransaction(paid) != nullptr;
    ASSERT_TRUE(provider->commitTransaction());
    ASSERT_TRUE(rolledBack);
    drainRecounts();

    EXPECT_DOUBLE_EQ(cashRowsSum("CASH"), 1000);
    EXPECT_DOUBLE_EQ(cash->sum(), 1000);
    EXPECT_DOUBLE_EQ(balances->getSumForObject(cash, true), 1000);
    EXPECT_DOUBLE_EQ(cash->clearedSum(), 1000);
}

TEST_F(BalanceFiguresTest, TheClearedToggleOfALoanPaymentMovesTheCardByWhatRegistrationDoes) {
    struct Case {
        const char* cardCurrency;
        double opening;
        double interest, principal, extra;  // in the euros of the paying account
        double clearedAfter;  // the card's cleared balance once the payment is cleared
    };
    const std::vector<Case> cases = {
        {"EUR", 500, 10, 90, 0, 410},
        {"EUR", 500, 10, 80, 5, 415},
        {"EUR", 500, 0, 100, 0, 400},
        {"EUR", 500, 25, 0, 50, 450},
        // 90 euros are 14400 yen.
        {"JPY", 50000, 10, 90, 0, 35600},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        auto cash = addAccount("CASH" + std::to_string(n), Balance::kCashFlow, 1000);
        auto card = addAccountIn("CARD" + std::to_string(n), Balance::kCreditCard,
                                 c.cardCurrency, c.opening, true);
        ++n;
        auto payment = transaction(Transaction::kLiabilityPayment, 0);
        payment->setCashFlow(cash);
        payment->setLiabilities(card);
        payment->setInterest(c.interest);
        payment->setPrincipal(c.principal);
        payment->setExtraPayment(c.extra);
        payment->setIsCleared(false);
        ASSERT_TRUE(transactions->saveTransaction(payment, nullptr));
        EXPECT_DOUBLE_EQ(card->clearedSum(), c.opening);

        payment->setIsCleared(true);
        transactions->saveChangeCleared(payment);
        EXPECT_DOUBLE_EQ(card->clearedSum(), c.clearedAfter);
        drainRecounts();
        EXPECT_DOUBLE_EQ(balances->getSumForObject(card, true), c.clearedAfter);

        payment->setIsCleared(false);
        transactions->saveChangeCleared(payment);
        EXPECT_DOUBLE_EQ(card->clearedSum(), c.opening);
        drainRecounts();
        EXPECT_DOUBLE_EQ(balances->getSumForObject(card, true), c.opening);
    }
}

// Holds one account's figures lock on a thread of its own until release().
class HeldFigures {
public:
    HeldFigures(BalanceLogic& logic, const std::string& key) {
        std::promise<void> held;
        auto taken = held.get_future();
        thread_ = std::thread([this, &logic, key, &held] {
            std::lock_guard<std::recursive_mutex> lock(logic.figuresMutex(key));
            held.set_value();
            released_.get_future().wait();
        });
        taken.wait();
    }
    ~HeldFigures() { release(); }
    HeldFigures(const HeldFigures&) = delete;
    HeldFigures& operator=(const HeldFigures&) = delete;

    void release() {
        if (thread_.joinable()) {
            released_.set_value();
            thread_.join();
        }
    }

private:
    std::promise<void> released_;
    std::thread thread_;
};

TEST_F(BalanceFiguresTest, ARecountBetweenTheClearedWriteAndTheFiguresItMovesCountsTheRowOnce) {
    auto cash = addAccount("A-CASH", Balance::kCashFlow, 1000, true);
    auto card = addAccount("B-CARD", Balance::kCreditCard, 300, true);
    auto transfer = transaction(Transaction::kTransfer, 100);
    transfer->setSecondSum(100);
    transfer->setCashFlow(cash);
    transfer->setSecondCashFlow(card);
    transfer->setIsCleared(false);
    ASSERT_TRUE(transactions->saveTransaction(transfer, nullptr));
    drainRecounts();
    ASSERT_DOUBLE_EQ(card->clearedSum(), 300);

    // The toggle stops at the paying account's figures, after its write was sent off: the
    // row is cleared while neither figure has moved, and the card is recounted in that gap.
    auto held = std::make_unique<HeldFigures>(*balances, "A-CASH");
    transfer->setIsCleared(true);
    std::thread toggling([&] { transactions->saveChangeCleared(transfer); });
    const bool written = fnd::testing::runMainUntil(
        [&] { return rowDouble("isCleared", transfer->primaryKey()) == 1; }, 30);
    balances->calcSum(card);
    balances->balanceSumQueue()->waitUntilAllOperationsAreFinished();
    held->release();
    toggling.join();
    ASSERT_TRUE(written);
    drainRecounts();

    EXPECT_DOUBLE_EQ(balances->getSumForObject(card, true), 200);
    EXPECT_DOUBLE_EQ(card->clearedSum(), 200);
    EXPECT_DOUBLE_EQ(cash->clearedSum(), 900);
}

TEST_F(BalanceFiguresTest, AClearedToggleWhoseWriteFailsLeavesRecordAndFiguresAsTheRowIs) {
    auto cash = addAccount("A-CASH", Balance::kCashFlow, 1000, true);
    auto card = addAccount("B-CARD", Balance::kCreditCard, 300, true);
    auto transfer = transaction(Transaction::kTransfer, 100);
    transfer->setSecondSum(100);
    transfer->setCashFlow(cash);
    transfer->setSecondCashFlow(card);
    transfer->setIsCleared(false);
    ASSERT_TRUE(transactions->saveTransaction(transfer, nullptr));
    drainRecounts();

    // Another connection writes to the profile: the toggle's write is refused.
    const auto path = provider->databasePath();
    ASSERT_TRUE(path);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path->string().c_str(), &other), SQLITE_OK);
    sqlite3_busy_timeout(other, 0);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    // The provider would wait for the other writer; this case is about a write that fails.
    ASSERT_TRUE(provider->connection());
    sqlite3_busy_timeout(provider->connection()->pDb(), 0);
    transfer->setIsCleared(true);
    transactions->saveChangeCleared(transfer);
    EXPECT_DOUBLE_EQ(cash->clearedSum(), 900);
    EXPECT_DOUBLE_EQ(card->clearedSum(), 200);
    drainRecounts();
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    drainRecounts();

    EXPECT_DOUBLE_EQ(rowDouble("isCleared", transfer->primaryKey()), 0);
    EXPECT_FALSE(transfer->isCleared());
    EXPECT_DOUBLE_EQ(cash->clearedSum(), 1000);
    EXPECT_DOUBLE_EQ(card->clearedSum(), 300);
    // Taken off again as the row stands, the transfer leaves both figures where they began.
    ASSERT_TRUE(transactions->deleteTransaction(transfer));
    drainRecounts();
    EXPECT_DOUBLE_EQ(cash->clearedSum(), 1000);
    EXPECT_DOUBLE_EQ(card->clearedSum(), 300);
    EXPECT_DOUBLE_EQ(cash->sum(), 1000);
    EXPECT_DOUBLE_EQ(card->sum(), 300);
}

// MARK: Amounts in another currency

TEST_F(BalanceFiguresTest, EveryTypeGivesTheSameFigureInMemoryByRecountAndAfterReopening) {
    struct Case {
        const char* name;
        int32_t type;
        // The source (cash-flow) account and the account on the other side, if any.
        int32_t sourceType;
        const char* sourceCurrency;
        double sourceOpening;
        int32_t otherType;  // -1: none
        const char* otherCurrency;
        double otherOpening;
        double sum, secondSum, interest, principal;
        double sourceAfter, otherAfter;
    };
    using B = Balance;
    const std::vector<Case> cases = {
        {"expense", 0, B::kCashFlow, "EUR", 1000, -1, "", 0, 100, 0, 0, 0, 900, 0},
        {"expense yen", 0, B::kCashFlow, "JPY", 1000, -1, "", 0, 100, 0, 0, 0, 900, 0},
        {"income", 1, B::kCashFlow, "EUR", 1000, -1, "", 0, 100, 0, 0, 0, 1100, 0},
        {"income dollars", 1, B::kCreditCard, "USD", 1000, -1, "", 0, 100, 0, 0, 0, 900, 0},
        {"transfer", 2, B::kCashFlow, "EUR", 1000, B::kCashFlow, "EUR", 0, 100, 100, 0, 0, 900,
         100},
        {"transfer to yen", 2, B::kCashFlow, "EUR", 1000, B::kCashFlow, "JPY", 0, 100, 16000, 0,
         0, 900, 16000},
        {"asset bought", 3, B::kCashFlow, "EUR", 1000, B::kOtherAsset, "EUR", 5000, 100, 0, 0, 0,
         900, 5100},
        {"asset in yen bought", 3, B::kCashFlow, "EUR", 1000, B::kOtherAsset, "JPY", 500000, 100,
         0, 0, 0, 900, 516000},
        {"asset sold in part", 4, B::kCashFlow, "EUR", 1000, B::kOtherAsset, "EUR", 5000, 100, 0,
         0, 0, 1100, 4900},
        {"asset in yen sold in part", 4, B::kCashFlow, "EUR", 1000, B::kOtherAsset, "JPY", 500000,
         100, 0, 0, 0, 1100, 484000},
        {"card grows", 5, B::kCashFlow, "EUR", 1000, B::kCreditCard, "EUR", 0, 100, 0, 0, 0, 1100,
         100},
        {"yen card grows", 5, B::kCashFlow, "EUR", 1000, B::kCreditCard, "JPY", 0, 100, 0, 0, 0,
         1100, 16000},
        {"loan paid", 6, B::kCashFlow, "EUR", 1000, B::kOtherLiability, "EUR", 1000, 0, 0, 5, 110,
         885, 890},
        {"euro loan paid in dollars", 6, B::kCashFlow, "USD", 1000, B::kOtherLiability, "EUR",
         1000, 0, 0, 5, 110, 885, 900},
        {"opening", 7, B::kCashFlow, "EUR", 0, -1, "", 0, 250, 0, 0, 0, 250, 0},
        {"opening in yen", 7, B::kOtherLiability, "JPY", 0, -1, "", 0, 250, 0, 0, 0, 250, 0},
        {"adjustment", 8, B::kCashFlow, "EUR", 1000, -1, "", 0, 50, 0, 0, 0, 1050, 0},
        {"adjustment in dollars", 8, B::kCreditCard, "USD", 1000, -1, "", 0, 50, 0, 0, 0, 1050,
         0},
    };
    struct Made {
        std::string source, other;
    };
    std::vector<Made> made;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string source = "S" + std::to_string(i);
        const std::string other = c.otherType >= 0 ? "O" + std::to_string(i) : "";
        auto sourceAccount = addAccountIn(source, c.sourceType, c.sourceCurrency, c.sourceOpening);
        std::shared_ptr<Balance> otherAccount;
        if (!other.empty()) {
            otherAccount = addAccountIn(other, c.otherType, c.otherCurrency, c.otherOpening);
        }
        auto t = transaction(c.type, c.sum);
        t->setCashFlow(sourceAccount);
        switch (c.type) {
            case Transaction::kTransfer:
                t->setSecondCashFlow(otherAccount);
                t->setSecondSum(c.secondSum);
                break;
            case Transaction::kAssetIn:
            case Transaction::kAssetOut:
                t->setAssets(otherAccount);
                t->setIsBalanceChange(true);
                break;
            case Transaction::kLiabilityGrows:
                t->setLiabilities(otherAccount);
                t->setIsBalanceChange(true);
                break;
            case Transaction::kLiabilityPayment:
                t->setLiabilities(otherAccount);
                t->setInterest(c.interest);
                t->setPrincipal(c.principal);
                break;
            default:
                break;
        }
        ASSERT_TRUE(transactions->saveTransaction(t, nullptr));
        made.push_back({source, other});
    }
    drainRecounts();
    // In memory, by a recount of each account and by the batch recount of all of them.
    BalanceLogic::AccountList everyAccount;
    for (size_t i = 0; i < cases.size(); ++i) {
        everyAccount.push_back(balances->sharedAccount(made[i].source));
        if (!made[i].other.empty()) {
            everyAccount.push_back(balances->sharedAccount(made[i].other));
        }
    }
    const auto batch = balances->calcSumForObjects(everyAccount);
    ASSERT_TRUE(batch);
    const auto check = [&](const std::string& key, double expected, bool inMemory) {
        SCOPED_TRACE(key);
        auto account = balances->sharedAccount(key);
        ASSERT_TRUE(account);
        if (inMemory) {
            EXPECT_NEAR(account->sum(), expected, 1e-9);
            EXPECT_NEAR(batch->at(key).sum, expected, 1e-9);
        }
        EXPECT_NEAR(balances->getSumForObject(account, false), expected, 1e-9);
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        check(made[i].source, cases[i].sourceAfter, true);
        if (!made[i].other.empty()) {
            check(made[i].other, cases[i].otherAfter, true);
        }
    }
    reopen();
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(std::string("reopened ") + cases[i].name);
        check(made[i].source, cases[i].sourceAfter, false);
        if (!made[i].other.empty()) {
            check(made[i].other, cases[i].otherAfter, false);
        }
    }
}

TEST_F(BalanceFiguresTest, TakingOffAPaymentInAnotherCurrencyPutsTheLoanBack) {
    auto cash = addAccountIn("CASH", Balance::kCashFlow, "USD", 1000);
    auto loan = addAccountIn("LOAN", Balance::kOtherLiability, "EUR", 1000);
    auto card = addAccountIn("CARD", Balance::kCreditCard, "JPY", 0);
    auto payment = transaction(Transaction::kLiabilityPayment, 0);
    payment->setCashFlow(cash);
    payment->setLiabilities(loan);
    payment->setPrincipal(110);
    ASSERT_TRUE(transactions->saveTransaction(payment, nullptr));
    auto growth = transaction(Transaction::kLiabilityGrows, 11);
    growth->setCashFlow(cash);
    growth->setLiabilities(card);
    growth->setIsBalanceChange(true);
    ASSERT_TRUE(transactions->saveTransaction(growth, nullptr));
    ASSERT_NEAR(loan->sum(), 900, 1e-9);
    ASSERT_NEAR(card->sum(), 1600, 1e-9);

    ASSERT_TRUE(transactions->deleteTransaction(payment));
    ASSERT_TRUE(transactions->deleteTransaction(growth));
    drainRecounts();
    EXPECT_NEAR(loan->sum(), 1000, 1e-9);
    EXPECT_NEAR(card->sum(), 0, 1e-9);
    EXPECT_NEAR(cash->sum(), 1000, 1e-9);
    EXPECT_FALSE(loan->isDeleted());
}

// MARK: A loan payment's total

TEST_F(BalanceFiguresTest, ALoanPaymentsTotalIsRoundedLikeEveryOtherSum) {
    struct Case {
        double interest, principal, extra;
        double total;
    };
    const std::vector<Case> cases = {
        {0.1, 0.2, 0, 0.3},
        {0.7, 0.1, 0.2, 1.0},
        {1.1, 2.2, 3.3, 6.6},
        {0.01, 0.02, 0.04, 0.07},
        {100.15, 0.3, 0.6, 101.05},
    };
    auto cash = addAccount("CASH", Balance::kCashFlow, 1000);
    auto loan = addAccount("LOAN", Balance::kOtherLiability, 1000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        const auto shaped = [&] {
            auto payment = transaction(Transaction::kLiabilityPayment, 0);
            payment->setCashFlow(cash);
            payment->setLiabilities(loan);
            payment->setInterest(c.interest);
            payment->setPrincipal(c.principal);
            payment->setExtraPayment(c.extra);
            return payment;
        };
        // The user's save and the editor's copy into the stored record.
        auto saved = shaped();
        ASSERT_TRUE(transactions->saveTransaction(saved, nullptr));
        EXPECT_EQ(saved->sum(), c.total);
        EXPECT_EQ(saved->sum(), RoundingMethods::bankingRounding(c.total, 2));
        ASSERT_FALSE(saved->splitArray().empty());
        EXPECT_EQ(saved->splitArray().back()->sum(), c.total);
        EXPECT_EQ(rowDouble("sum", saved->primaryKey()), c.total);

        auto stored = Transaction::create();
        transactions->insertDataBeforeSaving(stored, shaped());
        EXPECT_EQ(stored->sum(), c.total);
    }
}

// MARK: A fully deleted account

TEST_F(BalanceFiguresTest, AFullyDeletedLoanIsNotReopenedByItsStaleFigure) {
    auto cash = addAccount("CASH", Balance::kCashFlow, 2000);
    auto loan = addAccount("LOAN", Balance::kOtherLiability, 1000);
    auto payment = transaction(Transaction::kLiabilityPayment, 0);
    payment->setCashFlow(cash);
    payment->setLiabilities(loan);
    payment->setPrincipal(100);
    ASSERT_TRUE(transactions->saveTransaction(payment, nullptr));
    ASSERT_DOUBLE_EQ(loan->sum(), 900);

    // Nothing queued runs until the change below has been applied.
    balances->balanceSumQueue()->setSuspended(true);
    ASSERT_TRUE(balances->fullDeleteObject(loan).ok());
    ASSERT_TRUE(loan->isDeleted());
    // Its rows are all marked deleted: nothing of them counts.
    EXPECT_DOUBLE_EQ(balances->getSumForObject(loan, false), 0);
    EXPECT_DOUBLE_EQ(transactions->getSumForBalance(loan), 0);

    // A payment on it arrives later (from another device).
    auto late = transaction(Transaction::kLiabilityPayment, 0);
    late->setCashFlow(cash);
    late->setLiabilities(loan);
    late->setPrincipal(50);
    ASSERT_TRUE(transactions->addWithRegisteredObject(late, false).ok());
    EXPECT_TRUE(loan->isDeleted());
    balances->balanceSumQueue()->setSuspended(false);
    drainRecounts();
    EXPECT_TRUE(loan->isDeleted());
    EXPECT_DOUBLE_EQ(loan->sum(), balances->getSumForObject(loan, false, loan->isHidden()));
}

// MARK: A change of exchange rates

// Amounts counted on an account in another currency are converted by the current rates, so a
// rate that changes moves the figure a recount gives: the figure the screens show follows it.
TEST_F(BalanceFiguresTest, AChangedRateMovesTheFiguresOfConvertedAmounts) {
    struct Case {
        const char* name;
        std::function<bool(CurrencyLogic&)> change;
    };
    const std::vector<Case> cases = {
        {"the user edits the rate",
         [](CurrencyLogic& currencies) {
             auto yen = currencies.getCurrency("JPY");
             yen->setRate(150);
             return currencies.editObject(yen).ok();
         }},
        {"downloaded rates",
         [](CurrencyLogic& currencies) {
             return currencies.handleReceivedCurrencyRates(fnd::Data::fromString("JPY=150"));
         }},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        auto currencies = provider->getLogic<CurrencyLogic>();
        ASSERT_TRUE(currencies);
        ASSERT_TRUE(currencies->getCurrency("JPY"));
        currencies->getCurrency("JPY")->setRate(160);
        ASSERT_TRUE(currencies->editObject(currencies->getCurrency("JPY")).ok());
        drainRecounts();

        const std::string suffix = std::to_string(i);
        auto wallet = addAccountIn("RW" + suffix, Balance::kCashFlow, "EUR", 1000);
        auto card = addAccountIn("RC" + suffix, Balance::kCreditCard, "JPY", 0);
        auto growth = transaction(Transaction::kLiabilityGrows, 100);
        growth->setCashFlow(wallet);
        growth->setLiabilities(card);
        growth->setIsBalanceChange(true);
        ASSERT_TRUE(transactions->saveTransaction(growth, nullptr));
        drainRecounts();
        ASSERT_NEAR(card->sum(), 16000, 1e-9);

        ASSERT_TRUE(cases[i].change(*currencies));
        drainRecounts();
        EXPECT_NEAR(balances->getSumForObject(card, false), 15000, 1e-9);
        EXPECT_NEAR(card->sum(), 15000, 1e-9);
        EXPECT_NEAR(wallet->sum(), 1100, 1e-9);
    }
}

TEST_F(BalanceFiguresTest, ACurrencyEditThatKeepsTheRatesRecountsNoAccount) {
    auto currencies = provider->getLogic<CurrencyLogic>();
    ASSERT_TRUE(currencies);
    auto card = addAccountIn("CARD", Balance::kCreditCard, "JPY", 0);
    // A figure no count of the rows gives: a recount would replace it.
    card->setSum(123);
    card->setCalculateSum(true);
    auto yen = currencies->getCurrency("JPY");
    ASSERT_TRUE(yen);
    // As saving an account does when it makes its currency a favourite.
    yen->setIsFavorite(!yen->isFavorite());
    ASSERT_TRUE(currencies->editObject(yen).ok());
    drainRecounts();
    EXPECT_DOUBLE_EQ(card->sum(), 123);

    yen->setRate(150);
    ASSERT_TRUE(currencies->editObject(yen).ok());
    drainRecounts();
    EXPECT_DOUBLE_EQ(card->sum(), 0);
}

}  // namespace balance_figures_test
}  // namespace orv
