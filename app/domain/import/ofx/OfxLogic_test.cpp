/*
 * Checks the store of statement lines against a real table, its journal and the entries sent to
 * the cloud. The tests write through the store, then read the row back with plain SQL, so a
 * mistake shared by the store's own reading and writing would still show. Observer notices arrive
 * through the main queue, which has to be drained before they are counted. Further tests cover the
 * ledger's hooks, the impersonal copy and the short id taken from a key.
 */
#include "app/domain/import/ofx/OfxLogic.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/domain/import/ofx/Ofx.h"
#include "app/core/journal/SyncLogic.h"
#include "app/domain/ledger/testing/LedgerTestSupport.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Sync.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/archive/AnyCoder.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

// Opens the store of the test profile and counts its notices in `notices`. Tests that compare the
// counter call settle() first.
class OfxStoreTest : public testing::LedgerTest {
protected:
    void SetUp() override {
        LedgerTest::SetUp();
        store = provider->getLogic<OfxLogic>();
        ASSERT_TRUE(store);
        observer = std::make_shared<fnd::Object>();
        store->addTarget(observer, [this] { ++notices; });
    }

    // A line with every table column filled, so a value bound to the wrong column shows up in
    // row(). The date has a fraction to show that the row keeps whole seconds. Account id and
    // CHECKNUM have no column in the table: they survive in the journal entry but not in the row.
    static std::shared_ptr<Ofx> line(const std::string& key, double amount = -12.5) {
        auto made = Ofx::create();
        made->setPrimaryKey(key);
        made->setFITID("F-" + key);
        made->setSIC("5411");
        made->setTRTYPE("DEBIT");
        made->setPAYEEID("P1");
        made->setPAYEE("Corner Market");
        made->setMEMO("Groceries");
        made->setDate(fnd::Date(1700000000.75));
        made->setSum(amount);
        made->setIsCreditLine(true);
        made->setAccountId("ACC");
        made->setCHECKNUM("101");
        return made;
    }
    // The row as plain SQL reads it, one text per column.
    std::string row(const std::string& key) {
        // The date is cast so that it prints without ".0". Joining with || gives NULL as soon as
        // one column is NULL, so a full text also shows that no column was left NULL.
        return text("SELECT primaryKey || '|' || FITID || '|' || SIC || '|' || TRTYPE || '|' || "
                    "PAYEEID || '|' || PAYEE || '|' || MEMO || '|' || CAST(date AS INTEGER) || "
                    "'|' || sum || '|' || isCreditLine FROM ofx WHERE primaryKey = '" +
                    key + "'");
    }
    int64_t rows() { return count("SELECT COUNT(*) FROM `ofx`"); }
    void settle() { fnd::testing::drainMainQueue(); }

    std::shared_ptr<OfxLogic> store;
    std::shared_ptr<fnd::Object> observer;
    int notices = 0;
};

