/*
 * Tests TransactionLogic against a test database from both sides: rows inserted with plain SQL are
 * read through the logic, and records saved through it are checked with plain SQL. This keeps a
 * matching mistake in the reading and writing code from hiding itself. Lookups share cached
 * records, so tests that need the stored state use getObjectFromBase or a query. Notices arrive
 * through the main queue, which has to be drained before they are counted. The occurrence tests
 * work around 1706745600, midnight UTC on 1 February 2024.
 */
#include "app/domain/ledger/transactions/TransactionLogic.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/domain/ledger/testing/LedgerTestSupport.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/TransactionType.h"

namespace orv {
namespace {

// Gives a test the logic taken from the provider of LedgerTest, with a target attached that counts
// change notices.
class TransactionLogicTest : public testing::LedgerTest {
protected:
    // The base set-up has to run first, because the provider is used right after it. A failed
    // assertion here keeps the test body from running, so tests can use the logic without checking
    // it for null.
    void SetUp() override {
        LedgerTest::SetUp();
        transactions = provider->getLogic<TransactionLogic>();
        ASSERT_TRUE(transactions);
        observer = std::make_shared<fnd::Object>();
        transactions->addTarget(observer, [this] { ++notices; });
    }

    // A row of the key with the given columns (SQL literals); the others keep their defaults.
    void insertRow(const std::string& key, const std::string& columns = "",
                   const std::string& values = "") {
        // The key is quoted here, but the values are pasted in as they are, so text values must
        // bring their own quotes. For example, insertRow("T1", "`sum`", "4") runs INSERT INTO
        // `transactions` (`primaryKey`, `sum`) VALUES ('T1', 4). A failed insert marks the test as
        // failed but leaves only this helper; the test body carries on.
        ASSERT_EQ(exec("INSERT INTO `transactions` (`primaryKey`" +
                       (columns.empty() ? "" : ", " + columns) + ") VALUES ('" + key + "'" +
                       (values.empty() ? "" : ", " + values) + ")"),
                  SQLITE_DONE);
    }

