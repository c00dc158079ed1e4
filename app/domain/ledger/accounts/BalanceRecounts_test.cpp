/*
 * Checks the recounts against a ledger database whose `transactions` rows each test writes itself.
 * The accounts are records made in memory and meet their rows only through the key. Direct counts
 * are compared at once, while recounts that go through the sum queue need settleQueue before their
 * results are looked at. Several tests suspend the queue, hold a change open or rename the table
 * to bring about one particular order of events. Observers are counted through a callback added
 * with addTarget.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/foundation/prefs/OVUserDefaultsFile.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/testing/LedgerTestSupport.h"
#include "app/core/model/Balance.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

class BalanceRecountsTest : public testing::LedgerTest {
protected:
    void SetUp() override {
        // Runs first, because the provider used on the next line belongs to the base fixture.
        LedgerTest::SetUp();
        balances = provider->getLogic<BalanceLogic>();
        ASSERT_TRUE(balances);
    }

    // Writes nothing to the database itself. A hidden account is marked deleted as well, and the
    // tests pass its isHidden on to the counts.
    std::shared_ptr<Balance> account(const std::string& key, int32_t balanceType,
                                     bool useReconcile = false, bool hidden = false) {
        auto made = Balance::create();
        made->setPrimaryKey(key);
        made->setBalanceType(balanceType);
        made->setUseReconcile(useReconcile);
        made->setIsDeleted(hidden);
        made->setIsHidden(hidden);
        return made;
    }
    // `columns` and `values` go into the statement as they are, so they must match in number and
    // order, and text needs its own quotes. The keys R1, R2 and so on come from a counter that a
    // DELETE does not reset, so they stay unique within a test. A failed insert ends only this
    // helper, not the test that called it.
    void row(int type, const std::string& columns, const std::string& values, int64_t date = 100,
             int classType = 0) {
        ASSERT_EQ(exec("INSERT INTO `transactions` (`primaryKey`, `transactionType`, `date`, "
                       "`transactionClassType`, " +
                       columns + ") VALUES ('R" + std::to_string(++rows) + "', " +
                       std::to_string(type) + ", " + std::to_string(date) + ", " +
                       std::to_string(classType) + ", " + values + ")"),
                  SQLITE_DONE);
    }
    // Waits for the sum queue and the main-thread work it queued.
    void settleQueue() {
        // One round is not enough when a recount or a main-queue block queues more work. Five is a
        // fixed bound: a longer chain of repeats would not be settled.
        for (int round = 0; round < 5; ++round) {
            balances->balanceSumQueue()->waitUntilAllOperationsAreFinished();
            fnd::testing::drainMainQueue();
        }
    }

    std::shared_ptr<BalanceLogic> balances;
    int rows = 0;
};

// Each term of each account kind on its own: the row counts with its sign in the current
// balance, in the cleared one only when cleared, never when planned or deleted (a deleted
// opening balance or adjustment counts for a hidden account).
TEST_F(BalanceRecountsTest, EachTermCountsWithItsSignAndOnlyWhereItShould) {
    // `expected` is what a single live copy of the row adds to the balance, sign included. `kind`
    // is the account's type and `type` the transaction's.
    struct Term {
        const char* what;
        int32_t kind;
        int type;
        const char* columns;
        const char* values;
        double expected;
    };
    // Where a row has two amounts they differ, 5 and 7, so a count that reads the wrong column
    // gives 5 and fails. In the loan payments 9 is 5 + 2 + 2: only principal and extra payment
    // lower the debt, hence -7, and the interest stays out.
    const std::vector<Term> terms = {
        {"cash income", 0, 1, "`sum`, `cashFlowPrimaryKey`", "7, 'A'", 7},
        {"cash asset sale", 0, 4, "`sum`, `cashFlowPrimaryKey`", "7, 'A'", 7},
        {"cash borrowing", 0, 5, "`sum`, `cashFlowPrimaryKey`", "7, 'A'", 7},
        {"cash opening", 0, 7, "`sum`, `cashFlowPrimaryKey`", "7, 'A'", 7},
        {"cash adjustment", 0, 8, "`sum`, `cashFlowPrimaryKey`", "-7, 'A'", -7},
        {"cash transfer in", 0, 2, "`sum`, `secondSum`, `secondCashFlowPrimaryKey`", "5, 7, 'A'",
         7},
        {"cash transfer out", 0, 2, "`sum`, `secondSum`, `cashFlowPrimaryKey`", "7, 5, 'A'", -7},
        {"cash expense", 0, 0, "`sum`, `cashFlowPrimaryKey`", "7, 'A'", -7},
        {"cash asset purchase", 0, 3, "`sum`, `cashFlowPrimaryKey`", "7, 'A'", -7},
        {"cash loan payment", 0, 6, "`sum`, `cashFlowPrimaryKey`", "7, 'A'", -7},
        {"card purchase", 1, 0, "`sum`, `cashFlowPrimaryKey`", "7, 'A'", 7},
        {"card transfer out", 1, 2, "`sum`, `secondSum`, `cashFlowPrimaryKey`", "7, 5, 'A'", 7},
        {"card asset purchase", 1, 3, "`sum`, `cashFlowPrimaryKey`", "7, 'A'", 7},
        {"card loan payment", 1, 6, "`sum`, `cashFlowPrimaryKey`", "7, 'A'", 7},
        {"card opening", 1, 7, "`sum`, `cashFlowPrimaryKey`", "7, 'A'", 7},
        {"card adjustment", 1, 8, "`sum`, `cashFlowPrimaryKey`", "7, 'A'", 7},
        {"card as a growing liability", 1, 5, "`sum`, `liabilitiesPrimaryKey`, `isBalanceChange`",
         "7, 'A', 1", 7},
        {"card as a liability, no change", 1, 5,
         "`sum`, `liabilitiesPrimaryKey`, `isBalanceChange`", "7, 'A', 0", 0},
        {"card paid by transfer", 1, 2, "`sum`, `secondSum`, `secondCashFlowPrimaryKey`",
         "5, 7, 'A'", -7},
        {"card refund", 1, 1, "`sum`, `cashFlowPrimaryKey`", "7, 'A'", -7},
        {"card loan paid down", 1, 6,
         "`sum`, `principal`, `extraPayment`, `interest`, `liabilitiesPrimaryKey`",
         "9, 5, 2, 2, 'A'", -7},
        {"asset bought", 2, 3, "`sum`, `assetsPrimaryKey`, `isBalanceChange`", "7, 'A', 1", 7},
        {"asset bought, no change", 2, 3, "`sum`, `assetsPrimaryKey`, `isBalanceChange`",
         "7, 'A', 0", 0},
        {"asset opening", 2, 7, "`sum`, `cashFlowPrimaryKey`", "7, 'A'", 7},
        {"asset adjustment", 2, 8, "`sum`, `cashFlowPrimaryKey`", "7, 'A'", 7},
        {"asset transfer in", 2, 2, "`sum`, `secondSum`, `secondCashFlowPrimaryKey`", "5, 7, 'A'",
         7},
        {"asset transfer out", 2, 2, "`sum`, `secondSum`, `cashFlowPrimaryKey`", "7, 5, 'A'", -7},
        {"asset partly sold", 2, 4, "`sum`, `assetsPrimaryKey`, `isBalanceChange`", "7, 'A', 1",
         -7},
        {"loan grows", 3, 5, "`sum`, `liabilitiesPrimaryKey`, `isBalanceChange`", "7, 'A', 1", 7},
        {"loan opening", 3, 7, "`sum`, `cashFlowPrimaryKey`", "7, 'A'", 7},
        {"loan adjustment", 3, 8, "`sum`, `cashFlowPrimaryKey`", "7, 'A'", 7},
        {"loan transfer out", 3, 2, "`sum`, `secondSum`, `cashFlowPrimaryKey`", "7, 5, 'A'", 7},
        {"loan payment", 3, 6,
         "`sum`, `principal`, `extraPayment`, `interest`, `liabilitiesPrimaryKey`",
         "9, 5, 2, 2, 'A'", -7},
        {"loan paid by transfer", 3, 2, "`sum`, `secondSum`, `secondCashFlowPrimaryKey`",
         "5, 7, 'A'", -7},
        {"loan, an expense names it nowhere", 3, 0, "`sum`, `cashFlowPrimaryKey`", "7, 'A'", 0},
    };
    for (const Term& term : terms) {
        SCOPED_TRACE(term.what);
        // Leaves just the four copies written below, so one term cannot hide a mistake in another.
        ASSERT_EQ(exec("DELETE FROM `transactions`"), SQLITE_DONE);
        const std::string columns = std::string(term.columns) + ", `isCleared`";
        row(term.type, columns, std::string(term.values) + ", 1");
        row(term.type, columns, std::string(term.values) + ", 0");          // not cleared
        row(term.type, columns, std::string(term.values) + ", 1", 100, 1);  // planned
        // Deleted but cleared, so where it does count, it shows in both balances.
        row(term.type, columns + ", `isDeleted`", std::string(term.values) + ", 1, 1");
        const bool system = term.type == 7 || term.type == 8;
        for (bool hidden : {false, true}) {
            auto a = account("A", term.kind, true, hidden);
            // For a cash opening of 7 on a hidden account the deleted copy comes back: the balance
            // is 2 * 7 + 7 = 21 and the cleared one 7 + 7 = 14. For cash income, hidden or not,
            // they are 14 and 7.
            const double deletedBack = hidden && system ? term.expected : 0;
            EXPECT_DOUBLE_EQ(balances->getSumForObject(a, false, hidden),
                             2 * term.expected + deletedBack);
            EXPECT_DOUBLE_EQ(balances->getSumForObject(a, true, hidden),
                             term.expected + deletedBack);
            // The one pass gives the same as the account's own statement.
            auto batch = balances->calcSumForObjects({a});
            ASSERT_TRUE(batch);
            // The batch is given no hidden flag, so it has to take it from the account. The
            // account reconciles, so its cleared figure is a count of its own and not a copy of
            // the balance.
            EXPECT_DOUBLE_EQ(batch->at("A").sum, 2 * term.expected + deletedBack);
            EXPECT_DOUBLE_EQ(batch->at("A").clearedSum, term.expected + deletedBack);
        }
    }
}

// Compares two ways of counting rather than fixed numbers: whatever the mix of rows, the single
// pass must agree with the statement run for each account.
TEST_F(BalanceRecountsTest, OnePassEqualsTheAccountsOwnCountForAMixedProfile) {
    // Assets with sales that reset them (one cleared, one not), a transaction dated 0, a
    // cross-kind transfer web, imports, cleared and uncleared rows.
    const std::vector<std::shared_ptr<Balance>> accounts = {
        account("CASH", 0, true),       account("CASH2", 0), account("CARD", 1, true),
        account("CAR", 2, true),        account("HOUSE", 2), account("LOAN", 3),
        account("GONE", 0, true, true), account("EMPTY", 2), account("ODD", 7)};
    // ODD is left out, so no row names it, and its type 7 is none of the four kinds; the batch
    // must still hold an entry for it, or at() throws. EMPTY does get rows here, like the other
    // seven.
    const char* keys[] = {"CASH", "CASH2", "CARD", "CAR", "HOUSE", "LOAN", "GONE", "EMPTY"};
    int n = 0;
    for (int date : {0, 100, 200, 300, 400}) {
        for (int type = 0; type <= 8; ++type) {
            for (const char* source : keys) {
                // The inner loop takes eight steps, so `other` is the key after `source`, and
                // EMPTY wraps round to CASH. `third` steps by three: for CASH, n is 1, 9, 17 and
                // so on, which gives CASH2 and CAR. No row has the same account as `source` and
                // `other`, or as `source` and `third`.
                const char* other = keys[(++n) % 8];
                const char* third = keys[(n * 3) % 8];
                // The flags follow different divisors of n, so they meet in many combinations over
                // the 360 rows. A row of class 3 is never cleared, though, since a multiple of 9
                // is also one of 3.
                const std::string cleared = n % 3 == 0 ? "0" : "1";
                const std::string change = n % 4 == 0 ? "0" : "1";
                row(type,
                    "`sum`, `secondSum`, `principal`, `extraPayment`, `cashFlowPrimaryKey`, "
                    "`secondCashFlowPrimaryKey`, `assetsPrimaryKey`, `liabilitiesPrimaryKey`, "
                    "`isCleared`, `isBalanceChange`, `isDeleted`",
                    std::to_string(n % 17 + 0.25) + ", " + std::to_string(n % 5 + 1.5) + ", " +
                        std::to_string(n % 7) + ", " + std::to_string(n % 3) + ", '" + source +
                        "', '" + other + "', '" + third + "', '" + other + "', " + cleared + ", " +
                        change + ", " + (n % 11 == 0 ? "1" : "0"),
                    date, n % 9 == 0 ? 3 : (n % 13 == 0 ? 1 : 0));
            }
        }
    }
    // The car's latest sale is not cleared: its cleared balance counts from an earlier one.
    row(4, "`sum`, `assetsPrimaryKey`, `isBalanceChange`, `isCleared`", "1, 'CAR', 0, 1", 450);
    row(3, "`sum`, `assetsPrimaryKey`, `isBalanceChange`, `isCleared`", "25, 'CAR', 1, 1", 460);
    row(4, "`sum`, `assetsPrimaryKey`, `isBalanceChange`, `isCleared`", "1, 'CAR', 0, 0", 500);
    // Worked out: the balance starts anew at the sale dated 500 and holds only this 9. The cleared
    // balance passes over that uncleared sale and this uncleared purchase, starts at the sale
    // dated 450 and holds the 25.
    row(3, "`sum`, `assetsPrimaryKey`, `isBalanceChange`, `isCleared`", "9, 'CAR', 1, 0", 510);
    // A sold-off asset, hidden: its deleted opening is older than the sale and stays out.
    row(7, "`sum`, `cashFlowPrimaryKey`, `isDeleted`", "500, 'SOLD', 1", 50);
    row(4, "`sum`, `assetsPrimaryKey`, `isBalanceChange`", "480, 'SOLD', 0", 100);
    // The sale dated 100 resets the asset, so 30 is all that remains. Were the deleted opening
    // counted, as it may be for a hidden account, the result would be 530.
    row(3, "`sum`, `assetsPrimaryKey`, `isBalanceChange`", "30, 'SOLD', 1", 150);
    auto all = accounts;
    all.push_back(account("SOLD", 2, false, true));
    auto batch = balances->calcSumForObjects(all);
    ASSERT_TRUE(batch);
    EXPECT_DOUBLE_EQ(batch->at("SOLD").sum, 30);
    EXPECT_DOUBLE_EQ(balances->getSumForObject(all.back(), false, true), 30);
    EXPECT_DOUBLE_EQ(batch->at("CAR").sum, 9);
    EXPECT_DOUBLE_EQ(batch->at("CAR").clearedSum, 25);
    for (const auto& a : all) {
        SCOPED_TRACE(a->primaryKey());
        const double sum = balances->getSumForObject(a, false, a->isHidden());
        EXPECT_DOUBLE_EQ(batch->at(a->primaryKey()).sum, sum);
        // An account that does not reconcile gets its balance repeated as the cleared figure.
        EXPECT_DOUBLE_EQ(
            batch->at(a->primaryKey()).clearedSum,
            a->useReconcile() ? balances->getSumForObject(a, true, a->isHidden()) : sum);
    }
}

TEST_F(BalanceRecountsTest, ABatchRecountStoresOnlyWhatIsDueAndTellsTheObservers) {
    // The second row leaves `isCleared` to the table's default, which counts as cleared. So DUE
    // comes to 40 + 60 = 100, with 60 of it cleared.
    row(1, "`sum`, `cashFlowPrimaryKey`, `isCleared`", "40, 'DUE', 0");
    row(1, "`sum`, `cashFlowPrimaryKey`", "60, 'DUE'");
    row(1, "`sum`, `cashFlowPrimaryKey`", "60, 'DONE'");
    auto due = account("DUE", 0, true);
    due->setCalculateSum(false);
    auto done = account("DONE", 0);
    // Differs from the 60 its row gives, so a recount that should not have happened would show.
    done->setSum(5);
    done->setCalculateSum(true);
    int told = 0;
    balances->addTarget(nullptr, [&] { ++told; });
    balances->calcSumIfNeed({due, done});
    settleQueue();
    EXPECT_DOUBLE_EQ(due->sum(), 100);
    EXPECT_DOUBLE_EQ(due->clearedSum(), 60);
    EXPECT_TRUE(due->calculateSum());
    EXPECT_FALSE(due->calculatingSum());
    EXPECT_DOUBLE_EQ(done->sum(), 5);  // computed and not marked: left alone
    // Both accounts went in with one call, and a batch tells the observers once however many
    // accounts it holds.
    EXPECT_EQ(told, 1);

    // The mark alone makes a computed account due again, and this time the 5 gives way to 60.
    done->setNeedRecalculateSum(true);
    balances->calcSumIfNeed({done});
    settleQueue();
    EXPECT_DOUBLE_EQ(done->sum(), 60);
    EXPECT_FALSE(done->needRecalculateSum());
}

// A recount of many accounts caches each one's sum and writes the settings file once, after
// the last, with every sum in it.
TEST_F(BalanceRecountsTest, ARecountOfManyAccountsWritesTheirCachedSumsOnce) {
    auto file = std::dynamic_pointer_cast<OVUserDefaultsFile>(
        OVUserDefaults::standardUserDefaults().storage());
    // The test counts writes to a file, so it needs the defaults to be kept in one.
    ASSERT_TRUE(file);
    std::vector<std::shared_ptr<Balance>> accounts;
    for (int i = 0; i < 40; ++i) {
        const std::string key = "MANY" + std::to_string(i);
        row(1, "`sum`, `cashFlowPrimaryKey`", std::to_string(10 + i) + ", '" + key + "'");
        accounts.push_back(account(key, 0));
        accounts.back()->setCalculateSum(false);
        // Takes off a value left from before, so a sum found in the file later can only come from
        // this recount.
        OVUserDefaults::standardUserDefaults().removeObjectForKey(
            accounts.back()->userDefaultsCashSumKey());
    }
    // The removals above cause writes too; they must be finished before the counter is read.
    file->waitForPendingWork();
    const uint64_t before = file->writeCount();
    balances->calcSumIfNeed(accounts);
    settleQueue();
    // settleQueue waits for the recounts and the main queue, not for the file's own pending work.
    file->waitForPendingWork();
    EXPECT_EQ(file->writeCount() - before, 1u);
    // Read back from the file instead of asked from the defaults, so it proves that the one write
    // carried all 40 sums, 10 to 49.
    const auto stored = OVUserDefaultsFile::readSettingFromFile(file->path());
    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(accounts[i]->sum(), 10 + i);
        const auto found = stored.find(accounts[i]->userDefaultsCashSumKey());
        ASSERT_NE(found, stored.end());
        EXPECT_DOUBLE_EQ(found->second.doubleValue(), 10 + i);
    }
}

// Closing the database stops the recount queue; a recount asked meanwhile stores nothing. Once
// the database has opened anew (a restore) the queue counts again.
TEST_F(BalanceRecountsTest, StoppedRecountsResumeWhenTheDatabaseOpensAgain) {
    row(1, "`sum`, `cashFlowPrimaryKey`", "30, 'DUE'");
    auto due = account("DUE", 0);
    due->setCalculateSum(false);
    balances->stopAllOperations();
    // Returns before anything is queued and without marking the account, so the request is not
    // kept for later; that is why it is made again after the resume.
    balances->calcSumIfNeed({due});
    settleQueue();
    EXPECT_FALSE(due->calculateSum());
    balances->resumeOperations();
    balances->calcSumIfNeed({due});
    settleQueue();
    EXPECT_TRUE(due->calculateSum());
    EXPECT_DOUBLE_EQ(due->sum(), 30);
}

TEST_F(BalanceRecountsTest, ABurstOfRecountsEndsInOneLightRefreshOnlyWhenABalanceMoved) {
    row(1, "`sum`, `cashFlowPrimaryKey`", "10, 'A'");
    row(1, "`sum`, `cashFlowPrimaryKey`", "20, 'B'");
    auto a = account("A", 0);
    auto b = account("B", 0);
    int told = 0;
    balances->addTarget(nullptr, [&] { ++told; });
    // Holds the operations back so that all three recounts are pending before the first one runs.
    balances->balanceSumQueue()->setSuspended(true);
    balances->calcSum(a);
    balances->calcSum(b);
    // A second recount of the same account finds 10 again. It moves nothing, but still has to end
    // before the observers are told.
    balances->calcSum(a);
    balances->balanceSumQueue()->setSuspended(false);
    settleQueue();
    EXPECT_DOUBLE_EQ(a->sum(), 10);
    EXPECT_DOUBLE_EQ(b->sum(), 20);
    // Three recounts leave three blocks on the main queue: the first to find nothing pending takes
    // the moved flag, and the others stay silent.
    EXPECT_EQ(told, 1);

    balances->calcSum(a);
    balances->calcSum(b);
    settleQueue();
    EXPECT_EQ(told, 1);  // nothing moved
}

TEST_F(BalanceRecountsTest, AChangeDuringTheCountMakesItCountAgain) {
    row(1, "`sum`, `cashFlowPrimaryKey`", "10, 'A'");
    auto a = account("A", 0);
    // Suspended so that the change below surely falls between the request and the count.
    balances->balanceSumQueue()->setSuspended(true);
    balances->calcSum(a);
    EXPECT_TRUE(a->calculatingSum());
    // Registration moves the figure while the count waits: the count must not be trusted.
    row(1, "`sum`, `cashFlowPrimaryKey`", "5, 'A'");
    // No FiguresChange is opened here, so the generation stays as it was and only the recount mark
    // reveals the change. The first count already stores 15 but answers that it must be repeated;
    // the second leaves both flags down.
    a->setSum(a->sum() + 5);
    EXPECT_TRUE(a->needRecalculateSum());
    balances->balanceSumQueue()->setSuspended(false);
    settleQueue();
    EXPECT_DOUBLE_EQ(a->sum(), 15);
    EXPECT_FALSE(a->calculatingSum());
    EXPECT_FALSE(a->needRecalculateSum());
}

// A recount that meets an open change of figures and rows stores nothing; the accounts it held
// back are counted once the last change closes (nested changes: the outer one).
TEST_F(BalanceRecountsTest, RecountsWaitForTheOpenChangesOfFiguresAndRows) {
    row(1, "`sum`, `cashFlowPrimaryKey`", "10, 'A'");
    auto a = account("A", 0);
    // Neither 10 nor 15, so any count stored too early would be seen.
    a->setSum(3);
    a->setCalculateSum(true);
    auto counted = [&] {
        return count("SELECT SUM(`sum`) FROM `transactions` WHERE `cashFlowPrimaryKey` = 'A'");
    };
    {
        const BalanceLogic::FiguresChange outer = balances->beginFiguresChange();
        {
            // Opened through the provider, which leads to the same logic object, so two changes
            // are now open.
            const auto inner = BalanceLogic::beginFiguresChange(provider);
            a->setNeedRecalculateSum(true);
            balances->calcSumIfNeed({a});
            // Both requests run into the open change. The account is held back under its key, so
            // it waits once and not twice.
            balances->calcSum(a);
            settleQueue();
            row(1, "`sum`, `cashFlowPrimaryKey`", "5, 'A'");
        }
        // The inner change has closed and the open count went from 2 to 1, so nothing may be
        // released yet.
        settleQueue();
        EXPECT_DOUBLE_EQ(a->sum(), 3);  // rows and figures may disagree: nothing stored
        EXPECT_TRUE(a->needRecalculateSum());
    }
    // The outer change closed at the brace above and queued the account. Its count sees both rows,
    // 10 + 5.
    settleQueue();
    EXPECT_DOUBLE_EQ(a->sum(), double(counted()));
    EXPECT_DOUBLE_EQ(a->sum(), 15);
    EXPECT_FALSE(a->needRecalculateSum());
    EXPECT_FALSE(a->calculatingSum());
}

TEST_F(BalanceRecountsTest, AFailedCountKeepsTheFiguresAndAsksAgain) {
    row(1, "`sum`, `cashFlowPrimaryKey`", "10, 'A'");
    auto a = account("A", 0);
    a->setSum(33);
    a->setClearedSum(33);
    a->setCalculateSum(true);
    // With the table gone under another name the count's statement fails, while the rows stay
    // intact for the second half of the test.
    ASSERT_EQ(exec("ALTER TABLE `transactions` RENAME TO `transactionsAway`"), SQLITE_DONE);
    // False only says that no repeat is asked for; the failure shows in the recount mark checked
    // below.
    EXPECT_FALSE(balances->calcSumOnQueue(a));
    EXPECT_DOUBLE_EQ(a->sum(), 33);
    EXPECT_TRUE(a->needRecalculateSum());
    // The batch answers with no result at all instead of zeros, which could be mistaken for real
    // balances.
    EXPECT_FALSE(balances->calcSumForObjects({a}));
    balances->calcSumIfNeed({a});
    settleQueue();
    EXPECT_DOUBLE_EQ(a->sum(), 33);
    EXPECT_TRUE(a->needRecalculateSum());
    ASSERT_EQ(exec("ALTER TABLE `transactionsAway` RENAME TO `transactions`"), SQLITE_DONE);
    // The account is already computed, so it is only the mark left by the failures that makes it
    // due here.
    balances->calcSumIfNeed({a});
    settleQueue();
    EXPECT_DOUBLE_EQ(a->sum(), 10);
    EXPECT_FALSE(a->needRecalculateSum());
}

TEST_F(BalanceRecountsTest, TheOlderFormCountsAnAssetsSubtractedTermsOverItsWholeHistory) {
    row(3, "`sum`, `assetsPrimaryKey`, `isBalanceChange`", "300, 'CAR', 1", 100);
    row(4, "`sum`, `assetsPrimaryKey`, `isBalanceChange`", "50, 'CAR', 1", 150);
    // A planned partial sale still anchors the older form's added terms.
    row(4, "`sum`, `assetsPrimaryKey`, `isBalanceChange`", "10, 'CAR', 1", 200, 1);
    // The odd 0.004 tells the two forms apart: the older one keeps it, the current one counts this
    // purchase as 70.
    row(3, "`sum`, `assetsPrimaryKey`, `isBalanceChange`", "70.004, 'CAR', 1", 250);
    auto car = account("CAR", 2);
    // The 300 lies before the last sale and drops out of the added terms, while the 50 is still
    // subtracted although it is older too: 70.004 - 50 = 20.004. The planned 10 is not subtracted.
    EXPECT_DOUBLE_EQ(balances->getSumForObjectOld(car, false, false), 70.004 - 50);
    // These sales have `isBalanceChange` 1 and so reset nothing. The whole history counts, without
    // the planned sale: 300 - 50 + 70 = 320.
    EXPECT_DOUBLE_EQ(balances->getSumForObject(car, false), 300 - 50 + 70);
    EXPECT_DOUBLE_EQ(balances->getSumForObjectOld(nullptr, false, false), 0);
}

}  // namespace
}  // namespace orv
