// The removal of all data: every subscription, and every record of the known record types that
// the user created, deleted from one database through the shared manager's clearing queue.

#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/mapping/GeneralErrors.h"
#include "app/core/foundation/objects/OVDispatch.h"
#include "app/domain/sync/icloud/CloudKitSyncManager.h"
#include "app/domain/sync/icloud/OVCloudKitGDPRManager.h"
#include "app/domain/sync/icloud/QueryRecordsOperation.h"
#include "platform/cloudkit/CloudKitError.h"
#include "platform/cloudkit/Database.h"
#include "platform/cloudkit/Operations.h"
#include "platform/foundation/OperationQueue.h"

namespace orv {
namespace remove_all_data_detail {

// Clears one database in a chain of dependent operations that ends in a single completion
// operation. A run fetches the subscriptions and queries the record types side by side. Each
// result adds further operations to the same queue: a deletion, or a query for the next page. The
// completion operation is made to depend on whatever is added, so it reports success after the
// last of them. The steps share one run object through the finish handler they are given, and its
// flags decide which outcome reaches the caller. An error that carries a retry wait abandons the
// run and starts a fresh one from the beginning.
std::string removalErrorText(const fnd::Error& error) {
    return GeneralErrors::descriptionOfError(error);
}

// Stands for a run that stopped without an error from CloudKit: an operation was cancelled, or the
// queue or the completion operation had gone by the time a step needed it.
fnd::Error removalCancelledError() {
    return fnd::Error(CloudKitSyncManager::kRemoveAllDataErrorDomain, 0,
                      {{fnd::kLocalizedDescriptionKey, fnd::Value("Operation canceled")}});
}

// Domain and code are both compared, since a code has a meaning only within its domain.
// Cancellations skip the error log and the retry check but still go to the finish handler, where a
// run that was given up drops them.
bool isRemovalCancellation(const fnd::Error& error) {
    return error.domain == ck::kErrorDomain && error.code == ck::kErrorOperationCancelled;
}

// Gives seconds since 1970 with three decimals, for the log: at 1000.5 with a wait of 30 the text
// is "1030.500". snprintf cuts off what would not fit in the buffer.
std::string retryDateText(double wait) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.3f", fnd::Date::now().timeIntervalSince1970() + wait);
    return buffer;
}

// One run of the removal. The caller hears of it once: the first failure or the end; a run
// given up for a wait (its queue cancelled, a new run started later) says nothing.
struct RemovalRun {
    // Guards the two flags, which completion blocks may touch from different threads. At most one
    // of them is ever set, because both places that set one first check that neither is, and
    // neither is cleared again. A retry gets a new run object instead.
    std::mutex mutex;
    bool finished = false;
    bool givenUp = false;
    // Set before any operation can see the run and not changed afterwards, which is why it is read
    // without the mutex. It may be empty.
    CloudKitSyncManager::RemoveAllDataFinishHandler handler;

