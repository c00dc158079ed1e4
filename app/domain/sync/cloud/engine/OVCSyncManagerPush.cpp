// The last step of an iteration: the upload keys when the push uploads files, the push request
// built from the local changes the earlier steps put into the state (the user, the profiles,
// the last change of each object of the open profile's page), the files uploaded before it,
// the request sent, and what the server took recorded. Nothing is recorded of a push that
// failed, so the next iteration pulls first and sends the same changes again.

#include <algorithm>
#include <map>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/objects/OVDispatch.h"
#include "app/core/foundation/text/OVStringUtils.h"
#include "app/core/model/OVAttachment.h"
#include "app/core/model/OVCustomGuideImage.h"
#include "app/core/model/Sync.h"
#include "app/core/model/SyncActionName.h"
#include "app/core/services/AppInfo.h"
#include "app/domain/sync/cloud/api/OVAPIError.h"
#include "app/domain/sync/cloud/api/OVAPIProtocols.h"
#include "app/domain/sync/cloud/api/OVAPIResponse.h"
#include "app/domain/sync/cloud/api/OVCFileRemoteStore.h"
#include "app/domain/sync/cloud/api/OVSyncAPIEncryptionKey.h"
#include "app/domain/sync/cloud/api/OVSyncAPIEncryptionKeysRequest.h"
#include "app/domain/sync/cloud/api/OVSyncAPIObject.h"
#include "app/domain/sync/cloud/api/OVSyncAPIProfile.h"
#include "app/domain/sync/cloud/api/OVSyncAPIPushRequest.h"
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
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Progress.h"

