/*
 * Adds and deletes transactions through a logic on a real profile database and checks what the
 * journal hands the fake iCloud manager for them. The fixture registers the logics before it opens
 * the profile, so an add leaves an entry in the `sync` table and a sent entry in the fake
 * manager's list. A test that needs an import source journals it first, then adds the transaction
 * and reads the sent copy by its index. The same copy is followed through a late commit, a delete,
 * both archive forms and a journal page.
 */
#include "app/core/journal/TransactionJournalForm.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/model/archive/AnyCoder.h"
#include "app/core/model/Payee.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "app/core/journal/SyncDataChecker.h"
#include "app/core/journal/testing/JournalTestSupport.h"

namespace orv {
namespace {

// Transactions journaled through a logic without rows of its own, and import sources answered
// by a fake logic of the source's class.
class JournalTransactionLogic : public BaseSyncLogic {
public:
    using BaseSyncLogic::BaseSyncLogic;
    std::string className() const override { return "TransactionLogic"; }
};

class JournalSourceLogic : public BaseLogic {
public:
    using BaseLogic::BaseLogic;
    // Finds a source for whatever key it is given, so when a test sees nothing attached, a missing
    // source record cannot be the reason.
    fnd::ObjectPtr getObject(const std::string& key) override {
        auto source = Payee::create();  // stands for the source record
        source->setPrimaryKey(key);
        // The name holds the class this logic was made for, which lets a test tell from the
        // carried record whether the right source logic was asked.
        source->setName("source of " + objectClass());
        return source;
    }
};

class TransactionJournalFormTest : public testing::JournalTest {
protected:
    void SetUp() override {
        // The factory is shared by the whole process and has to know these classes before the
        // provider is asked for their logic, so they are registered ahead of the base set-up that
        // opens the profile.
        auto& factory = LogicFactory::shared();
        factory.registerLogicClass("Transaction", [](const std::shared_ptr<BaseProvider>& owner,
                                                     const std::string& objectClass) {
            return std::make_shared<JournalTransactionLogic>(owner, objectClass);
        });
        for (const char* source : {"Ofx", "Csv", "OBCategoryObject"}) {
            factory.registerLogicClass(source, [](const std::shared_ptr<BaseProvider>& owner,
                                                  const std::string& objectClass) {
                return std::make_shared<JournalSourceLogic>(owner, objectClass);
            });
        }
        JournalTest::SetUp();
        transactions =
            std::dynamic_pointer_cast<BaseSyncLogic>(provider->getLogicForType("Transaction"));
        ASSERT_TRUE(transactions);
    }
    void TearDown() override {
        // The profile closes while its logic classes are still registered; only then are the names
        // taken out, so that they do not reach the tests that follow.
        JournalTest::TearDown();
        for (const char* name : {"Transaction", "Ofx", "Csv", "OBCategoryObject"}) {
            LogicFactory::shared().unregisterLogicClass(name);
        }
    }

    // Only builds the record; nothing is journaled until a test adds it. Its date differs from the
    // 1600000000 that journalSource gives an entry, so the two cannot be mistaken for each other.
    std::shared_ptr<Transaction> imported(int32_t importType, const std::string& importId) {
        auto transaction = Transaction::create();
        transaction->setTransactionClassType(Transaction::kClassImported);
        transaction->setImportType(importType);
        transaction->setImportId(importId);
        transaction->setDate(fnd::Date(1700000000));
        return transaction;
    }
    // Stores the source's entry directly through the journal, with no record inside. The tests
    // rely on this sending nothing to the manager: the first transaction added afterwards is still
    // at index 0. A failed assertion here ends only this helper, not the calling test.
    void journalSource(const std::string& key, const std::string& table) {
        SyncPtr source = Sync::create();
        source->setItemId(key);
        source->setTableName(table);
        source->setSystemDate(fnd::Date(1600000000));
        ASSERT_TRUE(journal->addObject(source).ok());
    }
    // Null means either that fewer entries were sent or that the entry at this index holds no
    // transaction, so one check of the result covers both.
    std::shared_ptr<Transaction> sentTransaction(size_t index) {
        auto sent = cloud->sentEntries();
        return index < sent.size()
                   ? std::dynamic_pointer_cast<Transaction>(sent[index].entry->object())
                   : nullptr;
    }

