/*
 * Drives a cloud sync engine through its profiles step and checks, from outside, what it did with
 * the profile records it received. A typical test builds an iteration state, appends received
 * records to it, runs the step on the engine's processing queue and waits for it. The results are
 * then read from the places the step writes to: the state's error and push list, the progress
 * tracker, the engine's record store, the profile list and the folders on disk. Two tests let a
 * loopback HTTP server hand out real backups, so download, restore and adding run end to end. The
 * others call single engine functions directly, such as the folder swap, the naming of shared
 * profiles and the test for the open profile.
 */
#include "app/domain/sync/cloud/engine/OVCSyncManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <iterator>
#include <mutex>

#include "app/core/foundation/files/FaultPoints.h"
#include "app/core/foundation/text/OVStringUtils.h"
#include "app/core/journal/SyncItemsPageIdentifier.h"
#include "app/core/journal/SyncLogic.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/domain/backup/BackupFileOperations.h"
#include "app/domain/backup/Backuper.h"
#include "app/domain/sync/cloud/engine/OVCSyncIterationState.h"
#include "app/domain/sync/cloud/engine/OVProfileSyncProgress.h"
#include "app/domain/sync/cloud/engine/OVProfileSyncProgressTracker.h"
#include "app/domain/sync/cloud/engine/testing/SyncEngineTesting.h"
#include "app/domain/sync/cloud/store/OVCProfileSyncRecord.h"
#include "app/domain/sync/cloud/store/OVCSyncLocalStore.h"
#include "app/domain/sync/cloud/store/OVCUser.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/testing/LoopbackHTTPServer.h"

