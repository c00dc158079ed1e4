/*
 * Checks the bulk operations of TransactionLogic against a real table set: after each call the
 * tests compare stored rows, cached records, balances and journal entries. The fixture puts a
 * fixed clock, a recording wait view and the saved write hooks around each test, because these
 * three are shared by the whole process and have to be put back. Failures are provoked inside the
 * database, by triggers or refused writes, so the rollback paths run as they would in use. Tests
 * first store plans and payments through the normal add methods, then run one operation and read
 * the outcome.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/domain/ledger/hooks/LedgerWaitView.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/domain/ledger/transactions/testing/PlanTestSupport.h"
#include "app/domain/ledger/transactions/testing/RegistrationTestSupport.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Periodicity.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"

namespace orv {
namespace {

using testing::plannedSeries;
using testing::utcDate;

// Records what the ledger shows in the wait view, and on which thread.
class RecordingWaitView : public LedgerWaitView {
public:
    // The quotes make the blank text visible in the record: the opening call is noted as show ' '.
    void showWithSubText(const std::string& subText) override { record("show '" + subText + "'"); }
    void setSubText(const std::string& subText) override { record(subText); }
    void hide() override { record("hide"); }

    std::vector<std::string> seen;
    // Stays true once a call has come from another thread, so one check at the end covers the
    // whole run.
    bool offMainThread = false;

private:
    void record(std::string entry) {
        // Notes the thread before storing the entry. `seen` has no lock; it relies on the calls
        // arriving on the main thread, which is what the flag checks.
        offMainThread = offMainThread || !fnd::isMainThread();
        seen.push_back(std::move(entry));
    }
};

// Adds the shared state that maintenance needs to the registration fixture: a clock that stands
// still, one cash account opened with 100, and a wait view that writes down what it is told.
class TransactionMaintenanceTest : public testing::RegistrationTest {
protected:
    void SetUp() override {
        // The base comes first, since addAccount below works on what it sets up. The hooks are
        // saved before a test can replace them.
        RegistrationTest::SetUp();
        savedHooks = TransactionLogic::writeHooks();
        // With today at 20 March, a monthly plan from 15 January has its February occurrence in
        // the past, where the search for duplicates looks.
        clock->setNow(utcDate(2024, 3, 20));
        fnd::Clock::install(clock);
        cash = addAccount("cash", Balance::kCashFlow, 100);
        LedgerWaitView::setShared(waitView);
    }
    // The shared view, hooks and clock are taken away before the base is torn down, so nothing of
    // this test reaches the next one.
    void TearDown() override {
        LedgerWaitView::setShared(nullptr);
        TransactionLogic::setWriteHooks(savedHooks);
        fnd::Clock::install(nullptr);
        RegistrationTest::TearDown();
    }

    // The automatic monthly income of 10 on the cash account, from 15 January at noon (UTC).
    std::shared_ptr<Transaction> storeMonthlyIncome(const std::string& key = "salary") {
        // The amount of 10 is what the payments in the tests are measured against. EXPECT is used
        // because ASSERT needs a function that returns void.
        auto plan = plannedSeries(key, utcDate(2024, 1, 15), 4, 10);
        plan->setTransactionClassType(Transaction::kClassAutomatic);
        plan->setTransactionTypeIdentifier(Transaction::kIncome);
        plan->setCashFlow(cash);
        EXPECT_TRUE(transactions->addObject(plan).ok());
        return plan;
    }
    // A registered payment of the plan's occurrence at `planDate`, dated as planned.
    void pay(const std::string& key, fnd::Date planDate, double sum,
             const std::string& planKey = "salary") {
        // The planned date and the date are set to the same moment, so the payment passes the date
        // check of the duplicate search and the sum decides whether it matches the plan.
        auto paid = transaction(Transaction::kIncome, sum);
        paid->setPrimaryKey(key);
        paid->setCashFlow(cash);
        paid->setPlanPrimaryKey(planKey);
        paid->setPlanDate(planDate);
        paid->setDate(planDate);
        paid->setSplitArray({});
        // One line without a category. The number of lines has to equal the plan's, or no payment
        // would count as a duplicate.
        paid->addCategories(nullptr)->setSum(sum);
        // A failure here leaves only this helper, not the test that called it; the test goes on
        // without the payment.
        ASSERT_TRUE(transactions->addWithRegisteredObject(paid, false).ok());
    }
    std::vector<std::string> storedPayments(const std::string& planKey = "salary") {
        std::vector<std::string> keys;
        // Reads the table directly, without a filter on `isDeleted`, so a removed payment must
        // really be gone and not just be marked. The order by key makes the list comparable.
        StatementPtr s = provider->prepareStatement(
            "SELECT `primaryKey` FROM `transactions` WHERE `planPrimaryKey` = ? ORDER BY "
            "`primaryKey`");
        const StatementPtr keep = s;
        s->bindValues({fnd::Value(planKey)});
        while (provider->sqlite3_step(s) == SQLITE_ROW) {
            keys.push_back(statementColumnString(keep, 0));
        }
        provider->sqlite_finalize(keep);
        return keys;
    }
    std::string lines(const std::string& key) {
        // The inner query sorts the lines before they are joined, so a transaction with two
        // categories reads as "dining,fuel" whichever line was stored first.
        return text(
            "SELECT group_concat(`categoryPrimaryKey`, ',') FROM (SELECT `categoryPrimaryKey` "
            "FROM `splitTransaction` WHERE `transactionsPrimaryKey` = '" +
            key + "' ORDER BY `categoryPrimaryKey`)");
    }

    std::shared_ptr<fnd::ManualClock> clock = std::make_shared<fnd::ManualClock>();
    std::shared_ptr<RecordingWaitView> waitView = std::make_shared<RecordingWaitView>();
    // The hooks as they were before the test. Tests that need their own copy these and replace one
    // member, so the others keep working.
    TransactionWriteHooks savedHooks;
    std::shared_ptr<Balance> cash;
};

// Rows of one planned date (15 February at noon) made around a daylight-saving change.
TEST_F(TransactionMaintenanceTest, DaylightSavingDuplicatesGoAndTheRestStays) {
    // hoursAfterPlanned is added to 15 February at noon and used for both dates of the payment.
    struct Payment {
        std::string key;
        int hoursAfterPlanned;
        double sum;
    };
    struct Case {
        const char* name;
        std::vector<Payment> payments;
        std::vector<std::string> remaining;
    };
    // The plan's amount is 10. Rows of 12 and 11 don't match it, so neither goes. With 10, 10 and
    // 25, the 25 keeps the date and both others go. At 24 hours the second row lies outside the
    // window, so only one is near the date. At 6 hours the gap must still pass, which tests the
    // inclusive end.
    const std::vector<Case> cases{
        {"two equal rows an hour apart: the later stays", {{"a", 0, 10}, {"b", 1, 10}}, {"b"}},
        {"two rows with other amounts than the plan: both stay",
         {{"a", 0, 12}, {"b", 1, 11}},
         {"a", "b"}},
        {"two equal rows and one other: the equal ones go",
         {{"a", 0, 10}, {"b", 1, 10}, {"c", 2, 25}},
         {"c"}},
        {"a row a day later is another date's", {{"a", 0, 10}, {"b", 24, 10}}, {"a", "b"}},
        {"exactly six hours apart still counts as one date", {{"a", 0, 10}, {"b", 6, 10}}, {"b"}},
    };
    const fnd::Date planned = utcDate(2024, 2, 15);
    for (size_t index = 0; index < cases.size(); ++index) {
        const Case& c = cases[index];
        SCOPED_TRACE(c.name);
        // Each case its own plan and rows, so no cached record of another case is read.
        const std::string tag = std::to_string(index);
        // Plans and rows of earlier cases stay in the ledger and are searched again by later
        // calls. They have already been reduced by then, so they add nothing to the sums of the
        // current case.
        storeMonthlyIncome("salary" + tag);
        for (const Payment& p : c.payments) {
            pay(tag + p.key, planned.addingTimeInterval(3600.0 * p.hoursAfterPlanned), p.sum,
                "salary" + tag);
        }
        // Brings the balance up to date with the new payments before it is read as the starting
        // point.
        settle(cash);
        const double before = cash->sum();
        double removedSum = 0;
        std::vector<std::string> remaining;
        for (const std::string& key : c.remaining) {
            remaining.push_back(tag + key);
        }
        // Adds up what should disappear: 10 in the first case, 20 in the third, 0 where both rows
        // stay.
        for (const Payment& p : c.payments) {
            if (std::find(c.remaining.begin(), c.remaining.end(), p.key) == c.remaining.end()) {
                removedSum += p.sum;
            }
        }

        transactions->removeDuplicateTransactionSummerTime();

        EXPECT_EQ(storedPayments("salary" + tag), remaining);
        // The first check shows that exactly the removed amounts left the balance. The second
        // shows that the kept figure agrees with one counted afresh from the rows.
        EXPECT_NEAR(cash->sum(), before - removedSum, 1e-9);
        EXPECT_NEAR(cash->sum(), balances->getSumForObject(cash, false), 1e-9);
        // Each removed payment must leave an entry in `sync` with action 3, found by its key; the
        // kept ones are not checked.
        for (const Payment& p : c.payments) {
            if (std::find(c.remaining.begin(), c.remaining.end(), p.key) == c.remaining.end()) {
                EXPECT_EQ(
                    count("SELECT `action` FROM `sync` WHERE `itemId` = '" + tag + p.key + "'"), 3);
            }
        }
    }
}

TEST_F(TransactionMaintenanceTest, DuplicateQueryBindsThePlanKey) {
    // A key as a peer or an import may bring it: it must be bound, never spliced in.
    auto plan = plannedSeries("it's", utcDate(2024, 1, 15), 4, 10);
    plan->setTransactionClassType(Transaction::kClassAutomatic);
    plan->setCashFlow(cash);
    ASSERT_TRUE(transactions->addObject(plan).ok());
    for (const char* key : {"x", "y"}) {
        // The payments are expenses whatever the type of the plan: the duplicate check compares
        // amounts, dates, references and the number of lines, but not the type.
        auto paid = transaction(Transaction::kExpense, 10);
        paid->setPrimaryKey(key);
        paid->setCashFlow(cash);
        paid->setPlanPrimaryKey("it's");
        // x is planned at 12 and y at 13, an hour apart, so both fall in the window of the same
        // occurrence.
        paid->setPlanDate(utcDate(2024, 2, 15, key[0] == 'x' ? 12 : 13));
        paid->setDate(paid->planDate());
        paid->setSplitArray({});
        paid->addCategories(nullptr)->setSum(10);
        ASSERT_TRUE(transactions->addWithRegisteredObject(paid, false).ok());
    }
    // Both rows equal the plan, so one is spared and the count is 1.
    EXPECT_EQ(transactions->removeDuplicateTransactionSummerTime(), 1);
    // Here the key is written into the SQL by the test itself, so its quote is doubled, as SQL
    // requires within a literal.
    EXPECT_EQ(count("SELECT COUNT(*) FROM `transactions` WHERE `planPrimaryKey` = 'it''s'"), 1);
}

TEST_F(TransactionMaintenanceTest, CategoryMoveShowsProgressAndMovesEveryLine) {
    auto food = category("food", 2);
    auto dining = category("dining", 2);
    auto fuel = category("fuel", 2);
    // Four transactions are the fewest that pass the threshold of the wait view. The second also
    // has a line for fuel, which must not move with the others.
    for (const char* key : {"t1", "t2", "t3", "t4"}) {
        auto t = transaction(Transaction::kExpense, 0);
        t->setPrimaryKey(key);
        t->setCashFlow(cash);
        t->setSplitArray({});
        t->addCategories(food)->setSum(5);
        if (std::string(key) == "t2") {
            t->addCategories(fuel)->setSum(3);
        }
        ASSERT_TRUE(transactions->addWithRegisteredObject(t, false).ok());
    }
    // Collects each call of the hook, so the test sees both the direction of the move and that it
    // was reported once.
    std::vector<std::string> repointed;
    TransactionWriteHooks hooks = savedHooks;
    hooks.repointOnlineCategoryMatches = [&](BaseProvider&, const std::string& from,
                                             const std::string& to) {
        repointed.push_back(from + ">" + to);
        return fnd::Status();
    };
    TransactionLogic::setWriteHooks(hooks);
    const int64_t journal = journalRows();

    // Off the main thread, as the category screens call it; the wait view is told on the main
    // thread, which the test keeps turning.
    fnd::Status status;
    // Needs no atomic: it is set by a block on the main queue and read by the run loop, both on
    // the main thread.
    bool done = false;
    // The move waits for the main queue at each step of its progress. This thread can wait because
    // the main thread turns its run loop in the meantime.
    std::thread worker([&] {
        status = transactions->replaceInTransactionsCategory(food, dining);
        fnd::DispatchQueue::main().async([&] { done = true; });
    });
    fnd::RunLoop::main().runUntil([&] { return done; }, 10);
    // Joined before the checks, and before the locals that the worker refers to go out of scope.
    worker.join();

    ASSERT_TRUE(status.ok());
    // One of four is 100 / 4 = 25 percent, and so on in steps of 25. The view opens before the
    // first edit and is hidden after the last.
    EXPECT_EQ(waitView->seen, (std::vector<std::string>{"show ' '", "food 25%", "food 50%",
                                                        "food 75%", "food 100%", "hide"}));
    EXPECT_FALSE(waitView->offMainThread);
    // The category is replaced in the existing lines, so t1 still has one line and t2 keeps its
    // fuel line beside the moved one.
    EXPECT_EQ(lines("t1"), "dining");
    EXPECT_EQ(lines("t2"), "dining,fuel");
    EXPECT_EQ(count("SELECT COUNT(*) FROM `splitTransaction` WHERE `categoryPrimaryKey` = 'food'"),
              0);
    EXPECT_EQ(repointed, (std::vector<std::string>{"food>dining"}));
    EXPECT_EQ(journalRows(), journal);  // each transaction's entry refreshed, none added
}

TEST_F(TransactionMaintenanceTest, CategoryMoveFailingHalfwayLeavesEverythingAsItWas) {
    auto food = category("food", 2);
    auto dining = category("dining", 2);
    // Four again, so the wait view is open when the failure comes and the test can check that it
    // closes.
    for (const char* key : {"t1", "t2", "t3", "t4"}) {
        auto t = transaction(Transaction::kExpense, 0);
        t->setPrimaryKey(key);
        t->setCashFlow(cash);
        t->setSplitArray({});
        t->addCategories(food)->setSum(5);
        ASSERT_TRUE(transactions->addWithRegisteredObject(t, false).ok());
    }
    // A line of the category no live transaction holds: the DELETE would take it.
    ASSERT_EQ(exec("INSERT INTO `splitTransaction` (`primaryKey`, `transactionsPrimaryKey`, "
                   "`categoryPrimaryKey`, `sum`) VALUES ('orphan', 'gone', 'food', 1)"),
              SQLITE_DONE);
    // The third edit is refused by the table.
    ASSERT_EQ(exec("CREATE TRIGGER `refuse_t3` BEFORE UPDATE ON `transactions` WHEN "
                   "NEW.`primaryKey` = 't3' BEGIN SELECT RAISE(ABORT, 'refused'); END"),
              SQLITE_DONE);
    // Must stay false: the hook comes after the edits and the DELETE, and the refused edit ends
    // the move before both.
    bool repointed = false;
    TransactionWriteHooks hooks = savedHooks;
    hooks.repointOnlineCategoryMatches = [&](BaseProvider&, const std::string&,
                                             const std::string&) {
        repointed = true;
        return fnd::Status();
    };
    TransactionLogic::setWriteHooks(hooks);
    const int64_t journal = journalRows();

    EXPECT_FALSE(transactions->replaceInTransactionsCategory(food, dining).ok());

    // Looks at both sides for each key: the stored lines, which the savepoint puts back, and the
    // record in memory, which has to be reloaded because its line had already been given the new
    // category.
    for (const char* key : {"t1", "t2", "t3", "t4"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(lines(key), "food");
        auto cached = transactions->getTransaction(key);
        ASSERT_TRUE(cached && cached->splitArray().size() == 1);
        EXPECT_EQ(cached->splitArray().front()->categoryPrimaryKey().value_or(""), "food");
    }
    // The line without a transaction is still there, so the DELETE either didn't run or was
    // undone.
    EXPECT_EQ(count("SELECT COUNT(*) FROM `splitTransaction` WHERE `primaryKey` = 'orphan'"), 1);
    EXPECT_FALSE(repointed);
    EXPECT_EQ(journalRows(), journal);
    // The wait view still closes.
    ASSERT_FALSE(waitView->seen.empty());
    EXPECT_EQ(waitView->seen.back(), "hide");
}

// A missing category on either side counts as nothing to do. The call returns ok before any key is
// read, so the wait view isn't opened.
TEST_F(TransactionMaintenanceTest, CategoryMoveNeedsBothCategories) {
    auto food = category("food", 2);
    EXPECT_TRUE(transactions->replaceInTransactionsCategory(food, nullptr).ok());
    EXPECT_TRUE(transactions->replaceInTransactionsCategory(nullptr, food).ok());
    EXPECT_TRUE(waitView->seen.empty());
}

TEST_F(TransactionMaintenanceTest, RescalingRoundsHalfAwayFromZeroAndNeverHalfway) {
    auto t = transaction(Transaction::kExpense, 25);
    t->setPrimaryKey("t");
    t->setCashFlow(cash);
    t->setSplitArray({});
    t->addCategories(nullptr)->setSum(25);
    // A fractional line shows rounding apart from the half case: 10.4 at 0.5 is 5.2 and becomes 5,
    // while 25 gives 12.5 and becomes 13.
    t->addCategories(nullptr)->setSum(10.4);
    ASSERT_TRUE(transactions->addObject(t).ok());

    ASSERT_TRUE(transactions->updateAmountByCurrencyRate(0.5).ok());
    EXPECT_EQ(count("SELECT `sum` FROM `transactions` WHERE `primaryKey` = 't'"), 13);
    // Read as text in order of size. SQLite's round() returns a floating point value, hence 5.0
    // and 13.0.
    EXPECT_EQ(text("SELECT group_concat(`sum`, ',') FROM (SELECT `sum` FROM `splitTransaction` "
                   "WHERE `transactionsPrimaryKey` = 't' ORDER BY `sum`)"),
              "5.0,13.0");

    // The lines refuse the change: the sums keep agreeing with them.
    failWritesTo("splitTransaction", "UPDATE");
    // The transactions are updated first and would stand at 26. The refused second statement has
    // to take that back too, so the stored sum reads 13 again after the writes are allowed.
    EXPECT_FALSE(transactions->updateAmountByCurrencyRate(2).ok());
    allowWritesTo("splitTransaction", "UPDATE");
    EXPECT_EQ(count("SELECT `sum` FROM `transactions` WHERE `primaryKey` = 't'"), 13);
}

TEST_F(TransactionMaintenanceTest, OpeningBalanceTakesTheStatementDifference) {
    auto bank = addAccount("bank", Balance::kCashFlow, 100);
    // An opening of 100 and an income of 300 make 400, so a statement of 450 leaves a difference
    // of 50 for the opening transaction to take.
    auto t = transaction(Transaction::kIncome, 300);
    t->setCashFlow(bank);
    ASSERT_TRUE(transactions->addWithRegisteredObject(t, false).ok());
    settle(bank);
    ASSERT_NEAR(bank->sum(), 400, 1e-9);

    ASSERT_TRUE(transactions->updateOpenningTransactionForBalance(bank, 450 - bank->sum()).ok());
    // The opening goes from 100 to 150 while the income stays at 300, and the account object shows
    // 450 without a further settle().
    EXPECT_NEAR(transactions->openingTransaction("bank")->sum(), 150, 1e-9);
    EXPECT_NEAR(bank->sum(), 450, 1e-9);

    // Opened with 0, this account has no opening transaction. The call succeeds without doing
    // anything and must not create one.
    auto bare = addAccount("bare", Balance::kCashFlow, 0);
    EXPECT_TRUE(transactions->updateOpenningTransactionForBalance(bare, 50).ok());
    EXPECT_EQ(transactions->openingTransaction("bare"), nullptr);
}

TEST_F(TransactionMaintenanceTest, AnonymisingRunsEveryStepAndReportsAFailure) {
    auto savings = addAccount("savings", Balance::kCashFlow, 0);
    auto described = transaction(Transaction::kExpense, 42);
    described->setPrimaryKey("described");
    described->setCashFlow(cash);
    described->setDescription("Dinner with Anna");
    described->setCheckNumber("1001");
    described->setSplitArray({});
    described->addCategories(nullptr)->setSum(42);
    ASSERT_TRUE(transactions->addObject(described).ok());
    // Has no description, so it shows that the replacement text is put only where a text was.
    auto plain = transaction(Transaction::kExpense, 7);
    plain->setPrimaryKey("plain");
    plain->setCashFlow(cash);
    ASSERT_TRUE(transactions->addObject(plain).ok());
    auto transfer = transaction(Transaction::kTransfer, 80);
    transfer->setPrimaryKey("transfer");
    transfer->setCashFlow(cash);
    transfer->setSecondCashFlow(savings);
    // A second sum of zero has to stay zero, while the first sum of the same row becomes 500.
    transfer->setSecondSum(0);
    ASSERT_TRUE(transactions->addObject(transfer).ok());

    ASSERT_TRUE(transactions->depersonalizeTransactions().ok());
    EXPECT_EQ(text("SELECT `description` FROM `transactions` WHERE `primaryKey` = 'described'"),
              "description");
    EXPECT_EQ(text("SELECT `checkNumber` FROM `transactions` WHERE `primaryKey` = 'described'"),
              "checkNumber");
    EXPECT_EQ(text("SELECT `description` FROM `transactions` WHERE `primaryKey` = 'plain'"), "");
    // 42 becomes the fixed 10 for types below 7 other than 2, the transfer's 80 becomes 500, and a
    // type of 7 falls under the rule for types above 6.
    EXPECT_EQ(count("SELECT `sum` FROM `transactions` WHERE `primaryKey` = 'described'"), 10);
    EXPECT_EQ(count("SELECT `sum` FROM `transactions` WHERE `primaryKey` = 'transfer'"), 500);
    EXPECT_EQ(count("SELECT `secondSum` FROM `transactions` WHERE `primaryKey` = 'transfer'"), 0);
    EXPECT_EQ(count("SELECT `sum` FROM `transactions` WHERE `transactionType` = 7 LIMIT 1"), 1000);

    // A refused step is reported, and the steps after it still run.
    ASSERT_EQ(exec("UPDATE `transactions` SET `description` = 'again' WHERE `primaryKey` = "
                   "'plain'"),
              SQLITE_DONE);
    // The first run left 10 here. Without another value, the last check would pass even if the
    // amount step had not run.
    ASSERT_EQ(exec("UPDATE `transactions` SET `sum` = 3 WHERE `primaryKey` = 'plain'"),
              SQLITE_DONE);
    // The step for the lines sits between the text updates and the amount updates. The changed
    // description shows that the steps before it took effect and were kept, and the sum of 10
    // shows that those after it still ran.
    failWritesTo("splitTransaction", "UPDATE");
    EXPECT_FALSE(transactions->depersonalizeTransactions().ok());
    allowWritesTo("splitTransaction", "UPDATE");
    EXPECT_EQ(text("SELECT `description` FROM `transactions` WHERE `primaryKey` = 'plain'"),
              "description");
    EXPECT_EQ(count("SELECT `sum` FROM `transactions` WHERE `primaryKey` = 'plain'"), 10);
}

}  // namespace
}  // namespace orv