    std::shared_ptr<TransactionLogic> transactions;
    fnd::ObjectPtr observer;
    // Raised by the callback added in SetUp; read it after drainMainQueue, or a notice still
    // waiting in the queue is missed.
    int notices = 0;
};

// The amounts run 1.5, 2.5, 3.5 up to 7.5 and the keys all differ, so a value read from a
// neighbouring column shows up as a wrong number or text. Among the flags isCleared alone is 0,
// which exposes a mix-up between it and another flag.
TEST_F(TransactionLogicTest, RowReadsEveryColumnByPosition) {
    insertRow("T1",
              "`sum`, `description`, `date`, `transactionType`, `cashFlowPrimaryKey`, "
              "`secondCashFlowPrimaryKey`, `assetsPrimaryKey`, `liabilitiesPrimaryKey`, "
              "`secondSum`, `classTypePrimaryKey`, `interest`, `principal`, `extraPayment`, "
              "`payeePrimaryKey`, `transactionClassType`, `isBalanceChange`, "
              "`periodicityPrimaryKey`, `planPrimaryKey`, `planDate`, `isDeleted`, "
              "`balanceAdjasmentPK`, `isCleared`, `checkNumber`, `userId`, `importId`, "
              "`importType`, `isPending`, `obCashFlowPrimaryKey`, `obSecondCashFlowPrimaryKey`, "
              "`obSum`, `obSecondSum`, `isIncome`, `isHidden`, `obTransactionId`",
              "1.5, 'lunch', 1700000000, 6, 'B1', 'B2', 'B3', 'B4', 2.5, 'CL', 3.5, 4.5, 5.5, "
              "'P1', 3, 1, 'PR', 'M1', 1700003600, 1, 'ADJ', 0, '#12', 'U1', 'IMP', 2, 1, 'OB1', "
              "'OB2', 6.5, 7.5, 1, 1, 'OBT'");
    // The split line is stored before the first lookup, so the check on splitArray holds whether
    // lines are read with the transaction or later.
    ASSERT_EQ(exec("INSERT INTO `splitTransaction` (`primaryKey`, `transactionsPrimaryKey`, "
                   "`categoryPrimaryKey`, `sum`, `index`) VALUES ('L1', 'T1', 'C1', 1.5, 0)"),
              SQLITE_DONE);
    auto t = transactions->getTransaction("T1");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->primaryKey(), "T1");
    EXPECT_DOUBLE_EQ(t->sum(), 1.5);
    EXPECT_EQ(t->description(), "lunch");
    ASSERT_TRUE(t->date());
    EXPECT_DOUBLE_EQ(t->date()->timeIntervalSince1970(), 1700000000);
    EXPECT_EQ(t->transactionTypeIdentifier(), 6);
    EXPECT_EQ(t->cashFlowPrimaryKey(), "B1");
    EXPECT_EQ(t->secondCashFlowPrimaryKey(), "B2");
    EXPECT_EQ(t->assetsPrimaryKey(), "B3");
    EXPECT_EQ(t->liabilitiesPrimaryKey(), "B4");
    EXPECT_DOUBLE_EQ(t->secondSum(), 2.5);
    EXPECT_EQ(t->classTypePrimaryKey(), "CL");
    EXPECT_DOUBLE_EQ(t->interest(), 3.5);
    EXPECT_DOUBLE_EQ(t->principal(), 4.5);
    EXPECT_DOUBLE_EQ(t->extraPayment(), 5.5);
    EXPECT_EQ(t->payeePrimaryKey(), "P1");
    EXPECT_EQ(t->transactionClassType(), 3);
    EXPECT_TRUE(t->isBalanceChange());
    EXPECT_EQ(t->periodicityPrimaryKey(), "PR");
    // Compared with a filled optional, so a missing plan key fails here as well as a wrong one.
    EXPECT_EQ(t->planPrimaryKey(), std::optional<std::string>("M1"));
    ASSERT_TRUE(t->planDate());
    EXPECT_DOUBLE_EQ(t->planDate()->timeIntervalSince1970(), 1700003600);
    EXPECT_TRUE(t->isDeleted());
    EXPECT_EQ(t->balanceAdjasmentPK(), "ADJ");
    EXPECT_FALSE(t->isCleared());
    EXPECT_EQ(t->checkNumber(), "#12");
    EXPECT_EQ(t->userId(), "U1");
    EXPECT_EQ(t->importId(), std::optional<std::string>("IMP"));
    EXPECT_EQ(t->importType(), 2);
    EXPECT_TRUE(t->isPending());
    EXPECT_EQ(t->obCashFlowPrimaryKey(), "OB1");
    EXPECT_EQ(t->obSecondCashFlowPrimaryKey(), "OB2");
    EXPECT_DOUBLE_EQ(t->obSum(), 6.5);
    EXPECT_DOUBLE_EQ(t->obSecondSum(), 7.5);
    // The column is called isIncome, while the field it fills is isIncomeImport.
    EXPECT_TRUE(t->isIncomeImport());
    EXPECT_TRUE(t->isHidden());
    EXPECT_EQ(t->obTransactionId(), "OBT");
    // The size is asserted, not just expected, because the next line indexes the first element.
    ASSERT_EQ(t->splitArray().size(), 1u);
    EXPECT_EQ(t->splitArray()[0]->primaryKey(), "L1");

    // Empty and NULL keys name no account; date 0 is no date.
    insertRow("T2", "`cashFlowPrimaryKey`, `secondCashFlowPrimaryKey`, `date`", "'', NULL, 0");
    // T2 covers both ways a key can be absent: the first account column holds an empty string, the
    // second NULL.
    auto bare = transactions->getTransaction("T2");
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->cashFlow());
    EXPECT_FALSE(bare->secondCashFlow());
    EXPECT_FALSE(bare->date());
}

