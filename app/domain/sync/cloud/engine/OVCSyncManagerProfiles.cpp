// Profiles travel through the cloud service as encrypted backups of their whole folder, each
// described by its sync record. Here the engine compares received records with its own and
// decides, per profile, to push the local one, to download and restore the received backup
// (add or replace), to edit or delete the local profile, or only to store the record; and it
// makes and uploads a profile's backup before its record is pushed.

#include <map>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/mapping/GeneralErrors.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/foundation/objects/OVDispatch.h"
#include "app/core/foundation/text/OVStringUtils.h"
#include "app/core/journal/SyncItemsPageIdentifier.h"
#include "app/core/journal/SyncLogic.h"
#include "app/core/model/BaseObject.h"
#include "app/core/model/Sync.h"
#include "app/core/model/UserAccount.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/DatabaseUserInterface.h"
#include "app/domain/backup/BackupFileOperations.h"
#include "app/domain/backup/Backuper.h"
#include "app/domain/backup/OVProfileBackuper.h"
#include "app/domain/backup/ProfileFolderSwap.h"
#include "app/domain/ledger/accounts/ProfileStoreHooks.h"
#include "app/domain/ledger/accounts/UserAccountSyncLogic.h"
#include "app/domain/sync/cloud/api/OVCFileRemoteStore.h"
#include "app/domain/sync/cloud/api/OVSyncAPIEncryptedDownloadURL.h"
#include "app/domain/sync/cloud/api/OVSyncAPIEncryptionKey.h"
#include "app/domain/sync/cloud/api/OVSyncAPIProfile.h"
#include "app/domain/sync/cloud/api/OVSyncAPIPushRequest.h"
#include "app/domain/sync/cloud/engine/OVCSyncBankingLoads.h"
#include "app/domain/sync/cloud/engine/OVCSyncIterationState.h"
#include "app/domain/sync/cloud/engine/OVCSyncManager.h"
#include "app/domain/sync/cloud/engine/OVProfileSyncProgress.h"
#include "app/domain/sync/cloud/engine/OVProfileSyncProgressTracker.h"
#include "app/domain/sync/cloud/store/OVCProfileSyncRecord.h"
#include "app/domain/sync/cloud/store/OVCSyncLocalStore.h"
#include "app/domain/sync/cloud/store/OVCUser.h"
#include "platform/foundation/OperationQueue.h"

namespace fs = std::filesystem;

