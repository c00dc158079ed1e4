// The profile pass: every profile record of the private database held against the local profile
// list and the deleted-profile markers, and the per-profile operation that brings each pair
// together.

#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/mapping/GeneralErrors.h"
#include "app/core/foundation/objects/OVDispatch.h"
#include "app/core/model/UserAccount.h"
#include "app/domain/ledger/accounts/UserAccountSyncLogic.h"
#include "app/domain/sync/icloud/CKDatabaseFetchAllRecords.h"
#include "app/domain/sync/icloud/CKRecordIDExtensions.h"
#include "app/domain/sync/icloud/CKRecordOrvane.h"
#include "app/domain/sync/icloud/CloudKitHelper.h"
#include "app/domain/sync/icloud/CloudKitSyncManager.h"
#include "app/domain/sync/icloud/FetchRecordsOperation.h"
#include "platform/cloudkit/CloudKitError.h"
#include "platform/cloudkit/Database.h"
#include "platform/cloudkit/Query.h"
#include "platform/foundation/OperationQueue.h"

namespace orv {
namespace manager_profiles {

// How long a pass that the service found unavailable waits, without a retry-after of its own,
// before it counts as failed (and 5 seconds later starts again).
constexpr double kServiceUnavailableDefaultWait = 60;

// Joins the described error and its full user info into one line for the pass's log messages.
// Callers dereference an optional error first, so this is reached where an error is present.
std::string errorText(const fnd::Error& error) {
    return GeneralErrors::descriptionOfError(error) + " " +
           fnd::Value(error.fullUserInfo()).description();
}

// The service said it cannot serve now: HTTP 503, which the database client reports as its
// "service unavailable" code.
bool isServiceUnavailable(const fnd::Error& error) {
    // A plain 503 counts whatever domain the error carries, while the database client's own code
    // counts only within its domain, because the same number in another domain could mean
    // something else.
    return error.code == 503 ||
           (error.domain == ck::kErrorDomain && error.code == ck::kErrorServiceUnavailable);
}

// Formats with six decimals, so 30 becomes "30.000000". snprintf bounds the text to the buffer and
// terminates it, so a very large value is cut short instead of overrunning.
std::string secondsText(double seconds) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%f", seconds);
    return buffer;
}

// The record's "action" when it holds a number; none otherwise.
std::optional<double> recordAction(const ck::Record& record) {
    // The number may be stored as an integer or as a real. Both come back as double, so the
    // decision compares one type. A missing field or a value of another type gives none, which the
    // decision reads as "not deleted".
    const ck::RecordValue* value = record.objectForKey(icloud_record::kActionKey);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (const auto* integer = std::get_if<int64_t>(value)) {
        return static_cast<double>(*integer);
    }
    if (const auto* real = std::get_if<double>(value)) {
        return *real;
    }
    return std::nullopt;
}

// Compared with the result of recordAction, which is a double. A whole number this small is held
// exactly there, so plain equality is enough.
constexpr double kDeletedProfileAction = 3;

// Every profile record of the private database, page after page, as one operation that the
// pass's steps wait for. Its outcome is read once it has finished.
class ProfileRecordsQueryOperation : public fnd::Operation {
public:
    explicit ProfileRecordsQueryOperation(std::shared_ptr<ck::Database> database)
        : database_(std::move(database)) {}

    // The work goes on after main() returns, so the operation counts as finished when finish() is
    // called, not when main() ends. Each path through main() therefore has to reach finish() once,
    // or the steps that depend on it would wait forever.
    bool isAsynchronous() const override { return true; }
    std::string className() const override { return "ProfileRecordsQueryOperation"; }

