/*
 * Tests the pass that turns due automatic plans into registered transactions. Plans are stored
 * through the fixture, a pass is run, and the rows, the journal in `sync`, the account's figure
 * and the notices are compared with what was due. The failure test makes SQLite refuse a write;
 * the concurrency tests hold the booking thread at a Gate or keep its queue suspended, so that an
 * edit, a stop or a further request falls at a known moment. Flags on TransactionLogic carry such
 * requests between threads, and the tests check that they are cleared again afterwards.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/core/foundation/text/OVTextServices.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/domain/ledger/transactions/testing/AutomaticTestSupport.h"
#include "app/core/model/Periodicity.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/testing/TransactionTestSupport.h"

namespace orv {
namespace {

using testing::utcDate;

// One thread waits at a gate until another opens it (bounded, so a fault fails instead of
// hanging the run).
class Gate {
public:
    // The flag is set under the mutex, so a waiter can't test it and then miss the notification.
    // It is never reset: a wait that begins after the opening returns at once, and a Gate serves
    // one meeting only.
    void open() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    // Answers true once the gate is open and false when 20 seconds pass first; the predicate also
    // absorbs spurious wake-ups. Callers check the result.
    bool wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

class AutomaticTransactionTest : public testing::AutomaticTest {
protected:
    std::string text(const std::string& sql) { return LedgerTest::text(sql); }
    // Runs `onFirstAdd` on the booking thread after the pass's first row is added.
    void onFirstAdd(std::function<void()> onFirstAdd) {
        // Starts from the saved hooks so that only reminderAdded differs; whatever that one held
        // before isn't called while this one is installed.
        TransactionWriteHooks hooks = savedWriteHooks;
        // Copies of the hook share this flag, and exchange lets a single call through even if two
        // arrive together. A flag captured by value would be separate in each copy of the
        // std::function.
        auto fired = std::make_shared<std::atomic<bool>>(false);
        hooks.reminderAdded = [fired, onFirstAdd](TransactionLogic&,
                                                  const std::shared_ptr<Transaction>&) {
            if (!fired->exchange(true)) {
                onFirstAdd();
            }
        };
        TransactionLogic::setWriteHooks(std::move(hooks));
    }
    static std::string autoText() {
        return OVTextServices::shared()->localizedStringForKey("AutoTransactionDescription");
    }
};

TEST_F(AutomaticTransactionTest, TheEnglishTextIsAuthored) {
    EXPECT_EQ(autoText(), "Recorded automatically");
}

// Each case stores one plan and runs a pass over the profile; earlier cases' plans are booked
// already, so each pass books only the new plan's dates.
TEST_F(AutomaticTransactionTest, DueDatesAreBookedOnceEach) {
    auto bank = addAccount("BANK", Balance::kCashFlow, 500);
    bank->setOnlineAccount(std::make_shared<testing::TestBankAccount>());
    struct Case {
        const char* name;
        std::string key;
        fnd::Date first;
        int64_t periodicityType;
        std::string description;
        // An end of 20 January lets M3 book 10 January but not 10 February.
        std::optional<fnd::Date> end;
        // Dates of the series already held by deleted rows (rolled back earlier).
        std::vector<fnd::Date> rolledBack;
        bool onlineBanking;
        bool planDeleted;
        // Keys expected after the pass: the plan's key, a dot and the date for a series, or the
        // plan's own key for a once-only plan, which becomes the booked row itself.
        std::vector<std::string> booked;
    };
    // The due test includes the present moment: O2 is due exactly at this time and is booked, O3
    // is due one second later and is not. W1 reaches it as well, since 27 February at noon plus 14
    // days is 12 March at noon.
    const fnd::Date now = this->now();
    const std::vector<Case> cases = {
        {"monthly from the 10th three months ago, run on the 12th",
         "M1",
         utcDate(2023, 12, 10, 9),
         4,
         "Rent",
         std::nullopt,
         {},
         false,
         false,
         {"M1.20231210", "M1.20240110", "M1.20240210", "M1.20240310"}},
        {"a rolled-back date stays unbooked",
         "M2",
         utcDate(2023, 12, 10, 9),
         4,
         "Rent",
         std::nullopt,
         {utcDate(2024, 1, 10, 9)},
         false,
         false,
         {"M2.20231210", "M2.20240210", "M2.20240310"}},
        {"an ended series stops at its end date",
         "M3",
         utcDate(2023, 12, 10, 9),
         4,
         "Rent",
         utcDate(2024, 1, 20),
         {},
         false,
         false,
         {"M3.20231210", "M3.20240110"}},
        {"weekly with an empty description, the last date being now",
         "W1",
         utcDate(2024, 2, 27, 12),
         2,
         "",
         std::nullopt,
         {},
         false,
         false,
         {"W1.20240227", "W1.20240305", "W1.20240312"}},
        {"a once-only plan due yesterday is booked in place",
         "O1",
         utcDate(2024, 3, 11, 9),
         0,
         "Insurance",
         std::nullopt,
         {},
         false,
         false,
         {"O1"}},
        {"a once-only plan due this second",
         "O2",
         now,
         0,
         "Gym",
         std::nullopt,
         {},
         false,
         false,
         {"O2"}},
        {"a once-only plan due in a second waits",
         "O3",
         fnd::Date(now.timeIntervalSince1970() + 1),
         0,
         "Gym",
         std::nullopt,
         {},
         false,
         false,
         {}},
        {"a plan of an online-banking account is skipped",
         "B1",
         utcDate(2024, 1, 10, 9),
         4,
         "Loan",
         std::nullopt,
         {},
         true,
         false,
         {}},
        {"a deleted plan is never read",
         "D1",
         utcDate(2024, 1, 10, 9),
         4,
         "Old",
         std::nullopt,
         {},
         false,
         true,
         {}},
    };
    int rolledBackRows = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto plan = storePlan(c.key, c.first, c.periodicityType, Transaction::kClassAutomatic,
                              c.description, 10, c.end, c.onlineBanking ? bank : cash);
        ASSERT_TRUE(plan);
        if (c.planDeleted) {
            plan->setIsDeleted(true);
            ASSERT_TRUE(transactions->editObject(plan).ok());
        }
        for (const fnd::Date date : c.rolledBack) {
            // The row's key is 'gone1', not 'M2.20240110', so the date can be recognised as
            // handled only through `planPrimaryKey` and `planDate`, not by a clash of keys. The
            // row is deleted, yet it still holds its date.
            ASSERT_EQ(
                exec("INSERT INTO `transactions` (`primaryKey`, `transactionClassType`, "
                     "`date`, `planPrimaryKey`, `planDate`, `isDeleted`) VALUES ('gone" +
                     std::to_string(++rolledBackRows) + "', 0, " +
                     std::to_string(static_cast<int64_t>(date.timeIntervalSince1970())) + ", '" +
                     c.key + "', " +
                     std::to_string(static_cast<int64_t>(date.timeIntervalSince1970())) + ", 1)"),
                SQLITE_DONE);
        }
        // The planner holds the plan as the cached record.
        ASSERT_TRUE(transactions->getTransaction(c.key));
        const double before = cash->sum();
        // Clears notices left over from storing the plan, so the difference taken later belongs to
        // this pass alone.
        fnd::testing::drainMainQueue();
        const int noticesBefore = notices;

        runPass();

        EXPECT_EQ(bookedKeys(c.key), c.booked);
        // Each booked row is an expense of 10: the four dates of M1 lower the figure by 40, and a
        // case with nothing booked leaves it alone.
        EXPECT_DOUBLE_EQ(cash->sum(), before - 10.0 * static_cast<double>(c.booked.size()));
        expectFiguresMatchARecount(cash);
        expectFiguresMatchARecount(bank);
        // One notice covers a whole pass, however many rows it booked; a pass that booked none
        // stays silent.
        EXPECT_EQ(notices - noticesBefore, c.booked.empty() ? 0 : 1);
        for (const std::string& key : c.booked) {
            SCOPED_TRACE(key);
            auto cached = transactions->getTransaction(key);
            ASSERT_TRUE(cached);
            EXPECT_EQ(cached->transactionClassType(), Transaction::kClassRegistered);
            auto row = transactions->getObjectFromBase(key);
            ASSERT_TRUE(row);
            EXPECT_EQ(row->transactionClassType(), Transaction::kClassRegistered);
            ASSERT_TRUE(row->periodicity());
            // A booked row must not carry the series' rule, or it would itself count as repeating.
            EXPECT_TRUE(row->periodicity()->isOnce());
            // "Rent" becomes "Rent \r" followed by the automatic text; an empty description gets
            // the automatic text with no separator.
            EXPECT_EQ(row->description(),
                      c.description.empty() ? autoText() : c.description + " \r" + autoText());
            if (c.periodicityType != 0) {
                EXPECT_EQ(row->planPrimaryKey().value_or(""), c.key);
                // The key follows from the plan and the date alone, M1 on 10 January 2024 giving
                // M1.20240110, so booking the same date again would meet the same key.
                EXPECT_EQ(key, TransactionLogic::occurrencePrimaryKey(c.key, *row->planDate()));
                EXPECT_NE(row->periodicity()->primaryKey(), plan->periodicity()->primaryKey());
            }
            EXPECT_EQ(count("SELECT COUNT(*) FROM `sync` WHERE `itemId` = '" + key +
                            "' AND `action` = 1 AND `tableName` = 'transactions'"),
                      1);
        }
    }
    // The series' own rules are untouched by the rows booked from them.
    auto monthly = transactions->getObjectFromBase("M1");
    ASSERT_TRUE(monthly && monthly->periodicity());
    EXPECT_EQ(monthly->periodicity()->periodicityType(), 4);
    EXPECT_EQ(monthly->transactionClassType(), Transaction::kClassAutomatic);
    EXPECT_FALSE(transactions->runRegisterAuto.load());
    EXPECT_FALSE(transactions->blockReloadNotification.load());
    EXPECT_FALSE(transactions->autoTransactionsArray);
}

TEST_F(AutomaticTransactionTest, ASecondPassBooksNothing) {
    storePlan("M1", utcDate(2023, 12, 10, 9), 4);
    storePlan("O1", utcDate(2024, 3, 11, 9), 0);
    fnd::testing::drainMainQueue();
    const int noticesBefore = notices;
    runPass();
    ASSERT_EQ(bookedKeys("M1").size(), 4u);
    ASSERT_EQ(bookedKeys("O1").size(), 1u);
    // Rows, journal entries and the figure are all recorded, since a second pass could leave the
    // row count alone and still write a journal entry or move the sum.
    const int64_t rows = count("SELECT COUNT(*) FROM `transactions`");
    const int64_t entries = journalRows();
    const double figure = cash->sum();
    EXPECT_EQ(notices - noticesBefore, 1);

    runPass();

    EXPECT_EQ(count("SELECT COUNT(*) FROM `transactions`"), rows);
    EXPECT_EQ(journalRows(), entries);
    EXPECT_DOUBLE_EQ(cash->sum(), figure);
    EXPECT_EQ(notices - noticesBefore, 1);
}

// Two devices booking one date write the same key and the same journal entry.
TEST_F(AutomaticTransactionTest, JournalEntriesCarryTheDateOfThePlansOwnEntry) {
    struct Case {
        const char* name;
        const char* planEntry;  // SQL run on the plan's own entry
        double expected;
    };
    // With a first date of 10 February, two dates are due, 10 February and 10 March. Both entries
    // must carry the same time, taken from the plan, and not the later row's own date or the
    // clock's.
    const double planDate = utcDate(2024, 2, 10, 9).timeIntervalSince1970();
    const Case cases[] = {
        {"the plan's entry date", "UPDATE `sync` SET `systemDate` = 1700000123 WHERE `itemId` = ?",
         1700000123},
        {"the plan's date when it has no entry", "DELETE FROM `sync` WHERE `itemId` = ?", planDate},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string key = "P" + std::to_string(++n);
        storePlan(key, fnd::Date(planDate), 4);
        ASSERT_EQ(provider->executeSQL(c.planEntry, {fnd::Value(key)}), SQLITE_DONE);
        runPass();
        const std::vector<std::string> booked = bookedKeys(key);
        ASSERT_EQ(booked.size(), 2u);
        for (const std::string& row : booked) {
            EXPECT_EQ(text("SELECT CAST(`systemDate` AS INTEGER) FROM `sync` WHERE `itemId` = '" +
                           row + "'"),
                      std::to_string(static_cast<int64_t>(c.expected)));
        }
    }
}

// A write that fails leaves its date unhandled: nothing registered, no entry, booked by the next
// pass; the other dates are booked.
TEST_F(AutomaticTransactionTest, AFailedWriteIsBookedByTheNextPass) {
    struct Case {
        const char* name;
        std::string trigger;
        std::string plan;
        int64_t periodicityType;
        std::vector<std::string> bookedFirst;
        std::vector<std::string> bookedAfter;
    };
    // Each trigger refuses one write, and bookedFirst lacks just that date. For R1 the figure is
    // down by 30 after the first pass and by 40 in all after the second.
    const std::vector<Case> cases = {
        {"the row refused",
         "BEFORE INSERT ON `transactions` WHEN NEW.`primaryKey` = 'R1.20240110'",
         "R1",
         4,
         {"R1.20231210", "R1.20240210", "R1.20240310"},
         {"R1.20231210", "R1.20240110", "R1.20240210", "R1.20240310"}},
        {"the journal entry refused",
         "BEFORE INSERT ON `sync` WHEN NEW.`itemId` = 'J1.20240210'",
         "J1",
         4,
         {"J1.20231210", "J1.20240110", "J1.20240310"},
         {"J1.20231210", "J1.20240110", "J1.20240210", "J1.20240310"}},
        {"the once-only plan's edit refused",
         "BEFORE UPDATE ON `transactions` WHEN OLD.`primaryKey` = 'O1'",
         "O1",
         0,
         {},
         {"O1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        storePlan(c.plan,
                  c.periodicityType == 0 ? utcDate(2024, 3, 11, 9) : utcDate(2023, 12, 10, 9),
                  c.periodicityType);
        // Created once the plan is stored, so only the pass meets it. ABORT undoes just the
        // refused statement; in the J1 case the transaction row must be absent as well, though its
        // own insert isn't the one refused.
        ASSERT_EQ(exec("CREATE TRIGGER `refuse` " + c.trigger +
                       " BEGIN SELECT RAISE(ABORT, 'refused'); END"),
                  SQLITE_DONE);
        const double before = cash->sum();
        runPass();
        EXPECT_EQ(bookedKeys(c.plan), c.bookedFirst);
        EXPECT_DOUBLE_EQ(cash->sum(), before - 10.0 * static_cast<double>(c.bookedFirst.size()));
        expectFiguresMatchARecount(cash);
        // The plan has to keep its automatic class, or the next pass would no longer find it as a
        // plan.
        if (c.periodicityType == 0) {
            auto plan = transactions->getObjectFromBase(c.plan);
            ASSERT_TRUE(plan);
            EXPECT_EQ(plan->transactionClassType(), Transaction::kClassAutomatic);
        }
        for (const std::string& key : c.bookedAfter) {
            const bool booked =
                std::find(c.bookedFirst.begin(), c.bookedFirst.end(), key) != c.bookedFirst.end();
            // Once-only plans are left out because they are booked under the plan's own key, which
            // already has a journal entry from storing the plan.
            if (!booked && c.periodicityType != 0) {
                EXPECT_EQ(count("SELECT COUNT(*) FROM `sync` WHERE `itemId` = '" + key + "'"), 0)
                    << key;
            }
        }

        // Lifts the refusal for the second pass and frees the trigger's name for the next case.
        // `before` still dates from ahead of the first pass, so the drop checked below is the
        // total.
        exec("DROP TRIGGER `refuse`");
        runPass();
        EXPECT_EQ(bookedKeys(c.plan), c.bookedAfter);
        EXPECT_DOUBLE_EQ(cash->sum(), before - 10.0 * static_cast<double>(c.bookedAfter.size()));
        expectFiguresMatchARecount(cash);
    }
}

TEST_F(AutomaticTransactionTest, AnEditOfAWaitingPlanStartsThePassOver) {
    // Newest first: A is booked before B.
    storePlan("A", utcDate(2024, 1, 10, 9), 4);
    auto b = storePlan("B", utcDate(2023, 12, 20, 9), 4);
    // `added` tells the test that A's first row is in; `edited` holds the booking thread until the
    // edit is stored. Together they place the edit while B is still waiting its turn.
    Gate added, edited;
    int passNotices = 0;
    auto passObserver = std::make_shared<fnd::Object>();
    onFirstAdd([&] {
        added.open();
        EXPECT_TRUE(edited.wait());
    });
    transactions->registerAutomaticTransactions();
    ASSERT_TRUE(added.wait());
    // B was read with the sum 10; the pass must read it again to book 25.
    b->setSum(25);
    b->splitArray().front()->setSum(25);
    ASSERT_TRUE(transactions->editObject(b, {.perform = false}).ok());
    // This flag, read while the pass is still held, is how the edit asks it to start over.
    EXPECT_TRUE(transactions->needRegisterAutoTransactions.load());
    fnd::testing::drainMainQueue();
    // Added after draining, so the edit's own notice isn't counted. Starting over must still end
    // in a single notice, and must not book A's dates again.
    transactions->addTarget(passObserver, [&passNotices] { ++passNotices; });
    edited.open();
    transactions->getAutoTransactionsQueue()->waitUntilAllOperationsAreFinished();
    fnd::testing::drainMainQueue();

    EXPECT_EQ(bookedKeys("A"),
              (std::vector<std::string>{"A.20240110", "A.20240210", "A.20240310"}));
    const std::vector<std::string> booked = bookedKeys("B");
    ASSERT_EQ(booked.size(), 3u);
    for (const std::string& key : booked) {
        EXPECT_DOUBLE_EQ(transactions->getObjectFromBase(key)->sum(), 25) << key;
    }
    expectFiguresMatchARecount(cash);
    EXPECT_EQ(passNotices, 1);
    EXPECT_FALSE(transactions->needRegisterAutoTransactions.load());
    EXPECT_FALSE(transactions->runRegisterAuto.load());
}

TEST_F(AutomaticTransactionTest, ClosingDuringAPassStopsItAfterTheCurrentPlan) {
    storePlan("A", utcDate(2024, 1, 10, 9), 4);
    storePlan("B", utcDate(2023, 12, 20, 9), 4);
    fnd::testing::drainMainQueue();
    const int noticesBefore = notices;
    Gate added;
    onFirstAdd([&] {
        added.open();
        // Holds the pass until the closing thread has asked it to stop.
        for (int spins = 0; spins < 20000 && transactions->stopRegisterAuto.load() == 0; ++spins) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(transactions->stopRegisterAuto.load(), 1);
    });
    transactions->registerAutomaticTransactions();
    ASSERT_TRUE(added.wait());
    std::thread closing([&] { transactions->stopAllOperations(); });
    closing.join();
    fnd::testing::drainMainQueue();

    // The plan being booked is finished; the next one is not started.
    EXPECT_EQ(bookedKeys("A").size(), 3u);
    EXPECT_TRUE(bookedKeys("B").empty());
    EXPECT_EQ(transactions->stopRegisterAuto.load(), 0);
    EXPECT_FALSE(transactions->runRegisterAuto.load());
    EXPECT_FALSE(transactions->needRegisterAutoTransactions.load());
    EXPECT_FALSE(transactions->blockReloadNotification.load());
    EXPECT_FALSE(transactions->autoTransactionsArray);
    // No notice is sent for a stopped pass, although A's rows were written.
    EXPECT_EQ(notices - noticesBefore, 0);
    expectFiguresMatchARecount(cash);

    // A stop leaves nothing behind: the next pass books the rest.
    TransactionLogic::setWriteHooks(savedWriteHooks);
    runPass();
    EXPECT_EQ(bookedKeys("B").size(), 3u);
    EXPECT_EQ(bookedKeys("A").size(), 3u);
    expectFiguresMatchARecount(cash);
}

TEST_F(AutomaticTransactionTest, AStopReachesAPassThatHasNotStartedYet) {
    storePlan("A", utcDate(2024, 1, 10, 9), 4);
    auto queue = transactions->getAutoTransactionsQueue();
    // Suspending the queue leaves the pass queued but not begun, which is the state the stop has
    // to reach.
    queue->setSuspended(true);
    transactions->registerAutomaticTransactions();
    ASSERT_EQ(queue->operationCount(), 1u);
    // A thread of its own is needed: the call waits for the suspended queue, and on the test's
    // thread it would block the line that resumes it.
    std::thread closing([&] { transactions->stopAllOperations(); });
    // The closing thread asks for the stop, then waits for the suspended queue.
    for (int spins = 0; spins < 20000 && transactions->stopRegisterAuto.load() == 0; ++spins) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Resumed only after the wait for the stop flag, so the pass doesn't slip through before it is
    // asked to stop.
    queue->setSuspended(false);
    closing.join();
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(bookedKeys("A").empty());
    EXPECT_EQ(transactions->stopRegisterAuto.load(), 0);
}

TEST_F(AutomaticTransactionTest, AProfileSwitchStopsTheRunBeforeItsNextWrite) {
    storePlan("A", utcDate(2024, 1, 10, 9), 4);
    storePlan("B", utcDate(2023, 12, 20, 9), 4);
    const std::string key = provider->accountPrimaryKey();
    fnd::testing::drainMainQueue();
    const int noticesBefore = notices;
    // Changes the provider's profile key right after the run's first row. Unlike a stop, this ends
    // the run within plan A: 10 January is booked, 10 February is not.
    onFirstAdd([&] { provider->setAccountPrimaryKey("another profile"); });
    transactions->registerAutomaticTransactionsInBackground();
    provider->setAccountPrimaryKey(key);

    EXPECT_EQ(bookedKeys("A"), std::vector<std::string>{"A.20240110"});
    EXPECT_TRUE(bookedKeys("B").empty());
    // Nothing handled in a profile that is still open counts as booked.
    fnd::testing::drainMainQueue();
    EXPECT_EQ(notices - noticesBefore, 0);
    expectFiguresMatchARecount(cash);
}

TEST_F(AutomaticTransactionTest, RequestsWhileARunIsGoingAreDropped) {
    auto queue = transactions->getAutoTransactionsQueue();
    queue->setSuspended(true);
    transactions->registerAutomaticTransactions();
    transactions->registerAutomaticTransactions();
    EXPECT_EQ(queue->operationCount(), 2u) << "queued behind a queued request";
    // Set by hand, since the suspended queue keeps a real run from starting and setting it.
    transactions->runRegisterAuto.store(true);
    transactions->registerAutomaticTransactions();
    EXPECT_EQ(queue->operationCount(), 2u) << "dropped while one runs";
    transactions->runRegisterAuto.store(false);
    queue->setSuspended(false);
    queue->waitUntilAllOperationsAreFinished();
}

TEST_F(AutomaticTransactionTest, ASinglePlanIsBookedAsARunOfItsOwn) {
    auto plan = storePlan("M1", utcDate(2023, 12, 10, 9), 4);
    auto online = storePlan("B1", utcDate(2023, 12, 10, 9), 4);
    auto bank = addAccount("BANK", Balance::kCashFlow, 0);
    bank->setOnlineAccount(std::make_shared<testing::TestBankAccount>());
    // Changed on the object alone, with no edit stored; the call below is handed this same object.
    online->setCashFlow(bank);
    auto future = storePlan("F1", utcDate(2024, 4, 10, 9), 4);

    struct Case {
        const char* name;
        std::shared_ptr<Transaction> plan;
        bool editWaiting;  // an edit asked the pass to start over
        bool expected;
        size_t booked;
    };
    // The order matters: the first case must leave M1 unbooked, and the last one relies on the
    // four rows (10 December to 10 March) from the case before. The result tells whether this call
    // booked something, so it is false there although four rows exist.
    const Case cases[] = {
        {"an edit waits for the pass", plan, true, false, 0},
        {"online banking", online, false, false, 0},
        {"not due", future, false, false, 0},
        {"due", plan, false, true, 4},
        {"due again: every date has its row", plan, false, false, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        transactions->needRegisterAutoTransactions.store(c.editWaiting);
        fnd::testing::drainMainQueue();
        const int noticesBefore = notices;
        EXPECT_EQ(transactions->registerAutomaticTransaction(c.plan, true), c.expected);
        transactions->needRegisterAutoTransactions.store(false);
        fnd::testing::drainMainQueue();
        EXPECT_EQ(bookedKeys(c.plan->primaryKey()).size(), c.booked);
        EXPECT_EQ(notices - noticesBefore, c.expected ? 1 : 0);
        EXPECT_FALSE(transactions->blockReloadNotification.load());
    }
    // With nothing due, the run mark must still be clear afterwards, or later requests would be
    // dropped as if a run were going.
    transactions->registerAutomaticTransactionInBackground(future, true);
    EXPECT_FALSE(transactions->runRegisterAuto.load());
    expectFiguresMatchARecount(cash);
}

}  // namespace
}  // namespace orv
