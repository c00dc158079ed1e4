#include "app/core/journal/BaseSyncLogic.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/core/model/Payee.h"
#include "app/core/journal/JournalProfileServices.h"
#include "app/core/journal/SyncDataChecker.h"
#include "app/core/journal/testing/JournalTestSupport.h"

namespace orv {
namespace {

using testing::JournalTest;

class BaseSyncLogicTest : public JournalTest {
protected:
    // Keeps the stored order and any repeats, so a comparison with a one-element vector also rules
    // out a second mark for the same key.
    std::vector<std::string> markedKeys() {
        std::vector<std::string> keys;
        for (const auto& mark : SyncDataChecker::storedMarks()) {
            keys.push_back(mark.itemPK);
        }
        return keys;
    }
    // Asks the table itself: the logic's getObject answers from the cache first and could return a
    // record whose row was never written.
    bool payeeRowExists(const std::string& key) {
        return count("SELECT COUNT(*) FROM `payee` WHERE `primaryKey`='" + key + "'") == 1;
    }
};

TEST_F(BaseSyncLogicTest, AddingAPayeeWritesItsRowOneEntryAndSendsIt) {
    auto payee = makePayee("Grocer");
    ASSERT_TRUE(payees->addObject(payee).ok());
    EXPECT_TRUE(payeeRowExists(payee->primaryKey()));
    EXPECT_EQ(journalRows(), 1);
    SyncPtr entry = journal->getSync(payee->primaryKey());
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->action(), 1u);
    EXPECT_EQ(entry->sourceID(), "APP");
    EXPECT_EQ(entry->tableName(), "payee");
    // The local change count, which is 7 until a test sets another.
    EXPECT_EQ(entry->syncCount(), 7);

    auto sent = cloud->sentEntries();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].accountPrimaryKey, profileKey);
    // The manager gets the record as the commit left it, detached from the live one, which a
    // later change may edit while the manager still archives what it was handed.
    auto sentPayee = std::dynamic_pointer_cast<Payee>(sent[0].entry->object());
    ASSERT_TRUE(sentPayee);
    EXPECT_NE(sentPayee, payee);
    EXPECT_NE(sent[0].entry, entry);
    EXPECT_EQ(sentPayee->primaryKey(), payee->primaryKey());
    // Changes only the live object in memory and writes nothing. Were the sent record the same
    // instance, it would now read "Baker".
    payee->setName("Baker");
    EXPECT_EQ(sentPayee->name(), "Grocer");
    EXPECT_EQ(sent[0].entry->itemId(), payee->primaryKey());
    EXPECT_EQ(sent[0].entry->syncCount(), 7);
    // A new entry carries every value a created one starts with, not the plain ones.
    const SyncPtr created = Sync::create();
    EXPECT_EQ(sent[0].entry->versionDatabase(), created->versionDatabase());
    EXPECT_NE(sent[0].entry->versionDatabase(), 0);
    ASSERT_TRUE(sent[0].entry->systemDate());
    // The two dates are read from the clock at different moments, the second after the add has
    // finished, so they can only be compared within a tolerance.
    EXPECT_NEAR(sent[0].entry->systemDate()->timeIntervalSince1970(),
                created->systemDate()->timeIntervalSince1970(), 60);
    // The confirmation forgot the pending mark.
    EXPECT_TRUE(markedKeys().empty());
    // The cache knows the record, and both observers are told once.
    EXPECT_EQ(payees->getObject(payee->primaryKey(), true), payee);
    // The counters move when the main queue runs the posted notices; read before the drain, they
    // would not yet show the add.
    fnd::testing::drainMainQueue();
    EXPECT_EQ(payeeNotices, 1);
    EXPECT_EQ(journalNotices, 1);
}