// What an add and an edit write, read back by plain SQL column by column: every column of the
// row, each from its field (the type column from the type's identifier); dates as whole seconds,
// which the dates' real columns keep as reals.
TEST_F(TransactionLogicTest, WritesFillEveryColumnOfTheRow) {
    auto t = Transaction::create();
    t->setPrimaryKey("W1");
    // Derives the values from the step, so that the edit with step 1 changes the columns written
    // by the add with step 0. The primary key and the class type stay the same in both. A column
    // the edit forgot would still show its step 0 value, such as "text:B10" where "text:B11" is
    // expected.
    const auto fill = [&](int step) {
        const std::string n = std::to_string(step);
        t->setSum(1.5 + step);
        t->setDescription("lunch " + n);
        // The fraction of .7 tells cutting from rounding: step 0 must be stored as 1700000000,
        // while rounding would give 1700000001.
        t->setDate(fnd::Date(1700000000.7 + step));
        t->setTransactionType(TransactionType::typeWithIdentifier(6 - step));
        t->setCashFlowPrimaryKey("B1" + n);
        t->setSecondCashFlowPrimaryKey("B2" + n);
        t->setAssetsPrimaryKey("B3" + n);
        t->setLiabilitiesPrimaryKey("B4" + n);
        t->setSecondSum(2.5 + step);
        t->setClassTypePrimaryKey("CL" + n);
        t->setInterest(3.5 + step);
        t->setPrincipal(4.5 + step);
        t->setExtraPayment(5.5 + step);
        t->setPayeePrimaryKey("P" + n);
        t->setTransactionClassType(Transaction::kClassImported);
        t->setIsBalanceChange(step == 0);
        t->setPeriodicityPrimaryKey("PR" + n);
        // Step 1 clears the plan key and plan date, to show that an edit can take away values the
        // add had stored.
        t->setPlanPrimaryKey(step == 0 ? std::optional<std::string>("M" + n) : std::nullopt);
        t->setPlanDate(step == 0 ? std::optional<fnd::Date>(fnd::Date(1700003600)) : std::nullopt);
        t->setIsDeleted(step == 0);
        t->setBalanceAdjasmentPK("ADJ" + n);
        // Runs against the other flags, which are true in step 0, so swapping isCleared with one
        // of them changes the row.
        t->setIsCleared(step != 0);
        t->setCheckNumber("#" + n);
        t->setUserId("U" + n);
        t->setImportId("IMP" + n);
        t->setImportType(2 + step);
        t->setIsPending(step == 0);
        t->setObCashFlowPrimaryKey("OB1" + n);
        t->setObSecondCashFlowPrimaryKey("OB2" + n);
        t->setObSum(6.5 + step);
        t->setObSecondSum(7.5 + step);
        t->setIsIncomeImport(step == 0);
        t->setIsHidden(step == 0);
        t->setObTransactionId("OBT" + n);
    };
    // Reads row W1 back as one string per column, in the order of this list; the expected vectors
    // below must keep the same order.
    const auto row = [&] {
        std::vector<std::string> values;
        for (const char* column : {"primaryKey",
                                   "sum",
                                   "description",
                                   "date",
                                   "transactionType",
                                   "cashFlowPrimaryKey",
                                   "secondCashFlowPrimaryKey",
                                   "assetsPrimaryKey",
                                   "liabilitiesPrimaryKey",
                                   "secondSum",
                                   "classTypePrimaryKey",
                                   "interest",
                                   "principal",
                                   "extraPayment",
                                   "payeePrimaryKey",
                                   "transactionClassType",
                                   "isBalanceChange",
                                   "periodicityPrimaryKey",
                                   "planPrimaryKey",
                                   "planDate",
                                   "isDeleted",
                                   "balanceAdjasmentPK",
                                   "isCleared",
                                   "checkNumber",
                                   "userId",
                                   "importId",
                                   "importType",
                                   "isPending",
                                   "obCashFlowPrimaryKey",
                                   "obSecondCashFlowPrimaryKey",
                                   "obSum",
                                   "obSecondSum",
                                   "isIncome",
                                   "isHidden",
                                   "obTransactionId"}) {
            // Putting typeof in front checks the storage class along with the value: "integer:6"
            // and "real:6.0" are different results. A NULL would not pass as empty text, since
            // joining with NULL in SQLite gives NULL and the "text:" prefix would be lost.
            values.push_back(text(std::string("SELECT typeof(`") + column + "`) || ':' || `" +
                                  column + "` FROM `transactions` WHERE `primaryKey` = 'W1'"));
        }
        return values;
    };
    fill(0);
    ASSERT_TRUE(transactions->addObject(t).ok());
    EXPECT_EQ(
        row(),
        (std::vector<std::string>{
            "text:W1",   "real:1.5",  "text:lunch 0", "real:1700000000.0", "integer:6",
            "text:B10",  "text:B20",  "text:B30",     "text:B40",          "real:2.5",
            "text:CL0",  "real:3.5",  "real:4.5",     "real:5.5",          "text:P0",
            "integer:3", "integer:1", "text:PR0",     "text:M0",           "real:1700003600.0",
            "integer:1", "text:ADJ0", "integer:0",    "text:#0",           "text:U0",
            "text:IMP0", "integer:2", "integer:1",    "text:OB10",         "text:OB20",
            "real:6.5",  "real:7.5",  "integer:1",    "integer:1",         "text:OBT0"}));
    // The same object is filled again and keeps its key W1, so editObject has to update the
    // existing row.
    fill(1);
    ASSERT_TRUE(transactions->editObject(t).ok());
    // The cleared plan key is expected as empty text and the cleared plan date as 0.0, neither of
    // them as NULL.
    EXPECT_EQ(
        row(),
        (std::vector<std::string>{
            "text:W1",  "real:2.5",  "text:lunch 1", "real:1700000001.0", "integer:5", "text:B11",
            "text:B21", "text:B31",  "text:B41",     "real:3.5",          "text:CL1",  "real:4.5",
            "real:5.5", "real:6.5",  "text:P1",      "integer:3",         "integer:0", "text:PR1",
            "text:",    "real:0.0",  "integer:0",    "text:ADJ1",         "integer:1", "text:#1",
            "text:U1",  "text:IMP1", "integer:3",    "integer:0",         "text:OB11", "text:OB21",
            "real:7.5", "real:8.5",  "integer:0",    "integer:0",         "text:OBT1"}));
}

