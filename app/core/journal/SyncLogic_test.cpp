/*
 * Exercises the journal of changed records against a database: entries go in through addObject and
 * editObject and come back one by one, as pages after a mark, or through archive files. The
 * fixture builds unsaved entries and stores payee rows by SQL, so a test decides separately
 * whether an entry and its record exist. Stored dates lose their fraction, so entries in one
 * second tie and their row order decides what a page mark covers. Notices to observers go through
 * the main queue, so tests drain it before reading the count. Later cases cover sending,
 * refreshing cached records and descriptions.
 */
#include "app/core/journal/SyncLogic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Payee.h"
#include "app/core/journal/testing/JournalTestSupport.h"

namespace orv {
namespace {

using testing::JournalTest;

class SyncLogicTest : public JournalTest {
protected:
    // Builds an entry in memory only; nothing reaches the journal until a test hands it to
    // addObject or editObject. No record, profile key or sync count is set, so those keep the
    // values Sync::create gives them.
    SyncPtr entry(const std::string& itemId, const std::string& table, uint64_t action,
                  double seconds, const std::string& source = "APP") {
        SyncPtr made = Sync::create();
        made->setItemId(itemId);
        made->setTableName(table);
        made->setAction(action);
        made->setSystemDate(fnd::Date(seconds));
        made->setSourceID(source);
        return made;
    }
    // A payee row the page reader can find.
    void storePayee(const std::string& key) {
        // A fatal assertion leaves only this helper, so after a failed insert the calling test
        // still runs on.
        ASSERT_EQ(exec("INSERT INTO `payee` (`primaryKey`, `name`) VALUES ('" + key + "', 'P " +
                       key + "')"),
                  101);
    }
    // Keeps the order of the page, so comparing the result checks the sequence as well as which
    // entries were returned.
    std::vector<std::string> keysOf(const SyncItemsPagedData& page) {
        std::vector<std::string> keys;
        for (const auto& item : page.items()) {
            keys.push_back(item->itemId());
        }
        return keys;
    }
};

TEST(SyncLogicClassesTest, JournaledClassesComeFromTheClassTableInJournalOrder) {
    // Vector equality depends on order, so moving a table in the class table fails here just as
    // adding or removing one does.
    EXPECT_EQ(SyncLogic::bluetoothSyncTableNameArray(),
              (std::vector<std::string>{"payee", "classType", "category", "balance", "planItem",
                                        "transactions", "ofx", "importedTransactionLog",
                                        "ofxBalance", "csv", "users", "currency",
                                        "custom_guide_images", "custom_attachment",
                                        "onlineCategories", "goal", "onlineCategoryMatch"}));
    EXPECT_EQ(SyncLogic::syncableClasses().size(), 17u);
    EXPECT_EQ(SyncLogic::classByTableName("payee"), std::optional<std::string>("Payee"));
    EXPECT_EQ(SyncLogic::classByTableName("unknown"), std::nullopt);
    EXPECT_EQ(SyncLogic::classByTableName("deviceSync"), std::nullopt);  // a table, not journaled
    EXPECT_EQ(SyncLogic::tableNameByObject(Payee::create().get()), "payee");
    // A class outside the journal answers an empty text here, whereas classByTableName answers
    // nullopt for an unknown table.
    EXPECT_EQ(SyncLogic::tableNameByObject(Sync::create().get()), "");
}

TEST_F(SyncLogicTest, LogicsNameTheirJournalTable) {
    EXPECT_EQ(SyncLogic::tableNameByLogic(*payees), "payee");
    // The journal's own logic has no journaled table, so the answer is an empty text and not
    // "sync".
    EXPECT_EQ(SyncLogic::tableNameByLogic(*journal), "");
}

TEST_F(SyncLogicTest, RowsWriteAndReadBackWithSixtyFourBitDates) {
    // A date after 2038 does not fit 32 bits; the fraction is dropped.
    ASSERT_TRUE(journal->addObject(entry("k1", "payee", 1, 4102444800.75, "OVCSync")).ok());
    SyncPtr read = journal->getSync("k1");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->tableName(), "payee");
    EXPECT_EQ(read->action(), 1u);
    // 4102444800 lies above 2147483647, the largest signed 32-bit value, so a narrower read or
    // write would change it; the .75 written above is gone.
    EXPECT_EQ(read->systemDate()->timeIntervalSince1970(), 4102444800.0);
    EXPECT_EQ(read->sourceID(), "OVCSync");
    // The helper sets no sync count, so 7 is a default; rows made by fillDatabaseSync carry 0
    // instead.
    EXPECT_EQ(read->syncCount(), 7);
    EXPECT_EQ(read->versionDatabase(), 80);  // from the initialiser, not the row
    // A journal row describes a change but does not hold the record, so a plain read leaves the
    // object unset.
    EXPECT_FALSE(read->object());