namespace orv {
namespace {

using testing::SyncEngineTest;

// What the engine decided for one profile, as seen from outside.
enum class Outcome {
    kPushed,            // in the state's profile records to push
    kAddOrReplace,      // queued the download (no address here: failed with code 7)
    kDeleted,           // the received deletion stored, the profile gone from the list
    kEdited,            // the list's profile took the received name
    kRecordUpdated,     // the received record stored, the list's profile untouched
    kNewerFormat,       // the state's error, nothing applied
};

// Gives the outcome as a word, so that a failed comparison prints "pushed" against "edited"
// instead of raw enum values. The switch has no default label, which lets a compiler warn about an
// enumerator added without a name; the return after it serves values outside the enumerators.
const char* nameOf(Outcome outcome) {
    switch (outcome) {
        case Outcome::kPushed: return "pushed";
        case Outcome::kAddOrReplace: return "add or replace";
        case Outcome::kDeleted: return "deleted";
        case Outcome::kEdited: return "edited";
        case Outcome::kRecordUpdated: return "record updated";
        case Outcome::kNewerFormat: return "newer format";
    }
    return "?";
}

// One row of the decision table, filled by position, so the order of the fields must match the
// order of the columns. With local false the local dates are not read, and with received false no
// record is built from the received columns.
struct DecisionCase {
    const char* name;
    bool local;                // the store holds a record with an unsent change
    int64_t localRestore, localModified;
    bool received;
    int64_t receivedRestore, receivedModified;
    uint64_t receivedAction;
    int32_t receivedVersion;
    Outcome outcome;
    // Compared in the push branch alone; for the other outcomes its value has no effect.
    bool backupCleared;        // for a push: the local record's backup must go up again
};

// Adds record builders and a way to run the step to the base fixture, which supplies the engine,
// the profile list, the sandbox folder and an open ledger profile. The SQL helpers take no
// database argument, so tests that need another profile's rows put its database into the provider
// member first.
class OVCSyncManagerProfilesTest : public SyncEngineTest {
protected:
    // The backup files anywhere in the sandbox.
    size_t backupFiles() const {
        // Counts by extension through the whole tree. The error-code forms of the constructor and
        // of increment end the walk on a file system error instead of throwing, so the count is
        // then of what was reached so far. Files pile up during a test, which is why callers
        // compare a count before with one after.
        size_t found = 0;
        std::error_code ec;
        for (std::filesystem::recursive_directory_iterator it(root(), ec), end; !ec && it != end;
             it.increment(ec)) {
            found += it->path().extension() == ".back" ? 1 : 0;
        }
        return found;
    }
    // As an iteration runs it: on the engine's queue, the main thread serving the screens' work.
    void handleOnTheProcessingQueue(const std::shared_ptr<OVCSyncIterationState>& state) {
        // Written on the processing queue and polled from the main thread, hence atomic. The
        // queued block borrows it and the state by reference, so this function has to stay in its
        // frame until the block has run. The queues are settled afterwards, before the caller
        // inspects results.
        std::atomic<bool> done{false};
        engine->processingQueue()->async([&] {
            engine->handleProfileChanges(state);
            done = true;
        });
        ASSERT_TRUE(fnd::testing::runMainUntil([&] { return done.load(); }, 30));
        fnd::testing::settleQueues();
    }
    // Stores a record with a change still to be sent: the last sent date is one millisecond behind
    // the modification date, for example 94999 against 95000. The backup uid is filled in so that
    // a test can see whether the step cleared it.
    std::shared_ptr<OVCProfileSyncRecord> localRecord(const std::string& id,
                                                      const std::shared_ptr<UserAccount>& listed,
                                                      int64_t restored, int64_t modified) {
        auto record = std::make_shared<OVCProfileSyncRecord>();
        record->setProfileId(id);
        record->setProfile(listed);
        record->setSyncAction(OVCSyncManager::kActionEdit);
        record->setLocalRestoreDate(restored);
        record->setLocalModificationDate(modified);
        record->setLastSentLocalModificationDate(modified - 1);
        record->setBackupUID("backup-" + id);
        record->setBackupKeyId("key-" + id);
        record->setSourceID("APP");
        engine->store()->insertOrUpdateProfileRecord(record);
        return record;
    }
    // Builds the record as if it had come from the server, with a profile of its own named
    // "Received ..." so that an applied name can be told from the "Listed ..." one. No backup
    // download address is set, so a decision to add or replace ends in a failure with a code of
    // its own, and that is how the table test recognises it.
    std::shared_ptr<OVCProfileSyncRecord> receivedRecord(const std::string& id, const DecisionCase& c) {
        auto record = std::make_shared<OVCProfileSyncRecord>();
        record->setProfileId(id);
        auto sent = UserAccount::create();
        sent->setPrimaryKey(id);
        sent->setName(std::string("Received ") + c.name);
        record->setProfile(sent);
        record->setSyncAction(c.receivedAction);
        record->setVersion(c.receivedVersion);
        record->setLocalRestoreDate(c.receivedRestore);
        record->setLocalModificationDate(c.receivedModified);
        record->setServerModificationDate(c.receivedModified + 7);
        record->setSourceID(engine->sourceID());
        return record;
    }
};

// The decision for every pairing of a received and a local record: restore dates first, then
// modification dates (a date kept in whole seconds equals the same second with its
// milliseconds), deletions, equal dates, and a record of a newer format.
TEST_F(OVCSyncManagerProfilesTest, EachPairingOfReceivedAndLocalRecordsIsDecidedByItsDates) {
    // Short names for the table's action column. Restore dates outrank modification dates there:
    // 90000 here against 50000 received pushes the local record, although the received
    // modification, 99000, is later than the local 95000. With equal restore dates the
    // modification dates decide: 91000 here equals 91400 received, since the local one is a whole
    // second, while 91400 here is later than 91000 received.
    const uint64_t add = OVCSyncManager::kActionAdd;
    const uint64_t edit = OVCSyncManager::kActionEdit;
    const uint64_t del = OVCSyncManager::kActionDelete;
    // Dates in milliseconds; different seconds unless the case is about one second.
    const DecisionCase cases[] = {
        {"restored here later", true, 90000, 95000, true, 50000, 99000, edit, 1, Outcome::kPushed, true},
        {"restored here later, received deletion", true, 90000, 95000, true, 50000, 99000, del, 1, Outcome::kPushed, true},
        {"restored there later", true, 50000, 95000, true, 90000, 91000, edit, 1, Outcome::kAddOrReplace, false},
        {"restored there later, deletion", true, 50000, 95000, true, 90000, 91000, del, 1, Outcome::kDeleted, false},
        {"changed here later", true, 50000, 95000, true, 50000, 91000, edit, 1, Outcome::kPushed, false},
        {"changed here later, received deletion", true, 50000, 95000, true, 50000, 91000, del, 1, Outcome::kPushed, true},
        {"changed at the same moment", true, 50000, 91000, true, 50000, 91000, edit, 1, Outcome::kRecordUpdated, false},
        {"same second kept whole here", true, 50000, 91000, true, 50000, 91400, edit, 1, Outcome::kRecordUpdated, false},
        {"whole second there is earlier", true, 50000, 91400, true, 50000, 91000, edit, 1, Outcome::kPushed, false},
        {"restored in the same second", true, 50000, 91000, true, 50600, 91000, edit, 1, Outcome::kRecordUpdated, false},
        {"changed there later", true, 50000, 91000, true, 50000, 95000, edit, 1, Outcome::kEdited, false},
        {"changed there later, deletion", true, 50000, 91000, true, 50000, 95000, del, 1, Outcome::kDeleted, false},
        {"only here", true, 50000, 91000, false, 0, 0, 0, 1, Outcome::kPushed, false},
        {"only there", false, 0, 0, true, 50000, 91000, add, 1, Outcome::kAddOrReplace, false},
        {"only there, deletion", false, 0, 0, true, 50000, 91000, del, 1, Outcome::kDeleted, false},
        {"newer format", true, 50000, 91000, true, 50000, 95000, edit, 2, Outcome::kNewerFormat, false},
        {"newer format, deletion", true, 50000, 91000, true, 50000, 95000, del, 2, Outcome::kNewerFormat, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new id for each case keeps it apart from the records and profiles that earlier cases
        // put into the same store and list.
        const std::string id = fnd::makeUUIDString();
        const std::string listedName = std::string("Listed ") + c.name;
        std::shared_ptr<UserAccount> listed;
        if (c.local) {
            // The listed profile gets a real database on disk, because the deletion cases expect a
            // backup file to be made from it. It is closed again so that the step finds the
            // profile not in use.
            auto database = openLedgerProfile(id);
            ASSERT_TRUE(database);
            testing::closeProfileAndSettle(database);
            listed = addListedProfile(id, listedName);
            localRecord(id, listed, c.localRestore, c.localModified);
        }
        // There is no current profile record, so a failed download is reported in the progress
        // tracker and leaves the state without an error. The branches below depend on that to tell
        // a failed download from a newer format.
        auto state = OVCSyncIterationState::stateWithCurrentProfileRecord(nullptr, {}, {});
        std::shared_ptr<OVCProfileSyncRecord> received;
        if (c.received) {
            received = receivedRecord(id, c);
            state->receivedProfilesChanges().push_back(received);
        }
        // Taken after the setup and right before the step, so that the difference measures the
        // step alone.
        const size_t backupsBefore = backupFiles();
        handleOnTheProcessingQueue(state);

        const auto& pushed = state->localProfilesChanges();
        // Looked up by id and not by the size of the list, because nothing is removed between
        // cases and records of earlier ones may still be waiting to be sent.
        const auto inPush = std::find_if(pushed.begin(), pushed.end(), [&](const auto& record) {
            return record->profileId() == id;
        });
        const auto progress = engine->progressTracker()->fetchProfileSyncProgressForProfileId(id);
        const auto stored = engine->store()->fetchProfileRecordWithProfileID(id);
        const auto now = store->getAccount(id);
        // The checks run from the most specific sign to the least. An error in the state comes
        // first, then the push list, then a failed download, then a missing profile, then a
        // changed name. An updated record has no sign of its own and is what remains, so the
        // stored date is checked further down to confirm it.
        Outcome seen;
        if (state->hasError()) {
            seen = Outcome::kNewerFormat;
            EXPECT_EQ(state->lastError()->code, OVCSyncManager::kErrorNewerFormat);
        } else if (inPush != pushed.end()) {
            seen = Outcome::kPushed;
            // A missing uid and an empty one both count as cleared. The local record started with
            // a filled one, so an empty uid here is the work of the step. A later restore here
            // (90000 against 50000) expects it cleared, a later edit under equal restore dates
            // expects it kept, and a later edit that meets a received deletion expects it cleared
            // again.
            EXPECT_EQ(OVStringUtils::isNilOrEmpty((*inPush)->backupUID()) ||
                          OVStringUtils::isEmptyValue((*inPush)->backupUID().value_or("")),
                      c.backupCleared)
                << (*inPush)->backupUID().value_or("(none)");
        } else if (progress && progress->kind() == OVProfileSyncProgress::kFailed) {
            // Another failure would also give the failed kind, so the code has to show that the
            // step got as far as wanting the backup.
            ASSERT_TRUE(progress->error());
            EXPECT_EQ(progress->error()->code, OVCSyncManager::kErrorNoBackupDownloadURL);
            seen = Outcome::kAddOrReplace;
        } else if (c.local ? !now : stored && stored->syncAction() == del) {
            // A profile that was listed shows its deletion by being gone. One that was never here
            // is missing from the list in either case, so there the action of the stored record is
            // the evidence.
            seen = Outcome::kDeleted;
        } else if (now && now->name() != listedName) {
            seen = Outcome::kEdited;
        } else {
            seen = Outcome::kRecordUpdated;
        }
        EXPECT_STREQ(nameOf(seen), nameOf(c.outcome));
        // These outcomes leave the received record in the store in place of the local one. The
        // case "same second kept whole here" shows it best: the stored date must be 91400, not the
        // 91000 the local record had, even though the two count as equal in the decision.
        if (c.outcome == Outcome::kDeleted || c.outcome == Outcome::kRecordUpdated ||
            c.outcome == Outcome::kEdited) {
            ASSERT_TRUE(stored);
            EXPECT_EQ(stored->localModificationDate(), c.receivedModified) << "the received record is kept";
            ASSERT_TRUE(progress);
            EXPECT_EQ(progress->kind(), OVProfileSyncProgress::kIdle);
        }
        // Deleting a profile that was never on this device has nothing to back up, so its count
        // must stay the same, as it must for the outcomes that delete nothing. A replacement fails
        // here for want of an address before a backup of the local profile is made.
        if (c.outcome == Outcome::kDeleted && c.local) {
            EXPECT_EQ(backupFiles(), backupsBefore + 1) << "an owned profile is backed up before it goes";
        } else {
            EXPECT_EQ(backupFiles(), backupsBefore);
        }
        if (c.outcome == Outcome::kRecordUpdated && now) {
            EXPECT_EQ(now->name(), listedName);
        }
        // The record of a newer format must leave no trace: no progress entry, and the listed
        // profile still there under its own name.
        if (c.outcome == Outcome::kNewerFormat) {
            EXPECT_FALSE(progress);
            ASSERT_TRUE(now);
            EXPECT_EQ(now->name(), listedName);
        }
    }
}

// The folder of a profile is named after its id: an id of another form is refused before
// anything is stored, and the list does not change.
TEST_F(OVCSyncManagerProfilesTest, AReceivedProfileWhoseIdIsNoProfileKeyIsRefused) {
    const auto before = store->allAccountForList().size();
    // Joined to a parent folder, "../escape" would climb out of it and "/abs" would replace the
    // parent altogether. The other two stay inside but are still not profile keys.
    for (const std::string id : {"../escape", "not-a-key", "", "/abs"}) {
        SCOPED_TRACE(id);
        auto state = OVCSyncIterationState::stateWithCurrentProfileRecord(nullptr, {}, {});
        DecisionCase c{"refused", false, 0, 0, true, 5000, 9100, OVCSyncManager::kActionAdd, 1,
                       Outcome::kAddOrReplace, false};
        auto received = receivedRecord(id, c);
        // With an address present, its absence cannot be the cause of the failure. The error code
        // expected below then shows that the id itself was turned down.
        received->setBackupDownloadURL("https://127.0.0.1:1/files/x");
        state->receivedProfilesChanges().push_back(received);
        handleOnTheProcessingQueue(state);
        EXPECT_FALSE(engine->store()->fetchProfileRecordWithProfileID(id));
        // The progress is looked up for ids with some text in them; for the empty id the store and
        // the list of profiles being added are what is checked.
        if (!id.empty()) {
            auto progress = engine->progressTracker()->fetchProfileSyncProgressForProfileId(id);
            ASSERT_TRUE(progress);
            EXPECT_EQ(progress->kind(), OVProfileSyncProgress::kFailed);
            ASSERT_TRUE(progress->error());
            EXPECT_EQ(progress->error()->domain, OVCSyncManager::kErrorDomain);
            EXPECT_EQ(progress->error()->code, OVCSyncManager::kErrorNoProfile);
        }
        EXPECT_TRUE(engine->addingProfiles().empty());
    }
    EXPECT_EQ(store->allAccountForList().size(), before);
    EXPECT_FALSE(std::filesystem::exists(root() / "escape"));
}

// A received backup takes the place of the profile's folder through the restore's staging
// folder and the swap; a backup that does not restore, or a refused rename, leaves the folder as
// it was and nothing beside it.
TEST_F(OVCSyncManagerProfilesTest, AReceivedBackupReplacesTheFolderWholeOrNotAtAll) {
    const auto folder = DatabaseProvider::accountPathByAccountPrimaryKey(profileKey);
    ASSERT_TRUE(folder);
    // This payee is written before the backup is made and "p-later" after it. A count of two
    // therefore means the original folder is in place, and a count of one means the folder came
    // from the backup.
    ASSERT_EQ(exec("INSERT INTO `payee` (`primaryKey`, `name`) VALUES ('p-backed', 'Backed up')"),
              SQLITE_DONE);
    const auto backup = root() / "received.back";
    fnd::Error error;
    ASSERT_TRUE(Backuper::sharedBackuper().createBackupAtFilePath(profile, false, backup, &error))
        << OVCSyncManager::describeError(error);
    ASSERT_EQ(exec("INSERT INTO `payee` (`primaryKey`, `name`) VALUES ('p-later', 'Later')"),
              SQLITE_DONE);
    // The folder is about to be renamed and replaced, so its database must not be open meanwhile.
    testing::closeProfileAndSettle(provider);
    // Lists the entries next to the profile's folder whose names begin with the folder's name,
    // including the folder itself; rfind with position 0 is a starts-with test. A staging or
    // set-aside folder named after the profile with a suffix would appear as a second entry.
    const auto namesBeside = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder->parent_path())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(folder->filename().string(), 0) == 0) {
                names.push_back(name);
            }
        }
        return names;
    };
    // Reopens the folder as it is now and counts through the provider member. It closes the
    // database again before returning, so the next replacement finds the folder unused. Since the
    // lambda returns a value it can use EXPECT but not ASSERT, which needs a void function.
    const auto payees = [&] {
        auto reopened = openLedgerProfile(profileKey);
        EXPECT_TRUE(reopened);
        provider = reopened;
        const auto found = count("SELECT COUNT(*) FROM `payee` WHERE `primaryKey` IN ('p-backed', 'p-later')");
        testing::closeProfileAndSettle(provider);
        return found;
    };
    const std::vector<std::string> alone{folder->filename().string()};

    const auto garbage = root() / "garbage.back";
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the restore reads it.
    std::ofstream(garbage) << "not a backup";
    // Starts as the opposite of the expected result, so the check below proves that the call wrote
    // it. The rename cases do the same the other way round, starting from true and expecting
    // false.
    bool restoreFailed = false;
    EXPECT_FALSE(OVCSyncManager::replaceProfileFolderWithBackup(garbage, *folder, &restoreFailed, &error));
    EXPECT_TRUE(restoreFailed);
    EXPECT_EQ(namesBeside(), alone);
    EXPECT_EQ(payees(), 2);

    for (const char* refused : {"profileSwap.aside", "profileSwap.in"}) {
        SCOPED_TRACE(refused);
        // The handler returns false for the one step under test and true for the rest, which makes
        // just that rename fail. It captures the loop variable by reference, so it is taken out
        // before the iteration ends, and before the checks reopen the database.
        FaultPoints::setHandler([&](const std::string& name) { return name != refused; });
        restoreFailed = true;
        EXPECT_FALSE(OVCSyncManager::replaceProfileFolderWithBackup(backup, *folder, &restoreFailed, &error));
        FaultPoints::setHandler({});
        EXPECT_FALSE(restoreFailed);
        EXPECT_EQ(namesBeside(), alone);
        EXPECT_EQ(payees(), 2);
    }

    EXPECT_TRUE(OVCSyncManager::replaceProfileFolderWithBackup(backup, *folder, &restoreFailed, &error))
        << OVCSyncManager::describeError(error);
    // The replaced folder is removed in the background, so the listing has to wait or it could
    // still find the old folder beside the new one.
    BackupFileOperations::waitForBackgroundRemovals();
    EXPECT_EQ(namesBeside(), alone);
    EXPECT_EQ(payees(), 1) << "the backed-up payee alone";
    // Leaves the fixture with an open database again, as the test found it.
    provider = openLedgerProfile(profileKey);
    ASSERT_TRUE(provider);
}