// Follows one row through the cache: repeated lookups share an object, getObjectFromBase builds a
// separate one, and reloadObject updates the object it is given.
TEST_F(TransactionLogicTest, CacheRules) {
    insertRow("T1", "`sum`", "4");
    auto first = transactions->getTransaction("T1");
    ASSERT_TRUE(first);
    // Compares pointers, not contents: both lookups must return the same object, so a change made
    // through one holder is seen by the others.
    EXPECT_EQ(transactions->getTransaction("T1"), first);
    // A cached record is not refreshed by a lookup; reloadObject refreshes it.
    ASSERT_EQ(exec("UPDATE `transactions` SET `sum` = 9 WHERE `primaryKey` = 'T1'"), SQLITE_DONE);
    // The SQL update went past the logic, so the cached object still says 4 while the row says 9.
    EXPECT_DOUBLE_EQ(transactions->getTransaction("T1")->sum(), 4);
    auto fromBase = transactions->getObjectFromBase(std::string("T1"));
    ASSERT_TRUE(fromBase);
    EXPECT_NE(fromBase, first);
    // fromBase is still held here, so the second object cannot reuse its address and the
    // comparison really proves a new object.
    EXPECT_NE(transactions->getObjectFromBase(std::string("T1")), fromBase);
    EXPECT_DOUBLE_EQ(fromBase->sum(), 9);
    // The refresh happens in place: first itself goes from 4 to 9, so code already holding the
    // pointer sees the new sum.
    transactions->reloadObject(first);
    EXPECT_DOUBLE_EQ(first->sum(), 9);

    EXPECT_FALSE(transactions->getObjectFromBase(std::nullopt));
    EXPECT_FALSE(transactions->getTransaction("missing"));
    auto unsaved = Transaction::create();
    unsaved->setSum(3);
    // There is no row for this record, and the reload must then leave its fields alone instead of
    // resetting them; the sum stays 3.
    transactions->reloadObject(unsaved);
    EXPECT_DOUBLE_EQ(unsaved->sum(), 3);
}