TEST_F(BaseSyncLogicTest, EditsRefreshTheOneEntryAndDeletionIsAnEdit) {
    auto payee = makePayee("Grocer");
    ASSERT_TRUE(payees->addObject(payee).ok());
    // Ages the stored entry through the journal's own logic: an old date and a foreign source.
    // Without this the add's own "APP" and recent date could satisfy the checks below even if the
    // edits never refreshed them.
    ASSERT_TRUE(journal
                    ->editObject([&] {
                        SyncPtr old = journal->getSync(payee->primaryKey());
                        old->setSystemDate(fnd::Date(1000));
                        old->setSourceID("OVCSync");
                        return old;
                    }())
                    .ok());
    payee->setName("Market");
    ASSERT_TRUE(payees->editObject(payee).ok());
    // Raised between the two edits, so the 12 expected below can only come from the second one:
    // journalRecord refills the existing entry on each edit instead of keeping its first count.
    model->environment->count = 12;
    // Rounded down to the whole second, so an entry date that has lost its fraction does not count
    // as earlier than the edit.
    const double before = std::floor(fnd::Date::now().timeIntervalSince1970());
    payee->setEmail("m@example.com");
    ASSERT_TRUE(payees->editObject(payee).ok());
    EXPECT_EQ(journalRows(), 1);
    SyncPtr entry = journal->getSync(payee->primaryKey());
    EXPECT_EQ(entry->action(), 2u);
    EXPECT_EQ(entry->syncCount(), 12);
    EXPECT_EQ(entry->sourceID(), "APP");
    EXPECT_GE(entry->systemDate()->timeIntervalSince1970(), before);

    // A payee is deleted softly: deleteObject sets the deletion mark and goes through editObject.
    // The row therefore stays, and the entry carries the edit action, 2, rather than a delete.
    ASSERT_TRUE(payees->deleteObject(payee).ok());
    EXPECT_EQ(
        count("SELECT `isDeleted` FROM `payee` WHERE `primaryKey`='" + payee->primaryKey() + "'"),
        1);
    EXPECT_EQ(journal->getSync(payee->primaryKey())->action(), 2u);
    EXPECT_EQ(journalRows(), 1);
    // One add, two edits and the soft delete make four sends. Ageing the entry through the journal
    // directly sent nothing.
    EXPECT_EQ(cloud->sentEntries().size(), 4u);
}

TEST_F(BaseSyncLogicTest, AReceivedEntryIsStoredAsItCame) {
    struct Case {
        const char* name;
        bool send;
    };
    for (const Case c : {Case{"sent on", true}, Case{"kept here", false}}) {
        SCOPED_TRACE(c.name);
        // Both cases run on the same fixture; without clearing, the second would still see the
        // first one's send.
        cloud->sent.clear();
        auto payee = makePayee(c.name);
        SyncPtr received = Sync::create();
        received->setItemId(payee->primaryKey());
        received->setTableName("payee");
        received->setAction(3);  // whatever the local action
        received->setSystemDate(fnd::Date(1500000000));
        received->setSourceID("OVCSync");
        // This count must not survive: journalRecord replaces it with the local one before
        // storing, so 99 comes back as 7 while the date, action and source stay as received.
        received->setSyncCount(99);
        // Keeps the cloud from confirming, so the time between send and confirmation can be
        // observed. An immediate confirmation would forget the mark before it is checked.
        cloud->holdCompletions = true;
        ASSERT_TRUE(
            payees
                ->addObject(payee,
                            {.syncFromICloud = received, .perform = false, .sendICloud = c.send})
                .ok());
        SyncPtr stored = journal->getSync(payee->primaryKey());
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->action(), 3u);
        EXPECT_EQ(stored->systemDate(), fnd::Date(1500000000));
        EXPECT_EQ(stored->sourceID(), "OVCSync");
        EXPECT_EQ(stored->syncCount(), 7);
        auto sent = cloud->sentEntries();
        if (c.send) {
            ASSERT_EQ(sent.size(), 1u);
            ASSERT_TRUE(sent[0].entry->object());
            EXPECT_EQ(sent[0].entry->object()->primaryKey(), payee->primaryKey());
            EXPECT_EQ(sent[0].entry->sourceID(), "OVCSync");
            // Remembered until iCloud confirms.
            EXPECT_EQ(markedKeys(), std::vector<std::string>{payee->primaryKey()});
            cloud->completeHeld();
        } else {
            EXPECT_TRUE(sent.empty());
        }
        // The two cases get here differently: a sent entry's mark goes with the confirmation
        // released above, while an entry kept here has no confirmation, so journalRecord forgets
        // its mark as soon as the entry is written.
        EXPECT_TRUE(markedKeys().empty());
    }
}

TEST_F(BaseSyncLogicTest, WithICloudOffEveryMarkIsForgottenAtOnce) {
    // Without hooks there is no sync manager to wait for, so the hand-over confirms each entry at
    // once. Journaling itself goes on: the three adds still leave three entries.
    JournalHooks::setCurrent({});
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(payees->addObject(makePayee("P" + std::to_string(i))).ok());
    }
    EXPECT_TRUE(markedKeys().empty());
    EXPECT_EQ(journalRows(), 3);
}