// A profile uploaded elsewhere arrives as a record naming its backup: it is downloaded, restored
// and swapped in as a new profile of the list; a later restore there replaces it (after a backup
// of the profile here), and its deletion removes it (after a silent backup).
TEST_F(OVCSyncManagerProfilesTest, AReceivedProfileIsAddedReplacedAndDeleted) {
    // The server's handler may run on another thread than the test, so the bytes it serves are
    // guarded. Both objects are declared before the server and so outlive it.
    std::mutex servedMutex;
    std::string served;
    // The reply does not depend on the request: whichever path a record names, the server returns
    // the backup prepared last.
    fnd::testing::LoopbackHTTPServer objects([&](const std::string&) {
        std::lock_guard lock(servedMutex);
        return fnd::testing::LoopbackHTTPServer::Reply{200, served, "application/octet-stream"};
    });
    // Adds a payee to the fixture's own profile, backs that profile up and makes the file the
    // server's content. Payees accumulate, so the second backup holds "first" as well as "second",
    // and finding "second" is what proves a replacement.
    const auto backupWith = [&](const std::string& payee) {
        EXPECT_EQ(exec("INSERT INTO `payee` (`primaryKey`, `name`) VALUES ('" + payee + "', '" +
                       payee + "')"),
                  SQLITE_DONE);
        const auto file = root() / (payee + ".back");
        fnd::Error error;
        EXPECT_TRUE(Backuper::sharedBackuper().createBackupAtFilePath(profile, false, file, &error));
        std::ifstream in(file, std::ios::binary);
        std::lock_guard lock(servedMutex);
        served.assign(std::istreambuf_iterator<char>(in), {});
    };
    const std::string key = fnd::makeUUIDString();
    // Sends one record for the same profile key through a whole step. The restore date also names
    // the backup, so 50000 gives "F-50000" and a later restore points to a different one.
    const auto received = [&](uint64_t action, int64_t restored, int64_t modified) {
        auto record = std::make_shared<OVCProfileSyncRecord>();
        record->setProfileId(key);
        auto sent = UserAccount::create();
        sent->setPrimaryKey(key);
        sent->setName("Travel");
        record->setProfile(sent);
        record->setSyncAction(action);
        record->setLocalRestoreDate(restored);
        record->setLocalModificationDate(modified);
        record->setBackupUID("F-" + std::to_string(restored));
        record->setBackupKeyId("K-1");
        record->setBackupDownloadURL(objects.baseURL() + "/bucket/user/F-" + std::to_string(restored));
        record->setBackupKeyData("MDEyMzQ1Njc4OWFiY2RlZjAxMjM0NTY3ODlhYmNkZWY=");
        record->setBackupKeyMD5("zZo2fmHvq9ySn+dbM2dG0Q==");
        record->setSourceID(engine->sourceID());
        auto state = OVCSyncIterationState::stateWithCurrentProfileRecord(nullptr, {}, {});
        state->receivedProfilesChanges().push_back(record);
        handleOnTheProcessingQueue(state);
    };
    // Returns -1 if the profile's database cannot be opened, which keeps that case apart from 0,
    // an open database without the payee. The other database is swapped into the provider for the
    // query and swapped out before closing, so the fixture's own stays open.
    const auto payeesThere = [&](const std::string& payee) -> int64_t {
        auto there = DatabaseProvider::initWithAccountPrimaryKey(key);
        if (!there) {
            return -1;
        }
        std::swap(provider, there);
        const auto found = count("SELECT COUNT(*) FROM `payee` WHERE `primaryKey` = '" + payee + "'");
        std::swap(provider, there);
        there->closeDatabase();
        return found;
    };
    // The value 99 stands for no report at all, so a missing one fails the comparison instead of
    // dereferencing null.
    const auto kindThere = [&] {
        auto report = engine->progressTracker()->fetchProfileSyncProgressForProfileId(key);
        return report ? report->kind() : uint64_t{99};
    };
    const auto folder = DatabaseProvider::accountPathByAccountPrimaryKey(key);
    ASSERT_TRUE(folder);

    backupWith("first");
    received(OVCSyncManager::kActionAdd, 50000, 60000);
    EXPECT_EQ(kindThere(), OVProfileSyncProgress::kIdle);
    ASSERT_TRUE(store->getAccount(key)) << "added to the list";
    EXPECT_EQ(store->getAccount(key)->name(), "Travel");
    EXPECT_EQ(payeesThere("first"), 1);
    EXPECT_TRUE(engine->addingProfiles().empty());
    auto stored = engine->store()->fetchProfileRecordWithProfileID(key);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->localRestoreDate(), 50000);

    backupWith("second");
    // Counted after the second backup was prepared, because that file also ends in ".back" and
    // lies in the sandbox.
    const size_t before = backupFiles();
    // The restore date 70000 is later than the stored 50000, so the folder is replaced even though
    // the action is an edit.
    received(OVCSyncManager::kActionEdit, 70000, 71000);
    EXPECT_EQ(kindThere(), OVProfileSyncProgress::kIdle);
    EXPECT_EQ(payeesThere("second"), 1) << "replaced by the later restore";
    EXPECT_EQ(backupFiles(), before + 1) << "the profile here was backed up first";
    BackupFileOperations::waitForBackgroundRemovals();
    std::vector<std::string> beside;
    for (const auto& entry : std::filesystem::directory_iterator(folder->parent_path())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(folder->filename().string(), 0) == 0) {
            beside.push_back(name);
        }
    }
    EXPECT_EQ(beside, std::vector<std::string>{folder->filename().string()});

    // The restore date repeats 70000, so the modification dates decide: 90000 is later than 71000
    // and the deletion is applied.
    received(OVCSyncManager::kActionDelete, 70000, 90000);
    EXPECT_FALSE(store->getAccount(key)) << "deleted";
    EXPECT_EQ(backupFiles(), before + 2) << "a silent backup before the deletion";
}