// The date of 2224713600 lies above 2147483647, the largest signed 32-bit value, so a 32-bit step
// on the way to the row or back would damage it.
TEST_F(TransactionLogicTest, DatesAreWholeSecondsBeyond2038) {
    auto t = Transaction::create();
    // 1 July 2040 00:00:00.75 UTC.
    const double july2040 = 2224713600.75;
    t->setDate(fnd::Date(july2040));
    // A negative time shows the direction of rounding: -86400.5 goes down to -86401, whereas
    // dropping the fraction would give -86400.
    t->setPlanDate(fnd::Date(-86400.5));
    ASSERT_TRUE(transactions->addObject(t).ok());
    EXPECT_EQ(
        count("SELECT `date` FROM `transactions` WHERE `primaryKey` = '" + t->primaryKey() + "'"),
        2224713600);
    EXPECT_EQ(count("SELECT `planDate` FROM `transactions` WHERE `primaryKey` = '" +
                    t->primaryKey() + "'"),
              -86401);
    // Read from the row and not from the cache, since the object just saved was given the .75
    // fraction that the row does not keep.
    auto read = transactions->getObjectFromBase(t->primaryKey());
    ASSERT_TRUE(read && read->date());
    EXPECT_DOUBLE_EQ(read->date()->timeIntervalSince1970(), 2224713600);
}

// One transaction with a split line is saved first as the baseline: one journal row, one notice,
// one stored line. The two failing writes afterwards must leave these counts as they are.
TEST_F(TransactionLogicTest, WritesGoThroughTheJournalAndAFailedWriteLeavesNoTrace) {
    auto t = Transaction::create();
    t->setSum(12);
    auto line = t->addCategories(nullptr);
    line->setSum(12);
    ASSERT_TRUE(transactions->addObject(t).ok());
    fnd::testing::drainMainQueue();
    // The transaction and its split line are saved as one change, so they share a single journal
    // row.
    EXPECT_EQ(journalRows(), 1);
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM `splitTransaction` WHERE `transactionsPrimaryKey` = '" +
                    t->primaryKey() + "'"),
              1);

    // The split lines fail after the row is written: the whole change rolls back.
    failWritesTo("splitTransaction");
    auto failing = Transaction::create();
    failing->addCategories(nullptr);
    EXPECT_FALSE(transactions->addObject(failing).ok());
    // Only the object in memory moves to 20; the edit fails on the split lines, and the stored sum
    // must still be 12 afterwards.
    t->setSum(20);
    EXPECT_FALSE(transactions->editObject(t).ok());
    // Drained again before counting, so that a notice wrongly sent by a failed write would have
    // arrived and been counted.
    fnd::testing::drainMainQueue();
    EXPECT_EQ(count("SELECT COUNT(*) FROM `transactions` WHERE `primaryKey` = '" +
                    failing->primaryKey() + "'"),
              0);
    EXPECT_EQ(
        count("SELECT `sum` FROM `transactions` WHERE `primaryKey` = '" + t->primaryKey() + "'"),
        12);
    EXPECT_EQ(count("SELECT COUNT(*) FROM `splitTransaction`"), 1);
    EXPECT_EQ(journalRows(), 1);
    EXPECT_EQ(notices, 1);
    // The failed add must not leave the record reachable through the provider either, or callers
    // would find an object that has no row.
    EXPECT_FALSE(provider->getObject(failing->primaryKey(), "Transaction"));
    allowWritesTo("splitTransaction");
}

// An occurrence key is the master's key, a dot and the UTC day as year, month and day. The two
// times are 1706743800 and 1706747400, half an hour before and after midnight UTC, so they fall on
// different days although only an hour apart.
TEST_F(TransactionLogicTest, OccurrenceKeysFollowTheDayInUtc) {
    // 1 February 2024 00:30 at UTC+1 is 31 January 23:30 UTC.
    EXPECT_EQ(TransactionLogic::occurrencePrimaryKey("A1B2", fnd::Date(1706743800)),
              "A1B2.20240131");
    EXPECT_EQ(TransactionLogic::occurrencePrimaryKey("A1B2", fnd::Date(1706747400)),
              "A1B2.20240201");
}