TEST_F(BaseSyncLogicTest, AChangeSavedWithoutItsEntryIsJournaledWhenTheProfileOpensAgain) {
    auto payee = makePayee("Grocer");
    ASSERT_TRUE(payees->addObject(payee).ok());
    // Takes away the add's entry, so one found after the reopening can only have been written by
    // the profile's start-up.
    ASSERT_TRUE(journal->deleteObject(journal->getSync(payee->primaryKey())).ok());
    cloud->sent.clear();
    payee->setName("Market");
    // With `editSync` off, editObject never reaches the journal code that would forget the mark,
    // yet it has already remembered the change before writing the row. The mark is thus the only
    // trace that an entry is still owed.
    ASSERT_TRUE(payees->editObjectWithOutEditSync(payee).ok());
    EXPECT_EQ(journalRows(), 0);
    EXPECT_TRUE(cloud->sentEntries().empty());
    auto marks = SyncDataChecker::storedMarks();
    ASSERT_EQ(marks.size(), 1u);
    // In order: the record's key, its profile, the edit action, whether the change is to be sent,
    // and its table. These are the values editObject hands to `remember`.
    EXPECT_EQ(marks[0], (SyncDataMark{payee->primaryKey(), profileKey, 2, true, "payee"}));

    // Opening the profile again resends what it remembers: the provider's start-up reaches the
    // journal through the hook the program registers.
    ProfileDatabaseHooks profileHooks = ProfileDatabaseHooks::current();
    profileHooks.journal = std::make_shared<JournalProfileServices>();
    ProfileDatabaseHooks::setCurrent(profileHooks);
    provider->closeDatabase();
    provider = openProfile(profileKey);
    ASSERT_TRUE(provider);
    // The environment and the journal logic must follow the new provider; the old ones belong to
    // the closed profile.
    model->environment->provider = provider;
    journal = provider->getLogic<SyncLogic>();
    provider->startiCloud();
    ProfileDatabaseHooks::setCurrent({});
    SyncPtr entry = journal->getSync(payee->primaryKey());
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->action(), 2u);
    ASSERT_EQ(cloud->sentEntries().size(), 1u);
    EXPECT_TRUE(markedKeys().empty());
}

TEST_F(BaseSyncLogicTest, SavingAnEditedCopyAddsOrEdits) {
    auto copy = makePayee("New");
    // With no stored record, saveObject turns into an add of the copy itself.
    ASSERT_TRUE(payees->saveObject(nullptr, copy, {.perform = false}).ok());
    EXPECT_TRUE(payeeRowExists(copy->primaryKey()));

    auto stored = std::dynamic_pointer_cast<Payee>(payees->getObject(copy->primaryKey(), true));
    auto edited = std::dynamic_pointer_cast<Payee>(stored->copyObject());
    edited->setName("Renamed");
    // Two objects are involved: saveObject copies the properties into `stored`, then passes
    // `edited` to editObject. The first check below covers the copying, the second the written
    // row.
    ASSERT_TRUE(payees->saveObject(stored, edited, {.perform = false}).ok());
    EXPECT_EQ(stored->name(), "Renamed");
    EXPECT_EQ(count("SELECT COUNT(*) FROM `payee` WHERE `name`='Renamed'"), 1);
}

