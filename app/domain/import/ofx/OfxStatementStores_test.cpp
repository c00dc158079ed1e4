// The statement balance, import log and CSV stores, and the adjustment of an account to its
// statement (OfxBalanceLogic, ImportTransactionLogLogic, CsvLogic).

#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <tuple>
#include <vector>

#include "app/domain/import/ofx/Csv.h"
#include "app/domain/import/ofx/CsvLogic.h"
#include "app/domain/import/ofx/ImportTransactionLog.h"
#include "app/domain/import/ofx/ImportTransactionLogLogic.h"
#include "app/domain/import/ofx/OfxBalance.h"
#include "app/domain/import/ofx/OfxBalanceLogic.h"
#include "app/domain/ledger/accounts/AccountLifecycleHooks.h"
#include "app/domain/ledger/transactions/testing/RegistrationTestSupport.h"
#include "app/core/model/Sync.h"
#include "app/core/model/Transaction.h"

namespace orv {
namespace {

// Fixture with one account, "wallet", opened at 100, and the three stores under test. The tests
// move the account's sum and its last import date by hand, because these two values decide what is
// booked and which import counts as the last.
class StatementStoresTest : public testing::RegistrationTest {
protected:
    void SetUp() override {
        RegistrationTest::SetUp();
        wallet = addAccount("wallet", Balance::kCashFlow, 100);
        statements = provider->getLogic<OfxBalanceLogic>();
        log = provider->getLogic<ImportTransactionLogLogic>();
        csv = provider->getLogic<CsvLogic>();
        ASSERT_TRUE(statements && log && csv);
    }

    // Sets the wallet's statement balance, reusing its record when there is one. The test can thus
    // call it repeatedly and still work on a single record for the account.
    std::shared_ptr<OfxBalance> statementOf(double balance, std::optional<fnd::Date> date) {
        auto record = statements->getObjectByBalancePrimaryKey("wallet");
        // Noted before a new record is made, since afterwards the pointer no longer tells an edit
        // from an add.
        const bool existed = record != nullptr;
        if (!record) {
            record = OfxBalance::create();
            record->setBalancePrimaryKey("wallet");
        }
        record->setOfxBalance(balance);
        record->setOfxBalanceDate(date);
        EXPECT_TRUE((existed ? statements->editObject(record) : statements->addObject(record)).ok());
        return record;
    }
    // The adjustments of the account as plain SQL reads them: "key=sum;" in key order.
    std::string adjustments() {
        std::string all;
        StatementPtr statement = provider->prepareStatement(
            "SELECT balanceAdjasmentPK, sum FROM transactions WHERE transactionType = 8 AND "
            "cashFlowPrimaryKey = 'wallet' AND isDeleted = 0 ORDER BY balanceAdjasmentPK");
        // A second handle on the same statement: the columns are read and the statement is
        // finalized through it, while the loop condition tests `statement`.
        const StatementPtr keep = statement;
        while (statement && provider->sqlite3_step(statement) == SQLITE_ROW) {
            // std::to_string prints six decimals, hence the "50.000000" in the expected texts.
            all += statementColumnString(keep, 0) + "=" +
                   std::to_string(statementColumnDouble(keep, 1)) + ";";
        }
        provider->sqlite_finalize(keep);
        return all;
    }

    // An expense the statement import brought into the wallet, logged under the import date.
    void addImported(const std::string& key, double sum, double date, fnd::Date importDate) {
        // Writes the two records the import log joins: the transaction, and a log line naming that
        // transaction, the account and the import date. The transaction's own date and the import
        // date are separate: the first serves the search for duplicates, the second says which
        // import the line came from.
        auto t = transaction(Transaction::kExpense, sum);
        t->setPrimaryKey(key);
        t->setTransactionClassType(Transaction::kClassImported);
        t->setImportType(Transaction::kImportOFX);
        t->setImportId("ACC#" + key + "#wallet");
        t->setCashFlow(wallet);
        t->setDate(fnd::Date(date));
        ASSERT_TRUE(transactions->addObject(t).ok());
        auto line = ImportTransactionLog::create();
        line->setTransactionPrimaryKey(key);
        line->setBalancePrimaryKey("wallet");
        // Matched against the account's last update date, so a test chooses the last import by
        // setting that date on the wallet.
        line->setImportedDate(importDate);
        ASSERT_TRUE(log->addObject(line).ok());
    }
    // Keeps the order of the list, so a comparison of keys checks the sorting too.
    static std::vector<std::string> keysOf(
        const std::vector<std::shared_ptr<Transaction>>& transactions) {
        std::vector<std::string> keys;
        for (const auto& t : transactions) {
            keys.push_back(t->primaryKey());
        }
        return keys;
    }