    // True for the first caller only: that one starts the next run.
    bool giveUp() {
        std::lock_guard lock(mutex);
        if (finished || givenUp) {
            return false;
        }
        givenUp = true;
        return true;
    }
};

// The finish handler the steps are given: it passes the first outcome of a live run on.
struct RemovalFinish {
    // Shared, so that the copies of this handler held by the various completion blocks all see the
    // same flags.
    std::shared_ptr<RemovalRun> run;
    void operator()(const std::optional<fnd::Error>& error) const {
        {
            // The lock covers the flags and is released before the handler is called. The handler
            // is the caller's code and may take any time or start another removal, which must not
            // happen while the mutex is held.
            std::lock_guard lock(run->mutex);
            if (run->finished || run->givenUp) {
                return;
            }
            run->finished = true;
        }
        if (run->handler) {
            run->handler(error);
        }
    }
};

// The removal waits `wait` seconds and starts again: this run's operations are cancelled on the
// main queue and the new run takes over the caller's handler.
void startRemovalAgainAfter(double wait, const std::shared_ptr<ck::Database>& database,
                            const ck::RecordID& userRecordID,
                            const std::shared_ptr<fnd::OperationQueue>& operationQueue,
                            const CloudKitSyncManager::RemoveAllDataFinishHandler& finishHandler) {
    CloudKitSyncManager::RemoveAllDataFinishHandler handler = finishHandler;
    // Recovers the run behind the handler. This works while the steps are handed the RemovalFinish
    // itself; wrapped in a lambda it would not be found, and the run would not be given up before
    // its cancellations come in.
    if (const auto* finish = finishHandler.target<RemovalFinish>()) {
        // Several queries and deletions can fail with a retry wait at about the same time. The
        // first one gives the run up and schedules the restart; the others stop here, as does a
        // failure that arrives after the outcome was reported.
        if (!finish->run->giveUp()) {
            return;
        }
        // The caller's own handler is taken out of the old run. Passing the old finish handler on
        // would silence the new run, since its outcome would go through a run already given up.
        handler = finish->run->handler;
    }
    OV_LOG_DEBUG("CloudKitSyncManager: Remove all data retry at " + retryDateText(wait));
    std::weak_ptr<fnd::OperationQueue> weakQueue = operationQueue;
    // Comes after giveUp, so the cancellation errors this sets off are dropped rather than
    // reported as the outcome. It is also dispatched ahead of the delayed start, because the new
    // run puts its operations in the manager's same clearing queue.
    dispatchAsyncOnMainQueue([weakQueue] {
        if (auto queue = weakQueue.lock()) {
            queue->cancelAllOperations();
        }
    });
    // The new run starts from nothing and fetches and queries again. Items the earlier run managed
    // to delete no longer turn up, so no progress has to be carried over.
    dispatchAfterOnMainQueue(wait, [database, userRecordID, handler] {
        CloudKitSyncManager::removeAllDataFromCloudKitDatabase(database, userRecordID, handler);
    });
}

// A step after an operation: `work` when it runs, `cancelled` when it was cancelled instead.
// Both run from its completion block, so that what they add to the completion operation is in
// place before that one can start.
std::shared_ptr<fnd::BlockOperation> makeRemovalStep(std::function<void()> work,
                                                     std::function<void()> cancelled) {
    auto step = fnd::BlockOperation::make([] {});
    // The completion block belongs to the step, so a strong pointer in it would make the step own
    // itself and never be released. If the step is already gone, that counts as cancelled.
    std::weak_ptr<fnd::BlockOperation> weak = step;
    step->setCompletionBlock([weak, work = std::move(work), cancelled = std::move(cancelled)] {
        auto self = weak.lock();
        if (!self || self->isCancelled()) {
            cancelled();
            return;
        }
        work();
    });
    return step;
}

// A query of every record of the type (or the page after `cursor`), ids only.
std::shared_ptr<QueryRecordsOperation> makeRemovalQuery(
    const std::string& recordType, std::shared_ptr<ck::QueryCursor> cursor,
    const std::shared_ptr<ck::Database>& database) {
    auto query = cursor ? std::make_shared<QueryRecordsOperation>()
                        : std::make_shared<QueryRecordsOperation>(
                              recordType, ck::Predicate::predicateWithValue(true));
    if (cursor) {
        query->setCursor(std::move(cursor));
    }
    // An empty list asks for none of the record's own fields, whereas leaving the keys unset would
    // fetch them all. System fields such as the creator still come back, and the filter on the
    // results depends on them.
    query->setDesiredKeys(std::vector<std::string>{});
    query->setDatabase(database);
    return query;
}

// The query and the step that reads it, both waited for by the completion operation.
void addRemovalQuery(const std::shared_ptr<QueryRecordsOperation>& query,
                     const std::shared_ptr<ck::Database>& database,
                     const ck::RecordID& userRecordID,
                     const std::shared_ptr<fnd::OperationQueue>& operationQueue,
                     const std::shared_ptr<fnd::Operation>& completeOperation,
                     const CloudKitSyncManager::RemoveAllDataFinishHandler& finishHandler) {
    // The queue and the completion operation are held weakly because they in turn hold or wait for
    // the step, and strong pointers could keep them all alive in a circle. The query is captured
    // strongly, as its results are read after it has finished.
    std::weak_ptr<fnd::OperationQueue> weakQueue = operationQueue;
    std::weak_ptr<fnd::Operation> weakComplete = completeOperation;
    auto step = makeRemovalStep(
        [query, database, userRecordID, weakQueue, weakComplete, finishHandler] {
            OV_LOG_INFO("CloudKitSyncManager: Remove all data fetch all objects");
            auto queue = weakQueue.lock();
            auto complete = weakComplete.lock();
            // With either one gone, no deletion could be queued or waited for, so the run ends as
            // cancelled instead of leaving the caller without an answer.
            if (!queue || !complete) {
                finishHandler(removalCancelledError());
                return;
            }
            CloudKitSyncManager::processResultOfQueryRecordsOperation(
                query, database, userRecordID, queue, complete, finishHandler);
        },
        [finishHandler] { finishHandler(removalCancelledError()); });
    // All dependencies are set before the operations enter the queue, where they may start at
    // once. The step must not read the query early, and the completion operation must wait for
    // both.
    step->addDependency(query);
    completeOperation->addDependency(query);
    completeOperation->addDependency(step);
    operationQueue->addOperation(query);
    operationQueue->addOperation(step);
}

}  // namespace remove_all_data_detail