    // Also the records brought before a page failed.
    std::vector<std::shared_ptr<ck::Record>> queryResults() const {
        // Returns a copy made under the lock, so the caller can walk the list while holding
        // nothing. Before the fetch calls back, the list is empty.
        std::lock_guard lock(mutex_);
        return results_;
    }
    std::optional<fnd::Error> queryCompletionError() const {
        std::lock_guard lock(mutex_);
        return error_;
    }

protected:
    void main() override {
        // Cancelled before it began: it finishes with no records and no error, so a reader cannot
        // tell this from an empty database by the outcome alone.
        if (isCancelled()) {
            finish();
            return;
        }
        // The callback holds a strong reference, which keeps this operation alive until the
        // records arrive, even if nobody else still holds it.
        auto self = std::static_pointer_cast<ProfileRecordsQueryOperation>(shared_from_this());
        ov_fetchAllRecordsOfRecordType(
            database_, icloud_record::kUserAccountRecordType,
            ck::Predicate::predicateWithValue(true), std::nullopt, ck::RecordZoneID(),
            [self](const std::vector<std::shared_ptr<ck::Record>>& records,
                   const std::optional<fnd::Error>& error) {
                {
                    // The outcome is stored before finish() and the lock is released before it
                    // too. Finishing lets the dependent steps run, and those read the outcome
                    // through the same mutex.
                    std::lock_guard lock(self->mutex_);
                    self->results_ = records;
                    self->error_ = error;
                }
                self->finish();
            });
    }

private:
    std::shared_ptr<ck::Database> database_;
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<ck::Record>> results_;
    std::optional<fnd::Error> error_;
};

// The local profiles, from a copy of the store's list.
std::vector<std::shared_ptr<UserAccount>> localProfiles(
    const std::shared_ptr<UserAccountSyncLogic>& store) {
    std::vector<std::shared_ptr<UserAccount>> profiles;
    // Without a store the list is empty, so no ids are asked for and no profile goes up.
    if (!store) {
        return profiles;
    }
    for (const auto& each : store->arrayObject()->snapshot()) {
        // An entry that is null or of another type fails the cast and is left out, so callers can
        // use each returned pointer without a check.
        if (auto profile = std::dynamic_pointer_cast<UserAccount>(each)) {
            profiles.push_back(std::move(profile));
        }
    }
    return profiles;
}

}  // namespace manager_profiles

// MARK: Shared pieces of a pass

void CloudKitSyncManager::ProfilePassContext::setError(fnd::Error error) {
    // One context is shared by the steps and the per-profile operations of a pass, hence the lock.
    // A later error replaces an earlier one, and completeProfilePass sees whichever was stored
    // last.
    std::lock_guard lock(mutex_);
    error_ = std::move(error);
}

std::optional<fnd::Error> CloudKitSyncManager::ProfilePassContext::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

int64_t CloudKitSyncManager::wholeSeconds(const std::optional<fnd::Date>& date) {
    // A missing date becomes 0, the start of 1970, so it is older than any later date and equal to
    // another missing one. Two profiles without a restore date thus compare as equal.
    if (!date) {
        return 0;
    }
    // Dates are compared in whole seconds, so a difference in fractions does not count as a
    // change: 1000.2 and 1000.9 both become 1000. Rounding down also holds before 1970, where -0.5
    // becomes -1.
    return static_cast<int64_t>(std::floor(date->timeIntervalSince1970()));
}