    std::shared_ptr<Balance> wallet;
    std::shared_ptr<OfxBalanceLogic> statements;
    std::shared_ptr<ImportTransactionLogLogic> log;
    std::shared_ptr<CsvLogic> csv;
};

// Follows a statement balance from the record to its row, back through the store, and out through
// the hook the account status uses.
TEST_F(StatementStoresTest, StatementBalanceRoundTripsAndReachesTheAccountStatus) {
    // The fraction is dropped on the way to the row: 1706702399.9 is stored as 1706702399.
    auto record = statementOf(123.45, fnd::Date(1706702399.9));
    EXPECT_EQ(text("SELECT balancePrimaryKey || '|' || ofxBalance || '|' || ofxBalanceDate || "
                   "'|' || ignoreDuplicate || '|' || ignoreDuplicateDate FROM ofxBalance"),
              "wallet|123.45|1706702399.0|0|0.0");
    auto read = statements->getObjectByBalancePrimaryKey("wallet");
    ASSERT_TRUE(read);
    EXPECT_NE(read, record);  // never cached
    EXPECT_EQ(read->ofxBalanceDate(), fnd::Date(1706702399));
    // A date that was not set is stored as 0 and reads back as none.
    EXPECT_FALSE(read->ignoreDuplicatesDate());
    EXPECT_EQ(statements->getObjectByBalancePrimaryKey("other"), nullptr);

    const auto hook = AccountLifecycleHooks::shared().statementBalance;
    ASSERT_TRUE(hook);
    auto seen = hook("wallet");
    ASSERT_TRUE(seen);
    EXPECT_DOUBLE_EQ(seen->ofxBalance, 123.45);
    // The hook passes on the stored date, already without its fraction. For an account without a
    // record it answers nothing.
    EXPECT_EQ(seen->ofxBalanceDate, fnd::Date(1706702399));
    EXPECT_FALSE(hook("other"));

    // The impersonal copy shows every non-zero balance as 3000.
    statements->depersonalizeData();
    EXPECT_DOUBLE_EQ(statements->getObjectByBalancePrimaryKey("wallet")->ofxBalance(), 3000);
}

TEST_F(StatementStoresTest, AdjustmentsBookTheDifferenceOncePerStatementDate) {
    // The key is the statement date as text in UTC with the fraction of a second cut off. Two
    // dates within the same second therefore share one adjustment.
    EXPECT_EQ(OfxBalanceLogic::adjustmentKey(fnd::Date(1706702399.9)), "2024-01-31 11:59:59 +0000");
    struct Step {
        const char* name;
        double statement;
        std::optional<fnd::Date> date;
        double accountSum;  // the account's balance before the step
        std::string expected;
    };
    const fnd::Date january(1706702399);
    const fnd::Date february(1709251199);
    // An adjustment is the statement balance minus the account's sum. The first step books 150 -
    // 100 = 50; the second has the same date, so 170 - 150 = 20 is added to make 70. Half of
    // DBL_EPSILON is 2^-53 and counts as no difference. February is then still unused and gets 160
    // - 170 = -10 as a booking of its own. Without a date there is no key to book under, so even
    // 999 against 160 adds nothing.
    const std::vector<Step> steps = {
        {"the first difference", 150, january, 100,
         "2024-01-31 11:59:59 +0000=50.000000;"},
        {"the same date again adds to it", 170, january, 150,
         "2024-01-31 11:59:59 +0000=70.000000;"},
        {"a difference below 2^-52 books nothing", DBL_EPSILON / 2, february, 0,
         "2024-01-31 11:59:59 +0000=70.000000;"},
        {"another date gets its own", 160, february, 170,
         "2024-01-31 11:59:59 +0000=70.000000;2024-02-29 23:59:59 +0000=-10.000000;"},
        {"a record without a date books nothing", 999, std::nullopt, 160,
         "2024-01-31 11:59:59 +0000=70.000000;2024-02-29 23:59:59 +0000=-10.000000;"},
    };
    for (const auto& step : steps) {
        // The date has to be given again in each step, because the step before it cleared it.
        statementOf(step.statement, step.date);
        // Set by hand so that the difference depends on the step alone and not on what the earlier
        // bookings did to the account.
        wallet->setSum(step.accountSum);
        ASSERT_TRUE(statements->createAdjustmentForBalance(wallet).ok()) << step.name;
        EXPECT_EQ(adjustments(), step.expected) << step.name;
        // The date is cleared whatever was booked.
        EXPECT_FALSE(statements->getObjectByBalancePrimaryKey("wallet")->ofxBalanceDate())
            << step.name;
    }
    // Ignoring clears a date too; without a record nothing happens.
    statementOf(1, january);
    // Ignoring gives up the date without booking, so the same statement is not offered for an
    // adjustment again.
    ASSERT_TRUE(statements->ignoreAdjustmentForBalance(wallet).ok());
    EXPECT_FALSE(statements->getObjectByBalancePrimaryKey("wallet")->ofxBalanceDate());
    // This account has no statement record, so the call must answer success and leave the number
    // of transactions unchanged.
    auto other = addAccount("other", Balance::kCashFlow, 0);
    const int64_t rows = count("SELECT COUNT(*) FROM transactions");
    EXPECT_TRUE(statements->createAdjustmentForBalance(other).ok());
    EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), rows);
}