// The stored plan date may differ from the one asked for by up to 21600 seconds either way, limits
// included. The cases sit on both limits and one second beyond them.
TEST_F(TransactionLogicTest, StoredOccurrencesMatchWithinSixHours) {
    const int64_t day = 1706745600;
    struct Case {
        int64_t offset;
        bool found;
    };
    const Case cases[] = {
        {0, true}, {21600, true}, {-21600, true}, {21601, false}, {-21601, false}};
    for (const Case& c : cases) {
        // Adding 100000 keeps the minus sign out of the row key: offset -21600 gives R78400 and
        // 21600 gives R121600.
        const std::string key = "R" + std::to_string(c.offset + 100000);
        insertRow(key, "`planPrimaryKey`, `planDate`, `transactionClassType`",
                  "'M" + std::to_string(c.offset) + "', " + std::to_string(day + c.offset) + ", 0");
        // Each case has a master of its own, such as M21600, so a row stored for an earlier case
        // cannot satisfy a later lookup.
        const std::string master = "M" + std::to_string(c.offset);
        auto registered = transactions->getRegisteredPlanObject(master, fnd::Date(double(day)));
        EXPECT_EQ(registered != nullptr, c.found) << c.offset;
        auto stored =
            transactions->planTransactionsByPlanPrimaryKey(master, fnd::Date(double(day)), 0);
        EXPECT_EQ(stored != nullptr, c.found) << c.offset;
        // Another class type is not the stored occurrence.
        EXPECT_FALSE(
            transactions->planTransactionsByPlanPrimaryKey(master, fnd::Date(double(day)), 1));
    }
}

// The rows differ in deletion, account and date, so that each filter and the sort order has a row
// that would give it away.
TEST_F(TransactionLogicTest, ListLookups) {
    insertRow("A1", "`balanceAdjasmentPK`, `cashFlowPrimaryKey`, `date`, `isDeleted`",
              "'K', 'B', 300, 1");
    insertRow("A2", "`balanceAdjasmentPK`, `cashFlowPrimaryKey`, `date`", "'K', 'B', 200");
    insertRow("A3", "`balanceAdjasmentPK`, `cashFlowPrimaryKey`, `date`", "'K', 'B', 100");
    insertRow("A4", "`balanceAdjasmentPK`, `cashFlowPrimaryKey`, `date`", "'K', 'other', 400");
    // The list includes the deleted A1 next to A2 and A3; only A4 drops out, as it belongs to
    // another account.
    EXPECT_EQ(transactions->getObjectsByBalanceAdjasmentPK("K", "B").size(), 3u);
    auto live = transactions->getObjectByBalanceAdjasmentPK("K", "B");
    ASSERT_TRUE(live);
    // A1 has the latest date, 300, but is deleted, so the single lookup gives A2 with 200, ahead
    // of A3 with 100.
    EXPECT_EQ(live->primaryKey(), "A2");

    auto probe = Transaction::createClear();
    probe->setBalanceAdjasmentPK("K");
    probe->setCashFlowPrimaryKey("B");
    // Works on the object passed in: its adjustment key and account select the row, and the key
    // found is written back into it.
    transactions->objectByBalanceAdjasmentPK(*probe);
    EXPECT_EQ(probe->primaryKey(), "A2");

    insertRow("F1", "`transactionClassType`, `date`", "5, 10");
    insertRow("F2", "`transactionClassType`, `date`", "5, 30");
    insertRow("F3", "`transactionClassType`, `date`, `isDeleted`", "5, 20, 1");
    std::vector<std::string> keys;
    for (const auto& t : transactions->getArrayOfType(5)) {
        keys.push_back(t->primaryKey());
    }
    // Newest first, 30 before 10; the deleted F3 with date 20 is left out.
    EXPECT_EQ(keys, (std::vector<std::string>{"F2", "F1"}));

    insertRow("P1", "`periodicityPrimaryKey`", "'PER'");
    auto byRule = transactions->getObjectByPeriodicity("PER");
    ASSERT_TRUE(byRule);
    EXPECT_EQ(byRule->primaryKey(), "P1");
    EXPECT_FALSE(transactions->getObjectByPeriodicity("none"));
}