    read->setAction(3);
    read->setSyncCount(9);
    ASSERT_TRUE(journal->editObject(read).ok());
    // Only the key matches the stored row; the wrong table "x" and action 1 show that reloadObject
    // overwrites the fields of the instance it is given.
    auto stale = entry("k1", "x", 1, 1);
    journal->reloadObject(stale);
    EXPECT_EQ(stale->action(), 3u);
    EXPECT_EQ(stale->syncCount(), 9);
    EXPECT_EQ(stale->tableName(), "payee");

    ASSERT_TRUE(journal->deleteObject(read).ok());
    EXPECT_FALSE(journal->getSync("k1"));
    EXPECT_EQ(journalRows(), 0);
}

// The row is inserted by SQL because the setters take texts and could not leave a NULL in these
// columns.
TEST_F(SyncLogicTest, NullTextsReadAsEmptyTexts) {
    ASSERT_EQ(exec("INSERT INTO `sync` (`itemId`, `tableName`, `sourceID`) VALUES ('n', NULL, "
                   "NULL)"),
              101);
    SyncPtr read = journal->getSync("n");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->tableName(), "");
    EXPECT_EQ(read->sourceID(), "");
    EXPECT_EQ(read->action(), 2u);  // the column's default
}

TEST_F(SyncLogicTest, ObserversHearOnlyOfWritesThatSucceeded) {
    ASSERT_TRUE(journal->addObject(entry("k1", "payee", 1, 100)).ok());
    // The count is compared after the queue is drained, as a notice still waiting there would
    // otherwise be missed.
    fnd::testing::drainMainQueue();
    EXPECT_EQ(journalNotices, 1);
    // The same key again breaks the primary key: the failure is answered, nobody is told.
    fnd::Status again = journal->addObject(entry("k1", "payee", 1, 100));
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().code, SyncLogic::kErrorSQL);
    fnd::testing::drainMainQueue();
    EXPECT_EQ(journalNotices, 1);

    // With the database closed the write answers its own error code, distinct from the SQL failure
    // above, and again no notice is sent.
    provider->closeDatabase();
    fnd::Status closed = journal->editObject(entry("k1", "payee", 2, 100));
    ASSERT_FALSE(closed.ok());
    EXPECT_EQ(closed.error().code, SyncLogic::kErrorClosed);
    fnd::testing::drainMainQueue();
    EXPECT_EQ(journalNotices, 1);
}

TEST_F(SyncLogicTest, NewestDateSkipsUndatedRows) {
    EXPECT_EQ(journal->latelySystemDate(), std::nullopt);
    ASSERT_TRUE(journal->addObject(entry("a", "payee", 1, 1)).ok());
    // A row now exists, but its date of 1 second counts as undated, so the journal still has no
    // newest date.
    EXPECT_EQ(journal->latelySystemDate(), std::nullopt);
    ASSERT_TRUE(journal->addObject(entry("b", "payee", 1, 200)).ok());
    ASSERT_TRUE(journal->addObject(entry("c", "payee", 1, 150)).ok());
    // The row dated 150 was written last, so the answer follows the dates and not the order of
    // writing.
    EXPECT_EQ(journal->latelySystemDate(), fnd::Date(200));
}