// The journal inside a received backup is its maker's: after the profile is added, every entry
// reads as received by the engine and none is on the profile's next local page, so nothing of
// it goes out again as this device's change nor counts as one when the maker's items of the
// same second arrive. The backups: a profile just made (first-start entries only, dated 1
// second, as a profile shared at once holds), and one with a change of its maker's besides.
TEST_F(OVCSyncManagerProfilesTest, TheJournalOfAReceivedBackupIsNeverThisDevicesChange) {
    std::mutex servedMutex;
    std::string served;
    fnd::testing::LoopbackHTTPServer objects([&](const std::string&) {
        std::lock_guard lock(servedMutex);
        return fnd::testing::LoopbackHTTPServer::Reply{200, served, "application/octet-stream"};
    });
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, double>> entries;  // payee key, journal date
    };
    // Rounded down to a whole second and placed 50 seconds in the past, so the entry is recent but
    // not dated ahead of the clock.
    const double later = std::floor(fnd::Date::now().timeIntervalSince1970()) - 50;
    const Case cases[] = {
        {"first-start entries only", {{"wallet", 1}, {"opening", 1}}},
        {"first-start entries and a later change", {{"wallet", 1}, {"expense", later}}},
    };
    // Read before it is raised for the file name and after for the profile name, so the first case
    // uses "maker-0.back" and "Shared 1", the second "maker-1.back" and "Shared 2".
    int restore = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The maker's journal, as its device wrote it ("APP"), put in the backup served.
        ASSERT_EQ(exec("DELETE FROM `sync`"), SQLITE_DONE);
        // Journal and payees of the previous case are removed, so that the backup holds just this
        // case's entries. The row count after the restore relies on it.
        ASSERT_EQ(exec("DELETE FROM `payee`"), SQLITE_DONE);
        for (const auto& [payee, date] : c.entries) {
            ASSERT_EQ(exec("INSERT INTO `payee` (`primaryKey`, `name`) VALUES ('" + payee + "', '" +
                           payee + "')"),
                      SQLITE_DONE);
            ASSERT_EQ(exec("INSERT INTO `sync` (`itemId`, `tableName`, `action`, `systemDate`, "
                           "`syncCount`, `sourceID`) VALUES ('" +
                           payee + "', 'payee', 1, " + std::to_string(date) + ", 1, 'APP')"),
                      SQLITE_DONE);
        }
        const auto file = root() / (std::string("maker-") + std::to_string(restore) + ".back");
        fnd::Error error;
        ASSERT_TRUE(Backuper::sharedBackuper().createBackupAtFilePath(profile, false, file, &error));
        {
            // The block releases the lock before the step runs. The server's handler takes the
            // same mutex to answer the download, so holding it longer would keep the reply from
            // being sent.
            std::ifstream in(file, std::ios::binary);
            std::lock_guard lock(servedMutex);
            served.assign(std::istreambuf_iterator<char>(in), {});
        }

        const std::string key = fnd::makeUUIDString();
        auto record = std::make_shared<OVCProfileSyncRecord>();
        record->setProfileId(key);
        auto sent = UserAccount::create();
        sent->setPrimaryKey(key);
        sent->setName(std::string("Shared ") + std::to_string(++restore));
        record->setProfile(sent);
        record->setSyncAction(OVCSyncManager::kActionAdd);
        record->setLocalRestoreDate(0);
        record->setLocalModificationDate(60000);
        record->setBackupUID("F-" + key);
        record->setBackupKeyId("K-1");
        record->setBackupDownloadURL(objects.baseURL() + "/bucket/user/F-" + key);
        record->setBackupKeyData("MDEyMzQ1Njc4OWFiY2RlZjAxMjM0NTY3ODlhYmNkZWY=");
        record->setBackupKeyMD5("zZo2fmHvq9ySn+dbM2dG0Q==");
        record->setSourceID(engine->sourceID());
        // Marks the profile as one shared by another user.
        record->setSharedRoot(fnd::Value::Dictionary{{"UserId", fnd::Value("u-owner")}});
        auto state = OVCSyncIterationState::stateWithCurrentProfileRecord(nullptr, {}, {});
        state->receivedProfilesChanges().push_back(record);
        handleOnTheProcessingQueue(state);
        ASSERT_TRUE(store->getAccount(key)) << "the profile was not added";

        auto there = DatabaseProvider::initWithAccountPrimaryKey(key);
        ASSERT_TRUE(there);
        std::swap(provider, there);
        // Both counts are needed: the first shows that the entries survived the restore, the
        // second that their source was changed from "APP" to the engine's. An emptied journal
        // would pass the second alone.
        EXPECT_EQ(count("SELECT COUNT(*) FROM `sync`"), static_cast<int64_t>(c.entries.size()));
        EXPECT_EQ(count("SELECT COUNT(*) FROM `sync` WHERE `sourceID` != '" + engine->sourceID() + "'"), 0)
            << "an entry of the backup reads as this device's change";
        // The page the items step reads next: from the stored mark, else from the restore.
        auto stored = engine->store()->fetchProfileRecordWithProfileID(key);
        ASSERT_TRUE(stored);
        const SyncItemsPageIdentifier from =
            stored->nextItemsPageIdentifier().value_or(SyncItemsPageIdentifier(engine->sourceID(), 0));
        auto journal = provider->getLogic<SyncLogic>();
        ASSERT_TRUE(journal);
        EXPECT_TRUE(journal->arrayStartFromPageIdentifier(from, 100).items().empty())
            << "the backup's entries would go out again";
        std::swap(provider, there);
        there->closeDatabase();
    }
}

