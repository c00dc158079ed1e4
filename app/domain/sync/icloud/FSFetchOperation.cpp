#include "app/domain/sync/icloud/FSFetchOperation.h"

#include "app/core/foundation/log/OVLog.h"

namespace orv {

FSFetchOperation::FSFetchOperation() {
    addObserver(
        "isCancelled", 0, nullptr,
        [this](const std::string&, const fnd::KeyValueChange&, void*) { cancelObserved(); });
}

FSFetchOperation::FSFetchOperation(std::function<void()> operationBlock) : FSFetchOperation() {
    customOperationBlock_ = std::move(operationBlock);
}

FSFetchOperation::FSFetchOperation(std::vector<ck::RecordID> recordIDs,
                                   std::shared_ptr<ck::Database> database)
    : FSFetchOperation() {
    operation_ = ck::FetchRecordsOperation::make(std::move(recordIDs));
    // The platform's user-initiated quality of service.
    operation_->setQueuePriority(fnd::kOperationQueuePriorityHigh);
    database_ = std::move(database);
}

FSFetchOperation::~FSFetchOperation() = default;

void FSFetchOperation::main() {
    {
        std::lock_guard lock(lifecycleMutex_);
        if (cancelledCustom_.load()) {
            // Cancelled before it started (customCancel without a block): nothing is left to
            // end it, so it ends here rather than hold its queue.
            finish();
            return;
        }
        startedCustom_.store(true);
    }
    if (customOperationBlock_) {
        customOperationBlock_();
        return;
    }
    if (database_ && operation_) {
        database_->addOperation(operation_);
    }
}

void FSFetchOperation::cancelObserved() {
    {
        std::lock_guard lock(lifecycleMutex_);
        if (isFinished()) {
            return;
        }
        if (!startedCustom_.load() && !cancelledCustom_.load()) {
            customCancel();
        }
    }
    // Leaves the queue now when running; a queued operation is skipped by its queue.
    finish();
}

void FSFetchOperation::customCancel() {
    std::lock_guard lock(lifecycleMutex_);
    if (startedCustom_.load()) {
        OV_LOG_DEBUG("FSFetchOperation: block already started " + description());
        return;
    }
    cancelledCustom_.store(true);
    if (!customOperationBlock_) {
        OV_LOG_DEBUG("FSFetchOperation: no block " + description());
        return;
    }
    customOperationBlock_();
    OV_LOG_DEBUG("FSFetchOperation: open block " + description());
    finishOperation();
}

void FSFetchOperation::finishOperation() {
    customFinished_.store(true);
    cancel();
    // Already cancelled (the work ends after a cancel): the observer does not fire again.
    finish();
}

bool FSFetchOperation::isStoped() const {
    return isCancelled() || isFinished() || cancelledCustom_.load() || customFinished_.load();
}

}  // namespace orv