    std::shared_ptr<BaseSyncLogic> transactions;
};

TEST_F(TransactionJournalFormTest, AnImportedTransactionCarriesItsSourcesEntry) {
    // The getter is kept as a member pointer so that one loop body can read whichever of the three
    // source entries the case expects.
    struct Case {
        int32_t importType;
        const char* table;
        const char* sourceClass;
        const std::shared_ptr<Sync>& (Transaction::*carried)() const;
    };
    const Case cases[] = {
        {1, "ofx", "Ofx", &Transaction::ofxForSync},
        {2, "csv", "Csv", &Transaction::csvForSync},
        {3, "onlineCategories", "OBCategoryObject", &Transaction::onlineCategoryForSync},
    };
    // The manager's list is not emptied between cases and each case sends one entry, so the cases
    // read indexes 0, 1 and 2.
    size_t sentBefore = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        const std::string importId = std::string("import-") + c.table;
        journalSource(importId, c.table);
        auto transaction = imported(c.importType, importId);
        ASSERT_TRUE(transactions->addObject(transaction).ok());
        auto copy = sentTransaction(sentBefore++);
        ASSERT_TRUE(copy);
        EXPECT_NE(copy, transaction);  // a copy made at the time of the change
        EXPECT_EQ(copy->primaryKey(), transaction->primaryKey());
        SyncPtr carried = ((*copy).*(c.carried))();
        ASSERT_TRUE(carried);
        EXPECT_EQ(carried->itemId(), importId);
        // The date set by journalSource shows that the carried entry was read from the journal and
        // not made anew for the copy.
        EXPECT_EQ(carried->systemDate(), fnd::Date(1600000000));
        // The journaled source entry was given no record, so the one found here was filled in from
        // the source's logic while the copy was prepared.
        auto source = std::dynamic_pointer_cast<Payee>(carried->object());
        ASSERT_TRUE(source);
        EXPECT_EQ(source->name(), std::string("source of ") + c.sourceClass);
        // The live record carries nothing.
        EXPECT_FALSE(transaction->csvForSync() || transaction->ofxForSync() ||
                     transaction->onlineCategoryForSync());
    }
}

// With iCloud off nothing reads a sent transaction's copy, so it is made only when a sync
// manager is there by the commit: then it is the copy with its source's entry, as above, of the
// record as the commit leaves it; a change rolled back sends nothing; with no manager at all
// the entry is journaled and its mark forgotten.
TEST_F(TransactionJournalFormTest, WithICloudOffTheCopyWaitsForAManagerAtTheCommit) {
    journalSource("import-late", "ofx");
    // Empty hooks leave the journal without a manager at the time of both adds below.
    JournalHooks::setCurrent({});
    ASSERT_TRUE(provider->beginTransaction());
    auto transaction = imported(1, "import-late");
    ASSERT_TRUE(transactions->addObject(transaction).ok());
    // An inner savepoint around the second add; its rollback takes back that transaction alone and
    // leaves the outer change waiting for its commit.
    ASSERT_TRUE(provider->beginTransaction());
    auto dropped = imported(1, "import-late");
    ASSERT_TRUE(transactions->addObject(dropped).ok());
    ASSERT_TRUE(provider->rollbackTransaction());
    JournalHooks withManager;
    withManager.cloud = cloud;
    JournalHooks::setCurrent(withManager);
    // A copy made at the time of the add would lack this sum, so finding 12 in the sent one proves
    // that it was made at the commit.
    transaction->setSum(12);  // changed in the same transaction, before its commit
    ASSERT_TRUE(provider->commitTransaction());
    // Two transactions were added, but the one rolled back must not be sent even though a manager
    // is now there.
    ASSERT_EQ(cloud->sentEntries().size(), 1u);
    auto copy = sentTransaction(0);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, transaction);
    EXPECT_EQ(copy->primaryKey(), transaction->primaryKey());
    EXPECT_DOUBLE_EQ(copy->sum(), 12);
    ASSERT_TRUE(copy->ofxForSync());
    EXPECT_EQ(copy->ofxForSync()->itemId(), "import-late");
    EXPECT_FALSE(transaction->ofxForSync());
    // The fake manager runs the completion at once, so the mark of the sent entry is already gone
    // here.
    EXPECT_TRUE(SyncDataChecker::storedMarks().empty());

    // The second half has no manager even at the commit: the count of sent entries stays at 1 and
    // no mark may be left waiting for a send.
    JournalHooks::setCurrent({});
    auto alone = imported(1, "import-late");
    ASSERT_TRUE(transactions->addObject(alone).ok());
    EXPECT_EQ(cloud->sentEntries().size(), 1u);
    EXPECT_TRUE(SyncDataChecker::storedMarks().empty());
    // Of the three keys, the late and the lone transaction have journal rows; the row of the
    // dropped one went with the rollback.
    EXPECT_EQ(count("SELECT COUNT(*) FROM `sync` WHERE `itemId` IN ('" + alone->primaryKey() +
                    "', '" + transaction->primaryKey() + "', '" + dropped->primaryKey() + "')"),
              2);
}