using namespace remove_all_data_detail;

void CloudKitSyncManager::removeAllDataFromCloudKit() {}

// Builds the completion operation first, lets the two cleaning methods hang their operations on
// it, and queues it last. Without a manager or database the handler is called with an error before
// this method returns; otherwise the outcome comes later from a completion block.
void CloudKitSyncManager::removeAllDataFromCloudKitDatabase(
    const std::shared_ptr<ck::Database>& database, const ck::RecordID& userRecordID,
    RemoveAllDataFinishHandler finishHandler) {
    auto manager = sharedInstance();
    if (!manager || !database) {
        if (finishHandler) {
            finishHandler(ck::makeError(ck::kErrorInternalError,
                                        "There is no iCloud sync manager to remove the data"));
        }
        return;
    }
    const auto& queue = manager->clearOperationQueue();
    auto run = std::make_shared<RemovalRun>();
    run->handler = std::move(finishHandler);
    // Stored as a RemovalFinish directly, since startRemovalAgainAfter looks for that exact type
    // inside the handler.
    const RemoveAllDataFinishHandler finish = RemovalFinish{run};

    auto complete = fnd::BlockOperation::make([] {});
    std::weak_ptr<fnd::BlockOperation> weakComplete = complete;
    const std::string databaseText = database->className();
    complete->setCompletionBlock([weakComplete, finish, databaseText] {
        auto self = weakComplete.lock();
        if (!self || self->isCancelled()) {
            const fnd::Error error = removalCancelledError();
            OV_LOG_INFO("CloudKitSyncManager: Remove all data finish with error " +
                        removalErrorText(error));
            finish(error);
            return;
        }
        OV_LOG_DEBUG("CloudKitSyncManager: All data removed: " + databaseText);
        OV_LOG_INFO("CloudKitSyncManager: Remove all data finish");
        // Also reached when an earlier operation failed, since a failure does not hold back the
        // operations that depend on it. The error was passed on first in that case, and this
        // success is dropped by the finished flag.
        finish(std::nullopt);
    });
    cleanSubscriptionsFromCloudKitDatabase(database, userRecordID, queue, complete, finish);
    cleanDataFromCloudKitDatabase(database, userRecordID, queue, complete, finish);
    // Queued after its first dependencies are in place; queued earlier, it could run with nothing
    // to wait for and report success at once.
    queue->addOperation(complete);
}