// A refused statement answers its error, writes no journal entry and tells no observer.
TEST_F(StatementStoresTest, RefusedWritesLeaveNoJournalEntryAndNoNotice) {
    // One counter serves all three stores, so a notice from whichever store would show.
    int notices = 0;
    auto observer = std::make_shared<fnd::Object>();
    statements->addTarget(observer, [&] { ++notices; });
    log->addTarget(observer, [&] { ++notices; });
    csv->addTarget(observer, [&] { ++notices; });
    for (const char* table : {"ofxBalance", "importedTransactionLog", "csv"}) {
        failWritesTo(table);
    }
    // Taken before the three refused writes; opening the wallet may already have left entries of
    // its own.
    const int64_t journal = journalRows();
    auto balance = OfxBalance::create();
    balance->setBalancePrimaryKey("wallet");
    auto line = ImportTransactionLog::create();
    line->setTransactionPrimaryKey("t1");
    auto row = Csv::create();
    row->setPrimaryKey("0123456789abcdef0123456789abcdef");
    EXPECT_FALSE(statements->addObject(balance).ok());
    EXPECT_FALSE(log->addObject(line).ok());
    EXPECT_FALSE(csv->addObject(row).ok());
    // Notices come through the main queue, so an undrained queue would make the zero below prove
    // nothing.
    fnd::testing::drainMainQueue();
    EXPECT_EQ(journalRows(), journal);
    EXPECT_EQ(notices, 0);
    // Counts cannot be negative, so a sum of 0 means that all three tables are empty.
    EXPECT_EQ(count("SELECT COUNT(*) FROM ofxBalance") + count("SELECT COUNT(*) FROM csv") +
                  count("SELECT COUNT(*) FROM importedTransactionLog"),
              0);
}

// Saves two different records under one key. The second must replace the row as a whole, including
// the payee that it empties, and the journal must still show an add.
TEST_F(StatementStoresTest, CsvRowsAreSavedByKeyAndJournaledAsAdds) {
    auto row = Csv::create();
    row->setPrimaryKey("0123456789abcdef0123456789abcdef");
    row->setDescriptionText("Card payment MARKET");
    row->setPayee("market");
    ASSERT_TRUE(csv->saveCsv(row).ok());
    auto again = Csv::create();
    again->setPrimaryKey(row->primaryKey());
    again->setDescriptionText("Card payment MARKET 2");
    again->setPayee("");
    ASSERT_TRUE(csv->saveCsv(again).ok());
    EXPECT_EQ(count("SELECT COUNT(*) FROM csv"), 1);
    EXPECT_EQ(text("SELECT description || '|' || payee FROM csv"), "Card payment MARKET 2|");
    // Reads the action column itself, so the value compared here is the kind of entry and not a
    // number of entries.
    EXPECT_EQ(count("SELECT action FROM sync WHERE itemId = '" + row->primaryKey() + "'"),
              static_cast<int64_t>(Sync::kActionAdd));
    csv->depersonalizeData();
    // The description is replaced by its column name, while the empty payee stays empty.
    EXPECT_EQ(text("SELECT description || '|' || payee FROM csv"), "description|");
}