// Follows one line through the places it is written to: the row, the cache, the journal entry, the
// archive sent to the cloud and JSON. The row and the archive differ on purpose, since the table
// holds fewer fields than the record.
TEST_F(OfxStoreTest, LineRoundTripsThroughRowJournalArchiveAndJSON) {
    ASSERT_TRUE(store->addObject(line("A#F-A#cash")).ok());
    settle();
    // The FITID reads "F-A#F-A#cash" because line() puts "F-" before the whole key. The date has
    // lost its .75.
    EXPECT_EQ(row("A#F-A#cash"),
              "A#F-A#cash|F-A#F-A#cash|5411|DEBIT|P1|Corner Market|Groceries|1700000000|-12.5|1");
    EXPECT_EQ(notices, 1);

    // A fresh read of the row (the cache left aside) gives the stored fields; the date is whole
    // seconds; what the table does not hold is empty.
    provider->removeObjectForKey("A#F-A#cash");
    auto read = store->getOfx("A#F-A#cash");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->PAYEE(), "Corner Market");
    EXPECT_EQ(read->date(), fnd::Date(1700000000));
    EXPECT_TRUE(read->isCreditLine());
    EXPECT_EQ(read->CHECKNUM(), "");
    // The short id runs up to and including the second "#", which drops the account "cash" at the
    // end.
    EXPECT_EQ(read->shortId(), std::optional<std::string>("A#F-A#"));
    // The row read is cached: the next look-up answers the same record.
    EXPECT_EQ(store->getOfx("A#F-A#cash"), read);
    EXPECT_EQ(store->getOfx("missing"), nullptr);

    // The journal entry is an add, and the record it carries decodes with every field.
    auto journal = provider->getLogic<SyncLogic>();
    // The journal finds the entry by the primary key of the line.
    SyncPtr entry = journal->getSync("A#F-A#cash");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->tableName(), "ofx");
    EXPECT_EQ(entry->action(), Sync::kActionAdd);
    auto sent = cloud->sentEntries();
    ASSERT_EQ(sent.size(), 1u);
    // Decodes the dictionary that was sent, not the record in memory, so the checks below cover
    // what a receiver would get.
    AnyCoder reader(sent[0].dictionary);
    auto decoded = std::make_shared<Sync>();
    decoded->initWithAnyCoder(reader);
    auto carried = std::dynamic_pointer_cast<Ofx>(decoded->object());
    ASSERT_TRUE(carried);
    EXPECT_EQ(carried->primaryKey(), "A#F-A#cash");
    // Account id and CHECKNUM arrive although the table has no column for them: the entry is made
    // from the record, not from its row.
    EXPECT_EQ(carried->accountId(), "ACC");
    EXPECT_EQ(carried->CHECKNUM(), "101");
    EXPECT_DOUBLE_EQ(carried->sum(), -12.5);
    EXPECT_TRUE(carried->isCreditLine());

    // JSON: the mapped properties, the date as seconds and the mark as 0 or 1.
    const fnd::Value json = read->jsonObject();
    // find() answers a pointer, so these must exist before the lines below dereference them.
    ASSERT_TRUE(json.find("date") && json.find("isCreditLine") && json.find("FITID"));
    EXPECT_EQ(json.find("isCreditLine")->integerValue(), 1);
    EXPECT_DOUBLE_EQ(json.find("date")->doubleValue(), 1700000000);
    EXPECT_FALSE(json.find("name"));
    EXPECT_FALSE(json.find("CHECKNUM"));
    // The way back from JSON must restore the types too: seconds become a date again and 1 becomes
    // a set mark.
    auto back = ModelJSONMapping::objectWithJSONObject<Ofx>(json);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->primaryKey(), "A#F-A#cash");
    EXPECT_EQ(back->date(), fnd::Date(1700000000));
    EXPECT_TRUE(back->isCreditLine());
}

// Empties the date and the amount in an edit, since these are the two values where "nothing" is
// stored as 0. The count of rows shows that the edit replaced the line and did not add a second
// one.
TEST_F(OfxStoreTest, AnEditRewritesTheRowAndIsJournaledAsAnAdd) {
    auto stored = line("K#1#cash");
    ASSERT_TRUE(store->addObject(stored).ok());
    stored->setMEMO("Groceries and more");
    stored->setDate(std::nullopt);
    stored->setSum(0);
    ASSERT_TRUE(store->editObject(stored).ok());
    EXPECT_EQ(rows(), 1);
    // The missing date is stored as 0, and the amount prints as 0.0 because the column gives a
    // floating-point number.
    EXPECT_EQ(row("K#1#cash"), "K#1#cash|F-K#1#cash|5411|DEBIT|P1|Corner Market|Groceries and "
                               "more|0|0.0|1");
    EXPECT_EQ(provider->getLogic<SyncLogic>()->getSync("K#1#cash")->action(), Sync::kActionAdd);
    // A row whose date is 0 reads back with no date.
    provider->removeObjectForKey("K#1#cash");
    EXPECT_EQ(store->getOfx("K#1#cash")->date(), std::nullopt);
}