TEST_F(TransactionJournalFormTest, NothingIsAttachedWithoutAnImportOrItsEntry) {
    struct Case {
        const char* name;
        std::shared_ptr<Transaction> transaction;
    };
    // It has the import type and id of a journaled source, so the class type is the only thing
    // that keeps the entry from being attached.
    auto registered = imported(2, "csv-1");
    registered->setTransactionClassType(Transaction::kClassRegistered);
    journalSource("csv-1", "csv");
    const Case cases[] = {
        {"no import id", imported(2, "")},
        {"no journal entry for the import", imported(2, "csv-unjournaled")},
        {"not an imported transaction", registered},
    };
    size_t index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(transactions->addObject(c.transaction).ok());
        // A copy is sent in these cases too; just its source entry is absent. All three are of
        // import type 2, so the csv getter is the one to look at.
        auto copy = sentTransaction(index++);
        ASSERT_TRUE(copy);
        EXPECT_FALSE(copy->csvForSync());
    }
}

TEST_F(TransactionJournalFormTest, ADeletedTransactionLeavesADeleteEntryWithItsCopy) {
    auto transaction = imported(2, "");
    ASSERT_TRUE(transactions->addObject(transaction).ok());
    ASSERT_TRUE(transactions->deleteObject(transaction).ok());
    SyncPtr entry = journal->getSync(transaction->primaryKey());
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->action(), 3u);
    // Index 0 is the entry sent for the add, index 1 the one for the delete, which still carries a
    // copy although the live record is gone.
    auto copy = sentTransaction(1);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, transaction);
    EXPECT_FALSE(provider->getObject(transaction->primaryKey(), "Transaction"));
}

TEST_F(TransactionJournalFormTest, AnEntryWithATransactionTravelsInBothArchiveForms) {
    journalSource("csv-9", "csv");
    auto transaction = imported(2, "csv-9");
    transaction->setCheckNumber("1042");
    ASSERT_TRUE(transactions->addObject(transaction).ok());
    auto sent = cloud->sentEntries();
    ASSERT_EQ(sent.size(), 1u);

    // The file the iCloud manager keeps for an unsent entry (keyed archive).
    const auto path = root() / "unsent" / transaction->primaryKey();
    // The entry holds a transaction that itself holds an entry, so the checks after reading go
    // down both levels to show that nesting survives the file.
    ASSERT_TRUE(SyncLogic::writeObject(sent[0].entry, path).ok());
    auto fromFile = std::dynamic_pointer_cast<Sync>(SyncLogic::readObject(path));
    ASSERT_TRUE(fromFile);
    auto fileTransaction = std::dynamic_pointer_cast<Transaction>(fromFile->object());
    ASSERT_TRUE(fileTransaction);
    EXPECT_EQ(fileTransaction->checkNumber(), "1042");
    ASSERT_TRUE(fileTransaction->csvForSync());
    EXPECT_EQ(fileTransaction->csvForSync()->itemId(), "csv-9");

    // The record the manager saves (dictionary form).
    AnyCoder reader(sent[0].dictionary);
    // Decoded from the dictionary the fake manager encoded while it was handed the entry, so this
    // checks the form as it was at the send.
    auto decoded = std::make_shared<Sync>();
    decoded->initWithAnyCoder(reader);
    auto recordTransaction = std::dynamic_pointer_cast<Transaction>(decoded->object());
    ASSERT_TRUE(recordTransaction);
    EXPECT_EQ(recordTransaction->primaryKey(), transaction->primaryKey());
    EXPECT_EQ(recordTransaction->checkNumber(), "1042");
    ASSERT_TRUE(recordTransaction->csvForSync());
    EXPECT_EQ(recordTransaction->csvForSync()->itemId(), "csv-9");
}

TEST_F(TransactionJournalFormTest, PagesGiveTransactionsTheirStoredSplitLines) {
    // Starts from the current hooks so that the fake manager stays in place; the tear-down clears
    // the replaced hooks.
    JournalHooks hooks = JournalHooks::current();
    hooks.splitArrayWithTransactionPrimaryKey = [](BaseProvider&, const std::string& key) {
        auto line = SplitTransaction::create();
        line->setPrimaryKey("split-of-" + key);
        return std::vector<std::shared_ptr<SplitTransaction>>{line};
    };
    JournalHooks::setCurrent(hooks);
    auto transaction = imported(2, "");
    ASSERT_TRUE(transactions->addObject(transaction).ok());
    SyncItemsPagedData page =
        journal->arrayStartFromPageIdentifier(SyncItemsPageIdentifier("OVCSync", 0), 10);
    ASSERT_EQ(page.items().size(), 1u);
    auto paged = std::dynamic_pointer_cast<Transaction>(page.items()[0]->object());
    ASSERT_TRUE(paged);
    // The test gives the transaction no lines, so this one can only have come from the hook, asked
    // with the transaction's own key.
    ASSERT_EQ(paged->splitArray().size(), 1u);
    EXPECT_EQ(paged->splitArray()[0]->primaryKey(), "split-of-" + transaction->primaryKey());
    EXPECT_NE(journal->descriptionSyncObject(*page.items()[0]).find(transaction->primaryKey()),
              std::string::npos);
}

}  // namespace
}  // namespace orv