TEST_F(SyncLogicTest, EntriesSinceTheLastSendComeOldestFirst) {
    ASSERT_TRUE(journal->addObject(entry("a", "payee", 1, 1)).ok());
    ASSERT_TRUE(journal->addObject(entry("b", "payee", 1, 300)).ok());
    ASSERT_TRUE(journal->addObject(entry("c", "payee", 1, 200)).ok());
    // No profile has sent yet: everything from 2 seconds on.
    std::vector<SyncPtr> changed;
    journal->fillArrayEditObject(changed);
    // The entry at second 1 falls below the start of 2 and is left out; c at 200 then precedes b
    // at 300 although b was written first.
    ASSERT_EQ(changed.size(), 2u);
    EXPECT_EQ(changed[0]->itemId(), "c");
    EXPECT_EQ(changed[1]->itemId(), "b");
}

TEST_F(SyncLogicTest, FillingTheJournalAddsEachUnjournaledRecordOnce) {
    storePayee("p1");
    storePayee("p2");
    ASSERT_EQ(exec("INSERT INTO `classType` (`primaryKey`, `name`) VALUES ('c1', 'Work')"), 101);
    // p1 is journaled already; its date is the journal's oldest.
    ASSERT_TRUE(journal->addObject(entry("p1", "payee", 2, 5000)).ok());
    // No payee "x" is stored, so this entry has no record behind it; its later date also shows
    // that the fill picks the older 5000.
    ASSERT_TRUE(journal->addObject(entry("x", "payee", 2, 6000)).ok());
    fnd::testing::drainMainQueue();
    const int noticesBefore = journalNotices;

    journal->fillDatabaseSync();
    fnd::testing::drainMainQueue();
    // Filling writes rows without telling observers, unlike addObject.
    EXPECT_EQ(journalNotices, noticesBefore);
    const int64_t rows = journalRows();
    // Two entries were there, p1 and x, and two are added, p2 and c1; the entry without a record
    // is neither removed nor counted twice.
    EXPECT_EQ(rows, 4);
    for (const std::string key : {"p2", "c1"}) {
        SyncPtr added = journal->getSync(key);
        ASSERT_TRUE(added) << key;
        EXPECT_EQ(added->action(), 1u);
        // The added rows take the oldest date already journaled, min(5000, 6000) = 5000, and not
        // the current time.
        EXPECT_EQ(added->systemDate(), fnd::Date(5000));
        EXPECT_EQ(added->syncCount(), 0);
        EXPECT_EQ(added->sourceID(), "APP");
    }
    EXPECT_EQ(journal->getSync("c1")->tableName(), "classType");
    EXPECT_EQ(journal->getSync("p1")->action(), 2u);  // left as it was

    // By now each stored record has an entry, so a second fill finds nothing to add.
    journal->fillDatabaseSync();
    EXPECT_EQ(journalRows(), rows);
}

TEST_F(SyncLogicTest, FillingAnEmptyJournalStampsNow) {
    storePayee("p1");
    // Floored because stored dates drop their fraction: a fill at 1000.7 stores 1000, which would
    // fail against an unrounded lower bound.
    const double before = std::floor(fnd::Date::now().timeIntervalSince1970());
    journal->fillDatabaseSync();
    const double after = fnd::Date::now().timeIntervalSince1970();
    SyncPtr added = journal->getSync("p1");
    ASSERT_TRUE(added);
    EXPECT_GE(added->systemDate()->timeIntervalSince1970(), before);
    EXPECT_LE(added->systemDate()->timeIntervalSince1970(), after);
}