// A statement that fails leaves the table and the journal as they were, tells no observer
// and answers the failure, for each of the three writes.
TEST_F(OfxStoreTest, FailedWritesAnswerTheirErrorAndJournalNothing) {
    // One stored line is the target of the update and the delete; the insert tries a second key.
    // The figures taken before the loop stay valid for all three cases, because none of them may
    // change anything.
    auto stored = line("S#1#cash");
    ASSERT_TRUE(store->addObject(stored).ok());
    settle();
    const std::string before = row("S#1#cash");
    const int64_t entries = journalRows();
    const int noticesBefore = notices;
    const size_t sentBefore = cloud->sentEntries().size();

    struct Case {
        const char* name;
        const char* operation;
        std::function<fnd::Status()> write;
    };
    // The lambdas run only inside the loop, while the table refuses their operation. The update
    // does change the memo of the record in memory, which is why the checks read the row with SQL.
    const std::vector<Case> cases = {
        {"insert", "INSERT", [&] { return store->addObject(line("S#2#cash")); }},
        {"update", "UPDATE",
         [&] {
             stored->setMEMO("changed");
             return store->editObject(stored);
         }},
        {"delete", "DELETE", [&] { return store->deleteObject(stored); }},
    };
    for (const auto& c : cases) {
        failWritesTo("ofx", c.operation);
        const fnd::Status status = c.write();
        // Lifted before the checks, so that the next case meets a table refusing only its own
        // operation.
        allowWritesTo("ofx", c.operation);
        // Drained before the counters are compared, or a notice still waiting in the queue would
        // go unseen.
        settle();
        EXPECT_FALSE(status.ok()) << c.name;
        // One row covers two cases: the refused insert added nothing, and the refused delete took
        // nothing away.
        EXPECT_EQ(rows(), 1) << c.name;
        EXPECT_EQ(row("S#1#cash"), before) << c.name;
        EXPECT_EQ(journalRows(), entries) << c.name;
        EXPECT_EQ(notices, noticesBefore) << c.name;
        EXPECT_EQ(cloud->sentEntries().size(), sentBefore) << c.name;
    }
    EXPECT_EQ(provider->getLogic<SyncLogic>()->getSync("S#2#cash"), nullptr);
}

// A Transaction is no statement line, so the store answers success but touches neither table nor
// journal. A caller therefore cannot tell from the status that nothing was written.
TEST_F(OfxStoreTest, RecordsOfOtherClassesAreLeftAlone) {
    auto other = Transaction::create();
    EXPECT_TRUE(store->addObject(other).ok());
    EXPECT_TRUE(store->deleteObject(other).ok());
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(journalRows(), 0);
}