// Stores a planned master M, a registered occurrence of it and a balance adjustment. The probes
// then take the different ways to a match: own key, plan key with plan date, generated occurrence,
// and adjustment key with account.
TEST_F(TransactionLogicTest, LocalEquivalentOfAReceivedTransaction) {
    const int64_t day = 1706745600;
    insertRow("M", "`transactionClassType`, `date`, `sum`", "1, " + std::to_string(day) + ", 7");
    insertRow("PAID", "`planPrimaryKey`, `planDate`, `transactionClassType`",
              "'M', " + std::to_string(day + 3600) + ", 0");
    insertRow("ADJ1", "`transactionType`, `balanceAdjasmentPK`, `cashFlowPrimaryKey`",
              "8, 'B_1', 'B'");

    auto same = Transaction::createClear();
    same->setPrimaryKey("ADJ1");
    auto found = transactions->existTransactionByTransaction(*same);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->primaryKey(), "ADJ1");

    // A registered occurrence of a planned master: the stored registered row.
    auto paid = Transaction::createClear();
    paid->setPlanPrimaryKey(std::string("M"));
    paid->setPlanDate(fnd::Date(double(day)));
    // PAID has a plan date 3600 seconds after the one asked for, well within the 21600 allowed.
    found = transactions->existTransactionByTransaction(*paid);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->primaryKey(), "PAID");

    // A planned occurrence: the master's generated occurrence under the received key.
    auto planned = Transaction::createClear();
    // This key has the form occurrencePrimaryKey gives for master M on that day; no row is stored
    // under it.
    planned->setPrimaryKey("M.20240201");
    planned->setTransactionClassType(1);
    planned->setPlanPrimaryKey(std::string("M"));
    planned->setPlanDate(fnd::Date(double(day)));
    planned->setDate(fnd::Date(double(day)));
    found = transactions->existTransactionByTransaction(*planned);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->primaryKey(), "M.20240201");
    // The probe sets no sum, so the 7 can only come from the master's row.
    EXPECT_DOUBLE_EQ(found->sum(), 7);
    EXPECT_EQ(found->planPrimaryKey(), std::optional<std::string>("M"));
    // Generating the occurrence must not save it; the result exists in memory only.
    EXPECT_EQ(count("SELECT COUNT(*) FROM `transactions` WHERE `primaryKey` = 'M.20240201'"), 0);

    // A balance adjustment by its adjustment key and account.
    auto adjustment = Transaction::createClear();
    adjustment->setTransactionTypeIdentifier(8);
    adjustment->setBalanceAdjasmentPK("B_1");
    adjustment->setCashFlowPrimaryKey("B");
    // The probe sets no key, so ADJ1 is found through type 8 together with adjustment key B_1 and
    // account B.
    found = transactions->existTransactionByTransaction(*adjustment);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->primaryKey(), "ADJ1");

    // With nothing set on the probe, none of the ways applies and the result is null.
    EXPECT_FALSE(transactions->existTransactionByTransaction(*Transaction::createClear()));
}

TEST_F(TransactionLogicTest, StateAtStartAndClearing) {
    EXPECT_TRUE(transactions->needReloadNotification.load());
    EXPECT_EQ(transactions->overdueTransactionsCount.load(), 0);
    EXPECT_FALSE(transactions->beginBillsDate());
    EXPECT_FALSE(transactions->autoTransactionsArray);
    auto queue = transactions->getAutoTransactionsQueue();
    ASSERT_TRUE(queue);
    EXPECT_EQ(queue->name(), "AutoTransactions");
    // With a limit of one, operations on this queue cannot overlap.
    EXPECT_EQ(queue->maxConcurrentOperationCount(), 1);
    // The getter must hand out the same queue again; a new queue per call would let operations on
    // different queues run side by side.
    EXPECT_EQ(transactions->getAutoTransactionsQueue(), queue);
    EXPECT_EQ(transactions->searchTransactionsQueue()->name(), "SearchTransactionsQueue");

    // The period is set before the list is asked for. That request leaves one entry in
    // plannedAndOverdueLists, even though this test inserts no transactions, and gives clearArrays
    // something to remove.
    transactions->setBillsPeriod(fnd::Date(1000), fnd::Date(2000));
    transactions->arrayPlannedTransactionOfPeriod();
    EXPECT_EQ(transactions->plannedAndOverdueLists().size(), 1u);
    transactions->clearArrays();
    EXPECT_TRUE(transactions->plannedAndOverdueLists().empty());
    transactions->stopAllOperations();
    // Stopping must not leave the stop value raised: it is expected to be 0 once stopAllOperations
    // has returned.
    EXPECT_EQ(transactions->stopRegisterAuto.load(), 0);
}

}  // namespace
}  // namespace orv