// The duplicates question: a transaction of the account's last import with another live
// transaction of the same account and amount within 14 days.
TEST_F(StatementStoresTest, LastImportDuplicatesAreFoundWithinTwoWeeks) {
    const fnd::Date imported(1704110400);  // the last import
    wallet->setOfxLastUpdateDate(imported);
    addImported("i1", 40, 1704000000, imported);
    // The imported transaction stands alone here and must not count as its own duplicate.
    EXPECT_FALSE(log->hasLastImportedTransactionsDuplicatesForCashFlow(wallet));
    struct Case {
        const char* name;
        double sum;
        double date;
        bool duplicate;
    };
    // The imported line is 40 at 1704000000. Fourteen days are 14 * 86400 = 1209600 seconds, and
    // that distance still counts, while fifteen days, 1296000 seconds, do not. The cases lie on
    // both sides of the line, since a twin may be earlier or later.
    const std::vector<Case> cases = {
        {"another amount", 41, 1704000000, false},
        {"fifteen days later", 40, 1704000000 + 15 * 86400.0, false},
        {"exactly fourteen days before", 40, 1704000000 - 1209600, true},
        {"the same day", 40, 1704000000 + 3600, true},
    };
    for (const auto& c : cases) {
        auto other = transaction(Transaction::kExpense, c.sum);
        other->setCashFlow(wallet);
        other->setDate(fnd::Date(c.date));
        ASSERT_TRUE(transactions->addObject(other).ok());
        EXPECT_EQ(log->hasLastImportedTransactionsDuplicatesForCashFlow(wallet), c.duplicate)
            << c.name;
        // Removed again so that the next case is compared with the imported line alone. The fourth
        // case relies on this: the third one would already have answered yes.
        ASSERT_TRUE(transactions->deleteTransaction(other));
    }
    // An earlier import's records do not count.
    wallet->setOfxLastUpdateDate(fnd::Date(1704110500));
    auto other = transaction(Transaction::kExpense, 40);
    other->setCashFlow(wallet);
    other->setDate(fnd::Date(1704000000));
    ASSERT_TRUE(transactions->addObject(other).ok());
    EXPECT_FALSE(log->hasLastImportedTransactionsDuplicatesForCashFlow(wallet));
    // Back to the date of the logged line. The same two transactions are now duplicates, this time
    // asked through the hook the account status uses.
    wallet->setOfxLastUpdateDate(imported);
    EXPECT_TRUE(AccountLifecycleHooks::shared().hasLastImportedTransactionsDuplicates(wallet));
}

// The last import's list: only the lines of the account's last import date, live, newest
// first; its duplicate list: each imported line with twins, then the twins, each once.
TEST_F(StatementStoresTest, TheLastImportIsListedNewestFirstWithItsDuplicates) {
    // No last import date has been set on the wallet yet, and the answer is an empty list.
    EXPECT_TRUE(log->lastImportedTransactionsArray(wallet).empty()) << "no import yet";
    const fnd::Date earlier(1703000000);
    const fnd::Date imported(1704110400);
    addImported("old", 40, 1702900000, earlier);
    addImported("i1", 40, 1704000000, imported);
    addImported("i2", 25, 1704000000 + 86400, imported);
    addImported("gone", 12, 1704000000 + 2 * 86400, imported);
    // The transaction is deleted after it was logged; the list must show only live ones, although
    // this would have been the newest.
    ASSERT_TRUE(transactions->deleteTransaction(transactions->getTransaction("gone")));
    wallet->setOfxLastUpdateDate(imported);
    // i2 is dated a day after i1 and so comes first. "old" belongs to the earlier import date and
    // is left out.
    EXPECT_EQ(keysOf(log->lastImportedTransactionsArray(wallet)),
              (std::vector<std::string>{"i2", "i1"}));
    // The 40 of the earlier import, twelve days before i1, is its likely twin.
    EXPECT_EQ(keysOf(log->duplicateTransactionArray(wallet)),
              (std::vector<std::string>{"i1", "old"}));

    // A hand-entered 40 a day after i1 is a twin too; one of 25 three weeks after i2 is not.
    for (const auto& [key, sum, date] :
         std::vector<std::tuple<std::string, double, double>>{
             {"h1", 40, 1704000000 + 86400}, {"h2", 25, 1704000000 + 22 * 86400}}) {
        auto hand = transaction(Transaction::kExpense, sum);
        hand->setPrimaryKey(key);
        hand->setCashFlow(wallet);
        hand->setDate(fnd::Date(date));
        ASSERT_TRUE(transactions->addObject(hand).ok());
    }
    // h1 joins behind "old" as a second twin of i1. h2 is 21 days after i2, so neither of those
    // two appears.
    EXPECT_EQ(keysOf(log->duplicateTransactionArray(wallet)),
              (std::vector<std::string>{"i1", "old", "h1"}));
}