// An edit made through a copy read from the table, not through the cached record, is what
// every later look-up answers: the journal's page sends the edited values, and a failed edit
// leaves the cache as it was.
TEST_F(BaseSyncLogicTest, AnEditThroughAnUncachedCopyIsWhatTheCacheAndThePageAnswer) {
    auto payee = makePayee("Grocer");
    ASSERT_TRUE(payees->addObject(payee).ok());
    const std::string key = payee->primaryKey();
    // Confirms that the cache holds the original instance; otherwise the edit below would not be
    // one made apart from the cached record.
    ASSERT_EQ(payees->getObject(key, true), payee);

    auto copy = std::dynamic_pointer_cast<Payee>(payee->copyObject());
    ASSERT_NE(copy, payee);
    copy->setName("Market");
    ASSERT_TRUE(payees->editObject(copy).ok());
    auto cached = std::dynamic_pointer_cast<Payee>(payees->getObject(key, true));
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->name(), "Market");
    // The page attaches records by looking them up, so it would carry "Grocer" if the cache still
    // answered the original instance.
    SyncItemsPagedData page = journal->arrayStartFromPageIdentifier({"PEER", 0}, 100);
    ASSERT_EQ(page.items().size(), 1u);
    auto sent = std::dynamic_pointer_cast<Payee>(page.items()[0]->object());
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->name(), "Market");

    // Failing at the row, or at the journal entry after the row was written.
    for (const bool atTheRow : {true, false}) {
        SCOPED_TRACE(atTheRow ? "the row" : "the journal entry");
        auto failing = std::dynamic_pointer_cast<Payee>(copy->copyObject());
        failing->setName("Never");
        payees->failRowWrites = atTheRow;
        if (!atTheRow) {
            // The key already has an entry, so journalRecord updates it, which is why the trigger
            // refuses updates and not inserts. 101 is SQLITE_DONE, the result of a statement that
            // ran to its end.
            ASSERT_EQ(exec("CREATE TRIGGER refuse_journal BEFORE UPDATE ON `sync` BEGIN "
                           "SELECT RAISE(ABORT, 'refused'); END"),
                      101);
        }
        EXPECT_FALSE(payees->editObject(failing).ok());
        payees->failRowWrites = false;
        exec("DROP TRIGGER IF EXISTS refuse_journal");
        // Compares instances, not values. When the journal entry fails, refileEditedRecord has
        // already put `failing` in the cache, and editObject must put `copy` back; when the row
        // fails, the cache was never touched.
        EXPECT_EQ(payees->getObject(key, true), copy);
        EXPECT_EQ(count("SELECT COUNT(*) FROM `payee` WHERE `name`='Market'"), 1);
    }
}

// Where a change can fail, and what must be left: nothing of it at all.
// An add of a record made for it (`newRecord`) writes its entry without looking for a stored
// one: the entry and what is sent are a plain add's. Should an entry stand under the key after
// all, the add fails whole (the journal's key is unique) instead of leaving a second entry;
// a received entry is still looked for under its item id.
TEST_F(BaseSyncLogicTest, ANewRecordsAddWritesThePlainEntryAndNeverASecondOne) {
    // The entry but its date, which is the time of the change (set, for a local one).
    auto entryOf = [&](const std::string& key) {
        SyncPtr entry = journal->getSync(key);
        return entry ? std::to_string(entry->action()) + "|" + entry->tableName() + "|" +
                           (entry->systemDate() ? "dated" : "undated") + "|" +
                           std::to_string(entry->syncCount()) + "|" + entry->sourceID()
                     : std::string("(none)");
    };
    auto plain = makePayee("Grocer");
    auto fresh = makePayee("Baker");
    ASSERT_TRUE(payees->addObject(plain).ok());
    ASSERT_TRUE(payees->addObject(fresh, {.newRecord = true}).ok());
    EXPECT_EQ(entryOf(fresh->primaryKey()), entryOf(plain->primaryKey()));
    // Needed beside the comparison above: two missing entries would both read "(none)" and compare
    // equal.
    EXPECT_NE(entryOf(fresh->primaryKey()), "(none)");
    ASSERT_EQ(cloud->sentEntries().size(), 2u);
    EXPECT_EQ(cloud->sentEntries()[1].entry->itemId(), fresh->primaryKey());
    EXPECT_TRUE(markedKeys().empty());

    // An entry left under a key (a record deleted elsewhere, say).
    auto again = makePayee("Butcher");
    // Planted by plain SQL, so neither the logic nor its marks know of it. The add below skips the
    // look-up because of `newRecord`, tries to insert a second entry and runs into the unique key.
    ASSERT_EQ(exec("INSERT INTO `sync` (`itemId`, `tableName`, `action`, `systemDate`, `sourceID`) "
                   "VALUES ('" + again->primaryKey() + "', 'payee', 3, 1000, 'OVCSync')"),
              101);
    const std::string left = entryOf(again->primaryKey());
    const int64_t rows = journalRows();
    cloud->sent.clear();
    EXPECT_FALSE(payees->addObject(again, {.newRecord = true}).ok());
    EXPECT_FALSE(payeeRowExists(again->primaryKey()));
    EXPECT_EQ(entryOf(again->primaryKey()), left);
    EXPECT_EQ(journalRows(), rows);
    EXPECT_TRUE(cloud->sentEntries().empty());
    EXPECT_TRUE(markedKeys().empty());
    // The failed change must close its own savepoint, or later changes would nest inside it and
    // never reach an outermost commit.
    EXPECT_EQ(provider->transactionDepth(), 0);

    // A received entry for that key is stored over the one standing.
    SyncPtr received = Sync::create();
    received->setItemId(again->primaryKey());
    received->setTableName("payee");
    received->setAction(1);
    received->setSystemDate(fnd::Date(1500000000));
    received->setSourceID("OVCSync");
    // `newRecord` is set here too, but newAdd answers false once a received entry is given.
    // journalRecord then looks the key up, finds the planted entry and updates it, so the row
    // count stays the same.
    ASSERT_TRUE(payees
                    ->addObject(again, {.syncFromICloud = received, .sendICloud = false,
                                        .newRecord = true})
                    .ok());
    EXPECT_TRUE(payeeRowExists(again->primaryKey()));
    EXPECT_EQ(journalRows(), rows);
    EXPECT_EQ(journal->getSync(again->primaryKey())->systemDate(), fnd::Date(1500000000));
}

