/*
 * Runs a fetch of records and sorts its result into records found, ids the server does not know,
 * and a real error. The constructor installs a completion block, which hands the result to
 * storeOutcome; that fills three fields under one mutex, and the getters return copies taken under
 * it. A dependent step reads them after the completion block has run, since they are empty until
 * then.
 */
#include "app/domain/sync/icloud/FetchRecordsOperation.h"

#include <string>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/mapping/GeneralErrors.h"
#include "platform/cloudkit/CloudKitError.h"

namespace orv {

FetchRecordsOperation::FetchRecordsOperation(std::vector<ck::RecordID> recordIDs)
    : ck::FetchRecordsOperation(std::move(recordIDs)) {
    // The platform's user-initiated quality of service.
    setQueuePriority(fnd::kOperationQueuePriorityHigh);
    setOpearationBlocks();
}

void FetchRecordsOperation::setOpearationBlocks() {
    // The operation outlives its own block: a raw pointer cannot dangle here.
    setFetchRecordsCompletionBlock(
        [this](const std::map<ck::RecordID, std::shared_ptr<ck::Record>>& records,
               const std::optional<fnd::Error>& error) { storeOutcome(records, error); });
}

void FetchRecordsOperation::storeOutcome(
    const std::map<ck::RecordID, std::shared_ptr<ck::Record>>& records,
    const std::optional<fnd::Error>& error) {
    std::vector<ck::RecordID> unknown;
    std::optional<fnd::Error> kept;
    // An error from a request that asked for nothing is dropped without a log line.
    if (error && !isCustomEmpty()) {
        if (GeneralErrors::isPartialFailureError(&*error)) {
            const auto items = ck::partialErrors(*error);
            bool otherFailure = false;
            for (const auto& [name, itemError] : items) {
                if (!GeneralErrors::isUnknownItemError(&itemError)) {
                    otherFailure = true;
                }
            }
            // Walking the requested ids instead of the error's items keeps the order of the
            // request. With A, B and C asked for and B and C unknown, the list gains B, C and no
            // error is kept.
            for (const auto& id : recordIDs()) {
                const auto found = items.find(id.recordName());
                if (found != items.end() && GeneralErrors::isUnknownItemError(&found->second)) {
                    unknown.push_back(id);
                }
            }
            // One item that failed for another reason keeps the whole error, the unknown items in
            // it included; the unknown ids are listed all the same.
            if (otherFailure) {
                OV_LOG_DEBUG("FetchRecordsOperation: " + GeneralErrors::descriptionOfError(*error));
                kept = error;
            }
        } else {
            OV_LOG_ERROR("FetchRecordsOperation: " + GeneralErrors::descriptionOfError(*error));
            kept = error;
        }
    }
    // Sorting and logging are done by now, so the lock covers only the store.
    std::lock_guard lock(outcomeMutex_);
    notExists_.insert(notExists_.end(), unknown.begin(), unknown.end());
    error_ = std::move(kept);
    fetched_ = records;
}

std::map<ck::RecordID, std::shared_ptr<ck::Record>>
FetchRecordsOperation::fetchedRecordsByRecordID() const {
    std::lock_guard lock(outcomeMutex_);
    return fetched_;
}

std::vector<ck::RecordID> FetchRecordsOperation::notExistsRecordIDs() const {
    std::lock_guard lock(outcomeMutex_);
    return notExists_;
}

std::optional<fnd::Error> FetchRecordsOperation::fetchCompletionError() const {
    std::lock_guard lock(outcomeMutex_);
    return error_;
}

bool FetchRecordsOperation::isCustomEmpty() const {
    return recordIDs().empty() && (!desiredKeys() || desiredKeys()->empty());
}

}  // namespace orv