// Works in two stages: a fetch of all subscriptions, then one operation that deletes them by ID.
// The user's record ID plays no part, as subscriptions are not filtered by creator.
void CloudKitSyncManager::cleanSubscriptionsFromCloudKitDatabase(
    const std::shared_ptr<ck::Database>& database, const ck::RecordID& /*userRecordID*/,
    const std::shared_ptr<fnd::OperationQueue>& operationQueue,
    const std::shared_ptr<fnd::Operation>& completeOperation,
    const RemoveAllDataFinishHandler& finishHandler) {
    auto fetch = ck::FetchSubscriptionsOperation::fetchAllSubscriptionsOperation();
    fetch->setDatabase(database);
    // High priority lets the subscription work go ahead of waiting record queries in the same
    // queue.
    fetch->setQueuePriority(fnd::kOperationQueuePriorityHigh);
    std::weak_ptr<fnd::OperationQueue> weakQueue = operationQueue;
    std::weak_ptr<fnd::Operation> weakComplete = completeOperation;
    fetch->setFetchSubscriptionCompletionBlock(
        [database, weakQueue, weakComplete, finishHandler](
            const std::map<std::string, std::shared_ptr<ck::Subscription>>& subscriptions,
            const std::optional<fnd::Error>& error) {
            OV_LOG_INFO("CloudKitSyncManager: Remove all data fetch all subscriptions");
            if (error) {
                // Subscriptions left behind are not "all data removed".
                if (!isRemovalCancellation(*error)) {
                    OV_LOG_ERROR("CloudKitSyncManager: Remove all data fetch subscriptions: " +
                                 removalErrorText(*error));
                }
                finishHandler(error);
                return;
            }
            auto queue = weakQueue.lock();
            auto complete = weakComplete.lock();
            // With no subscriptions there is nothing to add, and the completion operation simply
            // has one dependency fewer to wait for.
            if (subscriptions.empty() || !queue || !complete) {
                return;
            }
            std::vector<std::string> ids;
            for (const auto& [id, subscription] : subscriptions) {
                ids.push_back(id);
            }
            // The first list holds subscriptions to save and is empty; the second holds the IDs to
            // delete.
            auto modify = std::make_shared<ck::ModifySubscriptionsOperation>(
                std::vector<std::shared_ptr<ck::Subscription>>{}, std::move(ids));
            modify->setDatabase(database);
            modify->setQueuePriority(fnd::kOperationQueuePriorityHigh);
            modify->setModifySubscriptionsCompletionBlock(
                [finishHandler](const std::vector<std::shared_ptr<ck::Subscription>>&,
                                const std::vector<std::string>& deleted,
                                const std::optional<fnd::Error>& failure) {
                    if (failure) {
                        OV_LOG_ERROR("CloudKitSyncManager: Remove all data delete subscriptions: " +
                                     removalErrorText(*failure));
                        finishHandler(failure);
                    }
                    OV_LOG_DEBUG("CloudKitSyncManager: deletedSubscriptionIDs count: " +
                                 std::to_string(deleted.size()));
                    OV_LOG_INFO("CloudKitSyncManager: Remove all data delete all subscriptions");
                });
            // Ties the end of the run to this deletion, so that success is not reported while it
            // is still pending. The dependency is added before the operation is queued.
            complete->addDependency(modify);
            queue->addOperation(modify);
        });
    completeOperation->addDependency(fetch);
    operationQueue->addOperation(fetch);
}

// Each type gets its own query and reading step, independent of the others: three types give six
// dependencies on the completion operation. A type absent from the exported list is not queried,
// so its records stay in the database.
void CloudKitSyncManager::cleanDataFromCloudKitDatabase(
    const std::shared_ptr<ck::Database>& database, const ck::RecordID& userRecordID,
    const std::shared_ptr<fnd::OperationQueue>& operationQueue,
    const std::shared_ptr<fnd::Operation>& completeOperation,
    const RemoveAllDataFinishHandler& finishHandler) {
    // The types an export walks.
    for (const auto& type : OVCloudKitGDPRManager::exportedRecordTypes()) {
        addRemovalQuery(makeRemovalQuery(type, nullptr, database), database, userRecordID,
                        operationQueue, completeOperation, finishHandler);
    }
}