TEST_F(BaseSyncLogicTest, AChangeThatFailsHalfwayLeavesNothing) {
    // Row fails before the journal is reached; JournalRow fails with the payee row already
    // written, so only the rollback can remove it.
    enum class Breaks { Row, JournalRow };
    struct Case {
        const char* name;
        Breaks breaks;
    };
    for (const Case c :
         {Case{"the row", Breaks::Row}, Case{"the journal row", Breaks::JournalRow}}) {
        SCOPED_TRACE(c.name);
        payees->failRowWrites = c.breaks == Breaks::Row;
        if (c.breaks == Breaks::JournalRow) {
            // Refuses inserts here, since a new payee has no entry to update.
            ASSERT_EQ(exec("CREATE TRIGGER refuse_journal BEFORE INSERT ON `sync` BEGIN "
                           "SELECT RAISE(ABORT, 'refused'); END"),
                      101);
        }
        // Lets notices still queued run out before the counters are zeroed, so a late one is not
        // blamed on the failing add.
        fnd::testing::drainMainQueue();
        payeeNotices = journalNotices = 0;
        cloud->sent.clear();

        auto payee = makePayee("Never");
        fnd::Status added = payees->addObject(payee);
        EXPECT_FALSE(added.ok());
        fnd::testing::drainMainQueue();
        EXPECT_FALSE(payeeRowExists(payee->primaryKey()));
        EXPECT_EQ(journalRows(), 0);
        EXPECT_EQ(payeeNotices, 0);
        EXPECT_EQ(journalNotices, 0);
        EXPECT_TRUE(cloud->sentEntries().empty());
        EXPECT_TRUE(markedKeys().empty());
        // Asks the provider's cache directly. addObject files the record before writing its row,
        // so its failure path has to take the key out again.
        EXPECT_FALSE(provider->getObject(payee->primaryKey(), "Payee"));
        EXPECT_EQ(provider->transactionDepth(), 0);

        payees->failRowWrites = false;
        exec("DROP TRIGGER IF EXISTS refuse_journal");
    }
}

TEST_F(BaseSyncLogicTest, AFailedEditKeepsTheStoredRowAndTheEarlierMarks) {
    auto payee = makePayee("Grocer");
    // Leaves the add unconfirmed, so its mark is still stored when the edit fails and the test can
    // tell whether the rollback touches it.
    cloud->holdCompletions = true;
    ASSERT_TRUE(payees->addObject(payee).ok());
    ASSERT_EQ(markedKeys().size(), 1u);  // waiting for iCloud
    ASSERT_EQ(exec("CREATE TRIGGER refuse_journal BEFORE UPDATE ON `sync` BEGIN "
                   "SELECT RAISE(ABORT, 'refused'); END"),
              101);
    payee->setName("Changed");
    EXPECT_FALSE(payees->editObject(payee).ok());
    // The row and the record read back as stored; only the earlier mark is left.
    EXPECT_EQ(count("SELECT COUNT(*) FROM `payee` WHERE `name`='Grocer'"), 1);
    // The edited payee is the cached instance itself, so there is no other object to put back:
    // reloadObject has to read "Grocer" from the table over "Changed".
    EXPECT_EQ(payee->name(), "Grocer");
    EXPECT_EQ(markedKeys().size(), 1u);
    EXPECT_EQ(cloud->sentEntries().size(), 1u);
}

