/*
 * Checks the rule that keeps an account's opening balance ahead of its transactions, the date
 * queries around it and the clean-up of bank adjustments, against a real ledger database. Data
 * gets in by two routes: saves through TransactionLogic, which also run the opening rule and write
 * the journal, and rows inserted by SQL, which set up a state without either. Results are read
 * back through the logic's queries and straight from the transactions and sync tables. A manual
 * clock shared through the fixture fixes the journal dates, so a test has to advance it before the
 * save whose date it compares.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/testing/LedgerTestSupport.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/testing/TransactionTestSupport.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"

namespace orv {
namespace {

constexpr int64_t kDay = 86400;
constexpr int64_t kMay3 = 1714694400;    // 3 May 2024 00:00 UTC
constexpr int64_t kMay10 = 1715299200;   // 10 May 2024 00:00 UTC
constexpr int64_t kMarch1 = 1709251200;  // 1 March 2024 00:00 UTC

class OpeningTransactionsTest : public testing::LedgerTest {
protected:
    void SetUp() override {
        LedgerTest::SetUp();
        // A fixed start makes journal dates exact: after one advance(60), a local change is
        // expected at 1'730'000'060.
        clock = std::make_shared<fnd::ManualClock>(fnd::Date(1'730'000'000));
        fnd::Clock::install(clock);
        transactions = provider->getLogic<TransactionLogic>();
        ASSERT_TRUE(transactions);
    }
    void TearDown() override {
        // The installed clock is reached through a static call, so it outlives the fixture unless
        // it is taken out here, and a later test would read this one's time.
        fnd::Clock::install(nullptr);
        LedgerTest::TearDown();
    }

    // Builds without saving, so that a test can still set the other account columns before
    // addObject runs the opening rule on them.
    std::shared_ptr<Transaction> made(int32_t type, const std::string& account, int64_t date) {
        auto t = Transaction::create();
        t->setTransactionTypeIdentifier(type);
        t->setCashFlowPrimaryKey(account);
        t->setSum(10);
        t->setDate(fnd::Date(static_cast<double>(date)));
        return t;
    }
    // Saves through the logic, so an account's first call here also creates its opening balance
    // and the next call aligns it.
    std::shared_ptr<Transaction> added(int32_t type, const std::string& account, int64_t date) {
        auto t = made(type, account, date);
        EXPECT_TRUE(transactions->addObject(t).ok());
        return t;
    }
    // A stored row written directly; `columns` and `values` add to key, type and date.
    std::string row(int32_t type, int64_t date, const std::string& columns,
                    const std::string& values) {
        // The counter belongs to the fixture, which is new for each test, so keys run ROW1, ROW2
        // and so on within one test.
        const std::string key = "ROW" + std::to_string(++rows);
        // The pieces are pasted into the statement, so callers quote text values themselves. No
        // opening is made or moved, and the row has no journal entry.
        EXPECT_EQ(exec("INSERT INTO `transactions` (`primaryKey`, `transactionType`, `date`, " +
                       columns + ") VALUES ('" + key + "', " + std::to_string(type) + ", " +
                       std::to_string(date) + ", " + values + ")"),
                  SQLITE_DONE);
        return key;
    }
    // Answers -1 for an account without an opening, a value none of the test dates takes.
    int64_t openingDate(const std::string& account) {
        auto date = transactions->openingTransactionDate(account);
        return date ? static_cast<int64_t>(date->timeIntervalSince1970()) : -1;
    }
    // Counts the first account column only, the one the logic fills when it makes an opening
    // itself. An opening stored on an asset or liability column is not counted.
    int64_t openingRows(const std::string& account) {
        return count(
            "SELECT COUNT(*) FROM `transactions` WHERE `transactionType` = 7 AND "
            "`cashFlowPrimaryKey` = '" +
            account + "'");
    }
    // The cast drops fractions of a second, so that the result compares with the whole seconds of
    // the manual clock.
    int64_t journalDate(const std::string& key) {
        return count("SELECT CAST(`systemDate` AS INTEGER) FROM `sync` WHERE `itemId` = '" + key +
                     "'");
    }
    // The tests expect 1 for an added item, 2 for an edited one, 3 for a deleted one and -1 for an
    // item that has no entry.
    int64_t journalAction(const std::string& key) {
        return count("SELECT `action` FROM `sync` WHERE `itemId` = '" + key + "'");
    }
    static int64_t seconds(const std::optional<fnd::Date>& date) {
        return date ? static_cast<int64_t>(date->timeIntervalSince1970()) : -1;
    }

    std::shared_ptr<fnd::ManualClock> clock;
    std::shared_ptr<TransactionLogic> transactions;
    int rows = 0;
};

// Takes one opening through the branches of checkOpeningOfSourceAccount in turn: created, aligned,
// moved back and moved forward. Each step starts from the state the previous one left, so their
// order matters.
TEST_F(OpeningTransactionsTest, TheFirstTransactionMakesAZeroOpeningThatThenFollowsItBothWays) {
    std::vector<std::string> addedNotices;
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        "TransactionWasAddedNotification", [&](const fnd::Notification& notice) {
            // A notice without a usable transaction is recorded as "?", so it fails the comparison
            // below instead of going unnoticed.
            const auto* held = notice.userInfo.find("transaction");
            auto t = held ? std::dynamic_pointer_cast<Transaction>(held->object()) : nullptr;
            addedNotices.push_back(t ? std::to_string(t->transactionTypeIdentifier()) : "?");
        });
    added(Transaction::kExpense, "WALLET", kMay10);
    // Removed before the next save, so that the list holds the notices of this one addition only;
    // the callback also refers to a local vector.
    fnd::NotificationCenter::defaultCenter().removeObserver(token);
    // The opening the logic makes is told like any registered transaction, before the expense.
    EXPECT_EQ(addedNotices, (std::vector<std::string>{"7", "0"}));
    ASSERT_EQ(openingRows("WALLET"), 1);
    auto opening = transactions->openingTransaction("WALLET");
    ASSERT_TRUE(opening);
    // A new opening gets the very date of the first transaction. The 2 second gap comes only with
    // the next check on the account.
    EXPECT_EQ(seconds(opening->date()), kMay10);
    EXPECT_EQ(opening->sum(), 0);
    EXPECT_EQ(opening->secondSum(), 0);
    EXPECT_EQ(opening->transactionClassType(), Transaction::kClassRegistered);
    EXPECT_TRUE(opening->createdByAppAction());
    // Journaled as added just after the epoch, so that an opening made by hand anywhere wins.
    EXPECT_EQ(journalAction(opening->primaryKey()), 1);
    EXPECT_EQ(journalDate(opening->primaryKey()), 1);

    // The next change on the account moves it 2 seconds before the first transaction.
    clock->advance(60);
    // This income is later than the opening, so nothing is moved back; the alignment step finds
    // kMay10 where it wants kMay10 - 2 and saves the opening under a new edit entry.
    auto later = added(Transaction::kIncome, "WALLET", kMay10 + 2 * kDay);
    EXPECT_EQ(openingDate("WALLET"), kMay10 - 2);
    EXPECT_EQ(journalAction(opening->primaryKey()), 2);
    const int64_t alignedAt = journalDate(opening->primaryKey());
    EXPECT_EQ(alignedAt, 1'730'000'060);

    // An earlier transaction moves it back under the entry it has.
    clock->advance(60);
    // The expense is the only row of type 0 here, as the opening is 7 and the income has a type of
    // its own.
    auto first = transactions->getTransaction(
        text("SELECT `primaryKey` FROM `transactions` WHERE `transactionType` = 0"));
    ASSERT_TRUE(first);
    first->setDate(fnd::Date(static_cast<double>(kMay3)));
    ASSERT_TRUE(transactions->editObject(first).ok());
    // kMay3 is before the opening at kMay10 - 2, so the move-back branch runs and reuses the
    // journal entry it looks up. The alignment step after it then finds the date right and saves
    // nothing, which is why the entry keeps its date.
    EXPECT_EQ(openingDate("WALLET"), kMay3 - 2);
    EXPECT_EQ(journalDate(opening->primaryKey()), alignedAt);

    // Moved after the other transaction, the opening follows it forward, journaled anew.
    clock->advance(60);
    first->setDate(fnd::Date(static_cast<double>(kMay10 + 5 * kDay)));
    ASSERT_TRUE(transactions->editObject(first).ok());
    // With the expense at kMay10 + 5 days, the income at kMay10 + 2 days is the account's first
    // transaction, and the opening goes 2 seconds before that.
    EXPECT_EQ(openingDate("WALLET"), kMay10 + 2 * kDay - 2);
    // Three advances of 60 seconds since the start: a move forward is journaled as a fresh local
    // change, unlike the move back.
    EXPECT_EQ(journalDate(opening->primaryKey()), 1'730'000'180);
    EXPECT_EQ(openingRows("WALLET"), 1);
    EXPECT_FALSE(transactions->checkForNumberOpenTransactions("WALLET"));
    (void)later;
}

// The opening following its account's first transaction is a change made here: with the clock
// set back behind the journal it is dated after the journal's newest entry, as every local
// change is, so that it is after the channels' last-sent marks and wins over its earlier entry
// on the other devices.
TEST_F(OpeningTransactionsTest, AnOpeningAlignedAfterTheClockWentBackIsDatedAfterTheJournal) {
    auto first = added(Transaction::kExpense, "WALLET", kMay10);
    clock->advance(60);
    added(Transaction::kIncome, "WALLET", kMay10 + 2 * kDay);
    auto opening = transactions->openingTransaction("WALLET");
    ASSERT_TRUE(opening);
    const int64_t before = journalDate(opening->primaryKey());
    // Taken over all items, since a local change has to be dated after the whole journal, not just
    // after its own earlier entry.
    const int64_t newest = count("SELECT MAX(CAST(`systemDate` AS INTEGER)) FROM `sync`");

    // The clock now reads 1'729'913'600, a day behind the entries already written, so a date taken
    // straight from it would fail the comparisons below.
    clock->setNow(fnd::Date(1'730'000'000.0 - kDay));
    first->setDate(fnd::Date(static_cast<double>(kMay10 + 5 * kDay)));
    ASSERT_TRUE(transactions->editObject(first).ok());
    ASSERT_EQ(openingDate("WALLET"), kMay10 + 2 * kDay - 2);
    EXPECT_GT(journalDate(opening->primaryKey()), newest);
    EXPECT_GT(journalDate(opening->primaryKey()), before);
    EXPECT_GT(journalDate(first->primaryKey()), newest);
}

// Covers moveOpeningBackBefore, which handles an account named in any column but the first. It
// moves the opening only back and by 1 second, where the source account's rule uses 2.
TEST_F(OpeningTransactionsTest, AnOlderTransactionMovesTheOtherAccountsOpeningsOneSecondBefore) {
    struct Case {
        const char* role;
        // The setter for the column under test, called through a member pointer so that one loop
        // serves the three roles.
        void (Transaction::*set)(std::string);
        int32_t type;
    };
    const std::vector<Case> cases = {
        {"second account", &Transaction::setSecondCashFlowPrimaryKey, Transaction::kTransfer},
        {"asset account", &Transaction::setAssetsPrimaryKey, Transaction::kAssetIn},
        {"liability account", &Transaction::setLiabilitiesPrimaryKey,
         Transaction::kLiabilityPayment},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role);
        const std::string other = "OTHER" + std::to_string(++n);
        const int64_t openedAt = kMay10 + n * kDay;
        // Written directly, so the other account starts with an opening and no transactions, and
        // its date is exactly the one given.
        row(Transaction::kOpeningBalance, openedAt, "`cashFlowPrimaryKey`", "'" + other + "'");
        auto older = made(c.type, "SOURCE" + std::to_string(n), openedAt - 100);
        ((*older).*c.set)(other);
        ASSERT_TRUE(transactions->addObject(older).ok());
        // The older transaction is at openedAt - 100, and the opening lands 1 second before it, at
        // openedAt - 101.
        EXPECT_EQ(openingDate(other), openedAt - 101);
        // A later one leaves it.
        auto newer = made(c.type, "SOURCE" + std::to_string(n), openedAt + 100);
        ((*newer).*c.set)(other);
        ASSERT_TRUE(transactions->addObject(newer).ok());
        EXPECT_EQ(openingDate(other), openedAt - 101);
        // The other account never gets an opening made for it.
        EXPECT_EQ(openingRows(other), 1);
    }
}

TEST_F(OpeningTransactionsTest, AnImporterMovesOnlyLaterOpeningsTwoSecondsBeforeItsDate) {
    // An opening of 0 means that no row is written, and an after of -1 is openingDate's answer for
    // no opening.
    struct Case {
        const char* account;
        int64_t opening;
        bool moved;
        int64_t after;
    };
    // The query asks for openings strictly later than the given date. One at kMarch1 + 1 is
    // therefore moved to kMarch1 - 2, while one at kMarch1 itself is not found and stays, though
    // it has no 2 second gap.
    const std::vector<Case> cases = {
        {"LATER", kMarch1 + 4 * kDay, true, kMarch1 - 2},
        {"ONE_SECOND_LATER", kMarch1 + 1, true, kMarch1 - 2},
        {"SAME_MOMENT", kMarch1, false, kMarch1},
        {"EARLIER", kMarch1 - 1, false, kMarch1 - 1},
        {"NONE", 0, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.account);
        if (c.opening != 0) {
            row(Transaction::kOpeningBalance, c.opening, "`cashFlowPrimaryKey`",
                std::string("'") + c.account + "'");
        }
        EXPECT_EQ(
            transactions->checkDateOpeningTransaction(c.account, fnd::Date(double(kMarch1)), false),
            c.moved);
        EXPECT_EQ(openingDate(c.account), c.after);
    }
    // The form without a date takes the account's first transaction.
    row(Transaction::kOpeningBalance, kMay10, "`cashFlowPrimaryKey`", "'FIRST'");
    // The deleted flag makes no difference: firstTransactionDate does not filter on it, so this
    // row still pulls the opening from kMay10 to kMay3 - 2.
    row(Transaction::kExpense, kMay3, "`cashFlowPrimaryKey`, `isDeleted`", "'FIRST', 1");
    EXPECT_TRUE(transactions->checkDateOpeningTransaction("FIRST"));
    EXPECT_EQ(openingDate("FIRST"), kMay3 - 2);
    EXPECT_FALSE(transactions->checkDateOpeningTransaction("NONE"));
}

// The last date of an account is the latest row naming it in any of its four columns; on each
// column a later hidden or deleted row (or a system row, when those are left out) gives way to
// the row before it.
TEST_F(OpeningTransactionsTest, LastDateOfAccountIsTheLatestOverEveryColumn) {
    const std::vector<std::string> columns = {"cashFlowPrimaryKey", "secondCashFlowPrimaryKey",
                                              "assetsPrimaryKey", "liabilitiesPrimaryKey"};
    // Each round uses its own account and gives another column the newest rows, so a column left
    // out of the query would show as a wrong date in its round.
    for (size_t latest = 0; latest < columns.size(); ++latest) {
        const std::string key = "'LAST" + std::to_string(latest) + "'";
        SCOPED_TRACE(columns[latest]);
        for (size_t c = 0; c < columns.size(); ++c) {
            const std::string column = "`" + columns[c] + "`";
            // The column under test is based at 5000 and the others at 1000 to 1300, far enough
            // apart that the offsets of up to 20 below never change which column is latest.
            const int64_t base = c == latest ? 5000 : 1000 + 100 * static_cast<int64_t>(c);
            row(Transaction::kExpense, base, column, key);
            row(Transaction::kExpense, base + 10, column + ", `isHidden`", key + ", 1");
            row(Transaction::kExpense, base + 20, column + ", `isDeleted`", key + ", 1");
            row(Transaction::kBalanceAdjustment, base + 5, column, key);
        }
        const std::string account = "LAST" + std::to_string(latest);
        // The hidden row at 5010 and the deleted one at 5020 are passed over, leaving the
        // adjustment at 5005. Without system rows, the default, the expense at 5000 is next.
        EXPECT_EQ(seconds(transactions->getLastTransactionDateForAccount(account, true)), 5005);
        EXPECT_EQ(seconds(transactions->getLastTransactionDateForAccount(account)), 5000);
    }
    // With no matching row each branch yields NULL, and so does MAX over them, which must come out
    // as no date.
    EXPECT_FALSE(transactions->getLastTransactionDateForAccount("NOWHERE", true));
}

// One set of rows serves all the queries. Their small dates are the expected answers, so adding or
// moving a row can change several checks below.
TEST_F(OpeningTransactionsTest, DateQueriesReadTheRowsTheyNameAndBindTheirKeys) {
    const std::string a = "ACC";
    const std::string o1 = row(7, 500, "`cashFlowPrimaryKey`", "'ACC'");
    row(7, 900, "`assetsPrimaryKey`", "'ACC'");
    const std::string adjustment = row(8, 400, "`cashFlowPrimaryKey`", "'ACC'");
    row(8, 450, "`cashFlowPrimaryKey`", "'ACC'");
    row(0, 300, "`secondCashFlowPrimaryKey`, `isDeleted`", "'ACC', 1");  // deleted, counts
    row(1, 350, "`liabilitiesPrimaryKey`, `transactionClassType`", "'ACC', 1");
    const std::string live = row(0, 600, "`cashFlowPrimaryKey`", "'ACC'");
    row(0, 650, "`cashFlowPrimaryKey`, `isHidden`", "'ACC', 1");
    row(1, 700, "`secondCashFlowPrimaryKey`, `isDeleted`", "'ACC', 1");
    const std::string bank = row(1, 620, "`cashFlowPrimaryKey`, `importType`", "'ACC', 3");
    row(8, 800, "`cashFlowPrimaryKey`", "'ACC'");
    row(0, 50, "`cashFlowPrimaryKey`", "'ELSEWHERE'");
    row(0, 2000, "`cashFlowPrimaryKey`, `assetsPrimaryKey`", "'', 'ELSEWHERE'");
    // The newest row of all, but an opening, so getLastTransactionDate must pass it over and
    // answer 2000.
    row(7, 3000, "`cashFlowPrimaryKey`", "'ELSEWHERE'");

    EXPECT_EQ(openingDate(a), 500);
    auto opening = transactions->openingTransaction(a);
    ASSERT_TRUE(opening);
    EXPECT_EQ(opening->primaryKey(), o1);
    EXPECT_TRUE(opening->createdByAppAction());
    // The bound is exclusive: from 500 the opening at 500 is skipped and the one at 900 found, and
    // from 900 there is none.
    EXPECT_EQ(transactions->openingTransaction(a, fnd::Date(500))->date()->timeIntervalSince1970(),
              900);
    EXPECT_FALSE(transactions->openingTransaction(a, fnd::Date(900)));
    EXPECT_TRUE(transactions->checkForNumberOpenTransactions(a));
    EXPECT_FALSE(transactions->checkForNumberOpenTransactions("ELSEWHERE"));
    EXPECT_EQ(transactions->firstChangeBalanceTransaction(a)->primaryKey(), adjustment);
    // Deleted and planned rows count; openings do not.
    EXPECT_EQ(seconds(transactions->firstTransactionDate(a)), 300);
    // The rows at 650 and 700 are hidden and deleted, which leaves 620. With system rows counted,
    // the opening on the asset column at 900 is the latest.
    EXPECT_EQ(seconds(transactions->getLastTransactionDateForAccount(a)), 620);
    EXPECT_EQ(seconds(transactions->getLastTransactionDateForAccount(a, true)), 900);
    EXPECT_EQ(transactions->getLastTransactionBeforeDate(fnd::Date(620), a)->primaryKey(), live);
    // The row at 350 is excluded by the strict comparison and the one at 300 by its deleted flag,
    // though that same row counts for firstTransactionDate above.
    EXPECT_FALSE(transactions->getLastTransactionBeforeDate(fnd::Date(350), a));
    EXPECT_EQ(
        transactions->getFirstOnlineBankingTransactionAfterDate(fnd::Date(0), a)->primaryKey(),
        bank);
    EXPECT_FALSE(transactions->getFirstOnlineBankingTransactionAfterDate(fnd::Date(620), a));
    EXPECT_EQ(seconds(transactions->getLastTransactionDate()), 2000);
    EXPECT_EQ(seconds(transactions->startProgramDate()), 50);

    // The bounds of a transaction come from its first account, else its asset account, else its
    // liability account.
    auto t = Transaction::create();
    t->setLiabilitiesPrimaryKey(a);
    EXPECT_EQ(seconds(transactions->minDateByTransaction(*t)), 500);
    EXPECT_EQ(seconds(transactions->maxDateByTransaction(*t)), 300);
    // The asset account now takes precedence over the liability account still set, so the answer
    // changes to ELSEWHERE's opening.
    t->setAssetsPrimaryKey("ELSEWHERE");
    EXPECT_EQ(seconds(transactions->minDateByTransaction(*t)), 3000);
    t->setCashFlowPrimaryKey("NOTHING");
    // The first account decides as soon as it is set. That it has no rows gives no date; the
    // lookup does not fall back to the asset account.
    EXPECT_FALSE(transactions->minDateByTransaction(*t));
    EXPECT_FALSE(transactions->maxDateByTransaction(*t));
    EXPECT_FALSE(transactions->minDateByTransaction(*Transaction::create()));

    // A key shaped like SQL is a value like any other, in the queries and in the opening rule.
    const std::string odd = "x' OR '1'='1";
    EXPECT_FALSE(transactions->openingTransactionDate(odd));
    EXPECT_FALSE(transactions->firstTransactionDate(odd));
    EXPECT_FALSE(transactions->getLastTransactionDateForAccount(odd, true));
    EXPECT_FALSE(transactions->checkForNumberOpenTransactions(odd));
    added(Transaction::kExpense, odd, 5000);
    added(Transaction::kExpense, odd, 6000);
    // The first save made the opening at 5000 and the second moved it to 4998, so the key also
    // survives being stored and looked up again.
    EXPECT_EQ(openingDate(odd), 4998);
    EXPECT_FALSE(transactions->checkForNumberOpenTransactions(odd));
    EXPECT_EQ(openingDate(a), 500);
}

TEST_F(OpeningTransactionsTest, TheEarliestRowIsFoundWhicheverColumnNamesTheAccount) {
    // Each account gets its earliest opening and its earliest other row on one column, and later
    // ones on the others: the answer must come from that column.
    const char* columns[] = {"cashFlowPrimaryKey", "assetsPrimaryKey", "liabilitiesPrimaryKey",
                             "secondCashFlowPrimaryKey"};
    for (const char* earliest : columns) {
        SCOPED_TRACE(earliest);
        const std::string account = std::string("BY-") + earliest;
        const std::string quoted = "'" + account + "'";
        std::string earliestOpening;
        int64_t date = 1000;
        for (const char* column : columns) {
            const bool first = std::string(column) == earliest;
            // The chosen column gets 100 and the remaining ones 1100, 1200 and 1300 in turn,
            // whatever their place in the list.
            const int64_t at = first ? 100 : (date += 100);
            // Openings count on the first three columns only.
            if (std::string(column) != "secondCashFlowPrimaryKey") {
                const std::string key = row(7, at, std::string("`") + column + "`", quoted);
                if (first) {
                    earliestOpening = key;
                }
            }
            row(0, at + 10, std::string("`") + column + "`", quoted);
        }
        if (std::string(earliest) == "secondCashFlowPrimaryKey") {
            // An opening is not looked for on the second account column, so none was written there
            // and the earliest is the first account column's at 1100.
            EXPECT_EQ(openingDate(account), 1100);
        } else {
            EXPECT_EQ(openingDate(account), 100);
            ASSERT_TRUE(transactions->openingTransaction(account));
            EXPECT_EQ(transactions->openingTransaction(account)->primaryKey(), earliestOpening);
        }
        // Other rows count on all four columns and lie 10 seconds after their column's base, so
        // the answer is 110 in every round.
        EXPECT_EQ(seconds(transactions->firstTransactionDate(account)), 110);
    }
}

TEST_F(OpeningTransactionsTest, QueriesOnAnEmptyProfileAnswerNone) {
    EXPECT_FALSE(transactions->getLastTransactionDate());
    EXPECT_FALSE(transactions->startProgramDate());
    EXPECT_FALSE(transactions->getLastTransactionCashFlow());
    EXPECT_FALSE(transactions->openingTransaction("ACC"));
    EXPECT_FALSE(transactions->firstChangeBalanceTransaction("ACC"));
}

TEST_F(OpeningTransactionsTest, TheLastCashFlowIsTheAccountOfTheNewestOrdinaryTransaction) {
    auto accounts = provider->getLogic<BalanceLogic>();
    auto wallet = Balance::create();
    wallet->setName("Wallet");
    // The wallet has to be stored, because the query yields only a key and BalanceLogic then loads
    // the account for it.
    ASSERT_TRUE(accounts->addObject(wallet).ok());
    row(0, 100, "`cashFlowPrimaryKey`", "'" + wallet->primaryKey() + "'");
    // Newer than the wallet's row but without a first account, so it is skipped, as is the opening
    // at 300.
    row(3, 200, "`cashFlowPrimaryKey`, `assetsPrimaryKey`", "'', 'HOUSE'");
    row(7, 300, "`cashFlowPrimaryKey`", "'OPENED'");
    auto found = transactions->getLastTransactionCashFlow();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->primaryKey(), wallet->primaryKey());
}

TEST_F(OpeningTransactionsTest, AFailedOpeningSaveLeavesItWhereItIsAndTheChangeStands) {
    const std::string opening =
        row(Transaction::kOpeningBalance, kMay10, "`cashFlowPrimaryKey`", "'WALLET'");
    testing::LogCapture logs;
    // Only updates fail: the new expense is an insert and goes through, while moving the existing
    // opening does not.
    failWritesTo("transactions", "UPDATE");
    auto older = added(Transaction::kExpense, "WALLET", kMay3);
    allowWritesTo("transactions", "UPDATE");
    EXPECT_EQ(count("SELECT COUNT(*) FROM `transactions` WHERE `primaryKey` = '" +
                    older->primaryKey() + "'"),
              1);
    EXPECT_EQ(openingDate("WALLET"), kMay10);
    // The opening was inserted without a journal entry, and the failed save must not leave one
    // behind.
    EXPECT_EQ(journalAction(opening), -1);
    EXPECT_TRUE(logs.contains("TransactionLogic: moving an opening balance back failed"));
    // The cached opening reads as stored again.
    EXPECT_EQ(seconds(transactions->openingTransaction("WALLET")->date()), kMay10);

    // The next change puts it right.
    added(Transaction::kExpense, "WALLET", kMay10);
    // The new expense is no earlier than the opening, so it is the alignment step that moves it,
    // led by the stored expense at kMay3 and not by the transaction just saved.
    EXPECT_EQ(openingDate("WALLET"), kMay3 - 2);
}

TEST_F(OpeningTransactionsTest, BankAdjustmentsKeepTheNewestAtZeroAndDropTheOthers) {
    const testing::TestBank bank;
    const std::string account = "ACC";
    // The sum of 25 is there so that an adjustment set to zero can be told from an untouched one.
    auto adjustment = [&](const std::string& key, int64_t date, bool deleted) {
        return row(Transaction::kBalanceAdjustment, date,
                   "`cashFlowPrimaryKey`, `balanceAdjasmentPK`, `sum`, `isDeleted`",
                   "'ACC', '" + key + "', 25, " + (deleted ? "1" : "0"));
    };
    const std::string oldest = adjustment("ACC_HB77", 100, false);
    const std::string older = adjustment("ACC_HB77", 200, false);
    const std::string newest = adjustment("ACC_HB77", 300, false);
    // The latest by date but already deleted. It must not be taken for the newest, or the row at
    // 300 would be deleted instead of kept at zero.
    const std::string gone = adjustment("ACC_HB77", 400, true);
    const std::string hidden = adjustment("Hidden_ACC_HB77", 150, false);
    const std::string hiddenGone = adjustment("Hidden_ACC_HB77", 160, true);
    const std::string otherBank = adjustment("ACC_OTHER", 170, false);

    EXPECT_EQ(transactions->getOnlineBankingBalanceAdjasmentForBalance(account, bank)->primaryKey(),
              newest);
    ASSERT_TRUE(transactions->deleteOnlineBankingBalanceAdjasmentForBalance(account, bank).ok());
    auto exists = [&](const std::string& key) {
        return count("SELECT COUNT(*) FROM `transactions` WHERE `primaryKey` = '" + key + "'") == 1;
    };
    EXPECT_FALSE(exists(oldest));
    EXPECT_FALSE(exists(older));
    EXPECT_TRUE(exists(newest));
    EXPECT_EQ(count("SELECT CAST(`sum` AS INTEGER) FROM `transactions` WHERE `primaryKey` = '" +
                    newest + "'"),
              0);
    EXPECT_TRUE(exists(gone));
    EXPECT_TRUE(exists(hidden));
    EXPECT_TRUE(exists(otherBank));
    // The dropped rows are journaled as deletions and the one kept at zero as an edit.
    EXPECT_EQ(journalAction(oldest), 3);
    EXPECT_EQ(journalAction(newest), 2);

    // Unlike the ordinary adjustments, no hidden one is kept at zero; only the row already marked
    // deleted stays.
    ASSERT_TRUE(transactions->deleteHiddenBalanceAdjasmentForBalance(account, bank).ok());
    EXPECT_FALSE(exists(hidden));
    EXPECT_TRUE(exists(hiddenGone));
    EXPECT_TRUE(exists(otherBank));

    // A failed deletion stops the clean-up and is answered.
    const std::string again = adjustment("ACC_HB77", 50, false);
    failWritesTo("transactions", "DELETE");
    // Setting the newest to zero is an update and still succeeds. The failure comes at the row
    // dated 50, the next one in line, and its status is returned.
    EXPECT_FALSE(transactions->deleteOnlineBankingBalanceAdjasmentForBalance(account, bank).ok());
    allowWritesTo("transactions", "DELETE");
    EXPECT_TRUE(exists(again));
}

}  // namespace
}  // namespace orv