// Seven entries; b, c and d share second 200, and "own" carries the reader's source id.
class SyncLogicPagingTest : public SyncLogicTest {
protected:
    void SetUp() override {
        // The override replaces the base SetUp, so the base one is called here, before anything is
        // stored.
        SyncLogicTest::SetUp();
        // Each entry gets a payee row, since the page reader skips an entry whose record is
        // missing unless it is a deletion.
        for (const std::string key : {"a", "b", "c", "d", "e", "own"}) {
            storePayee(key);
        }
        // The 200.5 of b is stored as 200, so b, own, c and d tie and are told apart by their row
        // ids, which follow the order of this list.
        const struct {
            const char* key;
            double seconds;
            const char* source;
        } rows[] = {{"a", 100, "APP"}, {"b", 200.5, "APP"}, {"own", 200, "OVCSync"},
                    {"c", 200, "APP"}, {"d", 200, "APP"},   {"e", 300, "APP"}};
        for (const auto& row : rows) {
            ASSERT_TRUE(
                journal->addObject(entry(row.key, "payee", 2, row.seconds, row.source)).ok());
        }
    }
};

TEST_F(SyncLogicPagingTest, PagesWalkTheJournalAcrossASharedSecond) {
    SyncItemsPageIdentifier mark("OVCSync", 0);
    // a | b c (look-ahead d shares 200: the mark keeps the row id) | d e
    SyncItemsPagedData first = journal->arrayStartFromPageIdentifier(mark, 1);
    EXPECT_EQ(keysOf(first), (std::vector<std::string>{"a"}));
    EXPECT_TRUE(first.isItemsQueued());
    ASSERT_TRUE(first.nextPageIdentifier());
    EXPECT_EQ(first.nextPageIdentifier()->systemDate(), 100);
    EXPECT_FALSE(first.nextPageIdentifier()->rowid());  // the next row is a later second

    SyncItemsPagedData second =
        journal->arrayStartFromPageIdentifier(*first.nextPageIdentifier(), 2);
    // The entry "own" lies between b and c but comes from the reader's own source; it is left out
    // and takes no place in the page of two.
    EXPECT_EQ(keysOf(second), (std::vector<std::string>{"b", "c"}));
    EXPECT_TRUE(second.isItemsQueued());
    EXPECT_EQ(second.nextPageIdentifier()->systemDate(), 200);
    // With the date alone the next read could not tell b and c, already returned, from d in the
    // same second 200.
    ASSERT_TRUE(second.nextPageIdentifier()->rowid());
    // The reader's source id travels with the mark, so the following page leaves out the same
    // entries.
    EXPECT_EQ(second.nextPageIdentifier()->sourceID(), "OVCSync");

    SyncItemsPagedData third =
        journal->arrayStartFromPageIdentifier(*second.nextPageIdentifier(), 2);
    EXPECT_EQ(keysOf(third), (std::vector<std::string>{"d", "e"}));
    EXPECT_FALSE(third.isItemsQueued());
    EXPECT_EQ(third.nextPageIdentifier()->systemDate(), 300);
    // Nothing follows e, yet the row id is kept, so an entry written later within second 300 can
    // still be told from e.
    EXPECT_TRUE(third.nextPageIdentifier()->rowid());

    SyncItemsPagedData done = journal->arrayStartFromPageIdentifier(*third.nextPageIdentifier(), 2);
    EXPECT_TRUE(done.items().empty());
    EXPECT_FALSE(done.isItemsQueued());
    // An empty page hands back the mark it was given, so the reader keeps its place and can ask
    // again later.
    EXPECT_EQ(done.nextPageIdentifier(), third.nextPageIdentifier());
}

TEST_F(SyncLogicPagingTest, EveryEntryOnceWhateverThePageSize) {
    // Size 1 ends pages inside the shared second 200 twice, while 10 takes the whole journal in
    // one page; the result must not differ.
    for (int64_t size : {1, 2, 3, 5, 10}) {
        SCOPED_TRACE(size);
        std::vector<std::string> seen;
        SyncItemsPageIdentifier mark("OVCSync", 0);
        // Five entries need far fewer than 20 rounds even at size 1; the limit ends the loop if a
        // mark ever stops advancing.
        for (int guard = 0; guard < 20; ++guard) {
            SyncItemsPagedData page = journal->arrayStartFromPageIdentifier(mark, size);
            for (const auto& item : page.items()) {
                seen.push_back(item->itemId());
                EXPECT_TRUE(std::dynamic_pointer_cast<Payee>(item->object()));
            }
            // The mark is taken before the check for more items, so it must be present on the last
            // page too.
            mark = *page.nextPageIdentifier();
            if (!page.isItemsQueued()) {
                break;
            }
        }
        EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    }
}