// Twins of one import are the import's own lines, not duplicates: for the account status as for
// the register's list.
TEST_F(StatementStoresTest, LinesOfOneImportAreNoDuplicatesOfEachOther) {
    const fnd::Date imported(1704110400);
    wallet->setOfxLastUpdateDate(imported);
    addImported("twin1", 40, 1704000000, imported);
    addImported("twin2", 40, 1704000000 + 60, imported);
    // Both lines have the same amount and lie a minute apart, so only their shared import keeps
    // them from counting as duplicates.
    EXPECT_FALSE(log->hasLastImportedTransactionsDuplicatesForCashFlow(wallet));
    EXPECT_TRUE(log->duplicateTransactionArray(wallet).empty());
    // A hand-entered one of the same day is a twin of both, listed once after the first.
    auto hand = transaction(Transaction::kExpense, 40);
    hand->setPrimaryKey("hand");
    hand->setCashFlow(wallet);
    hand->setDate(fnd::Date(1704000000 + 120));
    ASSERT_TRUE(transactions->addObject(hand).ok());
    EXPECT_TRUE(log->hasLastImportedTransactionsDuplicatesForCashFlow(wallet));
    // The newest imported line, twin2, leads and brings its twin "hand". twin1 follows as an
    // imported line with a twin, but "hand" is already in the list and is not repeated.
    EXPECT_EQ(keysOf(log->duplicateTransactionArray(wallet)),
              (std::vector<std::string>{"twin2", "hand", "twin1"}));
}

// The last import is read in pages of 100 until a short page: 100 lines read a second, empty
// page; 101 a short second one; every line stands once, newest first.
TEST_F(StatementStoresTest, TheLastImportIsReadInPagesUntilAShortPage) {
    const fnd::Date imported(1704110400);
    wallet->setOfxLastUpdateDate(imported);
    for (int i = 0; i < 101; ++i) {
        // Amounts differ from line to line and dates are a minute apart, so there are no twins and
        // the order is fixed. Starting the keys at 1000 keeps them all four digits long.
        addImported("p" + std::to_string(1000 + i), 1 + i, 1704000000 + i * 60.0, imported);
        // i is one less than the number of lines stored, so these are the checks at 100 and 101
        // lines, just at and just past one full page.
        if (i == 99 || i == 100) {
            const auto all = log->lastImportedTransactionsArray(wallet);
            ASSERT_EQ(all.size(), size_t(i + 1));
            EXPECT_EQ(all.front()->primaryKey(), "p" + std::to_string(1000 + i));
            EXPECT_EQ(all.back()->primaryKey(), "p1000");
        }
    }
    // The arguments are the page size and the number of lines to skip: of 101 lines, skipping 100
    // leaves one.
    EXPECT_EQ(log->lastImportedTransactionsForBalance(wallet, 100, 100).size(), 1u);
    // Skipping one line passes over the newest, p1100, so the page of two starts at p1099.
    EXPECT_EQ(keysOf(log->lastImportedTransactionsForBalance(wallet, 2, 1)),
              (std::vector<std::string>{"p1099", "p1098"}));
    EXPECT_TRUE(log->lastImportedTransactionsForBalance(wallet, 0, 0).empty());
    // A record read again takes its row's fields.
    auto record = log->getObjectByTransactionPrimaryKey("p1000");
    ASSERT_TRUE(record);
    // Changes the row behind the record's back, so the new value can reach the record only through
    // reloadObject(), which fills the same object in place.
    exec("UPDATE importedTransactionLog SET balancePrimaryKey = 'moved' WHERE primaryKey = '" +
         record->primaryKey() + "'");
    log->reloadObject(record);
    EXPECT_EQ(record->balancePrimaryKey(), "moved");
}

}  // namespace
}  // namespace orv
