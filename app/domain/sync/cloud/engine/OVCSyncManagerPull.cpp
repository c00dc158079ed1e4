// The first half of an iteration: the state for the open profile, the pull, and what it brought
// applied here — the users, then (after the profiles) the journal items of the open profile
// through the journal's merge, parked in the store while what they refer to is missing — and
// the next page of local journal entries for the push.
//
// Every step writes the engine's store in one transaction of its own, and the items step
// applies all its merges inside one transaction of the profile's database (each merge in its
// own savepoint), so a pull of many items costs two commits, not one per statement.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <set>

#include "app/core/foundation/log/LogFramework.h"
#include "app/core/foundation/log/OVLog.h"
#include "app/core/journal/BaseSyncLogic.h"
#include "app/core/journal/SyncItemsPageIdentifier.h"
#include "app/core/journal/SyncLogic.h"
#include "app/core/model/OVAttachment.h"
#include "app/core/model/OVCustomGuideImage.h"
#include "app/core/model/Sync.h"
#include "app/core/model/SyncActionName.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/User.h"
#include "app/core/model/UserAccount.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/domain/backup/BackupFileOperations.h"
#include "app/domain/ledger/accounts/MergedLogicsPerformer.h"
#include "app/domain/ledger/accounts/UserAccountSyncLogic.h"
#include "app/domain/ledger/accounts/UserLogic.h"
#include "app/domain/sync/cloud/api/OVAPIError.h"
#include "app/domain/sync/cloud/api/OVAPIProtocols.h"
#include "app/domain/sync/cloud/api/OVAPIResponse.h"
#include "app/domain/sync/cloud/api/OVCDeviceParameters.h"
#include "app/domain/sync/cloud/api/OVCFileRemoteStore.h"
#include "app/domain/sync/cloud/api/OVSyncAPIEncryptedDownloadURL.h"
#include "app/domain/sync/cloud/api/OVSyncAPIObject.h"
#include "app/domain/sync/cloud/api/OVSyncAPIProfile.h"
#include "app/domain/sync/cloud/api/OVSyncAPIProfileSyncInfo.h"
#include "app/domain/sync/cloud/api/OVSyncAPIPullRequest.h"
#include "app/domain/sync/cloud/api/OVSyncAPIUser.h"
#include "app/domain/sync/cloud/engine/OVCSyncIterationState.h"
#include "app/domain/sync/cloud/engine/OVCSyncManager.h"
#include "app/domain/sync/cloud/engine/OVKestrixUserIdHelper.h"
#include "app/domain/sync/cloud/engine/OVProfileSyncProgress.h"
#include "app/domain/sync/cloud/engine/OVProfileSyncProgressTracker.h"
#include "app/domain/sync/cloud/store/OVCObjectSyncRecord.h"
#include "app/domain/sync/cloud/store/OVCProfileSyncRecord.h"
#include "app/domain/sync/cloud/store/OVCSyncLocalStore.h"
#include "app/domain/sync/cloud/store/OVCUser.h"
#include "app/domain/sync/cloud/store/OVCUserLogin.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Progress.h"

namespace fs = std::filesystem;