TEST_F(BaseSyncLogicTest, ChangesUnderAnOuterSavepointWaitForItsCommit) {
    // Every change below now opens its savepoint inside this one, so finishing a change is not yet
    // a commit of the whole.
    ASSERT_TRUE(provider->beginTransaction());
    auto kept = makePayee("Kept");
    ASSERT_TRUE(payees->addObject(kept).ok());
    // A failure placed between two successes: its rollback must drop its own mark, send and notice
    // while leaving those queued for "Kept".
    payees->failRowWrites = true;
    auto failed = makePayee("Failed");
    EXPECT_FALSE(payees->addObject(failed).ok());
    payees->failRowWrites = false;
    auto second = makePayee("Second");
    ASSERT_TRUE(payees->addObject(second).ok());
    // Nothing has left the transaction yet.
    fnd::testing::drainMainQueue();
    EXPECT_TRUE(cloud->sentEntries().empty());
    EXPECT_EQ(payeeNotices, 0);
    EXPECT_EQ(journalNotices, 0);
    EXPECT_TRUE(markedKeys().empty());
    // Set before the commit because the commit does the sending; with confirmations let through,
    // the marks would be gone before they could be compared.
    cloud->holdCompletions = true;
    ASSERT_TRUE(provider->commitTransaction());

    // After the commit: the two changes that succeeded are remembered, sent, noticed.
    EXPECT_EQ(markedKeys(), (std::vector<std::string>{kept->primaryKey(), second->primaryKey()}));
    auto sent = cloud->sentEntries();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].entry->itemId(), kept->primaryKey());
    EXPECT_EQ(sent[1].entry->itemId(), second->primaryKey());
    fnd::testing::drainMainQueue();
    // Two adds succeeded under one commit, yet the observer hears of them once.
    EXPECT_EQ(payeeNotices, 1);
    EXPECT_EQ(journalNotices, 1);
    cloud->completeHeld();
    EXPECT_TRUE(markedKeys().empty());
}

TEST_F(BaseSyncLogicTest, AnOuterRollbackTakesEveryChangeWithIt) {
    ASSERT_TRUE(provider->beginTransaction());
    ASSERT_TRUE(payees->addObject(makePayee("One")).ok());
    ASSERT_TRUE(payees->addObject(makePayee("Two")).ok());
    // Both adds had already finished with success in their own savepoints; the outer rollback
    // still undoes their rows and discards what they had queued.
    ASSERT_TRUE(provider->rollbackTransaction());
    fnd::testing::drainMainQueue();
    EXPECT_EQ(count("SELECT COUNT(*) FROM `payee`"), 0);
    EXPECT_EQ(journalRows(), 0);
    EXPECT_TRUE(cloud->sentEntries().empty());
    EXPECT_TRUE(markedKeys().empty());
    // Neither counter goes below zero, so a sum of zero means that both are zero.
    EXPECT_EQ(payeeNotices + journalNotices, 0);
}

TEST_F(BaseSyncLogicTest, TwoWritersLoseNeitherRowsNorMarks) {
    // No mark is confirmed away during the run, so every add must still have one at the end.
    cloud->holdCompletions = true;
    constexpr int kPerWriter = 40;
    // Each thread appends only to its own vector, and both are read after the joins, so no lock is
    // needed.
    std::vector<std::string> keys[2];
    std::thread writers[2];
    std::atomic<int> failures{0};
    for (int w = 0; w < 2; ++w) {
        // `w` is captured by value because the loop goes on changing it while the thread runs. The
        // depth of journaled changes is kept per thread, so one writer's add is not taken for part
        // of the other's.
        writers[w] = std::thread([&, w] {
            for (int i = 0; i < kPerWriter; ++i) {
                auto payee = makePayee("W" + std::to_string(w) + "-" + std::to_string(i));
                keys[w].push_back(payee->primaryKey());
                if (!payees->addObject(payee, {.perform = false}).ok()) {
                    ++failures;
                }
            }
        });
    }
    for (auto& writer : writers) {
        writer.join();
    }
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM `payee`"), 2 * kPerWriter);
    EXPECT_EQ(journalRows(), 2 * kPerWriter);
    const auto marked = markedKeys();
    // The writers interleave in no fixed order, so the marks are checked by membership and not by
    // position.
    const std::set<std::string> markedSet(marked.begin(), marked.end());
    for (const auto& writerKeys : keys) {
        for (const auto& key : writerKeys) {
            EXPECT_EQ(markedSet.count(key), 1u) << key;
        }
    }
    // 2 writers times 40 adds: 80 sends, matching the 80 rows and 80 entries above.
    EXPECT_EQ(cloud->sentEntries().size(), static_cast<size_t>(2 * kPerWriter));
}

}  // namespace
}  // namespace orv