namespace orv {
namespace sync_push_detail {

constexpr const char* kSendProfilesFinishedNotification = "OVCSendProfilesFinishedNotification";
constexpr const char* kChainGuardErrorType = "Sync/ChainGuard";

bool succeeded(const std::shared_ptr<OVAPIResponse>& response) {
    return response && !response->isFailed() && response->status() == 0;
}

// The reply's error; a failure that carries none still fails the iteration.
fnd::Error errorOfFailedReply(const std::shared_ptr<OVAPIResponse>& response) {
    if (response && response->error()) {
        return *response->error();
    }
    return fnd::Error(OVCSyncManager::kErrorDomain, 0,
                      {{fnd::kLocalizedDescriptionKey, fnd::Value("The service gave no reply")}});
}

// Whether the journal entry's push uploads a file: attachments and custom icons travel with
// their files, except a deletion.
bool uploadsFile(const Sync& entry) {
    return entry.action() != Sync::kActionDelete &&
           (entry.tableName() == OVAttachment::tableName() ||
            entry.tableName() == OVCustomGuideImage::tableName());
}

// Whether the push of a profile record uploads its backup first (the profiles' step makes one
// for a record without a backup, or without the backup's key id, unless it is a deletion).
bool uploadsBackup(const OVCProfileSyncRecord& record) {
    return record.syncAction() != OVCSyncManager::kActionDelete &&
           (OVStringUtils::isNilOrEmpty(record.backupUID()) ||
            OVStringUtils::isNilOrEmpty(record.backupKeyId()));
}

// Where the file of a file item lies now; "" when its record knows no file.
std::string filePathOfItem(const OVCObjectSyncRecord& item) {
    if (auto attachment = std::dynamic_pointer_cast<OVAttachment>(item.object())) {
        return attachment->filePath();
    }
    if (auto icon = std::dynamic_pointer_cast<OVCustomGuideImage>(item.object())) {
        return icon->filePath();
    }
    return {};
}

}  // namespace sync_push_detail

namespace spush = sync_push_detail;

void OVCSyncManager::setErrorAlertPresenter(ErrorAlertPresenter presenter) {
    std::lock_guard lock(fieldsMutex_);
    errorAlertPresenter_ = std::move(presenter);
}

void OVCSyncManager::pushChanges(const std::shared_ptr<OVCSyncIterationState>& state) {
    OV_LOG_INFO("OVCSyncManager: Start push changes");
    if (state->hasError()) {
        OV_LOG_INFO("OVCSyncManager: Has error");
        const fnd::Error& error = *state->lastError();
        if (error.domain == kOrvaneErrorDomain && error.code == kErrorNewerFormat &&
            !didShowNewVersionDetectedError_.exchange(true)) {
            ErrorAlertPresenter presenter;
            {
                std::lock_guard lock(fieldsMutex_);
                presenter = errorAlertPresenter_;
            }
            dispatchAsyncOnMainQueue([presenter, error] {
                if (presenter) {
                    presenter(error);
                }
            });
        }
        return;
    }
    requestEncryptionKeys(state);
    if (state->hasError()) {
        OV_LOG_INFO("OVCSyncManager: Has error");
        return;
    }
    const auto& current = state->currentProfileRecord();
    if (!state->hasLocalChanges()) {
        OV_LOG_INFO("OVCSyncManager: No local changes");
        if (state->isItemsQueued()) {
            OV_LOG_INFO("OVCSyncManager: Items queued. Needs synchronize");
            auto self = std::static_pointer_cast<OVCSyncManager>(shared_from_this());
            dispatchAsyncOnMainQueue([self] { self->setNeedsSynchronize(); });
        }
        if (current) {
            progressTracker_->setProgressKind(OVProfileSyncProgress::kIdle,
                                              current->profileId().value_or(""));
        }
        return;
    }
    changeSyncStatusTo(kStatusPushing);
    if (state->hasError()) {
        OV_LOG_INFO("OVCSyncManager: Has error");
        return;
    }

    auto request = std::make_shared<OVSyncAPIPushRequest>(AppInfo::bundleIdentifier(),
                                                          AppInfo::appVersion(), currentDevice());
    preparePushRequestWithLocalUserChangesFromState(request, state);
    preparePushRequest(request, state);
    preparePushRequestWithLocalItemsChangesFromState(request, state);
    request->setUploadedFiles(state->uploadedFiles());
    request->setCurrentProfileChainToken(state->currentProfileChainToken());
    request->setCurrentProfile(current ? OVCProfileSyncRecord::apiObjectWithObject(current.get())
                                       : nullptr);
    if (request->profiles().empty() && request->items().empty() && !request->user()) {
        OV_LOG_INFO("OVCSyncManager: End without push local changes");
        return;
    }

    const auto response = sendAndWait(request);
    if (!spush::succeeded(response)) {
        const fnd::Error error = spush::errorOfFailedReply(response);
        state->setLastError(error);
        OV_LOG_ERROR("OVCSyncManager: Fail push local changes. Error: " + describeError(error));
        const std::string type = errorTypeOf(response);
        if (type == spush::kChainGuardErrorType) {
            OV_LOG_INFO("OVCSyncManager: ChainGuard error. Perform push again.");
            auto self = std::static_pointer_cast<OVCSyncManager>(shared_from_this());
            dispatchAsyncOnMainQueue([self] { self->setNeedsSynchronize(); });
        } else {
            signOutForErrorType(type);
        }
        return;
    }

    // What the server took, stored at once: a cut in the middle leaves every mark as it was,
    // and the same changes go again. The commit does not wait for the disk (one wait less a
    // page): a power cut that takes it back only sends the same changes again, which the
    // server takes as they are, as after a cut before it.
    const auto* reply = dynamic_cast<const OVSyncAPIPushResponse*>(response.get());
    std::vector<std::shared_ptr<OVSyncAPIProfile>> pushedProfiles;
    if (!request->profiles().empty() && reply && reply->pushedProfiles() &&
        !reply->pushedProfiles()->empty()) {
        for (const auto& [profileID, value] : *reply->pushedProfiles()) {
            (void)value;
            for (const auto& sent : request->profiles()) {
                if (sent && sent->profileID() == profileID) {
                    pushedProfiles.push_back(sent);
                    break;
                }
            }
        }
    }
    const bool hadItems = !request->items().empty();
    const std::string currentID = current ? current->profileId().value_or("") : std::string();
    const auto& user = state->localUserChanges();
    const auto stored = store_->performInTransaction([&](OVSQLiteConnection&) {
        bool written = true;
        for (const auto& sent : pushedProfiles) {
            const int64_t date = sent->localModificationDate().value_or(0);
            const std::string id = sent->profileID().value_or("");
            OV_LOG_INFO("OVCSyncManager: Save last sent profile local modification date '" +
                        std::to_string(date) + "' for profileId '" + id + "'");
            written = written && store_->saveLastSentLocalModificationDate(date, id);
        }
        // A page always names the mark after it; without one the stored mark stays.
        if (hadItems && state->nextItemsPageIdentifier()) {
            OV_LOG_INFO("OVCSyncManager: Next items page identifier: " +
                        state->nextItemsPageIdentifier()->stringRepresentation() +
                        " for profile id: " + currentID);
            written =
                written && store_->saveNextItemsPageIdentifier(state->nextItemsPageIdentifier(),
                                                               currentID);
        }
        if (request->user() && user && user->userId()) {
            written = written && store_->saveLastSendLocalModificationDate(
                                     user->localModificationDate(), *user->userId());
        }
        return written;
    }, OVCSyncLocalStore::Durability::Deferred);
    if (!stored.ok() || !stored.value()) {
        // The server has the changes; sending them again replaces them with themselves.
        const fnd::Error error =
            stored.ok() ? fnd::Error(kErrorDomain, 0,
                                     {{fnd::kLocalizedDescriptionKey,
                                       fnd::Value("The sync store did not keep the push")}})
                        : stored.error();
        OV_LOG_ERROR("OVCSyncManager: Failed to save pushed changes. Error: " +
                     describeError(error));
        state->setLastError(error);
        return;
    }
    if (!pushedProfiles.empty()) {
        dispatchAsyncOnMainQueue([] {
            fnd::NotificationCenter::defaultCenter().post(spush::kSendProfilesFinishedNotification);
        });
        for (const auto& sent : pushedProfiles) {
            progressTracker_->setProgressKind(OVProfileSyncProgress::kIdle,
                                              sent->profileID().value_or(""));
        }
    }
    if (hadItems) {
        progressTracker_->setProgressKind(OVProfileSyncProgress::kIdle, currentID);
        if (state->isItemsQueued()) {
            OV_LOG_INFO("OVCSyncManager: State items queued. Needs synchronize");
            // Only the flag while this iteration holds the lock: the next one starts after it.
            setNeedsSynchronize();
        }
    }
    if (request->user() && user && user->login()) {
        if (auto helper = KestrixUserIdHelper()) {
            if (auto signedIn = signedInUserId()) {
                helper->saveSyncedKestrixUserIdWithOVCUserId(*signedIn);
            }
        }
    }
    OV_LOG_INFO("OVCSyncManager: End push local changes");
}

void OVCSyncManager::requestEncryptionKeys(const std::shared_ptr<OVCSyncIterationState>& state) {
    if (!state->hasLocalChanges()) {
        return;
    }
    OV_LOG_INFO("OVCSyncManager: Start request encryption keys for upload");
    std::vector<std::string> profileIds;
    const auto addID = [&](const std::optional<std::string>& id) {
        if (id && !id->empty() &&
            std::find(profileIds.begin(), profileIds.end(), *id) == profileIds.end()) {
            profileIds.push_back(*id);
        }
    };
    // A key serves only what this push uploads: the backup of a profile record that has none
    // (or one without its key id, which is made again), and the files of the page's
    // attachments and icons. The server makes each profile's key once and keeps it, so a push
    // of plain objects goes without the round trip.
    for (const auto& record : state->localProfilesChanges()) {
        if (record && spush::uploadsBackup(*record)) {
            addID(record->profileId());
        }
    }
    if (state->currentProfileRecord() &&
        std::any_of(state->localItemsChanges().begin(), state->localItemsChanges().end(),
                    [](const auto& entry) { return entry && spush::uploadsFile(*entry); })) {
        addID(state->currentProfileRecord()->profileId());
    }
    if (profileIds.empty()) {
        OV_LOG_INFO("OVCSyncManager: End request encryption keys for upload. Skip request.");
        return;
    }
    const auto response =
        sendAndWait(std::make_shared<OVSyncAPIEncryptionKeysRequest>(std::move(profileIds)));
    const auto* reply = dynamic_cast<const OVSyncAPIEncryptionKeysResponse*>(response.get());
    if (spush::succeeded(response) && reply) {
        state->setEncryptionKeysByProfileId(reply->encryptionKeysByProfileId());
    } else {
        const fnd::Error error = spush::errorOfFailedReply(response);
        state->setLastError(error);
        OV_LOG_ERROR("OVCSyncManager: Failed to request encryption keys for upload. Error: " +
                     describeError(error));
    }
    OV_LOG_INFO("OVCSyncManager: End request encryption keys for upload");
}

void OVCSyncManager::preparePushRequestWithLocalUserChangesFromState(
    const std::shared_ptr<OVSyncAPIPushRequest>& request,
    const std::shared_ptr<OVCSyncIterationState>& state) {
    OV_LOG_INFO("OVCSyncManager: Start prepare push request with local USER changes");
    if (!state->localUserChanges()) {
        OV_LOG_INFO("OVCSyncManager: End. No local changes");
        return;
    }
    request->setUser(OVCUser::apiObjectWithObject(state->localUserChanges().get()));
    OV_LOG_INFO("OVCSyncManager: End prepare push request with local USER changes");
}

void OVCSyncManager::preparePushRequestWithLocalItemsChangesFromState(
    const std::shared_ptr<OVSyncAPIPushRequest>& request,
    const std::shared_ptr<OVCSyncIterationState>& state) {
    OV_LOG_INFO("OVCSyncManager: Start prepare push request with local ITEMS changes");
    const auto& current = state->currentProfileRecord();
    if (!current || state->localItemsChanges().empty()) {
        OV_LOG_INFO("OVCSyncManager: End. No local changes");
        return;
    }
    const std::string profileID = current->profileId().value_or("");
    const auto key = state->encryptionKeyForProfileId(profileID);

    std::vector<std::shared_ptr<OVCObjectSyncRecord>> chosen;
    std::vector<std::shared_ptr<OVCObjectSyncRecord>> uploads;
    // Where each object's item stands in `chosen`.
    std::map<std::string, size_t> positions;
    for (const auto& entry : state->localItemsChanges()) {
        if (!entry) {
            continue;
        }
        auto item = OVCObjectSyncRecord::newWithSync(*entry, profileID, current->localRestoreDate());
        if (spush::uploadsFile(*entry)) {
            uploads.push_back(item);
        }
        const std::string objectID = item->objectId().value_or("");
        const auto found = positions.find(objectID);
        if (found == positions.end()) {
            positions.emplace(objectID, chosen.size());
            chosen.push_back(std::move(item));
            continue;
        }
        auto& kept = chosen[found->second];
        const bool newer = kept->localModificationDate() < item->localModificationDate();
        const auto& first = newer ? item : kept;
        const auto& second = newer ? kept : item;
        OV_LOG_INFO("OVCSyncManager: Save only last object " + first->dataType().value_or("") +
                    " action " + syncActionName(first->syncAction()) + " (previous object " +
                    second->dataType().value_or("") + " action " +
                    syncActionName(second->syncAction()) + ")");
        if (newer) {
            kept = std::move(item);
        }
    }

    if (!uploads.empty()) {
        auto report = progressTracker_->setProgressKind(OVProfileSyncProgress::kUploadingFiles,
                                                        profileID);
        const auto progress = report ? report->progress() : nullptr;
        if (progress) {
            progress->setTotalUnitCount(static_cast<int64_t>(uploads.size()));
        }
        int64_t completed = 0;
        for (const auto& upload : uploads) {
            const std::string path = spush::filePathOfItem(*upload);
            if (path.empty()) {
                OV_LOG_WARN("OVCSyncManager: Skip upload object '" +
                            upload->dataType().value_or("") + "'. URL from path '" + path +
                            "' is nil.");
                if (progress) {
                    progress->setCompletedUnitCount(++completed);
                }
                continue;
            }
            std::optional<fnd::Error> error;
            std::optional<std::string> uid;
            if (key) {
                // The report counts files, one unit each.
                uid = OVCFileRemoteStore::uploadFileAtURL(path, *key, nullptr, &error);
            }
            if (!uid) {
                // Without a key nothing could be uploaded; a store that uploaded nothing
                // without saying why (no signed-in user) fails the same way.
                const fnd::Error failure = error.value_or(fnd::Error(
                    kErrorDomain, 0,
                    {{fnd::kLocalizedDescriptionKey,
                      fnd::Value(key ? "The file was not uploaded"
                                     : "No upload key for profile " + profileID)}}));
                OV_LOG_ERROR("OVCSyncManager: Upload item error: " + describeError(failure));
                state->setLastError(failure);
                markFailed(profileID, failure);
                return;
            }
            upload->setDataUID(*uid);
            upload->setDataKeyId(key->keyId());
            state->addUploadedFileUID(*uid, upload->profileId().value_or(profileID));
            if (progress) {
                progress->setCompletedUnitCount(++completed);
            }
        }
        progressTracker_->setProgressKind(OVProfileSyncProgress::kSendingChanges, profileID);
    }

    std::vector<std::shared_ptr<OVSyncAPIObject>> items;
    items.reserve(chosen.size());
    for (const auto& item : chosen) {
        if (auto object = OVCObjectSyncRecord::apiObjectWithObject(item.get())) {
            items.push_back(std::move(object));
        }
    }
    const size_t count = items.size();
    request->setItems(std::move(items));
    OV_LOG_INFO("OVCSyncManager: End prepare push request with local ITEMS changes. Items count: " +
                std::to_string(count));
}

}  // namespace orv