// A profile shared with the user whose name is taken here takes its owner's name after it; the
// user's own profiles keep theirs. A profile on its way in is listed once, until it is in the list.
TEST_F(OVCSyncManagerProfilesTest, ASharedProfileOfATakenNameIsNamedAfterItsOwner) {
    auto bob = std::make_shared<OVCUser>();
    bob->setUserId("bob");
    bob->setName("Bob");
    engine->store()->insertOrUpdateUser(bob);
    // Runs the naming check on a new profile and returns the name it ends up with, since the check
    // changes the profile in place. Without an owner the record has no shared root, which is how
    // one of the user's own profiles looks.
    const auto named = [&](const std::string& name, std::optional<std::string> owner) {
        auto incoming = UserAccount::create();
        incoming->setPrimaryKey(fnd::makeUUIDString());
        incoming->setName(name);
        OVCProfileSyncRecord record;
        record.setProfileId(incoming->primaryKey());
        if (owner) {
            record.setSharedRoot(fnd::Value::Dictionary{{"UserId", fnd::Value(*owner)}});
        }
        engine->checkProfileNameBeforeAddAndUpdate(incoming, record);
        return incoming->name();
    };
    EXPECT_EQ(named("Household", std::string("bob")), "Household (Bob)");
    EXPECT_EQ(named("Household", std::string("dave")), "Household (dave)") << "an unknown owner by id";
    EXPECT_EQ(named("Holidays", std::string("bob")), "Holidays");
    EXPECT_EQ(named("Household", std::nullopt), "Household");

    // The same record is offered twice to show that the second call adds nothing. The fixture's
    // profile, already in the list, is then offered and must not be added either.
    auto record = std::make_shared<OVCProfileSyncRecord>();
    auto incoming = UserAccount::create();
    incoming->setPrimaryKey(fnd::makeUUIDString());
    record->setProfile(incoming);
    engine->updateAddingProfilesIfNeeded(record);
    engine->updateAddingProfilesIfNeeded(record);
    EXPECT_EQ(engine->addingProfiles().size(), 1u);
    auto listed = std::make_shared<OVCProfileSyncRecord>();
    listed->setProfile(profile);
    engine->updateAddingProfilesIfNeeded(listed);
    EXPECT_EQ(engine->addingProfiles().size(), 1u) << "a listed profile is not on its way in";
}

