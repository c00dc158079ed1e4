/*
 * Changes a profile's record in the private database through chains of dependent operations. Each
 * method of the manager here builds its steps, makes the caller's completion operation wait for
 * the last of them, and queues the steps, so it returns before the work is done. Editing rewrites
 * the record, replacing deletes it with the journal records before a new upload, and deleting
 * removes the journal records and then rewrites the profile record as a deletion record. The last
 * two share a paged deletion that calls itself for the next page. The steps hold the manager
 * weakly, and failures of the record saves reach the caller through the optional operation
 * context.
 */
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/mapping/GeneralErrors.h"
#include "app/core/model/UserAccount.h"
#include "app/domain/sync/icloud/CKRecordIDExtensions.h"
#include "app/domain/sync/icloud/CKRecordOrvane.h"
#include "app/domain/sync/icloud/CloudKitHelper.h"
#include "app/domain/sync/icloud/CloudKitSyncDispatcher.h"
#include "app/domain/sync/icloud/CloudKitSyncManager.h"
#include "app/domain/sync/icloud/FetchRecordsOperation.h"
#include "app/domain/sync/icloud/ModifyRecordsOperation.h"
#include "app/domain/sync/icloud/QueryRecordsOperation.h"
#include "platform/cloudkit/Database.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/Value.h"

// The cloud side of a profile: rewriting its profile record, replacing it by a new upload, and
// turning it into a deletion record, with the deletion of the profile's journal records.

