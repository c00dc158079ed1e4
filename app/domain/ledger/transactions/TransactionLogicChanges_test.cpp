/*
 * Tests what TransactionLogic does when a transaction is added, edited or deleted, beyond writing
 * its row. The fixture records posted notices and hook calls in vectors, while row and journal
 * state is read back with SQL from the test ledger's SQLite tables. Most tests make a change and
 * compare these records; others first block writes to one table, or wrap the change in an outer
 * savepoint, to see what is undone or held back. Changes that finish on the main queue need
 * drainMainQueue before their rows are read.
 */
#include <gtest/gtest.h>

#include <memory>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/domain/ledger/accounts/ClassTypeLogic.h"
#include "app/domain/ledger/testing/LedgerTestSupport.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/ClassType.h"
#include "app/core/model/Periodicity.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/testing/TransactionTestSupport.h"
#include "platform/foundation/NotificationCenter.h"

namespace orv {
namespace {

constexpr const char* kAddedNotice = "TransactionWasAddedNotification";
constexpr const char* kEditedNotice = "TransactionWasEditedNotification";
constexpr const char* kDeletedNotice = "TransactionWasDeletedNotification";

// Collects the side effects of each write. The observers and hooks capture this fixture and append
// to its vectors, so a test clears a vector before the step it wants to measure.
class TransactionChangesTest : public testing::LedgerTest {
protected:
    // The base SetUp has to come first, because provider is used straight after it. Observers are
    // registered before a test makes its first change, so no notice is missed.
    void SetUp() override {
        LedgerTest::SetUp();
        transactions = provider->getLogic<TransactionLogic>();
        ASSERT_TRUE(transactions);
        for (const char* name : {kAddedNotice, kEditedNotice, kDeletedNotice}) {
            tokens.push_back(fnd::NotificationCenter::defaultCenter().addObserver(
                name, [this](const fnd::Notification& notice) {
                    // A notice without a transaction is recorded with a null object, so a test
                    // that compares objects fails on it instead of crashing here.
                    const auto* held = notice.userInfo.find("transaction");
                    posted.push_back({notice.name, held ? held->object() : nullptr});
                }));
        }
        TransactionWriteHooks hooks;
        hooks.deleteOfxLine = [this](BaseProvider&, const std::string& importId) {
            ofxLinesDeleted.push_back(importId);
            // Returns whatever the test put in ofxLineResult, so one test can make the statement
            // line's deletion fail while the others leave it succeeding.
            return ofxLineResult;
        };
        hooks.deleteImportLog = [this](BaseProvider&, const std::string& key) {
            importLogsDeleted.push_back(key);
            return fnd::Status();
        };
        hooks.reminderAdded = [this](TransactionLogic&, const std::shared_ptr<Transaction>&) {
            reminders.push_back("add");
        };
        hooks.reminderEdited = [this](TransactionLogic&, const std::shared_ptr<Transaction>&) {
            reminders.push_back("edit");
        };
        hooks.reminderDeleted = [this](TransactionLogic&, const std::shared_ptr<Transaction>&) {
            reminders.push_back("delete");
        };
        TransactionLogic::setWriteHooks(std::move(hooks));
    }
    // The hooks are static on TransactionLogic and the observers sit in the default center, so
    // both outlive the test. They capture this and have to be removed before the fixture is
    // destroyed, or a later test's write would call into a dead object.
    void TearDown() override {
        TransactionLogic::setWriteHooks({});
        for (const auto& token : tokens) {
            fnd::NotificationCenter::defaultCenter().removeObserver(token);
        }
        LedgerTest::TearDown();
    }

    // Builds the transaction in memory only; the test decides when to add it. The default sum of
    // 10 is relied on by later checks, such as the one that a failed edit leaves 10 stored.
    std::shared_ptr<Transaction> transaction(int32_t classType, double sum = 10) {
        auto t = Transaction::create();
        t->setTransactionClassType(classType);
        t->setSum(sum);
        return t;
    }
    int64_t rows(const std::string& key) {
        return count("SELECT COUNT(*) FROM `transactions` WHERE `primaryKey` = '" + key + "'");
    }
    // The action of the key's journal entry, -1 without one.
    int64_t journalAction(const std::string& key) {
        return count("SELECT `action` FROM `sync` WHERE `itemId` = '" + key + "'");
    }
    // Drops the objects but keeps the order of posting, so comparisons check sequence and repeats
    // as well as names.
    std::vector<std::string> postedNames() const {
        std::vector<std::string> names;
        for (const auto& [name, object] : posted) {
            names.push_back(name);
        }
        return names;
    }