TEST_F(SyncLogicPagingTest, MissingRecordsAreSkippedButDeletionsTravelEmpty) {
    ASSERT_EQ(exec("DELETE FROM `payee`"), 101);
    ASSERT_TRUE(journal->addObject(entry("gone", "payee", 3, 400)).ok());
    testing::ScopedLogRecorder log;
    SyncItemsPagedData page =
        journal->arrayStartFromPageIdentifier(SyncItemsPageIdentifier("OVCSync", 0), 10);
    // The entries a to e have action 2 and no record any more, so they drop out; the entry with
    // action 3 stays because a deletion needs no record.
    ASSERT_EQ(keysOf(page), (std::vector<std::string>{"gone"}));
    // The reader makes a payee holding just the key and the deleted flag, so the receiver knows
    // which class and record to delete.
    auto emptyPayee = std::dynamic_pointer_cast<Payee>(page.items()[0]->object());
    ASSERT_TRUE(emptyPayee);
    EXPECT_EQ(emptyPayee->primaryKey(), "gone");
    EXPECT_TRUE(emptyPayee->isDeleted());
    EXPECT_EQ(emptyPayee->name(), "");
    bool warned = false;
    for (const auto& text : log.recorder->texts()) {
        // Searched as a part of each logged text, so whatever else the log line holds does not
        // matter; the date is printed with six decimals.
        warned |= text.find(
                      "SyncLogic: Object { dataType: payee, objectId: a, "
                      "modifcationDate: 100.000000 } is nil") != std::string::npos;
    }
    EXPECT_TRUE(warned);

    // A page of nothing but missing records answers nothing and the mark it was given.
    const SyncItemsPageIdentifier mark("OVCSync", 0);
    SyncItemsPagedData none = journal->arrayStartFromPageIdentifier(mark, 2);
    EXPECT_TRUE(none.items().empty());
    EXPECT_FALSE(none.isItemsQueued());
    EXPECT_EQ(none.nextPageIdentifier(), mark);
}