namespace orv {

namespace cloud_profiles_detail {

namespace keys = icloud_record;

// A block step that reaches itself when it runs, to read or set its own cancellation.
std::shared_ptr<fnd::BlockOperation> cloudProfilesStep(std::function<void(fnd::Operation&)> body) {
    // The block needs a pointer to an operation that does not exist yet, so it gets a shared slot
    // that is filled after make(). The slot is weak because a strong pointer would form a ring
    // from operation to block and back, and neither would be freed.
    auto slot = std::make_shared<std::weak_ptr<fnd::BlockOperation>>();
    auto step = fnd::BlockOperation::make([slot, body = std::move(body)] {
        if (auto self = slot->lock()) {
            body(*self);
        }
    });
    *slot = step;
    // The slot is filled before the step is handed out, so it cannot be queued and run while the
    // slot is still empty.
    return step;
}

// "%@" of an error in the log lines.
std::string cloudProfilesErrorText(const fnd::Error& error) {
    return GeneralErrors::descriptionOfError(error);
}

// "%@ %@": an error and its user information.
std::string cloudProfilesErrorAndInfoText(const fnd::Error& error) {
    return GeneralErrors::descriptionOfError(error) + " " +
           fnd::Value(error.fullUserInfo()).description();
}

void cloudProfilesStoreError(const CloudKitSyncManager::OperationContext& context,
                             const fnd::Error& error) {
    // The context is optional; without one the error is found only in the log.
    if (context) {
        context->setError(error);
    }
}

// The failure of a modify that ran: an empty one was cancelled instead, and its error is the
// cancellation's.
std::optional<fnd::Error> cloudProfilesModifyFailure(const ModifyRecordsOperation& modify) {
    // Nullopt therefore means either that the save went through or that there was nothing to save,
    // and callers go on in both cases.
    if (modify.isCustomEmpty()) {
        return std::nullopt;
    }
    return modify.modifyCompletionError();
}

}  // namespace cloud_profiles_detail

// MARK: Editing

void CloudKitSyncManager::editCloudProfile(const std::shared_ptr<UserAccount>& profile,
                                           const ProfileRecord& profileRecord,
                                           const CompletionOperation& completionOperation,
                                           const OperationContext& operationContext) {
    namespace detail = cloud_profiles_detail;
    // Nothing is queued for a null profile, and the completion operation gains no dependency from
    // this call.
    if (!profile) {
        return;
    }
    OV_LOG_INFO("CloudKitSyncManager: EditCloudProfile with pk = " + profile->primaryKey());

    // Without the record from the pass, it is fetched again by its id.
    std::shared_ptr<FetchRecordsOperation> fetch;
    // From here on a null fetch means that the caller supplied the record; the steps below test
    // the pointer for that.
    if (!profileRecord) {
        std::vector<ck::RecordID> ids;
        if (auto recordID = CKRecordIDExtensions::recordIDWithRecordType(
                detail::keys::kUserAccountRecordType,
                profileIDForProfilePrimaryKey(profile->primaryKey()))) {
            // Without an id the list stays empty, the fetch brings no record, and the preparing
            // step takes the path of a missing one.
            ids.push_back(*recordID);
        }
        fetch = FetchRecordsOperation::make(std::move(ids));
        fetch->setDatabase(privateDatabase_);
    }
    auto save = ModifyRecordsOperation::make();
    // The save runs on the manager's own queue here, so it has to be told its database. In
    // deleteCloudProfile the database itself takes the save.
    save->setDatabase(privateDatabase_);
    // The save depends on the preparing step, so that step refers back to it weakly to avoid a
    // ring of owners. The checking step comes after the save and can own it.
    std::weak_ptr<ModifyRecordsOperation> weakSave = save;
    std::weak_ptr<CloudKitSyncManager> weak = weak_from_this();

    auto preparing = detail::cloudProfilesStep([weak, profile, profileRecord, fetch, weakSave,
                                                completionOperation,
                                                operationContext](fnd::Operation& step) {
        auto self = weak.lock();
        auto save = weakSave.lock();
        if (!self || !save) {
            return;
        }
        const auto fetchError = fetch ? fetch->fetchCompletionError() : std::nullopt;
        // The block captures by reference and reads fetchError, so it has to run before the helper
        // returns and only when there is an error.
        CloudKitHelper::handleRateLimitedError(
            fetchError, std::dynamic_pointer_cast<fnd::Operation>(step.shared_from_this()), [&] {
                OV_LOG_ERROR(
                    "CloudKitSyncManager: Synchronize profiles. edit cloud profile error: " +
                    detail::cloudProfilesErrorText(*fetchError));
                detail::cloudProfilesStoreError(operationContext, *fetchError);
            });
        // A step cancelled by now, while handling the rate limit or from outside, must take the
        // save with it, which would otherwise start without any record.
        if (step.isCancelled()) {
            save->cancel();
            return;
        }
        ProfileRecord record = profileRecord;
        if (fetch) {
            if (fetchError) {
                OV_LOG_ERROR("CloudKitSyncManager: Fetching profile record operation error: " +
                             detail::cloudProfilesErrorAndInfoText(*fetchError));
                detail::cloudProfilesStoreError(operationContext, *fetchError);
                // This marks the step but does not leave the block: with nothing fetched, control
                // goes on to the new upload below.
                step.cancel();
            }
            const auto fetched = fetch->fetchedRecordsByRecordID();
            // One id at most was asked for, so the first entry is the profile's record.
            record = fetched.empty() ? nullptr : fetched.begin()->second;
            if (!record) {
                // No record (or none could be read): the profile goes up anew, and that upload
                // fetches the record once more before it decides.
                save->cancel();
                // The completion operation still waits for the checking step, which in turn waits
                // for this one, so it cannot have started and can still be made to wait for the
                // upload.
                self->addCloudProfile(profile, completionOperation, operationContext);
                return;
            }
        }
        // The existing record is changed in place. Its base data field is not touched, so an edit
        // keeps the references to the files already uploaded.
        record->setObject(detail::keys::kActionKey, static_cast<int64_t>(profile->action()));
        // A missing date is passed on as nullopt instead of being skipped, so that a date from an
        // earlier state does not stay on the record. The restore date below follows the same rule.
        record->setObject(detail::keys::kChangeDateKey,
                          profile->dateLastChangeAccount()
                              ? std::optional<ck::RecordValue>(*profile->dateLastChangeAccount())
                              : std::nullopt);
        record->setObject(detail::keys::kRestoreDateKey,
                          profile->dateDownloadFile()
                              ? std::optional<ck::RecordValue>(*profile->dateDownloadFile())
                              : std::nullopt);
        record->setObject(detail::keys::kObjectKey,
                          self->profileArchiveData(profile, self->isLastAccount(profile)));
        save->setRecordsToSave({record});
    });

    auto checking = detail::cloudProfilesStep([save, operationContext](fnd::Operation& step) {
        if (step.isCancelled()) {
            return;
        }
        // An empty save was cancelled by the preparing step and is no failure here; when an upload
        // has taken over, it reports for itself.
        if (auto failure = detail::cloudProfilesModifyFailure(*save)) {
            OV_LOG_ERROR("CloudKitSyncManager: Saving profile record operation error: " +
                         detail::cloudProfilesErrorAndInfoText(*failure));
            detail::cloudProfilesStoreError(operationContext, *failure);
            step.cancel();
        }
    });

    // All dependencies are set before the first operation is queued. A queued operation may start
    // at once, and a dependency added after that would no longer hold it back.
    if (fetch) {
        preparing->addDependency(fetch);
    }
    save->addDependency(preparing);
    checking->addDependency(save);
    completionOperation->addDependency(checking);
    if (fetch) {
        profilesOperationQueue_->addOperation(fetch);
    }
    profilesOperationQueue_->addOperation(preparing);
    profilesOperationQueue_->addOperation(save);
    profilesOperationQueue_->addOperation(checking);
}

// MARK: Replacing

void CloudKitSyncManager::replaceCloudProfile(const std::shared_ptr<UserAccount>& profile,
                                              const ProfileRecord& profileRecord,
                                              const CompletionOperation& completionOperation,
                                              const OperationContext& operationContext) {
    namespace detail = cloud_profiles_detail;
    if (!profile) {
        return;
    }
    const std::string primaryKey = profile->primaryKey();
    OV_LOG_INFO("CloudKitSyncManager: ReplaceCloudProfile with pk = " + primaryKey);

    // Nothing of the profile goes out while its records are thrown away and written anew.
    if (auto dispatcher = syncDispatcherForAccountPK(primaryKey)) {
        dispatcher->setSuspended(true);
    }
    std::weak_ptr<CloudKitSyncManager> weak = weak_from_this();
    // The dispatcher is looked up again by key and not captured, because the uploading step stops
    // the one that was suspended above.
    auto resuming = detail::cloudProfilesStep([weak, primaryKey](fnd::Operation& step) {
        auto self = weak.lock();
        if (!self || step.isCancelled()) {
            return;
        }
        // A new dispatcher after the stop, over the emptied queue.
        if (auto dispatcher = self->syncDispatcherForAccountPK(primaryKey)) {
            dispatcher->setSuspended(false);
        }
    });
    // The resuming step depends on the uploading step, so the latter holds it weakly, for the same
    // reason as the save in editCloudProfile.
    std::weak_ptr<fnd::BlockOperation> weakResuming = resuming;
    auto uploading = detail::cloudProfilesStep(
        [weak, profile, primaryKey, weakResuming, operationContext](fnd::Operation& step) {
            auto self = weak.lock();
            auto resuming = weakResuming.lock();
            if (!self || !resuming || step.isCancelled()) {
                return;
            }
            // Entries queued before the replacement are in the new upload already.
            self->stopSyncDispatcherForAccountPK(primaryKey);
            // The resuming step is passed as the completion operation of the upload, so sending
            // starts again only after the upload. It cannot have started yet, since it waits for
            // this very step.
            self->addCloudProfile(profile, resuming, operationContext);
        });
    resuming->addDependency(uploading);
    // The full order is deletion pages, uploading step, operations of the upload, resuming step,
    // and then the caller's completion operation.
    completionOperation->addDependency(resuming);

    // The old profile record is handed over and goes with the last page. The call comes before the
    // uploading step is queued, because it makes that step wait for the deletions.
    deleteSyncRecordsForProfileID(profileIDForProfilePrimaryKey(primaryKey), profileRecord,
                                  std::nullopt, uploading);
    profilesOperationQueue_->addOperation(uploading);
    profilesOperationQueue_->addOperation(resuming);
}

// MARK: Deleting

void CloudKitSyncManager::deleteCloudProfile(const std::shared_ptr<UserAccount>& deletedProfile,
                                             const ProfileRecord& profileRecord,
                                             const CompletionOperation& completionOperation,
                                             const OperationContext& operationContext) {
    namespace detail = cloud_profiles_detail;
    if (!deletedProfile) {
        return;
    }
    const std::string primaryKey = deletedProfile->primaryKey();
    OV_LOG_INFO("CloudKitSyncManager: DeleteCloudProfile with pk = " + primaryKey);

    auto save = ModifyRecordsOperation::make();
    std::weak_ptr<ModifyRecordsOperation> weakSave = save;
    std::weak_ptr<CloudKitSyncManager> weak = weak_from_this();

    auto preparing = detail::cloudProfilesStep([weak, deletedProfile, profileRecord,
                                                weakSave](fnd::Operation& step) {
        auto self = weak.lock();
        auto save = weakSave.lock();
        if (!save) {
            return;
        }
        // If the manager is gone, the step was cancelled or no profile record was given, nothing
        // is put into the save. The code does not return here, so that the empty save is still
        // cancelled below.
        if (self && !step.isCancelled() && profileRecord) {
            // The profile record itself stays on the server and is rewritten; only the file
            // records it refers to are deleted.
            profileRecord->setObject(detail::keys::kActionKey, int64_t{3});
            const auto changed = deletedProfile->dateLastChangeAccount();
            profileRecord->setObject(
                detail::keys::kChangeDateKey,
                changed ? std::optional<ck::RecordValue>(*changed) : std::nullopt);
            const auto restored = deletedProfile->dateDownloadFile();
            profileRecord->setObject(
                detail::keys::kRestoreDateKey,
                restored ? std::optional<ck::RecordValue>(*restored) : std::nullopt);
            profileRecord->setObject(detail::keys::kObjectKey,
                                     self->profileArchiveData(deletedProfile, false));
            // The file records go in the same modify; the record keeps no reference to them.
            std::vector<ck::RecordID> fileRecordIDs;
            // The field may hold a list of references or a single one. With a list of two, two
            // file records are deleted; a value of another type adds none.
            if (const auto* baseData = profileRecord->objectForKey(detail::keys::kBaseDataKey)) {
                if (const auto* references = std::get_if<std::vector<ck::Reference>>(baseData)) {
                    for (const auto& reference : *references) {
                        fileRecordIDs.push_back(reference.recordID());
                    }
                } else if (const auto* reference = std::get_if<ck::Reference>(baseData)) {
                    fileRecordIDs.push_back(reference->recordID());
                }
            }
            // Removed only after the ids were copied out, since the record no longer names its
            // files from here on.
            profileRecord->removeObjectForKey(detail::keys::kBaseDataKey);
            save->setRecordIDsToDelete(std::move(fileRecordIDs));
            save->setRecordsToSave({profileRecord});
        }
        if (save->isCustomEmpty()) {
            save->cancel();
        }
    });

    auto closing =
        detail::cloudProfilesStep([weak, save, primaryKey, operationContext](fnd::Operation& step) {
            auto self = weak.lock();
            if (!self || step.isCancelled()) {
                return;
            }
            // Without a profile record the save was empty, so no failure is reported and
            // removeDeletedProfile() is still called for the key.
            if (auto failure = detail::cloudProfilesModifyFailure(*save)) {
                OV_LOG_ERROR("CloudKitSyncManager: Saving profile record operation error: " +
                             detail::cloudProfilesErrorAndInfoText(*failure));
                detail::cloudProfilesStoreError(operationContext, *failure);
                step.cancel();
            }
            self->removeDeletedProfile(primaryKey);
        });

    save->addDependency(preparing);
    closing->addDependency(save);
    completionOperation->addDependency(closing);
    // The journal records go first: the deletion record is written once they are gone.
    deleteSyncRecordsForProfileID(profileIDForProfilePrimaryKey(primaryKey), nullptr, std::nullopt,
                                  preparing);
    // Queued after the call above has made this step wait for the deletion. That call gets a null
    // profile record, because the record has to survive for this step to rewrite it.
    profilesOperationQueue_->addOperation(preparing);
    // The database takes the save directly, so no setDatabase() was needed. It still waits for the
    // preparing step, which runs on the other queue.
    privateDatabase_->addOperation(save);
    profilesOperationQueue_->addOperation(closing);
}

// MARK: Journal records of a profile

void CloudKitSyncManager::deleteSyncRecordsForProfileID(
    const std::string& profileID, const ProfileRecord& profileRecord,
    std::optional<ck::QueryCursor> queryCursor, const CompletionOperation& completionOperation) {
    namespace detail = cloud_profiles_detail;
    // One call handles one page: query, collecting step, deletion. When the query leaves a cursor,
    // the collecting step calls this method again, so two pages mean two such chains, and the
    // completion operation waits for the deletions of both.
    std::shared_ptr<QueryRecordsOperation> query;
    if (queryCursor) {
        query = std::make_shared<QueryRecordsOperation>();
        // A cursor continues the first query, so neither record type nor predicate is given again.
        // The desired keys belong to the operation and are set below for every page.
        query->setCursor(std::make_shared<ck::QueryCursor>(std::move(*queryCursor)));
    } else {
        query = std::make_shared<QueryRecordsOperation>(
            detail::keys::kSyncRecordType,
            ck::Predicate::comparison(detail::keys::kProfileIDKey, ck::Predicate::Operator::Equal,
                                      profileID));
    }
    // Record ids only: no field travels.
    query->setDesiredKeys(std::vector<std::string>{});
    auto deletion = ModifyRecordsOperation::make();
    // Weak because the deletion depends on the collecting step, which would otherwise own it in
    // return.
    std::weak_ptr<ModifyRecordsOperation> weakDeletion = deletion;
    std::weak_ptr<CloudKitSyncManager> weak = weak_from_this();

    auto collecting =
        detail::cloudProfilesStep([weak, query, weakDeletion, profileID, profileRecord,
                                   completionOperation](fnd::Operation& step) {
            auto self = weak.lock();
            auto deletion = weakDeletion.lock();
            // Only the deletion is required here; a missing manager is tested separately, so that
            // the empty deletion can still be cancelled at the end of the step.
            if (!deletion) {
                return;
            }
            if (self && !step.isCancelled()) {
                if (auto error = query->queryCompletionError()) {
                    OV_LOG_ERROR("CloudKitSyncManager: Query sync records operation error: " +
                                 detail::cloudProfilesErrorAndInfoText(*error));
                }
                std::vector<ck::RecordID> ids;
                for (const auto& record : query->queryResults()) {
                    // Null entries are skipped, as they have no id to delete.
                    if (record) {
                        ids.push_back(record->recordID());
                    }
                }
                const auto cursor = query->queryCompletionCursor();
                // The profile record goes with the last page, after every earlier one was read.
                if (!cursor && profileRecord) {
                    // With two pages, the first deletion holds only journal ids, and the second
                    // holds its own journal ids plus the id of the profile record.
                    ids.push_back(profileRecord->recordID());
                }
                deletion->setRecordIDsToDelete(std::move(ids));
                if (cursor) {
                    // Called while this step is still running, so this page's deletion has not
                    // started and the completion operation is still held back. The next page's
                    // deletion is thus added to its dependencies in time. The next query does not
                    // wait for this page's deletion, so the two may overlap.
                    self->deleteSyncRecordsForProfileID(profileID, profileRecord, *cursor,
                                                        completionOperation);
                }
            }
            // Reached for a page without ids as well as for a cancelled step; in both cases no
            // modify without content is sent.
            if (deletion->isCustomEmpty()) {
                deletion->cancel();
            }
        });

    // The links hold across two queues: the query and the deletion run on the database, the
    // collecting step on the profiles queue. They are set before anything is queued, so the
    // deletion cannot start before its ids are filled in.
    collecting->addDependency(query);
    deletion->addDependency(collecting);
    completionOperation->addDependency(deletion);
    privateDatabase_->addOperation(query);
    profilesOperationQueue_->addOperation(collecting);
    privateDatabase_->addOperation(deletion);
}

}  // namespace orv
