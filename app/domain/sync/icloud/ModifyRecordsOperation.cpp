/*
 * Saves and deletes records and keeps what became of each for a later step. Results arrive by two
 * paths: the per-record block files each saved record as modified or failed, and the completion
 * block stores the deleted ids and the overall error. Both blocks write under one mutex, and the
 * getters return copies taken under it. Two getters called in a row may therefore show different
 * moments while the operation is still running.
 */
#include "app/domain/sync/icloud/ModifyRecordsOperation.h"

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/mapping/GeneralErrors.h"
#include "app/domain/sync/icloud/CKOperationLogDescription.h"
#include "platform/foundation/Value.h"

namespace orv {

ModifyRecordsOperation::ModifyRecordsOperation(
    std::vector<std::shared_ptr<ck::Record>> recordsToSave,
    std::vector<ck::RecordID> recordIDsToDelete)
    : ck::ModifyRecordsOperation(std::move(recordsToSave), std::move(recordIDsToDelete)) {
    // The platform's user-initiated quality of service.
    setQueuePriority(fnd::kOperationQueuePriorityHigh);
    setOpearationBlocks();
}

void ModifyRecordsOperation::setOpearationBlocks() {
    setPerRecordCompletionBlock(
        [this](std::shared_ptr<ck::Record> record, const std::optional<fnd::Error>& error) {
            // Without a record there is no id to file the result under.
            if (!record) {
                return;
            }
            std::lock_guard lock(outcomeMutex_);
            if (error) {
                // The record and its error are stored under the same id within one lock, so a
                // failed record can be looked up in either map.
                failed_[record->recordID()] = record;
                recordErrors_[record->recordID()] = *error;
            } else {
                modified_[record->recordID()] = record;
            }
        });
    setModifyRecordsCompletionBlock([this](const std::vector<std::shared_ptr<ck::Record>>&,
                                           const std::vector<ck::RecordID>& deleted,
                                           const std::optional<fnd::Error>& error) {
        // An error from a request with nothing to save or delete is neither logged nor kept.
        const bool keepError = error && !isCustomEmpty();
        if (keepError) {
            OV_LOG_ERROR("ModifyRecordsOperation: " + GeneralErrors::descriptionOfError(*error));
        }
        std::lock_guard lock(outcomeMutex_);
        if (keepError) {
            error_ = error;
        }
        deleted_ = deleted;
    });
}

void ModifyRecordsOperation::run() {
    {
        // The per-record maps grow entry by entry, so they are emptied before the base class
        // starts. Otherwise a record that failed in one run and was saved in the next would stand
        // in both. The inner scope releases the mutex first: the blocks lock it too, and it is not
        // recursive, so a block called on this thread would deadlock.
        std::lock_guard lock(outcomeMutex_);
        modified_.clear();
        failed_.clear();
        recordErrors_.clear();
    }
    ck::ModifyRecordsOperation::run();
}

std::map<ck::RecordID, std::shared_ptr<ck::Record>>
ModifyRecordsOperation::modifiedRecordsByRecordID() const {
    std::lock_guard lock(outcomeMutex_);
    return modified_;
}

std::map<ck::RecordID, std::shared_ptr<ck::Record>>
ModifyRecordsOperation::failedRecordsByRecordID() const {
    std::lock_guard lock(outcomeMutex_);
    return failed_;
}

std::map<ck::RecordID, fnd::Error> ModifyRecordsOperation::recordErrorsByRecordID() const {
    std::lock_guard lock(outcomeMutex_);
    return recordErrors_;
}

std::vector<ck::RecordID> ModifyRecordsOperation::deletedRecordIDs() const {
    std::lock_guard lock(outcomeMutex_);
    return deleted_;
}

std::optional<fnd::Error> ModifyRecordsOperation::modifyCompletionError() const {
    std::lock_guard lock(outcomeMutex_);
    return error_;
}

bool ModifyRecordsOperation::isCustomEmpty() const {
    return recordsToSave().empty() && recordIDsToDelete().empty();
}

// Reads the outcome through the getters, which lock for themselves, so it must not be called with
// the mutex held.
std::string ModifyRecordsOperation::debugDescription() const {
    std::vector<std::shared_ptr<ck::Record>> modified;
    std::vector<std::shared_ptr<ck::Record>> failed;
    // The map's order is kept, so records are listed by record id, not in the order they were
    // saved.
    for (const auto& [id, record] : modifiedRecordsByRecordID()) {
        modified.push_back(record);
    }
    for (const auto& [id, record] : failedRecordsByRecordID()) {
        failed.push_back(record);
    }
    const auto error = modifyCompletionError();
    // Of the error only its user info is printed, not its domain or code; "(null)" stands for no
    // error.
    return description() + "\nrecordsToSave:" + describeRecords(recordsToSave()) +
           "\n  modifiedRecordsByRecordID:" + describeRecords(modified) +
           "\n  failedRecordsByRecordID:" + describeRecords(failed) +
           "\nrecordIDsToDelete:" + describeRecordIDs(recordIDsToDelete()) +
           "\n  deletedRecordIDs:" + describeRecordIDs(deletedRecordIDs()) +
           "\nmodifyCompletionError:" +
           (error ? fnd::Value(error->userInfo).description() : std::string("(null)"));
}

}  // namespace orv
