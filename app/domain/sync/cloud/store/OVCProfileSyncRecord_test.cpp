/*
 * Checks the sync store's profile rows against a working database, from a single record up to the
 * rows of other tables that belong to a profile. Records are changed and written through the
 * store, then checked by reading them back or by plain SQL. Profiles are added before the store is
 * opened, because the store seeds its rows from the profile list when it first touches the
 * database. Notifications are counted apart, since they arrive after the write that caused them.
 */
#include "app/domain/sync/cloud/store/OVCProfileSyncRecord.h"

#include <gtest/gtest.h>

#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/core/foundation/mapping/OVMappingDeserializer.h"
#include "app/core/foundation/mapping/OVMappingSerializer.h"
#include "app/core/model/UserAccount.h"
#include "app/domain/sync/cloud/store/OVCObjectSyncRecord.h"
#include "app/domain/sync/cloud/store/OVCProfileSharedInfo.h"
#include "app/domain/sync/cloud/store/OVCSyncLocalStore.h"
#include "app/domain/sync/cloud/store/testing/SyncStoreTesting.h"

namespace orv {
namespace {

using testing::SyncStoreTest;
using ProfileRowsTest = SyncStoreTest;

TEST_F(ProfileRowsTest, ANewRecordTakesTheProfilesDatesInMilliseconds) {
    auto profile = UserAccount::create();
    profile->setDateLastChangeAccount(fnd::Date(1'700'000'000));
    auto record = OVCProfileSyncRecord::newWithProfile(profile);
    EXPECT_EQ(record->profileId(), profile->primaryKey());
    EXPECT_EQ(record->syncAction(), 1u);
    EXPECT_EQ(record->localRestoreDate(), 0);  // never restored from a file
    EXPECT_EQ(record->localModificationDate(), 1'700'000'000'000);
    EXPECT_EQ(record->sourceID(), "APP");
    EXPECT_EQ(record->version(), 1);
    EXPECT_EQ(record->profile(), profile);
}

TEST_F(ProfileRowsTest, AWholeSecondCountsAsTheSameMomentWithMillisecondsOnlyOneWay) {
    struct Case {
        int64_t a, b, corrected;
    };
    // The cases follow one rule: the first date takes the second one's milliseconds only if it is
    // a whole second itself and both lie in the same second. So 5000 against 5999 gives 5999,
    // while 5000 against 6000 stays as it is, and so does 4999 against 5000 although they are one
    // millisecond apart.
    for (const Case& c : std::vector<Case>{{5000, 5999, 5999},
                                           {5999, 5000, 5999},
                                           {5000, 6000, 5000},
                                           {5000, 5000, 5000},
                                           {0, 999, 999},
                                           {4999, 5000, 4999}}) {
        EXPECT_EQ(OVCProfileSyncRecord::correctedMillisecondsInDateIfNeeded(c.a, c.b), c.corrected)
            << c.a << " against " << c.b;
    }
    OVCProfileSyncRecord stored, received;
    stored.setLocalModificationDate(1'700'000'000'000);
    received.setLocalModificationDate(1'700'000'000'456);
    // The side that is asked corrects only its own date: stored's whole second becomes the 456 and
    // compares equal, whereas received keeps its 456 against stored's 000 and counts as later.
    // Swapping the sides is therefore not the same as changing the sign of the result.
    EXPECT_EQ(stored.compareByLocalModificationDate(received), 0);
    EXPECT_EQ(received.compareByLocalModificationDate(stored), 1);
    // The restore date decides first.
    stored.setLocalRestoreDate(2'000);
    // Here the two directions do mirror each other: a restore date of 2'000 against one that was
    // not set outweighs the modification dates, by which received was the later one.
    EXPECT_EQ(stored.compareByDates(received), 1);
    EXPECT_EQ(received.compareByDates(stored), -1);
}

TEST_F(ProfileRowsTest, UpdatingFromAProfileMarksTheBackupStaleOnDeletionOrALaterRestore) {
    struct Case {
        uint64_t action;
        double restoredAt;  // seconds; 0 for never
        bool stale;
    };
    // The record's own restore date is 1'500'000'000'000 ms. Action 3 marks the backup stale
    // without any newer restore, and a download at 1'600'000'000 s does so because it is later;
    // one at exactly 1'500'000'000 s leaves the backup alone.
    for (const Case& c : std::vector<Case>{
             {2, 0, false}, {3, 0, true}, {2, 1'600'000'000, true}, {2, 1'500'000'000, false}}) {
        auto profile = UserAccount::create();
        profile->setSourceID(std::string("OVCSync"));
        OVCProfileSyncRecord record;
        record.setBackupUID(std::string("backup"));
        record.setLocalRestoreDate(1'500'000'000'000);
        // Left unset for 0, so that the case stands for a profile without a download date and not
        // for one downloaded in 1970.
        if (c.restoredAt > 0) {
            profile->setDateDownloadFile(fnd::Date(c.restoredAt));
        }
        profile->setDateLastChangeAccount(fnd::Date(1'700'000'000));
        record.setLocalModificationDate(1'700'000'000'321);
        record.updateWithProfile(profile, c.action);
        // Stale is the text "EMPTY" and not a missing value; the JSON form uses the same text for
        // a record without a backup and reads it back as none.
        EXPECT_EQ(record.backupUID(), c.stale ? "EMPTY" : "backup")
            << c.action << " " << c.restoredAt;
        EXPECT_EQ(record.syncAction(), c.action);
        EXPECT_EQ(record.sourceID(), "OVCSync");
        // The whole second of the profile counts as the stored millisecond value.
        EXPECT_EQ(record.localModificationDate(), 1'700'000'000'321);
    }
}

TEST_F(ProfileRowsTest, ARowKeepsTheProfileSharingRootAndPageMark) {
    addProfile("Household", "P1");
    open();
    // The row exists already, seeded for the listed profile P1, so the write below takes the
    // update path and not the insert.
    auto record = store->fetchProfileRecordWithProfileID(std::string("P1"));
    ASSERT_TRUE(record);
    record->setSharedRoot(fnd::Value::Dictionary{{"UserId", fnd::Value("owner")}});
    record->setNextItemsPageIdentifier(SyncItemsPageIdentifier("OVCSync", 1'700'000'000, 42));
    record->setBackupKeyData(std::string("never stored"));
    store->insertOrUpdateProfileRecord(record);
    // The mark is one text, its parts joined by colons in the constructor's order. A mark built
    // without the last part ends after the second, like "OVCSync:10" in the test of received
    // records.
    EXPECT_EQ(texts("SELECT nextItemsPageIdentifier FROM profile"),
              (std::vector<std::string>{"OVCSync:1700000000:42"}));
    EXPECT_EQ(texts("SELECT sharedRoot FROM profile"),
              (std::vector<std::string>{"{\"UserId\":\"owner\"}"}));

    auto read = store->fetchProfileRecordWithProfileID(std::string("P1"));
    ASSERT_TRUE(read);
    ASSERT_TRUE(read->profile());
    EXPECT_EQ(read->profile()->name(), "Household");
    EXPECT_EQ(read->sharedRootUserId(), "owner");
    EXPECT_EQ(read->nextItemsPageIdentifier(),
              SyncItemsPageIdentifier("OVCSync", 1'700'000'000, 42));
    // The key data was set before the write, yet a freshly read record has none: it lives in
    // memory only.
    EXPECT_EQ(read->backupKeyData(), std::nullopt);
    EXPECT_FALSE(store->fetchProfileRecordWithProfileID(std::nullopt));
    EXPECT_FALSE(store->fetchProfileRecordWithProfileID(std::string("none")));

    // Columns that hold no sharing root or page mark read as none (and the root's is logged).
    testing::LogCapture log;
    // '[1, 2]' is well-formed JSON but an array where a dictionary is needed, and 'OVCSync' lacks
    // the part after the colon. The record is still returned, with just these two values missing.
    store->performInDatabase([](OVSQLiteConnection& connection) {
        ASSERT_TRUE(connection.executeSQL(
            "UPDATE profile SET sharedRoot = '[1, 2]', nextItemsPageIdentifier = 'OVCSync'"));
    });
    read = store->fetchProfileRecordWithProfileID(std::string("P1"));
    EXPECT_EQ(read->sharedRoot(), std::nullopt);
    EXPECT_EQ(read->nextItemsPageIdentifier(), std::nullopt);
    EXPECT_FALSE(log.messages().empty());
}

TEST_F(ProfileRowsTest, AReceivedRecordKeepsTheStoredPageMarkAndLastDates) {
    addProfile("Household", "P1");
    open();
    store->saveNextItemsPageIdentifier(SyncItemsPageIdentifier("OVCSync", 10), "P1");
    store->saveLastReceivedObjectServerModificationDate(111, "P1");
    store->saveLastSentLocalModificationDate(222, "P1");
    // Carries an id, a server date and a backup only. Its page mark and last dates are unset, so a
    // save that copied them over would wipe the progress written just above.
    auto received = std::make_shared<OVCProfileSyncRecord>();
    received->setProfileId(std::string("P1"));
    received->setServerModificationDate(333);
    received->setBackupUID(std::string("server-backup"));
    testing::StoreNotificationCounter notifications;
    store->saveReceivedProfileRecord(received);
    EXPECT_EQ(rows("SELECT nextItemsPageIdentifier, lastReceivedObjectServerModificationDate, "
                   "lastSentLocalModificationDate, serverModificationDate, backupUID, sourceID "
                   "FROM profile"),
              (std::vector<fnd::Value::Array>{{fnd::Value("OVCSync:10"), fnd::Value(111),
                                               fnd::Value(222), fnd::Value(333),
                                               fnd::Value("server-backup"), fnd::Value("APP")}}));
    EXPECT_EQ(notifications.count(OVCSyncLocalStore::kProfileSyncRecordChangedNotification), 1);

    // The date given for a profile is the row's serverModificationDate, 333, and not
    // lastReceivedObjectServerModificationDate, which still holds 111.
    auto dates = store->fetchLastReceivedProfileServerModificationDates();
    EXPECT_EQ(dates,
              (fnd::Value::Dictionary{{"P1", fnd::Value(fnd::Value::Dictionary{
                                                 {"ServerModificationDate", fnd::Value(333)}})}}));
    store->saveNextItemsPageIdentifier(std::nullopt, "P1");
    EXPECT_EQ(texts("SELECT nextItemsPageIdentifier FROM profile"),
              (std::vector<std::string>{"NULL"}));
}

TEST_F(ProfileRowsTest, LocalChangesLeaveOutTheEnginesOwnAndRowsWithoutSource) {
    open();
    struct Row {
        const char* id;
        std::optional<std::string> source;
        int64_t modified, sent;
    };
    // Each row after the first differs from it in one value and so shows one reason to be left
    // out: the engine's own source, no source at all, or a modification date of 2 that has already
    // been sent.
    for (const Row& row : std::vector<Row>{{"app", "APP", 2, 1},
                                           {"engine", "OVCSync", 2, 1},
                                           {"none", std::nullopt, 2, 1},
                                           {"sent", "APP", 2, 2}}) {
        auto record = std::make_shared<OVCProfileSyncRecord>();
        record->setProfileId(std::string(row.id));
        record->setSourceID(row.source);
        record->setLocalModificationDate(row.modified);
        record->setLastSentLocalModificationDate(row.sent);
        store->insertOrUpdateProfileRecord(record);
    }
    std::vector<std::string> changed;
    for (const auto& record : store->fetchProfileLocalChanges()) {
        changed.push_back(record->profileId().value_or(""));
    }
    EXPECT_EQ(changed, (std::vector<std::string>{"app"}));
}

// Ids with the characters of a LIKE pattern and a quote: each deletion takes its own rows
// only, and those of every table.
TEST_F(ProfileRowsTest, DeletingAProfileTakesItsOwnRowsOnlyWhateverItsIdHolds) {
    open();
    // The ids come in pairs in which a careless match on the first also hits the second: as LIKE
    // patterns a_c matches abc and a% matches a%z, while o'k and plain are prefixes of o'kay and
    // plainer.
    const std::vector<std::string> ids = {"a_c", "abc",   "a%",    "a%z",
                                          "o'k", "o'kay", "plain", "plainer"};
    for (const std::string& id : ids) {
        auto record = std::make_shared<OVCProfileSyncRecord>();
        record->setProfileId(id);
        store->insertOrUpdateProfileRecord(record);
        // Gives the profile a row in object and, through the wait on balance.Y, one in
        // objectDependency, so that the deletion has something to take from each table checked
        // below.
        auto parked = std::make_shared<OVCObjectSyncRecord>();
        parked->setProfileId(id);
        parked->setObjectUID(id + ".payee.X");
        store->insertObjectRecord(parked, {"balance.Y"});
        store->performInDatabase([&](OVSQLiteConnection& connection) {
            store->insertOrUpdateObject(OVCProfileSharedInfo::newWithProfileID(id, "u", true),
                                        connection);
        });
    }
    for (const std::string& gone :
         {std::string("a_c"), std::string("a%"), std::string("o'k"), std::string("plain")}) {
        store->deleteProfileRecordWithProfileID(gone);
    }
    for (const char* table : {"profile", "sharedInfo", "object"}) {
        EXPECT_EQ(texts(std::string("SELECT profileId FROM ") + table + " ORDER BY profileId"),
                  (std::vector<std::string>{"a%z", "abc", "o'kay", "plainer"}))
            << table;
    }
    // Dependencies are told apart by objectUID, which begins with the profile id and a dot;
    // without the dot a match on plain would take plainer.payee.X along.
    EXPECT_EQ(texts("SELECT objectUID FROM objectDependency ORDER BY objectUID"),
              (std::vector<std::string>{"a%z.payee.X", "abc.payee.X", "o'kay.payee.X",
                                        "plainer.payee.X"}));
    // An empty id deletes nothing.
    store->deleteProfileRecordWithProfileID("");
    EXPECT_EQ(number("SELECT COUNT(*) FROM profile"), 4);
}

TEST_F(ProfileRowsTest, AFailedDeletionKeepsEveryRowOfTheProfile) {
    open();
    auto record = std::make_shared<OVCProfileSyncRecord>();
    record->setProfileId(std::string("P"));
    store->insertOrUpdateProfileRecord(record);
    auto parked = std::make_shared<OVCObjectSyncRecord>();
    parked->setProfileId(std::string("P"));
    parked->setObjectUID(std::string("P.payee.X"));
    store->insertObjectRecord(parked, {"balance.Y"});
    // RAISE(ABORT) undoes just the statement that fired the trigger and keeps earlier ones of the
    // same transaction, so rows the store had deleted before this point come back only if it rolls
    // the transaction back.
    store->performInDatabase([](OVSQLiteConnection& connection) {
        ASSERT_TRUE(
            connection.executeSQL("CREATE TRIGGER refuse BEFORE DELETE ON objectDependency "
                                  "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    });
    store->deleteProfileRecordWithProfileID("P");
    EXPECT_EQ(number("SELECT COUNT(*) FROM profile"), 1);
    EXPECT_EQ(number("SELECT COUNT(*) FROM object"), 1);
    EXPECT_EQ(number("SELECT COUNT(*) FROM objectDependency"), 1);
}

TEST_F(ProfileRowsTest, TheJSONFormMarksAMissingBackupAndReadsOnlyWhatItShould) {
    OVCProfileSyncRecord record;
    record.setProfileId(std::string("P"));
    record.setLastSentLocalModificationDate(9);
    record.setSharedUserIDs({"A"});
    fnd::Value::Dictionary json =
        OVMappingSerializer().serializeObject(record, *OVCProfileSyncRecord::classDefaultMapping());
    EXPECT_EQ(json["BackupUID"], fnd::Value("EMPTY"));
    EXPECT_EQ(json["LastSentLocalModificationDate"], fnd::Value(9));
    EXPECT_EQ(json["ProfileId"], fnd::Value("P"));
    // Shared user ids were set above, so SharedUsers is absent by the mapping's rule and not for
    // want of a value: it is read but not written.
    for (const char* unwritten : {"SharedUsers", "SharedRoot", "BackupDownloadURL"}) {
        EXPECT_EQ(json.count(unwritten), 0u) << unwritten;
    }

    // The 7 among the shared users is no text and must be dropped without losing A and B,
    // SharedRoot arrives as JSON text inside the JSON, and the 5 for the last received date must
    // be ignored, leaving the property at 0.
    const fnd::Value received(fnd::Value::Dictionary{
        {"ProfileId", fnd::Value("P")},
        {"BackupUID", fnd::Value("EMPTY")},
        {"SharedUsers",
         fnd::Value(fnd::Value::Array{fnd::Value("A"), fnd::Value(7), fnd::Value("B")})},
        {"SharedRoot", fnd::Value("{\"UserId\":\"O\"}")},
        {"BackupDownloadURL", fnd::Value("https://files.example/b")},
        {"LastReceivedObjectServerModificationDate", fnd::Value(5)}});
    auto read = std::dynamic_pointer_cast<OVCProfileSyncRecord>(
        OVMappingDeserializer().objectFromRepresentation(
            received, *OVCProfileSyncRecord::classDefaultMapping()));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->backupUID(), std::nullopt);
    EXPECT_EQ(read->sharedUserIDs(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(read->sharedRootUserId(), "O");
    EXPECT_EQ(read->backupDownloadURL(), "https://files.example/b");
    EXPECT_EQ(read->lastReceivedObjectServerModificationDate(), 0);
}

TEST_F(ProfileRowsTest, NotificationsComeLaterOnTheMainQueue) {
    open();
    testing::StoreNotificationCounter notifications;
    auto record = std::make_shared<OVCProfileSyncRecord>();
    record->setProfileId(std::string("P"));
    store->insertOrUpdateProfileRecord(record);
    store->deleteProfileRecord(record);
    // The writes only queue their notifications on the main queue, so both calls have returned
    // with nothing delivered. Two then arrive, one for the insertion and one for the deletion;
    // they are not merged.
    EXPECT_EQ(notifications.countSoFar(OVCSyncLocalStore::kProfileSyncRecordChangedNotification),
              0);
    EXPECT_EQ(notifications.count(OVCSyncLocalStore::kProfileSyncRecordChangedNotification), 2);
    EXPECT_EQ(number("SELECT COUNT(*) FROM profile"), 0);
    // The single-column writes tell nobody.
    notifications.reset();
    store->saveLastSentLocalModificationDate(1, "P");
    store->resetReceivedServerModificationDates();
    EXPECT_EQ(notifications.count(OVCSyncLocalStore::kProfileSyncRecordChangedNotification), 0);
}

}  // namespace
}  // namespace orv