    struct Posted {
        std::string name;
        fnd::ObjectPtr object;
    };
    std::shared_ptr<TransactionLogic> transactions;
    std::vector<fnd::NotificationObserverToken> tokens;
    std::vector<Posted> posted;
    std::vector<std::string> ofxLinesDeleted, importLogsDeleted, reminders;
    // The default value is a success; a test assigns an error here to make an OFX delete fail.
    fnd::Status ofxLineResult;
};

TEST_F(TransactionChangesTest, RegisteredChangesPostTheirNoticeWithTheTransaction) {
    struct Case {
        int32_t classType;
        std::vector<std::string> expected;
    };
    // Each case goes through four changes: add, edit, edit with the deleted flag set, delete. For
    // a registered transaction that gives added, edited, deleted, deleted; the other classes
    // listed post nothing.
    const std::vector<Case> cases = {
        {Transaction::kClassRegistered,
         {kAddedNotice, kEditedNotice, kDeletedNotice, kDeletedNotice}},
        {Transaction::kClassPlanned, {}},
        {Transaction::kClassAutomatic, {}},
        {Transaction::kClassImported, {}},
        {Transaction::kClassFrequent, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.classType);
        posted.clear();
        reminders.clear();
        auto t = transaction(c.classType);
        ASSERT_TRUE(transactions->addObject(t).ok());
        t->setSum(11);
        ASSERT_TRUE(transactions->editObject(t).ok());
        // Marking it deleted is told as a deletion.
        t->setIsDeleted(true);
        ASSERT_TRUE(transactions->editObject(t).ok());
        ASSERT_TRUE(transactions->deleteObject(t).ok());
        EXPECT_EQ(postedNames(), c.expected);
        for (const auto& notice : posted) {
            EXPECT_EQ(notice.object, t);
        }
        // The reminder hooks run for every class in the table, including those that post no
        // notice. Unlike the notices, they see the change that sets the deleted flag as a plain
        // edit.
        EXPECT_EQ(reminders, (std::vector<std::string>{"add", "edit", "edit", "delete"}));
    }
}

// While an outer savepoint is open, notices are held back: its commit releases them in order and
// its rollback drops them.
TEST_F(TransactionChangesTest, NoticesOfChangesInsideAnOuterSavepointWaitForItsCommit) {
    struct Case {
        const char* name;
        std::function<void(const std::shared_ptr<Transaction>&)> change;
        bool commit;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"add",
         [&](const auto& t) { ASSERT_TRUE(transactions->addObject(t).ok()); },
         true,
         {kAddedNotice}},
        {"add rolled back",
         [&](const auto& t) { ASSERT_TRUE(transactions->addObject(t).ok()); },
         false,
         {}},
        {"edit to deleted then delete",
         [&](const auto& t) {
             ASSERT_TRUE(transactions->addObject(t).ok());
             t->setIsDeleted(true);
             ASSERT_TRUE(transactions->editObject(t).ok());
             ASSERT_TRUE(transactions->deleteObject(t).ok());
         },
         true,
         {kAddedNotice, kDeletedNotice, kDeletedNotice}},
        // A change that fails inside the savepoint posts nothing, the others still do.
        {"failed insert",
         [&](const auto& t) {
             // The failed insert must leave the outer savepoint usable. The second transaction is
             // added inside the same savepoint, and its notice is the single one expected after
             // the commit.
             failWritesTo("transactions");
             EXPECT_FALSE(transactions->addObject(t).ok());
             allowWritesTo("transactions");
             ASSERT_TRUE(transactions->addObject(transaction(Transaction::kClassRegistered)).ok());
         },
         true,
         {kAddedNotice}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        posted.clear();
        const int64_t entries = journalRows();
        auto t = transaction(Transaction::kClassRegistered);
        ASSERT_TRUE(provider->beginTransaction());
        c.change(t);
        // Checked before the outer savepoint is closed; a notice here would tell observers of a
        // change that could still be rolled back.
        EXPECT_TRUE(posted.empty());
        if (c.commit) {
            ASSERT_TRUE(provider->commitTransaction());
        } else {
            ASSERT_TRUE(provider->rollbackTransaction());
            // The journal entry goes with the row: after a rollback the journal is as long as it
            // was before the savepoint began.
            EXPECT_EQ(journalRows(), entries);
        }
        EXPECT_EQ(postedNames(), c.expected);
        // This looks at t alone. In the failed insert case the journaled transaction is the other
        // one, so t has no entry and gives -1, just as after the rollback. The add, edit and
        // delete sequence ends with the delete action.
        EXPECT_EQ(journalAction(t->primaryKey()),
                  std::string(c.name) == "edit to deleted then delete" ? Sync::kActionDelete
                  : c.commit && std::string(c.name) == "add"           ? Sync::kActionAdd
                                                                       : -1);
    }
}

TEST_F(TransactionChangesTest, NoticesArePostedOnTheSavingThread) {
    // A default thread id equals no running thread's id, so the final comparison also fails if the
    // notice never arrives.
    std::thread::id postedOn;
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        kAddedNotice, [&](const fnd::Notification&) { postedOn = std::this_thread::get_id(); });
    std::thread::id savedOn;
    // Joining at once makes both ids visible to the test thread before they are compared. The main
    // queue is not drained, so a notice deferred to it would not count.
    std::thread([&] {
        savedOn = std::this_thread::get_id();
        EXPECT_TRUE(transactions->addObject(transaction(Transaction::kClassRegistered)).ok());
    }).join();
    fnd::NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(postedOn, savedOn);
}

TEST_F(TransactionChangesTest, DeleteRemovesTheRowForGoodAndJournalsUnlessASettledBankImport) {
    // The expected columns hold two separate rules. The delete is journaled unless the import is
    // online banking and no longer pending; the statement line is removed only when the import
    // type is OFX and the class is imported.
    struct Case {
        int32_t importType;
        bool pending;
        int32_t classType;
        bool journaled;
        bool ofxLine;
    };
    const std::vector<Case> cases = {
        {0, false, Transaction::kClassRegistered, true, false},
        {Transaction::kImportOFX, false, Transaction::kClassImported, true, true},
        // An OFX id on a transaction the user registered keeps its statement line.
        {Transaction::kImportOFX, false, Transaction::kClassRegistered, true, false},
        {Transaction::kImportCSV, false, Transaction::kClassImported, true, false},
        {Transaction::kImportOnlineBanking, true, Transaction::kClassImported, true, false},
        {Transaction::kImportOnlineBanking, false, Transaction::kClassImported, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.importType << " pending " << c.pending << " class " << c.classType);
        ofxLinesDeleted.clear();
        importLogsDeleted.clear();
        auto t = transaction(c.classType);
        t->setImportType(c.importType);
        // Built from the primary key, so each case has its own import id and the hook's argument
        // can be tied to this transaction.
        t->setImportId(std::string("IMP-") + t->primaryKey());
        t->setIsPending(c.pending);
        ASSERT_TRUE(transactions->addObject(t).ok());
        // Pins the starting action. A delete that is not journaled then shows as an entry still
        // saying add, which is what the settled online banking case expects.
        ASSERT_EQ(journalAction(t->primaryKey()), Sync::kActionAdd);
        ASSERT_TRUE(transactions->deleteObject(t).ok());
        EXPECT_EQ(rows(t->primaryKey()), 0);
        EXPECT_EQ(journalAction(t->primaryKey()),
                  c.journaled ? Sync::kActionDelete : Sync::kActionAdd);
        EXPECT_EQ(ofxLinesDeleted, c.ofxLine ? std::vector<std::string>{*t->importId()}
                                             : std::vector<std::string>{});
        // This hook is handed the primary key, not the import id, and runs in every case, even for
        // the transaction with import type 0.
        EXPECT_EQ(importLogsDeleted, std::vector<std::string>{t->primaryKey()});
        EXPECT_FALSE(transactions->getTransaction(t->primaryKey()));
    }
}

// A change is all or nothing: whichever write fails, the rows, journal entries and default class
// set earlier in the same change are undone, and no observer or reminder hears of it.
TEST_F(TransactionChangesTest, AFailedChangeLeavesNoRowEntryNoticeOrDefaultClass) {
    auto classes = provider->getLogic<ClassTypeLogic>();
    ASSERT_TRUE(classes && classes->fillNewDatabase().ok());
    auto business = std::dynamic_pointer_cast<ClassType>(
        classes->getObject(ClassTypeLogic::kBusinessPrimaryKey));
    ASSERT_TRUE(business);
    const int64_t entriesBefore = journalRows();

    // Each write inside the change fails once: the row, the rule, the split lines.
    for (const std::string table : {"transactions", "periodicity", "splitTransaction"}) {
        SCOPED_TRACE(table);
        failWritesTo(table);
        auto t = transaction(Transaction::kClassRegistered);
        // Business is not the default class here, so the add would also switch the default. That
        // gives the rollback one more thing to undo.
        t->setClassType(business);
        auto rule = Periodicity::create();
        rule->setPeriodicityType(4);
        t->setPeriodicity(rule);
        // A split line is needed so that the add writes to splitTransaction; without one the third
        // pass would have no write to fail.
        t->addCategories(nullptr)->setSum(10);
        EXPECT_FALSE(transactions->addObject(t).ok());
        allowWritesTo(table);
        EXPECT_EQ(rows(t->primaryKey()), 0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM `periodicity` WHERE `primaryKey` = '" +
                        rule->primaryKey() + "'"),
                  0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM `splitTransaction`"), 0);
        // Compared with the count taken after the class types were filled in, so entries written
        // before the failing table was reached must be gone too.
        EXPECT_EQ(journalRows(), entriesBefore);
        EXPECT_FALSE(classes->isDefault(*business));
        // Asks the provider as well as the table, so the failed transaction must not be found by
        // its key either way.
        EXPECT_FALSE(provider->getObject(t->primaryKey(), "Transaction"));
    }
    // The journal entry fails last, after the class was made the default: the table and the
    // profile's default stay as they were.
    classes->getDefaultClassType();
    failWritesTo("sync");
    auto late = transaction(Transaction::kClassRegistered);
    late->setClassType(business);
    EXPECT_FALSE(transactions->addObject(late).ok());
    allowWritesTo("sync");
    EXPECT_EQ(rows(late->primaryKey()), 0);
    EXPECT_FALSE(classes->isDefault(*business));
    ASSERT_TRUE(provider->defaultClassType());
    EXPECT_EQ(provider->defaultClassType()->primaryKey(), ClassTypeLogic::kPersonalPrimaryKey);
    // Covers all four failed adds above. It has to stand before the OFX part, whose add succeeds
    // and posts a notice.
    EXPECT_TRUE(posted.empty());
    EXPECT_TRUE(reminders.empty());

    // The statement line of an OFX import fails to go: the transaction stays.
    auto imported = transaction(Transaction::kClassImported);
    imported->setImportType(Transaction::kImportOFX);
    imported->setImportId(std::string("FIT-1"));
    ASSERT_TRUE(transactions->addObject(imported).ok());
    // The hook now reports an error, which must stop the delete as a whole: the row stays and its
    // journal entry still says add.
    ofxLineResult = fnd::Error("Ofx", 1);
    EXPECT_FALSE(transactions->deleteObject(imported).ok());
    EXPECT_EQ(rows(imported->primaryKey()), 1);
    EXPECT_EQ(journalAction(imported->primaryKey()), Sync::kActionAdd);
}

// Add and edit treat the default class differently. An add writes the class table only if the
// transaction's class is not yet the default; an edit writes it even when nothing would change.
TEST_F(TransactionChangesTest, AddMakesAnotherClassTheDefaultAndEditAlwaysSetsIt) {
    auto classes = provider->getLogic<ClassTypeLogic>();
    ASSERT_TRUE(classes && classes->fillNewDatabase().ok());
    auto personal = std::dynamic_pointer_cast<ClassType>(
        classes->getObject(ClassTypeLogic::kPersonalPrimaryKey));
    auto business = std::dynamic_pointer_cast<ClassType>(
        classes->getObject(ClassTypeLogic::kBusinessPrimaryKey));
    ASSERT_TRUE(personal && business && classes->isDefault(*personal));

    // With the class table closed to updates, only a change that sets the default fails.
    failWritesTo("classType", "UPDATE");
    auto t = transaction(Transaction::kClassRegistered);
    t->setClassType(personal);
    EXPECT_TRUE(transactions->addObject(t).ok());
    t->setSum(5);
    EXPECT_FALSE(transactions->editObject(t).ok());
    // The edit's sum of 5 is undone together with the failed class update, so the 10 from the add
    // is still stored.
    EXPECT_EQ(
        count("SELECT `sum` FROM `transactions` WHERE `primaryKey` = '" + t->primaryKey() + "'"),
        10);
    allowWritesTo("classType", "UPDATE");

    auto other = transaction(Transaction::kClassRegistered);
    other->setClassType(business);
    ASSERT_TRUE(transactions->addObject(other).ok());
    EXPECT_TRUE(classes->isDefault(*business));
    EXPECT_FALSE(classes->isDefault(*personal));
    // The add of other made business the default, so this edit, now allowed to write, moves it
    // back to the class of t. It shows the default following the last saved transaction.
    ASSERT_TRUE(transactions->editObject(t).ok());
    EXPECT_TRUE(classes->isDefault(*personal));
}

TEST_F(TransactionChangesTest, ThePeriodicityIsWrittenAndRemovedWithItsTransaction) {
    auto t = transaction(Transaction::kClassPlanned);
    auto rule = Periodicity::create();
    rule->setPeriodicityType(4);
    t->setPeriodicity(rule);
    ASSERT_TRUE(transactions->addObject(t).ok());
    // Built once because the same count is needed before and after the delete, and the rule's key
    // does not depend on the transaction's row.
    const std::string ruleRows =
        "SELECT COUNT(*) FROM `periodicity` WHERE `primaryKey` = '" + rule->primaryKey() + "'";
    EXPECT_EQ(count(ruleRows), 1);
    EXPECT_EQ(text("SELECT `periodicityPrimaryKey` FROM `transactions` WHERE `primaryKey` = '" +
                   t->primaryKey() + "'"),
              rule->primaryKey());
    ASSERT_TRUE(transactions->deleteObject(t).ok());
    EXPECT_EQ(count(ruleRows), 0);
}

// 15 March 2024 00:00 UTC.
constexpr int64_t kMarch15 = 1710460800;

TEST_F(TransactionChangesTest, EndingASeriesFromALaterOccurrenceEndsItTwelveHoursBefore) {
    auto master = transaction(Transaction::kClassPlanned);
    // 29 days before 15 March plus 43200 seconds is 15 February at 12:00 UTC, which makes the 15
    // March occurrence below a later one in the series.
    master->setDate(fnd::Date(static_cast<double>(kMarch15 - 29 * 86400 + 43200)));
    auto rule = Periodicity::create();
    rule->setPeriodicityType(4);
    master->setPeriodicity(rule);
    ASSERT_TRUE(transactions->addObject(master).ok());

    auto occurrence = master->createOccurrenceAtDate(fnd::Date(double(kMarch15 + 43200)));
    ASSERT_TRUE(occurrence && occurrence != master);
    // Ending from a later occurrence keeps the master and sets the rule's end date. The occurrence
    // is at 12:00 on 15 March, so twelve hours earlier is 00:00 that day, exactly kMarch15.
    transactions->deleteAllPlanTransaction(occurrence);
    fnd::testing::drainMainQueue();
    EXPECT_EQ(rows(master->primaryKey()), 1);
    EXPECT_EQ(count("SELECT `endDate` FROM `periodicity` WHERE `primaryKey` = '" +
                    rule->primaryKey() + "'"),
              kMarch15);

    // From the first occurrence the master goes.
    auto first = master->createOccurrenceAtDate(*master->date());
    transactions->deleteAllPlanTransaction(first);
    fnd::testing::drainMainQueue();
    EXPECT_EQ(rows(master->primaryKey()), 0);
}

TEST_F(TransactionChangesTest, EndingAnAutomaticSeriesDropsItsLaterOccurrencesOnTheirOwnDay) {
    // Taken from the current time, because the result depends on which occurrences lie ahead. The
    // master starts ten days before tomorrow, so nine days ago.
    const int64_t tomorrow = static_cast<int64_t>(fnd::Date::now().timeIntervalSince1970()) + 86400;
    auto master = transaction(Transaction::kClassAutomatic);
    master->setDate(fnd::Date(double(tomorrow - 10 * 86400)));
    auto rule = Periodicity::create();
    rule->setPeriodicityType(1);
    master->setPeriodicity(rule);
    ASSERT_TRUE(transactions->addObject(master).ok());
    // Registered occurrences: one past, one ahead on its day, one ahead moved a day later.
    const auto occurrenceRow = [&](const std::string& key, int64_t planDate, int64_t date) {
        ASSERT_EQ(exec("INSERT INTO `transactions` (`primaryKey`, `transactionClassType`, "
                       "`planPrimaryKey`, `planDate`, `date`) VALUES ('" +
                       key + "', 0, '" + master->primaryKey() + "', " + std::to_string(planDate) +
                       ", " + std::to_string(date) + ")"),
                  SQLITE_DONE);
    };
    occurrenceRow("PAST", tomorrow - 2 * 86400, tomorrow - 2 * 86400);
    occurrenceRow("AHEAD", tomorrow, tomorrow);
    // Planned for one day after tomorrow but dated two days after. The mismatch is what spares it
    // below, although it lies ahead like AHEAD.
    occurrenceRow("MOVED", tomorrow + 86400, tomorrow + 2 * 86400);

    transactions->deleteAllPlanTransaction(master->createOccurrenceAtDate(*master->date()));
    fnd::testing::drainMainQueue();
    EXPECT_EQ(rows(master->primaryKey()), 0);
    // PAST is dated yesterday, before the present, so ending the series leaves it alone even
    // though it started from the first occurrence.
    EXPECT_EQ(count("SELECT `isDeleted` FROM `transactions` WHERE `primaryKey` = 'PAST'"), 0);
    // An occurrence keeps its row, marked deleted.
    EXPECT_EQ(count("SELECT `isDeleted` FROM `transactions` WHERE `primaryKey` = 'AHEAD'"), 1);
    EXPECT_EQ(count("SELECT `isDeleted` FROM `transactions` WHERE `primaryKey` = 'MOVED'"), 0);
}

TEST_F(TransactionChangesTest, DeletedOccurrencesSuggestionsAndOpeningsStayAsDeletedRows) {
    auto master = transaction(Transaction::kClassPlanned);
    master->setDate(fnd::Date(double(kMarch15)));
    auto rule = Periodicity::create();
    rule->setPeriodicityType(4);
    master->setPeriodicity(rule);
    ASSERT_TRUE(transactions->addObject(master).ok());
    auto occurrence = master->createOccurrenceAtDate(fnd::Date(double(kMarch15 + 31 * 86400)));
    // The occurrence was never added, yet deleting it writes a row. That row records that this one
    // date of the series is gone, while the master stays.
    ASSERT_TRUE(transactions->deleteCurrentPlanTransactionOnBase(occurrence).ok());
    const std::string occurrenceKey = occurrence->primaryKey();
    // Packs two columns into one number: 1 means the deleted flag is set and the class is 0, the
    // registered class, no longer planned.
    EXPECT_EQ(count("SELECT `isDeleted` + 10 * `transactionClassType` FROM `transactions` "
                    "WHERE `primaryKey` = '" +
                    occurrenceKey + "'"),
              1);
    // The planned date is kept, so the deleted row still says which occurrence it stands for: 15
    // April, 31 days after the master.
    EXPECT_EQ(
        count("SELECT `planDate` FROM `transactions` WHERE `primaryKey` = '" + occurrenceKey + "'"),
        kMarch15 + 31 * 86400);
    // The deleted occurrence has a rule row of its own with type 0, not the master's type 4. The
    // join also proves that this row exists, since no row would give -1.
    EXPECT_EQ(count("SELECT p.`periodicityType` FROM `periodicity` p JOIN `transactions` t ON "
                    "t.`periodicityPrimaryKey` = p.`primaryKey` WHERE t.`primaryKey` = '" +
                    occurrenceKey + "'"),
              0);

    auto suggestion = transaction(Transaction::kClassFrequent);
    // The suggestion was never saved either; its deletion writes it as a deleted row of class 0.
    transactions->deleteFrequentTransaction(suggestion);
    fnd::testing::drainMainQueue();
    EXPECT_EQ(count("SELECT `isDeleted` + 10 * `transactionClassType` FROM `transactions` "
                    "WHERE `primaryKey` = '" +
                    suggestion->primaryKey() + "'"),
              1);

    auto opening = transaction(Transaction::kClassRegistered, 250);
    opening->setTransactionTypeIdentifier(Transaction::kOpeningBalance);
    ASSERT_TRUE(transactions->addObject(opening).ok());
    posted.clear();
    ASSERT_TRUE(transactions->deleteRegisteredTransactionDirect(opening).ok());
    // One number checks three columns: type 0, deleted flag 1 and sum 0 give 10. Had the sum of
    // 250 been kept, the result would be 260 or more.
    EXPECT_EQ(count("SELECT `transactionType` * 100 + `isDeleted` * 10 + `sum` FROM "
                    "`transactions` WHERE `primaryKey` = '" +
                    opening->primaryKey() + "'"),
              10);
    EXPECT_EQ(postedNames(), std::vector<std::string>{kDeletedNotice});

    // The contrast to the opening balance: an ordinary registered transaction deleted by the same
    // call loses its row.
    auto plain = transaction(Transaction::kClassRegistered);
    ASSERT_TRUE(transactions->addObject(plain).ok());
    ASSERT_TRUE(transactions->deleteRegisteredTransactionDirect(plain).ok());
    EXPECT_EQ(rows(plain->primaryKey()), 0);
}

TEST_F(TransactionChangesTest, DeletingABankTransactionKeepsTheBankBalanceUnlessItIsAnAdjustment) {
    std::vector<double> adjustedTo;
    // Starts from a copy of the installed hooks, so the fixture's recording hooks stay in place
    // and only the balance hook is added.
    auto hooks = TransactionLogic::writeHooks();
    hooks.updateBalanceAdjustment = [&](const std::shared_ptr<Balance>& account, double sum) {
        EXPECT_EQ(account->primaryKey(), "BANK");
        adjustedTo.push_back(sum);
    };
    TransactionLogic::setWriteHooks(hooks);
    ASSERT_EQ(exec("INSERT INTO `balance` (`primaryKey`, `name`, `balanceType`) VALUES "
                   "('BANK', 'Bank', 0)"),
              SQLITE_DONE);
    for (int32_t type : {Transaction::kIncome, Transaction::kBalanceAdjustment}) {
        SCOPED_TRACE(type);
        adjustedTo.clear();
        auto t = transaction(Transaction::kClassRegistered, 40);
        t->setTransactionTypeIdentifier(type);
        t->setCashFlowPrimaryKey("BANK");
        ASSERT_TRUE(transactions->addObject(t).ok());
        auto account = t->cashFlow();
        ASSERT_TRUE(account);
        // Attaching an online account makes BANK a bank account for this test; without it there
        // would be no bank balance to preserve.
        account->setOnlineAccount(std::make_shared<testing::TestBankAccount>());
        // The balance read before the delete, counted from the rows.
        account->setCalculateSum(false);
        transactions->deleteRegisteredTransaction(t);
        fnd::testing::drainMainQueue();
        EXPECT_EQ(rows(t->primaryKey()), 0);
        // The transaction is the only one on BANK, so the balance before the delete is 40.
        // Deleting the income asks for an adjustment back to 40; deleting an adjustment itself
        // asks for none.
        EXPECT_EQ(adjustedTo,
                  type == Transaction::kIncome ? std::vector<double>{40} : std::vector<double>{});
    }
}

// The logic of the cleared-flag edit's test below: while writing the journal entry of such an
// edit, it saves the same record again in full, as a write nested in the edit would.
class NestedSaveLogic : public TransactionLogic {
public:
    using TransactionLogic::TransactionLogic;
    fnd::Status editSyncForObject(const std::shared_ptr<BaseObject>& record, uint64_t syncAction,
                                  const WriteOptions& options) override {
        // The flag is set before the inner save because that save comes through this override as
        // well; it must not start another one. The outer journal entry is written only after the
        // inner save has returned.
        if (!nested && options.rowWrite == RowWrite::clearedFlag) {
            nested = true;
            nestedStatus = editObject(record, WriteOptions{.perform = false});
        }
        return TransactionLogic::editSyncForObject(record, syncAction, options);
    }
    bool nested = false;
    // Starts as an error, so a nested save that never ran cannot pass for a successful one.
    fnd::Status nestedStatus = fnd::Error("NestedSaveLogic", 0);
};

// A cleared-flag edit writes that one column: what else the record holds in memory stays as
// stored. It is journaled and told as an edit, and a full save nested inside it still writes
// the whole row.
TEST_F(TransactionChangesTest, AClearedFlagEditWritesTheFlagAloneButANestedSaveTheWholeRow) {
    // Joins the flag and four other columns into one string with fixed decimals, so a single
    // comparison shows any column that was written or left alone.
    const auto stored = [this](const std::string& key) {
        return text("SELECT printf('%d|%.2f|%.2f|%.2f|%s', `isCleared`, `sum`, `secondSum`, "
                    "`interest`, `checkNumber`) FROM `transactions` WHERE `primaryKey` = '" +
                    key + "'");
    };
    struct Case {
        const char* name;
        bool nested;
        const char* expected;
    };
    // Every case stores 10, 3, 1 and 100, then changes them in memory to 99, 33, 11 and 7. Alone,
    // the flag edit turns just the leading 0 into 1; with the nested save the new values are
    // stored too.
    const std::vector<Case> cases = {
        {"flag alone", false, "1|10.00|3.00|1.00|100"},
        {"nested full save", true, "1|99.00|33.00|11.00|7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = transaction(Transaction::kClassRegistered, 10);
        t->setSecondSum(3);
        t->setInterest(1);
        t->setCheckNumber("100");
        t->setIsCleared(false);
        ASSERT_TRUE(transactions->addObject(t).ok());
        ASSERT_EQ(stored(t->primaryKey()), "0|10.00|3.00|1.00|100");
        const int64_t journalBefore = journalRows();

        // The nested logic shares the fixture's provider, so both work on the same ledger. The
        // empty pointer in the other branch makes the next line fall back to the fixture's own
        // logic.
        auto logic = c.nested ? std::make_shared<NestedSaveLogic>(provider, "Transaction")
                              : std::shared_ptr<NestedSaveLogic>();
        std::shared_ptr<TransactionLogic> saving = logic ? logic : transactions;
        auto read = std::dynamic_pointer_cast<Transaction>(saving->getObject(t->primaryKey(), false));
        ASSERT_TRUE(read);
        read->setSum(99);
        read->setSecondSum(33);
        read->setInterest(11);
        read->setCheckNumber("7");
        read->setIsCleared(true);
        posted.clear();
        ASSERT_TRUE(saving->saveClearedWithoutOpeningCheck(read).ok());
        if (logic) {
            EXPECT_TRUE(logic->nested);
            EXPECT_TRUE(logic->nestedStatus.ok());
        }
        EXPECT_EQ(stored(t->primaryKey()), c.expected);
        // The edit adds no journal entry: the one left by the add now carries the edit action,
        // also when two saves took place.
        EXPECT_EQ(journalRows(), journalBefore);
        EXPECT_EQ(journalAction(t->primaryKey()), int64_t(Sync::kActionEdit));
        // Each save posts its own edited notice, so the nested case gives two and the plain one
        // gives one.
        EXPECT_EQ(postedNames(), std::vector<std::string>(c.nested ? 2 : 1, kEditedNotice));
    }
}

}  // namespace
}  // namespace orv