std::optional<fnd::Date> CloudKitSyncManager::recordDate(const ck::Record& record,
                                                         const std::string& key) {
    // A value that is not a date is treated like a missing one, and wholeSeconds then turns both
    // into 0.
    const auto* value = record.objectForKey(key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (const auto* date = std::get_if<fnd::Date>(value)) {
        return *date;
    }
    return std::nullopt;
}

std::string CloudKitSyncManager::profilePrimaryKeyOfRecord(const ck::Record& profileRecord) {
    // A missing key and a key that is not text both give the empty string, which
    // processProfileRecords takes as a sign to skip the record.
    const ck::RecordValue* value = profileRecord.objectForKey(icloud_record::kProfilePKKey);
    const auto* text = value ? std::get_if<std::string>(value) : nullptr;
    return text ? *text : std::string();
}

// MARK: The decision

CloudKitSyncManager::ProfileDecision CloudKitSyncManager::decideProfileOperation(
    const ck::Record& profileRecord, const std::shared_ptr<UserAccount>& local, bool localIsCurrent,
    const std::shared_ptr<UserAccount>& deletedMarker) {
    // The order of the checks is the rule here: first whether the profile exists locally, then the
    // record's deletion, then the restore dates, and the change dates last. Each check settles the
    // case before a weaker one is looked at.
    const auto action = manager_profiles::recordAction(profileRecord);
    const bool deleted = action && *action == manager_profiles::kDeletedProfileAction;
    const int64_t changeDate =
        wholeSeconds(recordDate(profileRecord, icloud_record::kChangeDateKey));
    const int64_t restoreDate =
        wholeSeconds(recordDate(profileRecord, icloud_record::kRestoreDateKey));

    if (!local) {
        // Only a profile missing here looks at the marker: one deleted and made again with the
        // same key is present.
        if (!deletedMarker) {
            // With neither a local profile nor a marker, a deleted record asks for nothing, and a
            // live one is a profile this device does not have yet.
            return {deleted ? ProfileOperation::None : ProfileOperation::AddLocal};
        }
        // The later side wins. With the record changed at 100, a marker at 110 deletes the cloud
        // record, and a marker at 90 brings a live record back as a local profile. A tie, or a
        // record that is itself deleted and not older than the marker, leaves just the marker to
        // be removed.
        const int64_t markerChange = wholeSeconds(deletedMarker->dateLastChangeAccount());
        if (markerChange > changeDate) {
            return {ProfileOperation::DeleteCloud};
        }
        if (!deleted && markerChange < changeDate) {
            return {ProfileOperation::AddLocal};
        }
        return {ProfileOperation::RemoveDeletedProfile};
    }

    const int64_t localChange = wholeSeconds(local->dateLastChangeAccount());
    if (deleted) {
        // On a tie the deletion wins: with the record at 100, a local change at 100 deletes the
        // local profile, and one at 101 puts the local profile back over the deleted record.
        return {localChange <= changeDate ? ProfileOperation::DeleteLocal
                                          : ProfileOperation::ReplaceCloud};
    }
    // Restore dates outrank change dates. A local restore at 0 against a record restore at 50
    // replaces the local profile, even if the local one was changed later. Past both checks the
    // restore dates are equal.
    const int64_t localRestore = wholeSeconds(local->dateDownloadFile());
    if (localRestore < restoreDate) {
        return {ProfileOperation::ReplaceLocal};
    }
    if (localRestore > restoreDate) {
        return {ProfileOperation::ReplaceCloud};
    }
    ProfileDecision decision;
    // For the current profile with download type 0 the change dates are not compared; it is merged
    // whichever side is newer. For the others the older side is edited, and equal seconds leave
    // the decision's operation as it was.
    if (localIsCurrent && local->typeDownloadDatabase() == 0) {
        decision.operation = ProfileOperation::Merge;
    } else if (localChange < changeDate) {
        decision.operation = ProfileOperation::EditLocal;
    } else if (localChange > changeDate) {
        decision.operation = ProfileOperation::EditCloud;
    }
    // A flag beside the operation, because the load can accompany an edit in either direction or
    // no edit at all. It cannot come with a merge, which needs type 0 where this needs 2.
    decision.loadNotSyncedItems = localIsCurrent && local->typeDownloadDatabase() == 2;
    return decision;
}

// MARK: The pass

void CloudKitSyncManager::synchronizeProfiles() {
    if (!isActive()) {
        return;
    }
    // Keeps two passes from overlapping. The state stays "updating" until completeProfilePass, or
    // the wait it schedules, changes it, so a call during that time does nothing.
    if (profilesSynchronizationState_->isUpdating()) {
        return;
    }
    profilesSynchronizationState_->setUpdating();
    OV_LOG_INFO("CloudKitSyncManager: Synchronize profiles. Start.");

    // Carries the pass's error between the steps and into completion. Each pass makes its own, so
    // an error from an earlier pass cannot leak into this one.
    auto context = std::make_shared<ProfilePassContext>();
    // The blocks hold the manager weakly, so a queued pass does not keep it alive. Each block
    // locks the reference when it runs and does nothing if the manager is gone.
    std::weak_ptr<CloudKitSyncManager> weak = weak_from_this();

    auto query = std::make_shared<manager_profiles::ProfileRecordsQueryOperation>(privateDatabase_);

    // The records of local profiles that the query did not bring are asked for by id; the
    // preparing step names them.
    auto fetch = FetchRecordsOperation::make();
    fetch->setDatabase(privateDatabase_);

    auto prepare = std::make_shared<fnd::BlockOperation>();
    // A block that held its own operation strongly would form a cycle, and neither would be
    // released.
    std::weak_ptr<fnd::BlockOperation> weakPrepare = prepare;
    prepare->addExecutionBlock([weak, weakPrepare, query, fetch, context] {
        auto self = weak.lock();
        auto step = weakPrepare.lock();
        if (!self || !step) {
            return;
        }
        // Safe to read here because the dependency on the query means it has finished by the time
        // this block runs.
        const auto queryError = query->queryCompletionError();
        CloudKitHelper::handleRateLimitedError(queryError, step, [&] {
            OV_LOG_ERROR(
                "CloudKitSyncManager: Synchronize profiles. "
                "PrepareFetchNotQueriedProfileRecordsOperation error: " +
                manager_profiles::errorText(*queryError));
            context->setError(*queryError);
        });
        // A cancelled step names no ids; the check for an empty fetch below still runs for it.
        if (step->isCancelled()) {
            OV_LOG_WARN(
                "CloudKitSyncManager: Synchronize profiles. PrapareFetchNotQueriedProfiles "
                "operation cancelled.");
        } else {
            // Keys the query brought. Local profiles found here need no second request; just the
            // rest are looked up by id.
            std::set<std::string> queried;
            for (const auto& record : query->queryResults()) {
                if (record) {
                    queried.insert(profilePrimaryKeyOfRecord(*record));
                }
            }
            std::vector<ck::RecordID> recordIDs;
            for (const auto& profile : manager_profiles::localProfiles(self->profileStore())) {
                const std::string key = profile->primaryKey();
                if (queried.contains(key)) {
                    continue;
                }
                // A key from which no record id can be made is left out of the fetch. Its profile
                // then has no record in this pass and is handled with the uploads.
                if (auto recordID = CKRecordIDExtensions::recordIDWithRecordType(
                        icloud_record::kUserAccountRecordType,
                        self->profileIDForProfilePrimaryKey(key))) {
                    recordIDs.push_back(*recordID);
                }
            }
            fetch->setRecordIDs(std::move(recordIDs));
        }
        // With no ids there is nothing to ask the service for, so the fetch is cancelled. The
        // deciding step uses the same isCustomEmpty() check to tell this from a real failure.
        if (fetch->isCustomEmpty()) {
            OV_LOG_INFO(
                "CloudKitSyncManager: Synchronize profiles. PrapareFetchNotQueriedProfiles "
                "operation cancel FetchNotQueriedProfileRecordsOperation.");
            fetch->cancel();
        }
    });

    // Created before the deciding step, whose block needs a reference to it to hand on to the
    // per-profile operations.
    auto completion = std::make_shared<fnd::BlockOperation>();
    std::weak_ptr<fnd::BlockOperation> weakCompletion = completion;

    auto decide = std::make_shared<fnd::BlockOperation>();
    std::weak_ptr<fnd::BlockOperation> weakDecide = decide;
    decide->addExecutionBlock([weak, weakDecide, weakCompletion, query, fetch, context] {
        auto self = weak.lock();
        auto step = weakDecide.lock();
        auto completionStep = weakCompletion.lock();
        if (!self || !step || !completionStep) {
            return;
        }
        // The query's error is examined again for this step, since the handler is given the step
        // it acts on and the preparing step's handling covered another one.
        const auto queryError = query->queryCompletionError();
        CloudKitHelper::handleRateLimitedError(queryError, step, [&] {
            OV_LOG_ERROR(
                "CloudKitSyncManager: Synchronize profiles. ProcessQueriedAndFetchedProfileRecords "
                "error: " +
                manager_profiles::errorText(*queryError));
            context->setError(*queryError);
        });
        if (step->isCancelled()) {
            OV_LOG_INFO(
                "CloudKitSyncManager: Synchronize profiles. ProcessQueriedAndFetchedProfileRecords "
                "operation cancelled.");
            return;
        }
        // A fetch the preparing step cancelled for want of ids did not fail.
        if (const auto fetchError = fetch->fetchCompletionError();
            fetchError && !fetch->isCustomEmpty()) {
            OV_LOG_ERROR(
                "CloudKitSyncManager: Synchronize profiles. Fetching not queried profile records "
                "error: " +
                manager_profiles::errorText(*fetchError));
        }
        // Queried records come first, then the fetched ones in the order their ids were requested.
        // An id without a record adds nothing, so its local profile counts as missing from the
        // cloud in this pass.
        std::vector<ProfileRecord> records = query->queryResults();
        const auto fetched = fetch->fetchedRecordsByRecordID();
        for (const auto& recordID : fetch->recordIDs()) {
            auto found = fetched.find(recordID);
            if (found != fetched.end() && found->second) {
                records.push_back(found->second);
            }
        }
        // Completion depends on this step, so it cannot have started while the per-profile
        // operations are handed a reference to it.
        self->processProfileRecords(records, completionStep, context);
    });

    completion->addExecutionBlock([weak, weakCompletion, context] {
        auto self = weak.lock();
        auto step = weakCompletion.lock();
        if (!self || !step) {
            return;
        }
        if (step->isCancelled()) {
            OV_LOG_WARN(
                "CloudKitSyncManager: Synchronize profiles. CompleteProcess operation cancelled.");
            return;
        }
        self->completeProfilePass(context);
    });

    // Each step waits for the one before: query, prepare, fetch, decide, completion. The
    // dependencies are set before any operation is queued, because a queue may start an operation
    // as soon as it is added.
    prepare->addDependency(query);
    fetch->addDependency(prepare);
    decide->addDependency(fetch);
    completion->addDependency(decide);
    for (const std::shared_ptr<fnd::Operation>& operation :
         std::initializer_list<std::shared_ptr<fnd::Operation>>{query, prepare, fetch, decide,
                                                                completion}) {
        profilesOperationQueue_->addOperation(operation);
    }
}

bool CloudKitSyncManager::profilePassWillStart(ProfileOperation operation,
                                               const std::string& primaryKey,
                                               const CompletionOperation& completionOperation,
                                               const OperationContext& operationContext) {
    ProfilePassObserver observer;
    {
        // The observer is copied under the lock and called after it is released, so an observer
        // that runs long or reaches for the same mutex does not block.
        std::lock_guard lock(profilePassObserverMutex_);
        observer = profilePassObserver_;
    }
    // An observer that returns true holds the operation back, and the caller skips it. Without an
    // observer, or when it returns false, the operation starts.
    return !(observer && observer(operation, primaryKey, completionOperation, operationContext));
}

void CloudKitSyncManager::processProfileRecords(const std::vector<ProfileRecord>& records,
                                                const CompletionOperation& completionOperation,
                                                const OperationContext& operationContext) {
    auto store = profileStore();
    // All keys are gathered before any record is acted on. Records that lead to no operation are
    // included, so their profiles are not taken for missing and uploaded in the last loop.
    std::set<std::string> passKeys;
    for (const auto& record : records) {
        if (record) {
            passKeys.insert(profilePrimaryKeyOfRecord(*record));
        }
    }
    for (const auto& record : records) {
        if (!record) {
            continue;
        }
        const std::string key = profilePrimaryKeyOfRecord(*record);
        if (key.empty()) {
            // Nothing here could be matched with it, nor made from it.
            OV_LOG_WARN(
                "CloudKitSyncManager: Synchronize profiles. Profile record without "
                "profilePK: " +
                record->recordID().recordName());
            continue;
        }
        // The marker is looked up just when the profile is absent locally, so a leftover marker
        // for a key in use has no influence. Without a store each record counts as absent.
        auto local = store ? store->getAccount(key) : nullptr;
        auto marker = local ? nullptr : deletedProfile(key);
        const ProfileDecision decision =
            decideProfileOperation(*record, local, local && isLastAccount(local), marker);
        // Asks the observer right before an operation would start, with this record's key and the
        // shared completion step and context.
        auto starts = [&](ProfileOperation operation) {
            return profilePassWillStart(operation, key, completionOperation, operationContext);
        };
        switch (decision.operation) {
            // These start nothing here: AddCloud comes from the loop after the records, and
            // LoadNotSyncedItems from the flag below the switch.
            case ProfileOperation::None:
            case ProfileOperation::AddCloud:
            case ProfileOperation::LoadNotSyncedItems:
                break;
            case ProfileOperation::AddLocal:
                if (starts(decision.operation)) {
                    addLocalProfile(record, completionOperation, operationContext);
                }
                break;
            case ProfileOperation::EditLocal:
                if (starts(decision.operation)) {
                    editLocalProfile(local, record, completionOperation, operationContext);
                }
                break;
            case ProfileOperation::ReplaceLocal:
                if (starts(decision.operation)) {
                    replaceLocalProfile(local, record, completionOperation, operationContext);
                }
                break;
            case ProfileOperation::DeleteLocal:
                if (starts(decision.operation)) {
                    deleteLocalProfile(local, record, completionOperation, operationContext);
                }
                break;
            case ProfileOperation::EditCloud:
                if (starts(decision.operation)) {
                    editCloudProfile(local, record, completionOperation, operationContext);
                }
                break;
            case ProfileOperation::ReplaceCloud:
                if (starts(decision.operation)) {
                    replaceCloudProfile(local, record, completionOperation, operationContext);
                }
                break;
            case ProfileOperation::DeleteCloud:
                if (starts(decision.operation)) {
                    // The marker is present here, since the decision to delete the cloud record is
                    // reached just when one was found.
                    deleteCloudProfile(marker, record, completionOperation, operationContext);
                }
                break;
            case ProfileOperation::RemoveDeletedProfile:
                if (starts(decision.operation)) {
                    removeDeletedProfile(key);
                }
                break;
            case ProfileOperation::Merge:
                if (starts(decision.operation)) {
                    mergeLocalProfile(local, record, completionOperation, operationContext);
                }
                break;
        }
        // Asked separately from the operation above, so an observer can hold back one and let the
        // other start. The flag requires the current local profile, so local is not null here.
        if (decision.loadNotSyncedItems && starts(ProfileOperation::LoadNotSyncedItems)) {
            loadLocalNotSyncedItemsForProfile(local, completionOperation);
        }
    }
    // The local profiles that no record of this pass describes go up, after the records.
    for (const auto& profile : manager_profiles::localProfiles(store)) {
        const std::string key = profile->primaryKey();
        // Skips a profile whose record was seen above, including one whose record is marked
        // deleted, because the record loop has already decided about it.
        if (passKeys.contains(key)) {
            continue;
        }
        if (profilePassWillStart(ProfileOperation::AddCloud, key, completionOperation,
                                 operationContext)) {
            addCloudProfile(profile, completionOperation, operationContext);
        }
    }
}

void CloudKitSyncManager::completeProfilePass(const OperationContext& operationContext) {
    const auto error = operationContext->error();
    if (!error) {
        OV_LOG_INFO(
            "CloudKitSyncManager: Synchronize profiles. CompleteProcess operation successfully.");
        profilesSynchronizationState_->setSuccessfullyUpdated();
        return;
    }
    OV_LOG_ERROR(
        "CloudKitSyncManager: Synchronize profiles. CompleteProcess operation with "
        "error: " +
        manager_profiles::errorText(*error) + ".");
    // Any other failure is reported at once; an unavailable service is reported after a wait.
    if (!manager_profiles::isServiceUnavailable(*error)) {
        profilesSynchronizationState_->setUpdateFailed();
        return;
    }
    OV_LOG_ERROR("CloudKitSyncManager: Synchronize profiles. 503 error.");
    double wait = manager_profiles::kServiceUnavailableDefaultWait;
    // The service's own delay replaces the default: a retry-after of 30 marks the pass failed
    // after 30 seconds, and none given leaves it at 60.
    if (const auto retryAfter = ck::retryAfter(*error)) {
        wait = *retryAfter;
        OV_LOG_ERROR("CloudKitSyncManager: Synchronize profiles. Retry after handled " +
                     manager_profiles::secondsText(wait) + " seconds.");
    } else {
        OV_LOG_ERROR("CloudKitSyncManager: Synchronize profiles. Retry after default 60 seconds.");
    }
    // The state object lives as long as the wait, the manager or not.
    auto state = profilesSynchronizationState_;
    // Until this runs the state is still "updating", so synchronizeProfiles returns early and the
    // service is not asked again during the wait.
    dispatchAfterOnMainQueue(wait, [state] { state->setUpdateFailed(); });
}

}  // namespace orv