// The two questions differ. Asked with an account, the engine also accepts one marked as last,
// even while another profile's database is open; asked with a bare key, it goes by the open
// database. A null account and an empty key are not the open profile.
TEST_F(OVCSyncManagerProfilesTest, TheOpenProfileIsTheLastOneOrTheOpenDatabasesKey) {
    EXPECT_TRUE(engine->isCurrentProfileID(profileKey));
    EXPECT_FALSE(engine->isCurrentProfileID(""));
    auto other = addListedProfile(fnd::makeUUIDString(), "Other");
    EXPECT_FALSE(engine->isCurrentProfile(other));
    EXPECT_FALSE(engine->isCurrentProfileID(other->primaryKey()));
    other->setIsLast(true);
    EXPECT_TRUE(engine->isCurrentProfile(other)) << "marked last";
    EXPECT_FALSE(engine->isCurrentProfileID(other->primaryKey())) << "the key alone";
    EXPECT_FALSE(engine->isCurrentProfile(nullptr));
}

// A failure an earlier iteration reported for the open profile (a refused download of its
// items) fails no later iteration's profiles step, so its items are handled again; a failure
// the step itself reports for the open profile fails the iteration.
TEST_F(OVCSyncManagerProfilesTest, OnlyAFailureOfThisStepFailsTheIterationForTheOpenProfile) {
    // The current record carries the open profile's key. That links a failure of this profile to
    // the iteration as a whole, unlike the tests that pass no current record.
    auto current = std::make_shared<OVCProfileSyncRecord>();
    current->setProfileId(profileKey);
    const fnd::Error refused("com.amazonaws.AWSS3ErrorDomain", 403);
    // Stands for a failure left by an earlier iteration, so it is put into the tracker before the
    // state is made and the step runs.
    engine->progressTracker()->setFailedWithError(refused, profileKey);
    auto later = OVCSyncIterationState::stateWithCurrentProfileRecord(current, {}, {});
    handleOnTheProcessingQueue(later);
    EXPECT_FALSE(later->hasError()) << "the earlier failure stopped this iteration";
    auto shown = engine->progressTracker()->fetchProfileSyncProgressForProfileId(profileKey);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->kind(), OVProfileSyncProgress::kFailed) << "the failure stays on show";

    // A received record of the open profile without its profile fails here and now.
    auto failing = OVCSyncIterationState::stateWithCurrentProfileRecord(current, {}, {});
    // No profile is set on this record, and that is what makes the add fail with the code checked
    // at the end.
    auto received = std::make_shared<OVCProfileSyncRecord>();
    received->setProfileId(profileKey);
    received->setSyncAction(OVCSyncManager::kActionAdd);
    received->setVersion(1);
    received->setLocalModificationDate(9000);
    received->setServerModificationDate(9007);
    received->setSourceID(engine->sourceID());
    failing->receivedProfilesChanges().push_back(received);
    // With a local record in the store the dates would be compared first. Removing it makes the
    // received record the sole one for this profile, so the step goes straight to adding it.
    engine->store()->deleteProfileRecordWithProfileID(profileKey);
    handleOnTheProcessingQueue(failing);
    ASSERT_TRUE(failing->hasError());
    EXPECT_EQ(failing->lastError()->code, OVCSyncManager::kErrorNoProfile);
}

}  // namespace
}  // namespace orv