// A record changed again within the second a page ended in comes after the page's mark: its
// entry is rewritten at the end of the journal, not where it stood, so the next page holds it.
TEST_F(SyncLogicPagingTest, AnEntryRewrittenInTheSecondOfTheMarkIsOnTheNextPage) {
    SyncItemsPagedData read =
        journal->arrayStartFromPageIdentifier(SyncItemsPageIdentifier("OVCSync", 0), 10);
    ASSERT_EQ(keysOf(read), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    const SyncItemsPageIdentifier mark = *read.nextPageIdentifier();
    ASSERT_EQ(mark.systemDate(), 300);
    // b and e change again; e's second is the mark's.
    ASSERT_TRUE(journal->editObject(entry("e", "payee", 2, 300)).ok());
    ASSERT_TRUE(journal->editObject(entry("b", "payee", 2, 300.25)).ok());
    SyncItemsPagedData next = journal->arrayStartFromPageIdentifier(mark, 10);
    // 300.25 is stored as 300, so both entries tie with the mark's second and follow their new
    // rows: e was rewritten before b.
    EXPECT_EQ(keysOf(next), (std::vector<std::string>{"e", "b"}));
    // Nothing else moved: the journal still holds each record once.
    EXPECT_EQ(count("SELECT COUNT(*) FROM `sync`"), 6);
}

// The mark a backup's upload or a restore stores stands after every entry the journal holds,
// to the row: an entry written afterwards within the newest second is on the next page, as is a
// record changed again; nothing before is. An empty journal has no such mark.
TEST_F(SyncLogicPagingTest, TheMarkAfterTheNewestEntryKeepsWhatIsWrittenLaterInItsSecond) {
    const std::optional<SyncItemsPageIdentifier> mark = journal->markAfterNewestEntry("OVCSync");
    ASSERT_TRUE(mark);
    // The mark names the reader it was made for, not the source of the newest entry, which is
    // "APP".
    EXPECT_EQ(mark->sourceID(), "OVCSync");
    EXPECT_EQ(mark->systemDate(), 300);
    ASSERT_TRUE(mark->rowid());
    // Entry e itself is at second 300, so the row id is what keeps it off this page.
    EXPECT_TRUE(journal->arrayStartFromPageIdentifier(*mark, 10).items().empty());

    storePayee("late");
    ASSERT_TRUE(journal->addObject(entry("late", "payee", 1, 300.5)).ok());
    ASSERT_TRUE(journal->editObject(entry("a", "payee", 2, 300)).ok());
    SyncItemsPagedData next = journal->arrayStartFromPageIdentifier(*mark, 10);
    // Both now carry second 300: late had its .5 dropped, and a moved there from second 100. Their
    // rows come after the mark's, in the order they were written.
    EXPECT_EQ(keysOf(next), (std::vector<std::string>{"late", "a"}));

    ASSERT_EQ(exec("DELETE FROM `sync`"), 101);
    EXPECT_FALSE(journal->markAfterNewestEntry("OVCSync"));
}

TEST_F(SyncLogicPagingTest, TheReadersOwnSourceIsNeverReturned) {
    SyncItemsPagedData page =
        journal->arrayStartFromPageIdentifier(SyncItemsPageIdentifier("APP", 0), 10);
    // The mirror of the other paging tests: all the entries but "own" have source "APP", so a
    // reader with that id gets this one alone.
    EXPECT_EQ(keysOf(page), (std::vector<std::string>{"own"}));
}

TEST_F(SyncLogicTest, AnEntryFileKeepsItsRecord) {
    SyncPtr stored = entry("p1", "payee", 2, 1700000000);
    auto payee = makePayee("Grocer");
    payee->setPrimaryKey("p1");
    payee->setEmail("shop@example.com");
    stored->setObject(payee);
    // The path runs through two folders the test does not create, leaving that to writeObject.
    const auto path = root() / "unsent" / "deeper" / "p1";
    ASSERT_TRUE(SyncLogic::writeObject(stored, path).ok());
    auto read = std::dynamic_pointer_cast<Sync>(SyncLogic::readObject(path));
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->isEqualToSync(*stored));
    auto readPayee = std::dynamic_pointer_cast<Payee>(read->object());
    ASSERT_TRUE(readPayee);
    EXPECT_EQ(readPayee->email(), "shop@example.com");
}

TEST_F(SyncLogicTest, AFailedEntryFileIsAnsweredAndNothingIsRead) {
    testing::ScopedLogRecorder log;
    // An empty path is answered as a failed status and not by an exception.
    EXPECT_FALSE(SyncLogic::writeObject(entry("a", "payee", 1, 1), {}).ok());
    // A file stands where the folder should be.
    std::ofstream(root() / "blocker") << "x";
    EXPECT_FALSE(SyncLogic::writeObject(entry("a", "payee", 1, 1), root() / "blocker" / "a").ok());
    EXPECT_FALSE(log.recorder->texts().empty());

    // Whatever is wrong with the file, readObject answers null: it is absent here, then has no
    // bytes, then holds text that is no archive.
    EXPECT_FALSE(SyncLogic::readObject(root() / "missing"));
    std::ofstream(root() / "empty").close();
    EXPECT_FALSE(SyncLogic::readObject(root() / "empty"));
    std::ofstream(root() / "garbage") << "not an archive";
    EXPECT_FALSE(SyncLogic::readObject(root() / "garbage"));
}