namespace orv {
namespace sync_pull_detail {

// The newest object format this version applies.
constexpr uint32_t kNewestObjectVersion = 5;
// The most journal entries one iteration reads for the push. When more remain, the page says so
// through `isItemsQueued`, which `handleItemsChanges` copies into the state.
constexpr int64_t kLocalPageSize = 100;
// Profile records hold their restore date in milliseconds while a page identifier counts seconds,
// so the one is divided by this to get the other.
constexpr int64_t kMillisecondsPerSecond = 1000;

// Used for log lines only. It must cope with a missing type or id, because it also describes items
// that are being skipped for lacking an object.
std::string describeItem(const OVCObjectSyncRecord& record) {
    return "'" + syncActionName(record.syncAction()) + "' object type: '" +
           record.dataType().value_or("(null)") + "' id: '" + record.objectId().value_or("(null)") +
           "'";
}

// The class of the object decides when there is one. The table name is the fallback for an item
// that has no object, such as a deletion or a file whose data has not been downloaded yet.
bool isFileItem(const OVCObjectSyncRecord& record) {
    const auto& object = record.object();
    if (object) {
        return object->isKindOf("OVAttachment") || object->isKindOf("OVCustomGuideImage");
    }
    const std::string type = record.dataType().value_or("");
    return type == OVAttachment::tableName() || type == OVCustomGuideImage::tableName();
}

// Tells the two kinds of file item apart, by the same rule as `isFileItem`. The answer picks the
// folder the id is checked against and the class built around the downloaded file, so both places
// must keep using this one test.
bool isIconItem(const OVCObjectSyncRecord& record) {
    const auto& object = record.object();
    return object ? object->isKindOf("OVCustomGuideImage")
                  : record.dataType().value_or("") == OVCustomGuideImage::tableName();
}

// The error of a merge that rolled back: the item is read again with the next pull.
fnd::Error mergeFailedError(const OVCObjectSyncRecord& record) {
    return fnd::Error(SyncLogic::kErrorDomain, SyncLogic::kErrorSQL,
                      {{fnd::kLocalizedDescriptionKey,
                        fnd::Value("The received object " + record.objectUID().value_or("") +
                                   " could not be merged")}});
}

// `underlying` is empty when the profile's database refuses its commit, since that call answers
// only with a bool. A failed store transaction passes its own error along.
fnd::Error storeFailedError(const std::optional<fnd::Error>& underlying) {
    fnd::Error error(OVCSyncManager::kErrorDomain, 0,
                     {{fnd::kLocalizedDescriptionKey,
                       fnd::Value("The sync store could not keep the received changes")}});
    if (underlying) {
        error.setUnderlyingError(*underlying);
    }
    return error;
}

// Runs the step's writes in one transaction of the store; a failed commit becomes the state's
// error (unless the step set one already).
void inStoreTransaction(OVCSyncLocalStore& store, OVCSyncIterationState& state,
                        const std::function<bool()>& writes) {
    // The steps in this file return true even after putting an error into the state, so an item
    // that failed does not by itself ask for the other writes, such as newly parked rows, to be
    // dropped.
    auto committed = store.performInTransaction([&](OVSQLiteConnection&) { return writes(); });
    if (!committed.ok() && !state.hasError()) {
        OV_LOG_ERROR("OVCSyncManager: The sync store refused the step's writes: " +
                     OVCSyncManager::describeError(committed.error()));
        state.setLastError(storeFailedError(committed.error()));
    }
}

// The author of a received transaction of a shared profile, as a `User` row of the profile
// (added, or renamed to the name the server gives), and the transaction attributed to it. The
// row's journal entry carries the engine's source id: every member makes it from the same item.
void attributeToAuthor(DatabaseProvider& open, const OVCObjectSyncRecord& record,
                       const std::string& sourceID) {
    // Leaves quietly when there is nothing to attribute: the object is no transaction, the profile
    // has no user logic, or the item names no author. The transaction then keeps the user id it
    // came with.
    auto transaction = std::dynamic_pointer_cast<Transaction>(record.object());
    auto users = open.getLogic<UserLogic>();
    const std::string id = record.lastModifiedUserId().value_or("");
    if (!transaction || !users || id.empty()) {
        return;
    }
    const std::string name = record.lastModifiedUserName().value_or("");
    auto existing = std::dynamic_pointer_cast<User>(users->getObject(id));
    // Builds the journal entry by hand so that it carries the wanted action and the engine's
    // source id. If `syncForItem` gives no entry, the null is passed on as it is.
    auto entryOf = [&](const std::shared_ptr<User>& user, uint64_t action) {
        auto entry = Sync::syncForItem(user);
        if (entry) {
            entry->setAction(action);
            entry->setSourceID(sourceID);
        }
        return entry;
    };
    // The server's user id serves as the primary key of the row, so a second transaction by the
    // same author finds the row made for the first, and at most its name is edited.
    if (!existing) {
        auto user = User::create();
        user->setPrimaryKey(id);
        user->setName(name);
        if (auto added = users->addObject(
                user, {.syncFromICloud = entryOf(user, Sync::kActionAdd), .sendICloud = false});
            !added) {
            OV_LOG_ERROR("OVCSyncManager: Failed to add the author of a shared transaction: " +
                         OVCSyncManager::describeError(added.error()));
        }
    } else if (existing->name() != name) {
        existing->setName(name);
        if (auto edited = users->editObject(existing, {.syncFromICloud =
                                                           entryOf(existing, Sync::kActionEdit),
                                                       .sendICloud = false});
            !edited) {
            OV_LOG_ERROR("OVCSyncManager: Failed to rename the author of a shared transaction: " +
                         OVCSyncManager::describeError(edited.error()));
        }
    }
    // Changes the record's own object in place, which is why the caller runs this before the
    // merge. It is also reached when adding or renaming the row failed, as those failures are only
    // logged.
    transaction->setUserId(id);
}

// Deletes only files that lie directly in the downloads folder. For a file item the merge has
// moved, the path now points elsewhere and is left alone: `downloads/a` is removed,
// `downloads/x/a` or a file in the profile's own folder is not.
void removeLeftDownloads(const std::vector<std::shared_ptr<OVCObjectSyncRecord>>& records) {
    const fs::path downloads = OVCFileRemoteStore::downloadsFolder().lexically_normal();
    for (const auto& record : records) {
        std::string path;
        if (auto attachment = std::dynamic_pointer_cast<OVAttachment>(record->object())) {
            path = attachment->filePath();
        } else if (auto icon = std::dynamic_pointer_cast<OVCustomGuideImage>(record->object())) {
            path = icon->filePath();
        }
        if (!path.empty() && fs::path(path).lexically_normal().parent_path() == downloads) {
            BackupFileOperations::removeItemIfExists(path);
        }
    }
}

}  // namespace sync_pull_detail

namespace spl = sync_pull_detail;

// MARK: The state

std::shared_ptr<OVCSyncIterationState> OVCSyncManager::createSyncIterationState() {
    OV_LOG_INFO("OVCSyncManager: Create sync iteration state");
    // Three sources have to name the same profile before an iteration may start: the profile
    // store, the profile list and the open database. Any disagreement ends in a null state.
    auto profiles = profileStore();
    auto last = profiles ? std::dynamic_pointer_cast<UserAccount>(profiles->getLastAccount())
                         : nullptr;
    if (!last || !store_) {
        OV_LOG_ERROR("OVCSyncManager: Last account is nil");
        return nullptr;
    }
    auto accounts = profileList();
    auto listed = accounts ? accounts->lastAccount() : nullptr;
    auto open = openDatabase();
    // The items step writes into whatever database is open, under the id of the current record. If
    // the two belonged to different profiles, for instance halfway through a switch, one profile's
    // items would land in the other's database.
    if (!listed || listed->primaryKey() != last->primaryKey() || !open ||
        open->accountPrimaryKey() != last->primaryKey()) {
        OV_LOG_ERROR("OVCSyncManager: Profile is not the last account");
        return nullptr;
    }
    OVCSyncIterationState::ProfileRecords records;
    for (const auto& each : profiles->allAccountForList()) {
        auto profile = std::dynamic_pointer_cast<UserAccount>(each);
        if (!profile) {
            continue;
        }
        // A profile seen for the first time gets its record here, so the later steps can look it
        // up by id and need not create it.
        auto record = store_->fetchProfileRecordWithProfileID(profile->primaryKey());
        if (!record) {
            record = OVCProfileSyncRecord::newWithProfile(profile);
            store_->insertOrUpdateProfileRecord(record);
        }
        records.push_back(record);
    }
    addingProfiles_.setValue({});
    // Read after the loop, which has just inserted a record for each listed profile that lacked
    // one. Null is left for a last account the list did not return, or for a record the store did
    // not keep.
    auto current = store_->fetchProfileRecordWithProfileID(last->primaryKey());
    if (!current) {
        OV_LOG_ERROR("OVCSyncManager: OVCProfileSyncRecord of last account is nil");
        return nullptr;
    }
    return OVCSyncIterationState::stateWithCurrentProfileRecord(current, std::move(records),
                                                               store_->fetchAllUsers());
}

// MARK: Pull

void OVCSyncManager::pullChanges(const std::shared_ptr<OVCSyncIterationState>& state) {
    OV_LOG_INFO("OVCSyncManager: Start pull changes");
    // Without a current profile the iteration is about users only, and `handleChanges` skips the
    // profile and items steps under the same condition.
    if (!state->currentProfileRecord()) {
        changeSyncStatusTo(kStatusUserIteration);
    }
    auto request = state->pullRequest();
    request->setDevice(currentDevice());
    if (request->currentProfile()) {
        OV_LOG_INFO("OVCSyncManager: Request data for profile: " + request->description());
    }
    const std::shared_ptr<OVAPIResponse> response = sendAndWait(request);
    // All three conditions are needed: a reply can arrive and not be marked failed, yet carry a
    // status other than 0, and that is treated as a failure below.
    if (response && !response->isFailed() && response->status() == 0) {
        handlePullResponse(response, state);
        OV_LOG_INFO("OVCSyncManager: End pull changes");
        return;
    }
    std::optional<fnd::Error> error = response ? response->error() : std::nullopt;
    if (!error) {
        // A reply with a status but no error still fails the iteration.
        error = fnd::Error(kErrorDomain, response ? response->status() : 0);
    }
    // This is what stops the iteration: `handleChanges` looks at the state's error first and
    // applies nothing when one is set.
    state->setLastError(error);
    OV_LOG_ERROR("OVCSyncManager: Fail pull changes. Error: " + describeError(error));
    std::vector<std::string> ids;
    // The progress of every profile of the state that has an id is put back to none, not just that
    // of the current one, so no profile goes on showing work that has ended.
    for (const auto& record : state->profileRecords()) {
        if (record && record->profileId()) {
            ids.push_back(*record->profileId());
        }
    }
    progressTracker_->setProgressKind(OVProfileSyncProgress::kNone, ids);
    signOutForErrorType(errorTypeOf(response));
}

// Sorts the reply into the state for the later steps and applies nothing to the profile's
// database. The one thing written here is the backup data of profile records already in the store.
// Users, profiles and items wait in their received lists until `handleChanges` runs.
void OVCSyncManager::handlePullResponse(const std::shared_ptr<OVAPIResponse>& response,
                                        const std::shared_ptr<OVCSyncIterationState>& state) {
    const LogFramework::HeldMessages heldLines;
    OV_LOG_INFO("OVCSyncManager: Start handle pull response: " +
                (response ? response->description() : std::string("(null)")));
    // A reply of another kind is no error: the state stays as it was, with empty additions and its
    // old chain token.
    auto pull = std::dynamic_pointer_cast<OVSyncAPIPullResponse>(response);
    if (!pull) {
        OV_LOG_INFO("OVCSyncManager: End handle pull response");
        return;
    }
    spl::inStoreTransaction(*store_, *state, [&] {
        for (const auto& object : pull->profiles()) {
            auto received = OVCProfileSyncRecord::initWithAPIObject(object.get());
            if (!received) {
                continue;
            }
            auto stored = store_->fetchProfileRecordWithProfileID(received->profileId());
            // Completes a stored record that knows its backup file but not the key of it. With
            // `b1` stored and no key, a received `b1` with key `k1` supplies `k1`. A received `b2`
            // means the known file is no longer the profile's, so the stored id is emptied and the
            // record counts as one without a backup file.
            if (stored && stored->backupKeyId().value_or("").empty() &&
                !stored->backupUID().value_or("").empty()) {
                if (stored->backupUID() == received->backupUID()) {
                    stored->setBackupKeyId(received->backupKeyId());
                } else {
                    stored->setBackupUID(std::string());
                }
                store_->insertOrUpdateProfileRecord(stored);
            }
            // Both the record and the profile inside it are marked as coming from the engine.
            // Later comparisons rely on that mark to tell a received change from one made on this
            // device.
            received->setSourceID(sourceID());
            if (const auto& profile = received->profile()) {
                profile->setSourceID(sourceID());
            }
            state->receivedProfilesChanges().push_back(received);
        }
        return true;
    });
    // Users and items only go into the state's memory, so they need no store transaction. An
    // object that cannot be turned into a record is dropped without an error.
    for (const auto& object : pull->users()) {
        if (auto user = OVCUser::initWithAPIObject(object.get())) {
            state->receivedUsersChanges().push_back(user);
        }
    }
    for (const auto& object : pull->items()) {
        if (auto item = OVCObjectSyncRecord::initWithAPIObject(object.get())) {
            state->receivedItemsChanges().push_back(item);
        }
    }
    // At this point the flag speaks of the server: more items wait there. While it is set,
    // `handleItemsChanges` does not read local entries for the push.
    state->setItemsQueued(pull->itemsQueued());
    if (const auto& current = state->currentProfileRecord()) {
        // Stays empty when the reply has no info for the current profile, and the empty value is
        // then stored too, so a token from an earlier reply is not carried on.
        std::optional<int64_t> token;
        const auto& infos = pull->profileSyncInfoByProfileId();
        if (auto found = infos.find(current->profileId().value_or("")); found != infos.end() &&
                                                                         found->second) {
            token = found->second->chainToken();
        }
        state->setCurrentProfileChainToken(token);
        OV_LOG_INFO("OVCSyncManager: Current chain token = " +
                    (token ? std::to_string(*token) : std::string("(null)")));
    }
    OV_LOG_INFO("OVCSyncManager: End handle pull response");
}

// MARK: Handling

void OVCSyncManager::handleChanges(const std::shared_ptr<OVCSyncIterationState>& state) {
    OV_LOG_INFO("OVCSyncManager: Start handle changes");
    if (state->hasError()) {
        OV_LOG_INFO("OVCSyncManager: Has error: " + describeError(state->lastError()));
        return;
    }
    // Users and items are reached through the steps object, which gets this manager passed in,
    // while profiles are handled directly. With no steps object only the profile part runs.
    auto steps = iterationSteps();
    if (steps) {
        steps->handleUserChanges(*this, state);
    }
    // The error is tested again before each part, so a failure in one keeps the next from
    // starting. Profiles go before items because the items step reads the profile's record afresh
    // from the store and so works with whatever was saved there last.
    if (state->currentProfileRecord() && !state->hasError()) {
        handleProfileChanges(state);
    }
    if (state->currentProfileRecord() && !state->hasError() && steps) {
        steps->handleItemsChanges(*this, state);
    }
    OV_LOG_INFO("OVCSyncManager: End handle changes");
}

// MARK: Users

void OVCSyncManager::handleUserChanges(const std::shared_ptr<OVCSyncIterationState>& state) {
    OV_LOG_INFO("OVCSyncManager: Start handle users changes");
    auto local = signedInUser();
    if (!local || !local->userId()) {
        OV_LOG_INFO("OVCSyncManager: Handle user changes: stop because current user is nil");
        return;
    }
    const std::string userId = *local->userId();
    auto& received = state->receivedUsersChanges();
    spl::inStoreTransaction(*store_, *state, [&] {
        // The local user has to be pushed if it is newer than the version just received or newer
        // than the last one sent. With local 120 and received 110 the first test holds. With local
        // 120, sent 120 and received 130 neither holds, and the received version is stored.
        const int64_t lastSent = store_->lastSendLocalModificationDateForUserID(userId);
        auto same = std::find_if(received.begin(), received.end(), [&](const auto& user) {
            return user && user->userId() == local->userId();
        });
        bool hasChange = false;
        // Being logged in is a matter of this device, so both values are copied onto the received
        // user. Without that, storing it further down would overwrite them with what the server
        // sent.
        if (same != received.end()) {
            (*same)->setLoggedIn(local->isLoggedIn());
            (*same)->setLoggedInDate(local->loggedInDate());
            hasChange = (*same)->localModificationDate() < local->localModificationDate();
        }
        if (!hasChange) {
            hasChange = lastSent < local->localModificationDate();
        }
        if (hasChange) {
            OV_LOG_INFO("OVCSyncManager: Handle user changes: save current user to local changes");
            state->setLocalUserChanges(local);
            // The received version must leave the list before the list is stored, or it would
            // replace the very change that is about to be pushed. The iterator is not used again
            // after the erase.
            if (same != received.end()) {
                received.erase(same);
            }
        }
        OV_LOG_INFO("OVCSyncManager: Handle user changes: insert or update " +
                    std::to_string(received.size()) + " users");
        store_->insertOrUpdateUsers(received);
        auto helper = KestrixUserIdHelper();
        // A changed id from the helper has to be pushed even if nothing else about the user
        // changed. The user is read after the received ones were stored, so it includes them, and
        // it takes the place of any local change chosen above.
        if (helper && helper->hasChangesForOVCUserId(userId)) {
            OV_LOG_INFO("OVCSyncManager: Handle user changes: has changes for current user");
            auto stored = store_->fetchUserWithUserID(userId, false);
            // The store may have no row for this user yet. The signed-in user then carries the new
            // login instead.
            if (!stored) {
                stored = local;
            }
            auto login = std::make_shared<OVCUserLogin>();
            login->setKestrixUserId(helper->KestrixUserId());
            stored->setLogin(login);
            state->setLocalUserChanges(stored);
        }
        return true;
    });
    OV_LOG_INFO("OVCSyncManager: End handle users changes");
}

// MARK: Items

void OVCSyncManager::handleItemsChanges(const std::shared_ptr<OVCSyncIterationState>& state) {
    // A few lines an item: handed to the log's writer together, with one wake-up instead of one
    // a line (an error line still goes at once, after the lines before it).
    const LogFramework::HeldMessages heldLines;
    const auto& received = state->receivedItemsChanges();
    OV_LOG_INFO("OVCSyncManager: Start handle items changes: " + std::to_string(received.size()));
    const std::string profileId =
        state->currentProfileRecord() ? state->currentProfileRecord()->profileId().value_or("")
                                      : std::string();
    // Taken from the store rather than from the state, so that marks and restore dates saved by
    // the profile step are seen here.
    auto record = store_->fetchProfileRecordWithProfileID(profileId);
    changeSyncStatusTo(kStatusItems);
    if (!record) {
        OV_LOG_ERROR("OVCSyncManager: OVCProfileSyncRecord of last account is nil");
        state->setLastError(profileError(kErrorNoProfile));
        return;
    }
    auto open = openDatabase();
    auto journal = open ? open->getLogic<SyncLogic>() : nullptr;

    // The first mark of a profile without a backup file: older entries travel inside the
    // backup the profile step uploads, not one by one.
    if (record->backupUID().value_or("").empty() && !record->nextItemsPageIdentifier() &&
        journal) {
        if (auto mark = journal->markAfterNewestEntry(sourceID())) {
            // Never later than the clock; after the journal's last row when that is as late.
            const auto now =
                static_cast<int64_t>(std::floor(fnd::Date::now().timeIntervalSince1970()));
            // With the newest entry dated 1700000500 and the clock at 1700000000, the mark becomes
            // 1700000000. If it stayed ahead of the clock, changes made during the next 500
            // seconds would lie before the mark and not be found for the push.
            if (mark->systemDate() > now) {
                mark = SyncItemsPageIdentifier(sourceID(), now);
            }
            // Set on the record as well as in the store, because the end of this same call reads
            // the mark from the record to fetch the first local page.
            record->setNextItemsPageIdentifier(*mark);
            store_->saveNextItemsPageIdentifier(*mark, profileId);
        }
    }

    // When nothing was received the whole block is passed over. Otherwise the 0 that `newest`
    // starts from would be saved as the date of the last received item.
    if (!received.empty()) {
        auto filtered = filteredItemsChanges(state);
        std::optional<fnd::Error> downloadError;
        // All files are fetched before either transaction is opened, so neither is held during
        // network waits. One file that cannot be downloaded ends the step: no item has been merged
        // and the received date has not moved, so the same items can come again.
        if (!downloadDataForItemsChanges(filtered, profileId, &downloadError)) {
            OV_LOG_ERROR("OVCSyncManager: Error downloading received object: " +
                         describeError(downloadError));
            const fnd::Error error = downloadError.value_or(fnd::Error(kErrorDomain, 0));
            state->setLastError(error);
            progressTracker_->setFailedWithError(error, profileId);
            spl::removeLeftDownloads(filtered);
            OV_LOG_INFO("OVCSyncManager: End handle items changes");
            return;
        }
        progressTracker_->setProgressKind(OVProfileSyncProgress::kApplyingChanges, profileId);
        auto accounts = profileList();
        auto last = accounts ? std::dynamic_pointer_cast<UserAccount>(accounts->lastAccount())
                             : nullptr;
        const bool shared = last && !otherSharedUsersForProfile(last).empty();
        MergedLogicsPerformer changed;
        // Holds the items parked during this step, keyed by object, and is emptied again at the
        // end so that nothing from one step is handed out in the next.
        parkedInStep_.clear();
        int64_t newest = 0;
        // Runs over everything received, not over what the filter kept. A dropped item also counts
        // as read: if dates 10, 20 and 30 arrive and 30 is filtered out, 30 is still the date to
        // save, as otherwise that item would come again with each pull.
        for (const auto& item : received) {
            newest = std::max(newest, item ? item->serverModificationDate() : 0);
        }
        // The profile's database commits inside the store's transaction, and so before it. If the
        // store then fails, the items are merged but the received date has not moved. They come
        // again, and because their entries carry the engine's source id, the equal-second rule
        // lets them replace themselves.
        spl::inStoreTransaction(*store_, *state, [&] {
            // Every merge of the step in one transaction of the profile's database; each merge
            // keeps its own savepoint inside it, so one that fails leaves the others.
            const bool inLedgerTransaction = open && open->beginTransaction();
            for (const auto& item : filtered) {
                std::optional<fnd::Error> error;
                // True means handled and not necessarily merged: parked, outdated and skipped
                // items answer true as well. The `true` passed in asks for the items that waited
                // for this one to be applied too.
                if (handleReceivedObjectChanges(item, state, shared, true, &error)) {
                    if (auto objectClass = SyncLogic::classByTableName(item->dataType().value_or(""))) {
                        changed.add(open ? open->getLogicForType(*objectClass) : nullptr);
                    }
                    continue;
                }
                OV_LOG_ERROR("OVCSyncManager: Error handling received object: " +
                             describeError(error));
                // A refused item answers without an error: it stays handled.
                if (error) {
                    // The loop goes on with the remaining items, and a later error replaces an
                    // earlier one. Whichever is kept, its presence is what holds back the received
                    // date below.
                    state->setLastError(error);
                }
            }
            // The order of the operands matters. The commit has to run even when an item has set
            // an error, or the transaction would stay open and the good merges would not be kept;
            // `hasError` only decides whether a failed commit may set its own error. Without a
            // begun transaction there is nothing to commit.
            if (inLedgerTransaction && !open->commitTransaction() && !state->hasError()) {
                OV_LOG_ERROR("OVCSyncManager: The profile's database refused the received changes");
                state->setLastError(spl::storeFailedError(std::nullopt));
            }
            // The date moves for the whole batch or not at all. With one failure among 100 items,
            // all 100 are read again, and the 99 already merged simply meet their own entries.
            if (!state->hasError()) {
                store_->saveLastReceivedObjectServerModificationDate(newest, profileId);
                record->setLastReceivedObjectServerModificationDate(newest);
            }
            return true;
        });
        parkedInStep_.clear();
        // Runs after the transactions have ended, so whatever the collected logics do on the main
        // queue finds the merged rows already committed.
        changed.performOnMainQueue(open);
        // A downloaded file the merge did not take (refused, parked or failed) is not kept.
        spl::removeLeftDownloads(filtered);
    }

    // Local entries are read only once the received ones are merged and the server has no more
    // waiting. An entry that a received item has just replaced is therefore not picked up for the
    // push in its old form.
    if (!state->hasError() && !state->isItemsQueued() && journal) {
        // No mark at this point means that none was ever saved and none was made above. Reading
        // then starts at the restore date, cut down to whole seconds: 1700000000999 becomes
        // 1700000000, so entries of that second are not lost to rounding up.
        if (!record->nextItemsPageIdentifier()) {
            record->setNextItemsPageIdentifier(SyncItemsPageIdentifier(
                sourceID(), record->localRestoreDate() / spl::kMillisecondsPerSecond));
        }
        auto page = journal->arrayStartFromPageIdentifier(*record->nextItemsPageIdentifier(),
                                                          spl::kLocalPageSize);
        auto& local = state->localItemsChanges();
        local.insert(local.end(), page.items().begin(), page.items().end());
        // Goes into the state only and is not written to the store by this step.
        state->setNextItemsPageIdentifier(page.nextPageIdentifier());
        // From here on the flag speaks of the local journal: it is set when more entries remain
        // after this page. The server's meaning is used up, since this branch runs only when it
        // was false.
        state->setItemsQueued(page.isItemsQueued());
    }
    OV_LOG_INFO("OVCSyncManager: End handle items changes");
}

// Keeps the received order and drops what must not reach the merge. It runs before the downloads,
// so no file is fetched for an item that would be thrown away. Without a stored record the result
// is empty.
std::vector<std::shared_ptr<OVCObjectSyncRecord>> OVCSyncManager::filteredItemsChanges(
    const std::shared_ptr<OVCSyncIterationState>& state) {
    std::vector<std::shared_ptr<OVCObjectSyncRecord>> kept;
    const std::string profileId =
        state->currentProfileRecord() ? state->currentProfileRecord()->profileId().value_or("")
                                      : std::string();
    auto record = store_->fetchProfileRecordWithProfileID(profileId);
    if (!record) {
        return kept;
    }
    auto open = openDatabase();
    auto journal = open ? open->getLogic<SyncLogic>() : nullptr;
    for (const auto& item : state->receivedItemsChanges()) {
        if (!item) {
            continue;
        }
        if (item->profileId().value_or("") != profileId) {
            OV_LOG_WARN("OVCSyncManager: Ignore record not from current profile");
            continue;
        }
        // A restore date the ledger kept in whole seconds equals the item's of that second.
        const int64_t local = OVCProfileSyncRecord::correctedMillisecondsInDateIfNeeded(
            record->localRestoreDate(), item->localRestoreDate());
        // Only items with exactly the ledger's restore date pass, because changes made on top of
        // another backup do not fit this data. A ledger date kept as 1700000000000 is first raised
        // to an item's 1700000000456, so that pair counts as equal.
        if (item->localRestoreDate() > local) {
            OV_LOG_WARN("OVCSyncManager: Ignore record from newer backup");
            continue;
        }
        if (item->localRestoreDate() < local) {
            OV_LOG_WARN("OVCSyncManager: Ignore record from older backup");
            continue;
        }
        if (spl::isFileItem(*item)) {
            // The object id becomes a place inside one of the profile's folders, so it is checked
            // before anything is downloaded or stored under it. A rejected item is only skipped
            // and sets no error.
            if (!isSafeFileObjectId(*item)) {
                OV_LOG_WARN("OVCSyncManager: Skip file object whose id leaves the profile's "
                            "files: " + item->objectUID().value_or("(null)"));
                continue;
            }
            auto existing =
                journal ? journal->getSync(item->objectId().value_or("")) : nullptr;
            // Compares by whole seconds and also drops an equal date, which saves downloading a
            // file whose entry is already in the journal. Items without a file get no such test
            // here, as `handleReceivedObjectChanges` compares their dates itself.
            if (existing && Sync::wholeSeconds(existing->systemDate()) >=
                                Sync::wholeSeconds(item->sync()->systemDate())) {
                continue;
            }
        }
        kept.push_back(item);
    }
    return kept;
}

// Answers false as well when no database is open or the folder is unknown, so an id that cannot be
// checked is treated like one that leads outside the folder.
bool OVCSyncManager::isSafeFileObjectId(const OVCObjectSyncRecord& record) const {
    auto open = openDatabase();
    const auto folder = !open                    ? std::nullopt
                        : spl::isIconItem(record) ? open->getGuideImagesPath()
                                                  : open->getObjectsDataPath();
    const std::string id = record.objectId().value_or("");
    return folder && BackupFileOperations::placeInsideFolder(*folder, id).has_value();
}

// Gives each file item an object that points at its downloaded copy, one file after another. It
// returns true when there was nothing to fetch, and false at the first failure with `error` filled
// in.
bool OVCSyncManager::downloadDataForItemsChanges(
    const std::vector<std::shared_ptr<OVCObjectSyncRecord>>& records, const std::string& profileId,
    std::optional<fnd::Error>* error) {
    std::vector<std::shared_ptr<OVCObjectSyncRecord>> files;
    for (const auto& record : records) {
        // A deletion needs no file contents, so it goes on to the merge without a download.
        if (!record || !spl::isFileItem(*record) || record->syncAction() == Sync::kActionDelete) {
            continue;
        }
        // An item without a data id or a URL is left as it is and does not fail the step. If it
        // has no object either, the merge later skips it and counts it as handled.
        if (record->dataUID().value_or("").empty()) {
            OV_LOG_WARN("OVCSyncManager: Skip download file. Reason: 'dataUID' is empty.");
            continue;
        }
        if (record->dataDownloadURL().value_or("").empty()) {
            OV_LOG_WARN("OVCSyncManager: Skip download file. Reason: 'dataDownloadURL' is empty.");
            continue;
        }
        files.push_back(record);
    }
    // Returning before the progress kind is set keeps the profile from showing a download when
    // there is none.
    if (files.empty()) {
        return true;
    }
    auto report =
        progressTracker_->setProgressKind(OVProfileSyncProgress::kDownloadingFiles, profileId);
    if (report && report->progress()) {
        report->progress()->setTotalUnitCount(static_cast<int64_t>(files.size()));
    }
    for (const auto& record : files) {
        const OVSyncAPIEncryptedDownloadURL url(record->dataDownloadURL(), record->dataKeyData(),
                                                record->dataKeyMD5());
        std::optional<fnd::Error> failure;
        const auto downloaded = OVCFileRemoteStore::downloadFileFromEncryptedDownloadURL(
            url, report ? report->progress() : nullptr, &failure);
        // Files fetched before the failure stay attached to their records, which is how the caller
        // finds and removes them through `removeLeftDownloads`.
        if (!downloaded) {
            OV_LOG_ERROR("OVCSyncManager: Failed to download file. Error: " +
                         describeError(failure));
            if (error) {
                *error = failure.value_or(fnd::Error(kErrorDomain, 0));
            }
            return false;
        }
        const std::string key = record->objectId().value_or("");
        // The new object takes the item's id as its key and the downloaded file as its path. Until
        // the merge takes the file over, that path is the one trace of where it lies.
        if (spl::isIconItem(*record)) {
            record->setObject(
                OVCustomGuideImage::customGuideImageWithPrimaryKey(key, downloaded->string()));
        } else {
            record->setObject(OVAttachment::attachmentWithPrimaryKey(key, downloaded->string()));
        }
    }
    return true;
}

// Takes one item through version check, parking, date comparison and merge. True means the item
// need not come again. False with an error means it must, and false without one means the journal
// refused it. With `resolvedDependencies` set, the items that waited for this one are handled
// afterwards by calling the method again with the flag off.
bool OVCSyncManager::handleReceivedObjectChanges(
    const std::shared_ptr<OVCObjectSyncRecord>& record,
    const std::shared_ptr<OVCSyncIterationState>& state, bool profileShared,
    bool resolvedDependencies, std::optional<fnd::Error>* error) {
    const auto fail = [&](fnd::Error failure) {
        if (error) {
            *error = std::move(failure);
        }
        return false;
    };
    const bool deletion = record->syncAction() == Sync::kActionDelete;
    // A deletion may come without an object, since the type and id are enough for it. Any other
    // item without one has nothing to merge and counts as handled.
    if (!record->object() && !deletion) {
        OV_LOG_WARN("OVCSyncManager: Skip handle action: " + spl::describeItem(*record) +
                    ". Reason: 'object' is nil.");
        return true;
    }
    // Version 5 passes and 6 fails. The unsigned cast makes a negative version fail too, since -1
    // becomes 4294967295. The error keeps the received date where it is, so the item is still on
    // offer to an app that can read it.
    if (static_cast<uint32_t>(record->version()) > spl::kNewestObjectVersion) {
        OV_LOG_WARN("OVCSyncManager: Skip handle action: " + spl::describeItem(*record) +
                    ". Reason: detect object from new version.");
        return fail(newerFormatError());
    }
    OV_LOG_INFO("OVCSyncManager: Handling action: " + spl::describeItem(*record) + " " +
                std::to_string(record->localModificationDate()));
    const std::string objectUID = record->objectUID().value_or("");
    // A parked row that is older than this item is out of date and goes, so that it cannot be
    // released later over the newer version. If it is not older it stays, and the received item
    // carries on through the checks below in both cases.
    if (auto parked = store_->fetchObjectRecordDatesWithObjectUID(objectUID)) {
        if (parked->compareByDates(*record) == -1) {
            store_->deleteObjectRecord(parked);
        } else {
            OV_LOG_WARN("OVCSyncManager: Existing object record '" + objectUID + "' '" +
                        record->dataType().value_or("") + "' newer then received.");
        }
    }
    auto open = openDatabase();
    auto journal = open ? open->getLogic<SyncLogic>() : nullptr;
    if (!open || !journal) {
        return fail(spl::mergeFailedError(*record));
    }
    // A type without a known class skips the dependency check and is left to the journal's merge
    // to decide on.
    const auto objectClass = SyncLogic::classByTableName(record->dataType().value_or(""));
    if (!deletion && objectClass) {
        auto logic = std::dynamic_pointer_cast<BaseSyncLogic>(open->getLogicForType(*objectClass));
        auto object = std::dynamic_pointer_cast<BaseObject>(record->object());
        const auto missing = logic && object ? logic->unresolvedDependenciesOfObject(object)
                                             : std::vector<std::string>{};
        if (!missing.empty()) {
            std::string list;
            for (const auto& each : missing) {
                list += (list.empty() ? "" : ", ") + each;
            }
            OV_LOG_INFO("OVCSyncManager: Skip handle object type: '" +
                        record->dataType().value_or("") + "' id: '" +
                        record->objectId().value_or("") +
                        "'. Reason: object has unresolved dependencies: (" + list + ")");
            // The missing ids are stored with the row so that it can be found once they are there.
            // Returning true lets the received date move past the item, which makes this row the
            // copy to rely on from now on.
            store_->insertObjectRecord(record, missing);
            // A later version of the same object parked in the same step replaces the earlier one,
            // so a release hands out the newest.
            parkedInStep_.insert_or_assign(objectUID, record);
            return true;
        }
    }

    auto entry = record->sync();
    // Set before the comparison and the merge, so the journal records the change as the engine's.
    // The `localChange` test below depends on it the next time the object arrives.
    entry->setSourceID(sourceID());
    const std::string description =
        record->dataType().value_or("") + " " + record->objectId().value_or("");
    // Handed to the merge as it stands. It is turned off in one case only: the dates are equal by
    // the second and the received item has won.
    bool strongDateCheck = true;
    if (auto existing = journal->getSync(entry->itemId())) {
        const double local = Sync::wholeSeconds(existing->systemDate());
        const double incoming = Sync::wholeSeconds(entry->systemDate());
        // Both values are whole seconds, so they differ by 0 or by at least 1, and the tolerance
        // amounts to a test for equality.
        if (std::fabs(local - incoming) < DBL_EPSILON) {
            OV_LOG_INFO("OVCSyncManager: Object '" + description +
                        "' has equal local modification date");
            // Two devices changed the object in the same second: the change of the greater
            // device identifier wins on both, so they end with one version. An entry this
            // engine wrote itself (received, or restored from a backup) is no change of this
            // device's: the received item replaces it whatever the identifiers.
            const auto parameters = latestDeviceParameters();
            const std::string thisDevice =
                parameters ? parameters->deviceIdentifier.value_or("") : std::string();
            const bool localChange = existing->sourceID() != sourceID();
            // With this device `B`, an item from `A` loses and the local change stays, while one
            // from `C` wins. Device `C` looks at the same pair the other way round and keeps its
            // own, so both end with the version of `C`. An equal identifier, this device's own
            // change coming back, is dropped as well.
            if (localChange && record->lastModifiedDeviceId().value_or("") <= thisDevice) {
                store_->deleteObjectRecord(record);
                return true;
            }
            auto& local = state->localItemsChanges();
            if (auto same = std::find_if(local.begin(), local.end(),
                                         [&](const auto& each) {
                                             return each && each->itemId() == entry->itemId();
                                         });
                same != local.end()) {
                // The local change has lost, so it must not stay among the entries waiting for the
                // push, where it would be sent out over the version that won.
                local.erase(same);
            }
            strongDateCheck = false;
        } else if (local > incoming) {
            // A local entry of second 101 stands against an incoming one of second 100. The item
            // counts as handled, so it is not asked for again, and nothing is released because
            // nothing was merged.
            OV_LOG_INFO("OVCSyncManager: ignore old received object record");
            return true;
        }
    } else {
        OV_LOG_INFO("OVCSyncManager: existSync is nil");
    }

    // Has to come before the merge, because it sets the user id on the transaction that the record
    // holds. Profiles that are not shared, and items that name no author, keep the user they came
    // with.
    if (profileShared && record->object() && record->object()->isKindOf("Transaction") &&
        !record->lastModifiedUserId().value_or("").empty()) {
        spl::attributeToAuthor(*open, *record, sourceID());
    }

    // A false from `syncObject` alone does not say enough: a refused item is finished with, while
    // a failed one has to be read again. The two are told apart by this value.
    SyncLogic::MergeResult why = SyncLogic::MergeResult::Applied;
    const bool merged = journal->syncObject(entry, nullptr, false, strongDateCheck, &why);
    if (merged) {
        OV_LOG_INFO("success: " + syncActionName(record->syncAction()) +
                    " object: " + description);
    } else {
        OV_LOG_INFO("OVCSyncManager: not merged (" + std::to_string(static_cast<int>(why)) +
                    "): " + description);
    }
    if (!merged && why == SyncLogic::MergeResult::Failed) {
        // Rolled back: read again with the next pull rather than counted as handled. A parked
        // row stays with its waits and the waits on the object: an item parked by an earlier
        // pull is not sent again, so its row is the one copy that the next release applies,
        // and what waits for the object goes on waiting until it is merged.
        fail(spl::mergeFailedError(*record));
    } else {
        // Reached for merged and for refused items alike, so a row that was parked for this object
        // does not stay behind. A refusal leaves `error` untouched.
        store_->deleteObjectRecord(record);
    }
    // A released item stops here, which keeps the recursion one level deep: only the call for an
    // item from the received list goes on to look for waiting ones.
    if (!resolvedDependencies) {
        return merged;
    }
    // The lookup offers the records parked during this step, which are still in memory with their
    // objects. It answers null for rows that were parked by an earlier pull.
    auto released = store_->fetchObjectRecordsWithResolvedDependencies(
        [this](const std::string& uid) -> std::shared_ptr<OVCObjectSyncRecord> {
            auto found = parkedInStep_.find(uid);
            return found == parkedInStep_.end() ? nullptr : found->second;
        });
    // Released items are applied in the order the server changed them, so of two that touch the
    // same data the later one is merged last. The stable sort keeps the fetched order for equal
    // dates.
    std::stable_sort(released.begin(), released.end(), [](const auto& a, const auto& b) {
        return a->serverModificationDate() < b->serverModificationDate();
    });
    bool all = true;
    for (const auto& parked : released) {
        std::optional<fnd::Error> parkedError;
        // A failure does not stop the loop, so the other released items still get their turn. Only
        // the first error is handed on, and one from the item's own merge, already set by then,
        // comes before those of the items it released.
        if (!handleReceivedObjectChanges(parked, state, profileShared, false, &parkedError)) {
            all = false;
            if (parkedError && error && !*error) {
                *error = parkedError;
            }
        }
    }
    OV_LOG_INFO(std::string("OVCSyncManager: handled('") + (all ? "YES" : "NO") +
                "') received changes object '" + description + "'");
    // The item's own merge counts too: a rolled-back one must come again.
    return all && (merged || why != SyncLogic::MergeResult::Failed);
}

}  // namespace orv