// Handles one finished page, in this order: errors, the next page, then the deletions for this
// page. It runs from the reading step, once the query has its results.
void CloudKitSyncManager::processResultOfQueryRecordsOperation(
    const std::shared_ptr<QueryRecordsOperation>& queryOperation,
    const std::shared_ptr<ck::Database>& database, const ck::RecordID& userRecordID,
    const std::shared_ptr<fnd::OperationQueue>& operationQueue,
    const std::shared_ptr<fnd::Operation>& completeOperation,
    const RemoveAllDataFinishHandler& finishHandler) {
    if (auto error = queryOperation->queryCompletionError()) {
        if (!isRemovalCancellation(*error)) {
            OV_LOG_ERROR("CloudKitSyncManager: Remove all data query: " + removalErrorText(*error));
            if (auto wait = ck::retryAfter(*error)) {
                startRemovalAgainAfter(*wait, database, userRecordID, operationQueue,
                                       finishHandler);
                // Returns without calling the finish handler, because the new run will answer the
                // caller.
                return;
            }
        }
        finishHandler(error);
        return;
    }
    // A cursor means more results remain. The next page gets its own query and step, which come
    // back to this method until no cursor is returned: pages of 100, 100 and 50 records take three
    // queries and at most three deletions.
    if (auto cursor = queryOperation->queryCompletionCursor()) {
        addRemovalQuery(makeRemovalQuery({}, cursor, database), database, userRecordID,
                        operationQueue, completeOperation, finishHandler);
    }
    std::vector<ck::RecordID> ids;
    for (const auto& record : queryOperation->queryResults()) {
        const auto creator = record->creatorUserRecordID();
        // CloudKit can give the current user as a default placeholder name instead of the real
        // record name, so both are accepted. For user "A", creators "A", the placeholder, "B" and
        // none yield two IDs. Records by others, or without a creator, are left alone.
        if (creator && (creator->recordName() == userRecordID.recordName() ||
                        creator->recordName() == ck::RecordZoneID::kCurrentUserDefaultName)) {
            ids.push_back(record->recordID());
        }
    }
    deleteRecords(ids, database, userRecordID, operationQueue, completeOperation, finishHandler);
}

void CloudKitSyncManager::deleteRecords(const std::vector<ck::RecordID>& recordIDs,
                                        const std::shared_ptr<ck::Database>& database,
                                        const ck::RecordID& userRecordID,
                                        const std::shared_ptr<fnd::OperationQueue>& operationQueue,
                                        const std::shared_ptr<fnd::Operation>& completeOperation,
                                        const RemoveAllDataFinishHandler& finishHandler) {
    // A page may hold no record by this user; then no operation is made and the run goes on with
    // its other pages and types.
    if (recordIDs.empty()) {
        return;
    }
    auto modify = ck::ModifyRecordsOperation::make({}, recordIDs);
    modify->setSavePolicy(ck::RecordSavePolicy::AllKeys);
    modify->setDatabase(database);
    std::weak_ptr<fnd::OperationQueue> weakQueue = operationQueue;
    modify->setModifyRecordsCompletionBlock([database, userRecordID, weakQueue, finishHandler](
                                                const std::vector<std::shared_ptr<ck::Record>>&,
                                                const std::vector<ck::RecordID>& deleted,
                                                const std::optional<fnd::Error>& error) {
        if (error) {
            if (!isRemovalCancellation(*error)) {
                OV_LOG_ERROR("CloudKitSyncManager: Remove all data delete records: " +
                             removalErrorText(*error));
                if (auto wait = ck::retryAfter(*error)) {
                    // A restart needs the queue, to cancel what is left in it. If the queue has
                    // gone, the error goes to the finish handler like any other.
                    if (auto queue = weakQueue.lock()) {
                        startRemovalAgainAfter(*wait, database, userRecordID, queue, finishHandler);
                        return;
                    }
                }
            }
            // Cancellations and failures without a retry wait both arrive here. After a cancel
            // caused by a restart, the finish handler ignores the call.
            OV_LOG_INFO("CloudKitSyncManager: Clean public data operation canceled " +
                        removalErrorText(*error));
            finishHandler(error);
            return;
        }
        // Success is only logged here; the caller hears of it from the completion operation, once
        // the remaining pages and types are done too.
        OV_LOG_INFO("CloudKitSyncManager: Clear all data delete records");
        OV_LOG_DEBUG("CloudKitSyncManager: deletedRecordIDs count: " +
                     std::to_string(deleted.size()));
    });
    // Makes the completion operation wait for this deletion, and is set before the deletion can
    // start.
    completeOperation->addDependency(modify);
    operationQueue->addOperation(modify);
}

}  // namespace orv