TEST_F(SyncLogicTest, SendingNamesTheEntrysProfileElseTheOpenOne) {
    bool completed = false;
    journal->sendToiCloud(entry("a", "payee", 1, 1), [&] { completed = true; });
    SyncPtr other = entry("b", "payee", 1, 1);
    other->setAccountPK(std::string("other-profile"));
    // A null completion is accepted, so callers need not pass one.
    journal->sendToiCloud(other, nullptr);
    auto sent = cloud->sentEntries();
    ASSERT_EQ(sent.size(), 2u);
    // The first entry has no profile key of its own, so the key of the open profile is filled in;
    // the second keeps the one set on it.
    EXPECT_EQ(sent[0].accountPrimaryKey, profileKey);
    EXPECT_EQ(sent[1].accountPrimaryKey, "other-profile");
    EXPECT_TRUE(completed);

    // Without an iCloud manager the completion runs at once.
    JournalHooks::setCurrent({});
    bool atOnce = false;
    journal->sendToiCloud(entry("c", "payee", 1, 1), [&] { atOnce = true; });
    EXPECT_TRUE(atOnce);
    // No check follows, as the call only has to return while no iCloud manager is set.
    journal->sendDefaultCurrency();
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

TEST_F(SyncLogicTest, ReplacingTheProvidersInstanceReloadsOrCachesIt) {
    auto payee = makePayee("Stored");
    ASSERT_TRUE(payees->addObject(payee).ok());
    // A received copy of a cached record: the cached instance is read again from its row.
    ASSERT_EQ(exec("UPDATE `payee` SET `name`='From the row' WHERE `primaryKey`='" +
                   payee->primaryKey() + "'"),
              101);
    // The copy still says "Stored" while the row was changed behind the cache, so the name read
    // below shows whether the row or the copy was used.
    auto received = std::dynamic_pointer_cast<Payee>(payee->copyObject());
    journal->replaceObjectProvider(received);
    EXPECT_EQ(payee->name(), "From the row");
    // The cache must hold the very same instance as before, so that code already keeping a pointer
    // to it sees the refreshed values.
    EXPECT_EQ(provider->getObject(payee->primaryKey(), "Payee"), payee);

    // A record the cache does not hold goes into it; one without a key changes nothing.
    auto fresh = makePayee("Fresh");
    journal->replaceObjectProvider(fresh);
    // This payee was never written to the database, so it can only be found because the cache took
    // it in.
    EXPECT_EQ(provider->getObject(fresh->primaryKey(), "Payee"), fresh);
    auto keyless = makePayee("No key");
    keyless->setPrimaryKey("");
    journal->replaceObjectProvider(keyless);
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

TEST_F(SyncLogicTest, DescriptionsNameTheEntryAndTheRecordsDetails) {
    SyncPtr bare = entry("k1", "payee", 2, 0);
    // Without a record the class name is printed as "(null)", followed by the date in UTC and the
    // action number.
    EXPECT_EQ(journal->descriptionSyncObject(*bare), "k1 (null) 1970-01-01 00:00:00 +0000 2");

    auto account = Balance::create();
    account->setPrimaryKey("acc");
    account->setName("Wallet");
    account->setDescription("cash");
    account->setSum(12.5);
    SyncPtr accountEntry = entry("acc", "balance", 1, 86400);
    accountEntry->setObject(account);
    // 86400 seconds is one day, hence 2 January. An account adds its name, description and sum,
    // the sum with six decimals: 12.5 gives 12.500000.
    EXPECT_EQ(journal->descriptionSyncObject(*accountEntry),
              "acc Balance 1970-01-02 00:00:00 +0000 1 Wallet cash 12.500000");

    auto category = Categories::create();
    category->setPrimaryKey("cat");
    category->setName("Food");
    SyncPtr categoryEntry = entry("cat", "category", 2, 86400);
    categoryEntry->setObject(category);
    // Searching backwards from position 0 can match at the start only, so this tests a prefix and
    // leaves the rest of the category's text open.
    EXPECT_EQ(journal->descriptionSyncObject(*categoryEntry)
                  .rfind("cat Categories 1970-01-02 00:00:00 +0000 2\n cat ", 0),
              0u);
}

}  // namespace
}  // namespace orv
