/*
 * Gathers a query's outcome through two handlers: one appends each fetched record, the other
 * stores the final error and cursor. Handlers and getters share one mutex, so another thread can
 * read while records still arrive.
 */
#include "app/domain/sync/icloud/QueryRecordsOperation.h"

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/mapping/GeneralErrors.h"

namespace orv {

QueryRecordsOperation::QueryRecordsOperation() {
    // The platform's user-initiated quality of service.
    setQueuePriority(fnd::kOperationQueuePriorityHigh);
    setOpearationBlocks();
}

QueryRecordsOperation::QueryRecordsOperation(const std::string& recordType,
                                             const ck::Predicate& predicate)
    : QueryRecordsOperation() {
    setQuery(std::make_shared<const ck::Query>(recordType, predicate));
}

void QueryRecordsOperation::setOpearationBlocks() {
    setRecordFetchedBlock([this](std::shared_ptr<ck::Record> record) {
        std::lock_guard lock(outcomeMutex_);
        results_.push_back(std::move(record));
    });
    setQueryCompletionBlock(
        [this](std::shared_ptr<ck::QueryCursor> cursor, const std::optional<fnd::Error>& error) {
            // Logging comes before the lock is taken, so a getter does not wait on it.
            if (error) {
                OV_LOG_ERROR("QueryRecordsOperation: " + GeneralErrors::descriptionOfError(*error));
            }
            std::lock_guard lock(outcomeMutex_);
            error_ = error;
            cursor_ = std::move(cursor);
        });
}

std::vector<std::shared_ptr<ck::Record>> QueryRecordsOperation::queryResults() const {
    // The list is copied under the lock, so later arrivals do not change what the caller holds; it
    // may be partial until the completion handler has run.
    std::lock_guard lock(outcomeMutex_);
    return results_;
}

std::optional<fnd::Error> QueryRecordsOperation::queryCompletionError() const {
    // Empty both before completion and after success, so it cannot by itself show that the query
    // has finished.
    std::lock_guard lock(outcomeMutex_);
    return error_;
}

std::shared_ptr<ck::QueryCursor> QueryRecordsOperation::queryCompletionCursor() const {
    std::lock_guard lock(outcomeMutex_);
    return cursor_;
}

}  // namespace orv