namespace orv {
namespace sync_profiles_detail {


std::string yesNo(bool value) {
    return value ? "YES" : "NO";
}

// The mark after every journal entry of the profile's database (its newest second and last row,
// so that a change written later in that second is still sent); none for an empty journal or a
// database that does not open.
std::optional<SyncItemsPageIdentifier> markAfterJournal(
    const std::shared_ptr<DatabaseProvider>& provider, const std::string& sourceID) {
    auto journal = provider ? provider->getLogic<SyncLogic>() : nullptr;
    return journal ? journal->markAfterNewestEntry(sourceID) : std::nullopt;
}

// Who the application delegate shows the alerts and the wait view through.
void showAlert(const std::string& message) {
    // This helper and the three after it do nothing when no interface or reload hook is set, so
    // callers need no check of their own.
    if (auto ui = DatabaseUserInterface::shared()) {
        ui->presentInfoAlert("", message);
    }
}

void showWaitView() {
    if (auto ui = DatabaseUserInterface::shared()) {
        ui->showWaitView();
    }
}

void hideWaitView() {
    if (auto ui = DatabaseUserInterface::shared()) {
        ui->hideWaitView();
    }
}

void reloadAccount() {
    if (auto reload = ProfileStoreHooks::current().reloadAccount) {
        reload();
    }
}

// Removes the downloaded file whatever happens to it.
class DownloadedFile {
public:
    explicit DownloadedFile(fs::path path) : path_(std::move(path)) {}
    ~DownloadedFile() { BackupFileOperations::removeItemIfExists(path_); }
    // A copy would remove the file in its own destructor while the other object still names it, so
    // one object alone owns the path.
    DownloadedFile(const DownloadedFile&) = delete;
    DownloadedFile& operator=(const DownloadedFile&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

}  // namespace sync_profiles_detail

namespace spd = sync_profiles_detail;

// Puts a code into the engine's own error domain and, when the cause is known, hangs it
// underneath, so the tracker shows the failed step and the log can still tell why.
fnd::Error OVCSyncManager::profileError(int64_t code, std::optional<fnd::Error> underlying) {
    fnd::Error error(kErrorDomain, code);
    if (underlying) {
        error.setUnderlyingError(std::move(*underlying));
    }
    return error;
}

// Uses the application's domain and a localized text instead of a bare engine code, because the
// message asks the user to update the application.
fnd::Error OVCSyncManager::newerFormatError() {
    return fnd::Error(kOrvaneErrorDomain, kErrorNewerFormat,
                      {{fnd::kLocalizedDescriptionKey,
                        fnd::Value(localizedText("AppVersionIsOutOfDateMessage"))}});
}

// Failures of a single profile go into the progress tracker and not into the iteration state.
// handleProfileChanges reads the current profile's report once its operations are done and turns a
// new failure there into the iteration's error.
void OVCSyncManager::markFailed(const std::string& profileID, const fnd::Error& error) {
    progressTracker_->setFailedWithError(error, profileID);
}

bool OVCSyncManager::isCurrentProfile(const std::shared_ptr<UserAccount>& profile) const {
    // The isLast flag is enough without an open database. Without the flag, the key of the open
    // database decides, and a null profile is not current.
    return profile && (profile->isLast() || isCurrentProfileID(profile->primaryKey()));
}

bool OVCSyncManager::isCurrentProfileID(const std::string& profileID) const {
    auto open = openDatabase();
    // The check for an empty id keeps a record without an id from matching a database whose
    // account key is empty too.
    return open && !profileID.empty() && open->accountPrimaryKey() == profileID;
}

// MARK: Deciding

void OVCSyncManager::handleProfileChanges(const std::shared_ptr<OVCSyncIterationState>& state) {
    OV_LOG_INFO("OVCSyncManager: Start handle profiles changes");
    changeSyncStatusTo(kStatusProfiles);
    // The current profile's report before this step: a failure an earlier iteration reported
    // (a refused download of its items) stays on show, but fails this iteration only when this
    // step reports it again, else the profile's items would never be handled again.
    const auto& current = state->currentProfileRecord();
    // Stays empty when the iteration has no current profile record, which switches off both looks
    // at the tracker, here and at the end.
    const std::string currentId = current ? current->profileId().value_or("") : std::string();
    const auto reportBefore =
        currentId.empty() ? nullptr : progressTracker_->fetchProfileSyncProgressForProfileId(currentId);
    // At least one side is set, because a pair comes into being only through a local change or a
    // received record. The last branches of the decision rely on this: when local is null,
    // received is used without a check.
    struct ProfilePair {
        std::shared_ptr<OVCProfileSyncRecord> received;
        std::shared_ptr<OVCProfileSyncRecord> local;
    };
    // Keyed by profile id, so a profile is decided once even if it changed on both sides, and the
    // decisions run in the order of the ids.
    std::map<std::string, ProfilePair> pairs;
    for (const auto& local : store_->fetchProfileLocalChanges()) {
        if (local && local->profileId()) {
            pairs[*local->profileId()].local = local;
        }
    }
    for (const auto& received : state->receivedProfilesChanges()) {
        if (!received || !received->profileId()) {
            continue;
        }
        const std::string id = *received->profileId();
        OV_LOG_INFO("OVCSyncManager: Add handling received changes of profile '" + id + "'.");
        // Replaces the whole pair from the first loop. The local side is read again from the store
        // by id, so a stored record takes part in the comparison even if it has no pending change.
        // When an id is received twice, the later record wins.
        pairs[id] = {received, store_->fetchProfileRecordWithProfileID(id)};
    }
    for (const auto& [id, pair] : pairs) {
        if (!pair.received) {
            OV_LOG_INFO("OVCSyncManager: Add handling local changes of profile '" + id + "'.");
        }
    }

    auto queue = fnd::OperationQueue::make("OVCSyncManager.profilesQueue");
    // One operation at a time, and none before every pair has been decided: the suspended queue
    // keeps downloads, edits and deletions from changing profiles and records while the loop below
    // is still comparing.
    queue->setMaxConcurrentOperationCount(1);
    queue->setSuspended(true);
    OVCSyncIterationState::ProfileRecords toPush;
    // Emptying the backup UID is what makes preparePushRequest build and upload a new backup,
    // since it uploads only for records without one. The key id goes with it, because it belongs
    // to the old upload.
    const auto clearBackup = [](OVCProfileSyncRecord& record) {
        record.setBackupUID(OVStringUtils::emptyValue());
        record.setBackupKeyId(OVStringUtils::emptyValue());
    };
    const auto pushLocal = [&](const std::string& id, const std::shared_ptr<OVCProfileSyncRecord>& local) {
        OV_LOG_INFO("OVCSyncManager: Local record descending received for '" + id +
                    "', prepare to push.");
        toPush.push_back(local);
    };

    for (const auto& [id, pair] : pairs) {
        const auto& received = pair.received;
        const auto& local = pair.local;
        if (received) {
            // The profile's folder is named after its id: anything but a profile key of UUID
            // form is refused before anything is stored or written.
            const bool keyed = DatabaseProvider::accountPathByAccountPrimaryKey(id).has_value() &&
                               (!received->profile() || received->profile()->primaryKey() == id);
            // A record whose embedded profile has another key is refused too. The folder is chosen
            // by the record's id and the account row by the profile's key, so a mismatch would
            // write the row of one profile and the folder of another.
            if (!keyed) {
                OV_LOG_WARN("OVCSyncManager: Skip handle profile with id: '" + id +
                            "'. Reason: the id is not a profile key.");
                markFailed(id, profileError(kErrorNoProfile));
                continue;
            }
            // Comes before the version check and the date comparison, so the users are stored even
            // if the received record then loses to the local one or is skipped.
            if (received->syncAction() != kActionDelete) {
                OV_LOG_INFO("OVCSyncManager: Start updating shared users for '" + id + "'.");
                store_->updateSharedUsers(*received);
            }
            if (received->version() > kNewestProfileRecordVersion) {
                OV_LOG_WARN("OVCSyncManager: Skip handle profile with id: '" + id +
                            "'. Reason: detect new version of profile object.");
                // An error already set in this iteration is kept. Only this record is skipped, and
                // the loop goes on with the other profiles.
                if (!state->hasError()) {
                    state->setLastError(newerFormatError());
                }
                continue;
            }
        }
        if (local && received) {
            OV_LOG_INFO("OVCSyncManager: Compare local restore date for '" + id + "'.");
            // The restore date outranks the modification date. With a local restore at 200 and a
            // received one at 100, the local record is pushed even if the received one was edited
            // at 500, because that edit belongs to content the restore has replaced.
            const int restored = local->compareByLocalRestoreDate(*received);
            if (restored > 0) {
                // A restore here starts a new generation: its backup must go up again.
                if (local->syncAction() != kActionDelete) {
                    clearBackup(*local);
                }
                pushLocal(id, local);
            } else if (restored < 0) {
                // A later restore elsewhere means the whole content was exchanged there. Editing
                // the account row would not bring that content here, so anything but a deletion
                // downloads the backup.
                if (received->syncAction() == kActionDelete) {
                    OV_LOG_INFO("OVCSyncManager: Local record ascending received for '" + id +
                                "', perform deletion.");
                    performDeleteProfileUsingSyncRecord(received, queue);
                } else {
                    OV_LOG_INFO("OVCSyncManager: Local record ascending received for '" + id +
                                "', perform add or replace.");
                    performAddOrReplaceProfileUsingSyncRecord(received, queue);
                }
            } else {
                OV_LOG_INFO(
                    "OVCSyncManager: Same local resore date. Compare local modification date for '" +
                    id + "'.");
                const int modified = local->compareByLocalModificationDate(*received);
                if (modified > 0) {
                    // The local edit is newer than the deletion, so the profile lives on. Clearing
                    // the backup fields makes the push carry the whole folder again instead of
                    // pointing to an upload from before the deletion.
                    if (received->syncAction() == kActionDelete &&
                        local->syncAction() != kActionDelete) {
                        clearBackup(*local);
                    }
                    pushLocal(id, local);
                } else if (modified == 0) {
                    OV_LOG_INFO("OVCSyncManager: Same local modification and restore dates for '" +
                                id + "', perform update sync record.");
                    // Both sides hold the same state of the profile, so the account is not touched
                    // and just the received record is stored.
                    performUpdateSyncRecord(received, queue);
                } else if (received->syncAction() == kActionDelete) {
                    OV_LOG_INFO("OVCSyncManager: Local record ascending received for '" + id +
                                "', perform deletion.");
                    performDeleteProfileUsingSyncRecord(received, queue);
                } else {
                    OV_LOG_INFO("OVCSyncManager: Local record ascending received for '" + id +
                                "', perform edit.");
                    // Equal restore dates mean the folder is of the same generation. Taking over
                    // the account's attributes is enough, and nothing is downloaded.
                    performEditProfileUsingSyncRecord(received, queue);
                }
            }
        } else if (local) {
            OV_LOG_INFO("OVCSyncManager: Empty received sync record for '" + id +
                        "', prepare to push.");
            // Backup fields stay as stored here: with a backup UID and its key id the record goes
            // out alone, and without them preparePushRequest uploads a backup first.
            toPush.push_back(local);
        } else if (received->syncAction() == kActionDelete) {
            OV_LOG_INFO("OVCSyncManager: Empty local sync record for '" + id +
                        "', perform deletion.");
            performDeleteProfileUsingSyncRecord(received, queue);
        } else {
            OV_LOG_INFO("OVCSyncManager: Empty local sync record for '" + id +
                        "', perform add or replace.");
            performAddOrReplaceProfileUsingSyncRecord(received, queue);
        }
    }

    queue->setSuspended(false);
    // The code below needs the reports the operations leave behind, so it blocks until they have
    // ended. The operations in turn wait for blocks on the main queue, so a caller holding the
    // main thread here would leave both waiting for each other.
    queue->waitUntilAllOperationsAreFinished();
    for (auto& record : toPush) {
        state->localProfilesChanges().push_back(std::move(record));
    }
    if (!currentId.empty()) {
        auto progress = progressTracker_->fetchProfileSyncProgressForProfileId(currentId);
        // The reports are compared by pointer. A report object put in place during this step
        // counts even when it carries the same error as before, while an untouched one is taken as
        // old.
        if (progress && progress != reportBefore && progress->kind() == OVProfileSyncProgress::kFailed) {
            state->setLastError(progress->error());
        }
    }
    OV_LOG_INFO("OVCSyncManager: End handle profiles changes");
}

// MARK: Add or replace

void OVCSyncManager::performAddOrReplaceProfileUsingSyncRecord(
    const std::shared_ptr<OVCProfileSyncRecord>& record,
    const std::shared_ptr<fnd::OperationQueue>& queue) {
    // The checks run at once on the calling thread, and only the download and restore wait in the
    // queue. A record without a profile or a download URL is therefore marked failed without being
    // shown as waiting.
    const std::string id = record->profileId().value_or("");
    OV_LOG_INFO("OVCSyncManager: Start add or replace profile '" + id + "'");
    if (!record->profile()) {
        const fnd::Error error = profileError(kErrorNoProfile);
        OV_LOG_INFO("OVCSyncManager: Failed to add or replace profile '" + id +
                    "'. Error: " + describeError(error));
        markFailed(id, error);
        return;
    }
    if (OVStringUtils::isNilOrEmpty(record->backupDownloadURL())) {
        OV_LOG_WARN("OVCSyncManager: Download backup URL nil. End.");
        markFailed(id, profileError(kErrorNoBackupDownloadURL));
        return;
    }
    // Comes before the queueing, so that a profile new to this device is already listed while its
    // backup is waiting or downloading. addOrReplaceProfile takes it off the list after the
    // restore.
    updateAddingProfilesIfNeeded(record);
    progressTracker_->setProgressKind(OVProfileSyncProgress::kWaitingForDownload, id);
    // The queued block holds the manager weakly, so waiting operations do not prolong its life. If
    // it is gone when the block's turn comes, the block does nothing. The other operations below
    // follow the same pattern.
    std::weak_ptr<OVCSyncManager> weak =
        std::static_pointer_cast<OVCSyncManager>(shared_from_this());
    queue->addOperationWithBlock([weak, record] {
        if (auto self = weak.lock()) {
            self->addOrReplaceProfile(record);
        }
    });
}

// Works in two steps, restore into staging and then swap, and restoreFailed tells the caller which
// one failed. When it is true, the profile's folder has not been touched. When it is false and the
// method returns false, the swap failed. Both output pointers may be null.
bool OVCSyncManager::replaceProfileFolderWithBackup(const fs::path& backupFile,
                                                    const fs::path& profileFolder,
                                                    bool* restoreFailed, fnd::Error* error) {
    // Restored beside the profile's folder under the restore's staging name, so that the swap
    // is a rename within one folder and a crash leaves what BackupRecovery clears.
    const fs::path staging = ProfileFolderSwap::stagingFolderPath(profileFolder);
    fnd::Error failure;
    if (!OVProfileBackuper().restoreBackupAtURL(backupFile, staging, &failure)) {
        // A restore that broke off may have left part of a folder behind.
        BackupFileOperations::removeItemIfExists(staging);
        if (restoreFailed) {
            *restoreFailed = true;
        }
        if (error) {
            *error = failure;
        }
        return false;
    }
    if (restoreFailed) {
        *restoreFailed = false;
    }
    return ProfileFolderSwap::swap(staging, profileFolder, error);
}

// Runs as one queue operation. The order matters: download, safety backup, closing the open
// database, exchange of the folder, account row, then the journal mark. Whatever can fail without
// touching the profile comes first, so a failed download or safety backup leaves the folder as it
// was.
void OVCSyncManager::addOrReplaceProfile(const std::shared_ptr<OVCProfileSyncRecord>& record) {
    const std::string id = record->profileId().value_or("");
    OV_LOG_INFO("OVCSyncManager: Start add or replace profile '" + id + "'");
    const OVSyncAPIEncryptedDownloadURL url(record->backupDownloadURL(), record->backupKeyData(),
                                            record->backupKeyMD5());
    // The report's progress object is handed to the transfer, so what the tracker shows follows
    // the running download.
    auto report = progressTracker_->setProgressKind(OVProfileSyncProgress::kDownloadingProfile, id);
    std::optional<fnd::Error> downloadError;
    const auto downloaded =
        OVCFileRemoteStore::downloadFileFromEncryptedDownloadURL(url, report->progress(),
                                                                 &downloadError);
    if (!downloaded) {
        OV_LOG_ERROR("OVCSyncManager: Download backup error: " + describeError(downloadError) +
                     ". End.");
        // The fallback covers a transfer that returned no file and gave no error either.
        markFailed(id, downloadError.value_or(profileError(kErrorRestoreFailed)));
        return;
    }
    // From here on, each return removes the downloaded file through this object.
    const spd::DownloadedFile file(*downloaded);

    auto profiles = profileStore();
    // Null means the profile is added. Otherwise it is replaced, and its device-bound settings are
    // read from here further down.
    auto local = profiles ? profiles->getAccount(id) : nullptr;
    const auto owner = record->sharedRootUserId();
    const bool shared = owner && !owner->empty();
    // The existing content is about to be exchanged, so a profile that is not shared gets a local
    // backup first. If that fails, the replace ends here with the folder untouched.
    if (local && !shared) {
        OV_LOG_INFO("OVCSyncManager: Create backup of profile '" + id + "'");
        fnd::Error backupError;
        if (!Backuper::sharedBackuper().createBackup(local, true, std::nullopt, &backupError)) {
            OV_LOG_ERROR("OVCSyncManager: Failed to create backup of profile '" + id +
                         "' before replace. Error: " + describeError(backupError));
            // An error with an empty domain was not filled in. It is left out, so that no blank
            // cause hangs under the reported failure. The restore failure below does the same.
            markFailed(id, profileError(kErrorSafetyBackupFailed,
                                        backupError.domain.empty()
                                            ? std::nullopt
                                            : std::optional<fnd::Error>(backupError)));
            return;
        }
        OV_LOG_INFO("OVCSyncManager: Backup create success");
    }

    // Determined once, before the database is closed, because isCurrentProfileID asks the open
    // database. The local account is preferred over the received one, whose isLast flag need not
    // describe this device.
    const bool wasCurrent = isCurrentProfile(local ? local : record->profile());
    if (wasCurrent) {
        OV_LOG_INFO("OVCSyncManager: It is current profile. Show account replaced through OVS alert");
        // Synchronous, so the database is closed before the folder beneath it is exchanged. With
        // an asynchronous call the swap could move files that are still open.
        dispatchSyncOnMainQueue([this] {
            if (auto open = openDatabase()) {
                open->closeDatabase();
            }
            spd::showAlert(localizedText("CurrentAccountReplaceFromiCloudAndroid"));
            spd::showWaitView();
        });
    }

    OV_LOG_INFO("OVCSyncManager: Restore downloaded backup");
    const auto folder = DatabaseProvider::accountPathByAccountPrimaryKey(id);
    // Starts as true so that an id without a folder path, for which the replace is not even
    // called, is reported as a failed restore.
    bool restoreFailed = true;
    fnd::Error replaceError;
    OV_LOG_INFO("OVCSyncManager: Replace local backup by downloaded");
    if (!folder ||
        !replaceProfileFolderWithBackup(file.path(), *folder, &restoreFailed, &replaceError)) {
        if (restoreFailed) {
            OV_LOG_ERROR("OVCSyncManager: Failed to restore downloaded backup of profile '" + id +
                         "'. Error: " + describeError(replaceError) + ".");
            markFailed(id, profileError(kErrorRestoreFailed,
                                        replaceError.domain.empty()
                                            ? std::nullopt
                                            : std::optional<fnd::Error>(replaceError)));
        } else {
            OV_LOG_ERROR("OVCSyncManager: Move backup file error: " + describeError(replaceError) +
                         ".");
            // A failed swap is reported with its own error, not wrapped in the engine's restore
            // code.
            markFailed(id, replaceError);
        }
        // The database was closed and the wait view shown for a current profile, so this has to
        // run on failure as well, or the user would be left with the wait view.
        finishAddOrReplace(wasCurrent);
        return;
    }

    auto profile = record->profile();
    profile->setLoading(false);
    profile->setAllFilesDownload(true);
    if (shared) {
        // The received password hash is not used for a shared profile. Here it is emptied, while
        // performEditProfileUsingSyncRecord keeps the one already set on this device.
        profile->setPasswordHash(std::string());
        OV_LOG_DEBUG("OVCSyncManager: Set profile (" + id + ") password nil when sharedRoot > 0");
    }
    OV_LOG_DEBUG("OVCSyncManager: Restore backup for profile (" + id + ") password is nil = " +
                 std::string(profile->hasPassword() ? "0" : "1"));
    // Whether a profile is the current one is a matter of this device, so the received flag is
    // overwritten.
    profile->setIsLast(wasCurrent);
    removeAddingProfile(id);
    store_->saveReceivedProfileRecord(record);
    checkProfileNameBeforeAddAndUpdate(profile, *record);
    OV_LOG_DEBUG("OVCSyncManager: Save received profile (" + id + ") password is nil = " +
                 std::string(profile->hasPassword() ? "0" : "1"));
    if (local) {
        OV_LOG_INFO("OVCSyncManager: Remove online banking logins data for profile " + id +
                    " after restore backup");
        if (auto banking = obProvidersLogic()) {
            // Banking loads begun against the old content must not carry on with the exchanged
            // folder. The cancel call takes no profile id, so it is not limited to this profile.
            banking->cancelAllOperations();
            banking->resetLoadInfoWithProfilePrimaryKey(id);
        }
        // The biometric unlock choice stays as it was set on this device and does not follow the
        // received record.
        profile->setUseTouchID(local->useTouchID());
        if (profiles) {
            profiles->editAccount(profile, sourceID());
        }
    } else if (profiles) {
        profiles->addAccount(profile, sourceID());
    }

    // Journal entries that came inside the backup are not pushed back: they are the changes
    // the backup's maker sent, never this device's (a first-start entry of a shared profile,
    // dated 1 second, would otherwise go out again as the member's and pass for its own
    // change in a tie of equal dates). The mark after them covers an entry the source misses.
    auto restored = DatabaseProvider::initWithAccountPrimaryKey(id);
    // A restored database without a journal is passed over quietly. If the entries cannot be
    // attributed, the work still goes on with a warning, since the mark taken next covers them.
    if (auto journal = restored ? restored->getLogic<SyncLogic>() : nullptr;
        journal && !journal->attributeAllEntriesTo(sourceID())) {
        OV_LOG_WARN("OVCSyncManager: The restored journal of profile '" + id +
                    "' keeps the sources it came with");
    }
    const auto mark = spd::markAfterJournal(restored, sourceID());
    // Closed again before finishAddOrReplace, which may reopen this same profile as the current
    // one.
    if (restored) {
        restored->closeDatabase();
    }
    if (mark) {
        record->setNextItemsPageIdentifier(*mark);
        // The record was saved before the mark existed, so the mark is stored separately as well
        // as set on the record in memory.
        store_->saveNextItemsPageIdentifier(*mark, id);
    }
    // Replaces the download report, and with it a failure from an earlier attempt.
    progressTracker_->setProgressKind(OVProfileSyncProgress::kIdle, id);
    finishAddOrReplace(wasCurrent);
    OV_LOG_INFO("OVCSyncManager: End add or replace profile '" + id + "'");
}

// The counterpart to closing the database and showing the wait view in addOrReplaceProfile. It
// returns at once for a profile that was not current, as neither was done for it.
void OVCSyncManager::finishAddOrReplace(bool wasCurrent) {
    OV_LOG_INFO("OVCSyncManager: End add or replace profile");
    if (!wasCurrent) {
        return;
    }
    std::function<bool()> reopen;
    {
        // The callback is copied under the lock and called outside it. Holding the mutex while
        // waiting for the main queue could block a main thread that wants the same fields.
        std::lock_guard lock(fieldsMutex_);
        reopen = reopenDatabaseWhenRestore_;
    }
    dispatchSyncOnMainQueue([this, reopen] {
        spd::hideWaitView();
        auto accounts = profileList();
        // When the callback reopens the database, refreshing the last account in the list is
        // enough. With no callback, or when it returns false, the whole account is reloaded
        // through the hook, after the don't-close flag of a database that is still open has been
        // lifted.
        if (reopen && reopen()) {
            if (accounts) {
                accounts->reloadLastAccount();
            }
            return;
        }
        if (auto open = openDatabase()) {
            open->setDontClose(false);
        }
        spd::reloadAccount();
    });
}

void OVCSyncManager::removeAddingProfile(const std::string& profileID) {
    // The list is not changed in place: the function returns a new one built from the current
    // content. Null entries are dropped along the way.
    addingProfiles_.write([&](const std::vector<std::shared_ptr<UserAccount>>& adding) {
        std::vector<std::shared_ptr<UserAccount>> kept;
        for (const auto& profile : adding) {
            if (profile && profile->primaryKey() != profileID) {
                kept.push_back(profile);
            }
        }
        return kept;
    });
}

void OVCSyncManager::updateAddingProfilesIfNeeded(
    const std::shared_ptr<OVCProfileSyncRecord>& record) {
    auto profile = record ? record->profile() : nullptr;
    auto profiles = profileStore();
    // A profile that already has an account is being replaced, not added, so it does not go on the
    // list.
    if (!profile || (profiles && profiles->getAccount(profile->primaryKey()))) {
        return;
    }
    addingProfiles_.write([&](const std::vector<std::shared_ptr<UserAccount>>& adding) {
        for (const auto& each : adding) {
            // The profile is already listed, for instance from an earlier attempt, so the list is
            // returned unchanged and no second entry appears.
            if (each && each->primaryKey() == profile->primaryKey()) {
                return adding;
            }
        }
        auto next = adding;
        next.push_back(profile);
        return next;
    });
}

// MARK: Edit, delete and record update

void OVCSyncManager::performEditProfileUsingSyncRecord(
    const std::shared_ptr<OVCProfileSyncRecord>& record,
    const std::shared_ptr<fnd::OperationQueue>& queue) {
    // Takes over the account's attributes without downloading anything. A missing profile is
    // reported at once, and the rest waits in the queue with the other operations.
    const std::string id = record->profileId().value_or("");
    if (!record->profile()) {
        const fnd::Error error = profileError(kErrorNoProfile);
        OV_LOG_INFO("OVCSyncManager: Failed to edit profile '" + id +
                    "'. Error: " + describeError(error));
        markFailed(id, error);
        return;
    }
    std::weak_ptr<OVCSyncManager> weak =
        std::static_pointer_cast<OVCSyncManager>(shared_from_this());
    queue->addOperationWithBlock([weak, record, id] {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        OV_LOG_INFO("OVCSyncManager: Start edit profile '" + id + "'");
        auto profile = record->profile();
        // May change the profile's name, so it has to come before editAccount writes the row.
        self->checkProfileNameBeforeAddAndUpdate(profile, *record);
        auto profiles = self->profileStore();
        auto local = profiles ? profiles->getAccount(id) : nullptr;
        if (local) {
            profile->setUseTouchID(local->useTouchID());
        }
        profile->setLoading(false);
        profile->setIsLast(self->isCurrentProfile(local ? local : profile));
        const auto owner = record->sharedRootUserId();
        if (owner && !owner->empty()) {
            // For a shared profile the password belongs to this device: a local hash is kept, and
            // without a local account or hash it becomes an empty string, whatever the received
            // record holds.
            const auto kept = local ? local->passwordHash() : std::nullopt;
            profile->setPasswordHash(kept.value_or(std::string()));
            OV_LOG_DEBUG("OVCSyncManager: Update profile '" + id +
                         "' password or set nil when sharedRoot > 0");
        }
        if (profiles) {
            profiles->editAccount(profile, self->sourceID());
        }
        self->store_->saveReceivedProfileRecord(record);
        self->progressTracker_->setProgressKind(OVProfileSyncProgress::kIdle, id);
        OV_LOG_INFO("OVCSyncManager: End edit profile '" + id + "'");
    });
}

void OVCSyncManager::performDeleteProfileUsingSyncRecord(
    const std::shared_ptr<OVCProfileSyncRecord>& record,
    const std::shared_ptr<fnd::OperationQueue>& queue) {
    // The queued block deletes the local account, if there is one, and then stores the received
    // record. The account goes only after its safety backup has succeeded, unless the profile is
    // an invited one.
    const std::string id = record->profileId().value_or("");
    std::weak_ptr<OVCSyncManager> weak =
        std::static_pointer_cast<OVCSyncManager>(shared_from_this());
    queue->addOperationWithBlock([weak, record, id] {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        OV_LOG_INFO("OVCSyncManager: Start delete profile '" + id + "'");
        auto profiles = self->profileStore();
        auto local = profiles ? profiles->getAccount(id) : nullptr;
        if (local) {
            if (auto banking = self->obProvidersLogic()) {
                banking->cancelAllOperations();
                banking->resetLoadInfoWithProfilePrimaryKey(id);
            }
            // An invited profile is deleted without a safety backup. For others a failed backup
            // ends the operation before the deletion and before the record is stored, so the
            // deletion is not noted as done while the profile still exists.
            if (!self->isInvitedProfile(id) &&
                !Backuper::sharedBackuper().createBackupSilentMode(local)) {
                OV_LOG_ERROR("OVCSyncManager: Failed to create backup of profile '" + id +
                             "' before delete");
                self->markFailed(id, profileError(kErrorSafetyBackupFailed));
                return;
            }
            // Read before the block below closes the database, since the answer may depend on
            // which one is open.
            const bool current = self->isCurrentProfile(local);
            const std::string message =
                formatLocalized(localizedText("OVCCurrentAccountDelete"),
                                std::vector<std::string>{local->name()});
            // Capturing by reference is enough, because the call returns only after the block has
            // run. The alert and the wait view appear for any deleted profile, but the database is
            // closed only if it belongs to this one.
            dispatchSyncOnMainQueue([current, &message, &self] {
                if (auto open = current ? self->openDatabase() : nullptr) {
                    open->closeDatabase();
                }
                OV_LOG_INFO("OVCSyncManager: Show alert 'Profile has been deleted his owner'");
                if (!message.empty()) {
                    spd::showAlert(message);
                }
                spd::showWaitView();
            });
            profiles->deleteAccount(local, self->sourceID(), true, false);
            // Hides the wait view for every deleted profile, while the reload is needed only when
            // the account on screen has just gone.
            dispatchSyncOnMainQueue([current] {
                spd::hideWaitView();
                if (current) {
                    spd::reloadAccount();
                }
            });
        }
        // Also reached when there was no local account. Storing the record gives the next
        // iteration a local side to compare with, so the same deletion then counts as equal.
        self->store_->saveReceivedProfileRecord(record);
        self->progressTracker_->setProgressKind(OVProfileSyncProgress::kIdle, id);
        OV_LOG_INFO("OVCSyncManager: End delete profile '" + id + "'");
    });
}

void OVCSyncManager::performUpdateSyncRecord(const std::shared_ptr<OVCProfileSyncRecord>& record,
                                             const std::shared_ptr<fnd::OperationQueue>& queue) {
    // Even this plain store goes through the queue, so that records change only after all pairs
    // are decided. The idle report then clears an earlier failure.
    const std::string id = record->profileId().value_or("");
    std::weak_ptr<OVCSyncManager> weak =
        std::static_pointer_cast<OVCSyncManager>(shared_from_this());
    queue->addOperationWithBlock([weak, record, id] {
        if (auto self = weak.lock()) {
            self->store_->saveReceivedProfileRecord(record);
            self->progressTracker_->setProgressKind(OVProfileSyncProgress::kIdle, id);
        }
    });
}

// Tells a profile shared by someone else from one of the same name on this device by adding its
// owner. A second profile "Home" from an owner with id "u7" and no stored name becomes "Home
// (u7)". The user's own profiles and names not yet taken stay unchanged.
void OVCSyncManager::checkProfileNameBeforeAddAndUpdate(
    const std::shared_ptr<UserAccount>& profile, const OVCProfileSyncRecord& receivedProfileRecord) {
    const auto owner = receivedProfileRecord.sharedRootUserId();
    if (!profile || !owner || owner->empty() || owner == signedInUserId()) {
        return;
    }
    auto profiles = profileStore();
    if (!profiles || !profiles->existProfileWithName(profile->name(), profile->primaryKey())) {
        return;
    }
    OV_LOG_INFO(
        "OVCSyncManager: Shared profile name add owner because profile with that name already "
        "exist (" +
        profile->primaryKey() + ")");
    auto ownerUser = store_->fetchUserWithUserID(owner);
    // The owner's id stands in when the user is not stored or has no name.
    const std::string ownerName = ownerUser && ownerUser->name() ? *ownerUser->name() : *owner;
    profile->setName(formatLocalized("%@ (%@)", {profile->name(), ownerName}));
}

// MARK: Uploading profiles for the push

void OVCSyncManager::preparePushRequest(const std::shared_ptr<OVSyncAPIPushRequest>& request,
                                        const std::shared_ptr<OVCSyncIterationState>& state) {
    OV_LOG_INFO("OVCSyncManager: Start prepare push request with local PROFILES changes");
    // Without the current profile's record nothing is pushed, not even changes of other profiles.
    // The list is the one handleProfileChanges fills at its end, so that step has to come first.
    if (!state->currentProfileRecord() || state->localProfilesChanges().empty()) {
        OV_LOG_INFO("OVCSyncManager: End. No local changes");
        return;
    }
    auto profiles = profileStore();
    std::vector<std::shared_ptr<OVSyncAPIProfile>> kept;
    for (const auto& record : state->localProfilesChanges()) {
        const std::string id = record->profileId().value_or("");
        const std::string dates = "(primaryKey = " + id + ", backupUID = " +
                                  record->backupUID().value_or("(null)") +
                                  ", localModificationDate = " +
                                  std::to_string(record->localModificationDate()) +
                                  ", localRestoreDate = " +
                                  std::to_string(record->localRestoreDate()) + ")";
        if (id.empty()) {
            OV_LOG_WARN("OVCSyncManager: ProfileId is empty, skip push profile " + dates);
            continue;
        }
        const bool deletion = record->syncAction() == kActionDelete;
        // A backup whose key is not named could not be matched to the key that opens it, so the
        // UID is dropped and the next check makes a new upload. UID "b1" with key id "k1" is
        // reused, while "b1" with no key id is uploaded afresh.
        if (!OVStringUtils::isNilOrEmpty(record->backupUID()) &&
            OVStringUtils::isNilOrEmpty(record->backupKeyId()) && !deletion) {
            OV_LOG_WARN("OVCSyncManager: Backup KeyId is empty, reset backup UID " + dates);
            record->setBackupUID(OVStringUtils::emptyValue());
        }
        // Skipped for deletions and for records that already have a backup. Those go straight to
        // the conversion below.
        if (!deletion && OVStringUtils::isNilOrEmpty(record->backupUID())) {
            const bool current = isCurrentProfileID(id);
            if (current) {
                // The entries up to now travel inside the backup.
                if (auto mark = spd::markAfterJournal(openDatabase(), sourceID())) {
                    // Read before the backup is made. An entry written in between lies after the
                    // mark and is still sent as an item, whereas a mark taken afterwards could
                    // pass over an entry the backup lacks. Other profiles get no new mark here, as
                    // only the current one has its journal open.
                    record->setNextItemsPageIdentifier(*mark);
                }
            }
            // The stored account is preferred, and the profile inside the record serves when there
            // is none.
            auto profile = profiles ? profiles->getAccount(id) : nullptr;
            if (!profile) {
                profile = record->profile();
            }
            OV_LOG_INFO("OVCSyncManager: Create backup for profile id: " + id);
            // A freshly generated key as the file name keeps backups of several profiles in the
            // shared temporary folder apart.
            const fs::path backup =
                BaseProvider::tmpPath() / (BaseObject::generateNewPrimaryKey() + ".back");
            if (!profile ||
                !Backuper::sharedBackuper().createBackupFileOfAccount(profile, backup, !current)) {
                BackupFileOperations::removeItemIfExists(backup);
                OV_LOG_ERROR("OVCSyncManager: Failed to create backup of profile '" + id +
                             "' isCurrentProfile: " + spd::yesNo(current) + " on before upload");
                // The record is left out of this request, and the loop goes on with the remaining
                // profiles.
                continue;
            }
            OV_LOG_INFO("OVCSyncManager: Upload backup to remote store");
            auto report =
                progressTracker_->setProgressKind(OVProfileSyncProgress::kUploadingProfile, id);
            auto key = state->encryptionKeyForProfileId(id);
            std::optional<fnd::Error> uploadError;
            std::optional<std::string> uid;
            // A missing key is turned into an upload error, so that it takes the same way out as a
            // failed transfer: the file is removed, the profile marked failed and the record
            // skipped.
            if (key) {
                uid = OVCFileRemoteStore::uploadFileAtURL(backup, *key, report->progress(),
                                                          &uploadError);
            } else {
                uploadError = fnd::Error(kErrorDomain, 0,
                                         {{fnd::kLocalizedDescriptionKey,
                                           fnd::Value("No upload key for profile " + id)}});
            }
            // Removed before the result is looked at, so the file goes after success and failure
            // alike.
            BackupFileOperations::removeItemIfExists(backup);
            if (!uid) {
                OV_LOG_ERROR("OVCSyncManager: Upload backup error: " + describeError(uploadError));
                markFailed(id, uploadError.value_or(fnd::Error(kErrorDomain, 0)));
                continue;
            }
            record->setBackupUID(*uid);
            record->setBackupKeyId(key->keyId());
            state->addUploadedFileUID(*uid, id);
            // The UID and key id are stored right after the upload and before the request is sent.
            // If the push then fails, the next attempt finds them in the record and does not
            // upload the backup again.
            store_->insertOrUpdateProfileRecord(record);
        }
        progressTracker_->setProgressKind(OVProfileSyncProgress::kSendingChanges, id);
        // A record that yields no API object is left out of the request without stopping the
        // others.
        if (auto object = OVCProfileSyncRecord::apiObjectWithObject(record.get())) {
            kept.push_back(std::move(object));
        }
    }
    // Counted before the move, after which the vector's content can no longer be relied on for the
    // log line.
    const size_t count = kept.size();
    request->setProfiles(std::move(kept));
    OV_LOG_INFO(
        "OVCSyncManager: End prepare push request with local PROFILES changes. Profiles count: " +
        std::to_string(count));
}

}  // namespace orv