// Deleting an OFX-imported transaction removes its stored line with it; a CSV import's key in
// the same table stays.
TEST_F(OfxStoreTest, DeletingAnOfxImportRemovesItsLineOnly) {
    auto transactions = provider->getLogic<TransactionLogic>();
    ASSERT_TRUE(store->addObject(line("B#1#cash")).ok());
    ASSERT_TRUE(store->addObject(line("B#2#cash")).ok());
    // Makes a transaction whose import id equals a stored line's key, so the import type is the
    // only thing that differs in how the two imports refer to their lines. It checks with EXPECT
    // because GoogleTest's ASSERT cannot be used in a function that returns a value.
    auto importOf = [&](const std::string& key, int32_t importType) {
        auto t = Transaction::create();
        t->setTransactionClassType(Transaction::kClassImported);
        t->setTransactionTypeIdentifier(Transaction::kExpense);
        t->setSum(12.5);
        t->setImportType(importType);
        t->setImportId(key);
        EXPECT_TRUE(transactions->addObject(t).ok());
        return t;
    };
    auto ofxImport = importOf("B#1#cash", Transaction::kImportOFX);
    auto csvImport = importOf("B#2#cash", Transaction::kImportCSV);
    ASSERT_TRUE(transactions->deleteObject(ofxImport).ok());
    ASSERT_TRUE(transactions->deleteObject(csvImport).ok());
    EXPECT_EQ(count("SELECT COUNT(*) FROM ofx WHERE primaryKey = 'B#1#cash'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ofx WHERE primaryKey = 'B#2#cash'"), 1);
    // The line's entry was an add; after the removal the journal answers a delete for the same
    // key.
    EXPECT_EQ(provider->getLogic<SyncLogic>()->getSync("B#1#cash")->action(),
              Sync::kActionDelete);
    // The ledger reads stored lines through its hook.
    auto hooks = TransactionLogic::writeHooks();
    ASSERT_TRUE(hooks.getOfxLine);
    // The hook answers a general object, so the cast also shows that it is a statement line. For
    // the removed key it answers null.
    EXPECT_TRUE(std::dynamic_pointer_cast<Ofx>(hooks.getOfxLine(*provider, "B#2#cash")));
    EXPECT_FALSE(hooks.getOfxLine(*provider, "B#1#cash"));
}

// Compares a filled line with an empty one, because the copy must not make an empty field look as
// if it had held something.
TEST_F(OfxStoreTest, ImpersonalCopyReplacesTextsAndAmountsThatHoldSomething) {
    auto full = line("D#1#cash");
    auto empty = line("D#2#cash", 0);
    empty->setSIC("");
    empty->setPAYEEID("");
    empty->setPAYEE("");
    empty->setMEMO("");
    ASSERT_TRUE(store->addObject(full).ok());
    ASSERT_TRUE(store->addObject(empty).ok());
    ASSERT_TRUE(store->depersonalizeDataChecked().ok());
    // The amount -12.5 becomes 400.0, so the sign goes as well. FITID, type, date and credit mark
    // are as they were stored.
    EXPECT_EQ(row("D#1#cash"), "D#1#cash|F-D#1#cash|SIC|DEBIT|PAYEEID|PAYEE|MEMO|1700000000|400.0|1");
    EXPECT_EQ(row("D#2#cash"), "D#2#cash|F-D#2#cash||DEBIT||||1700000000|0.0|1");
}

// Needs no profile, only the record. A new line starts with empty texts, no credit mark, the
// current date and a generated key.
TEST(OfxRecordTest, NewLineAndShortIds) {
    auto made = Ofx::create();
    EXPECT_EQ(made->FITID(), "");
    EXPECT_EQ(made->REFNUM(), "");
    EXPECT_TRUE(made->isEmptyFITID());
    EXPECT_FALSE(made->isCreditLine());
    EXPECT_DOUBLE_EQ(made->sum(), 0);
    ASSERT_TRUE(made->date());
    // The five seconds allow for the time between creating the line and this check.
    EXPECT_NEAR(made->date()->timeIntervalSince1970(), fnd::Date::now().timeIntervalSince1970(), 5);
    EXPECT_EQ(made->primaryKey().size(), 36u);
    // The short id needs two "#": "acc#fit#cash#UUID" is cut after the second one and gives
    // "acc#fit#", while "acc#fit" has only one and gives none. Empty parts count, so "##" is its
    // own short id.
    const std::vector<std::pair<std::string, std::optional<std::string>>> keys = {
        {"acc#fit#cash", "acc#fit#"},
        {"acc#fit#cash#UUID", "acc#fit#"},
        {"##", "##"},
        {"acc#fit", std::nullopt},
        {"plain", std::nullopt},
    };
    for (const auto& [key, shortId] : keys) {
        made->setPrimaryKey(key);
        EXPECT_EQ(made->shortId(), shortId) << key;
    }
}

}  // namespace
}  // namespace orv
