#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/cloudkit/Database.h"
#include "platform/cloudkit/Operations.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/ui/BackgroundTasks.h"

namespace orv {

// A cancellable asynchronous operation around custom work: a block, or a records fetch handed
// to a database. The work ends the operation with finishOperation(). Cancelled while still
// queued, it runs its block once (the block sees the cancellation and returns at once), so that
// whoever waits on the block is released; cancelled while running, it leaves its queue at once
// and the work runs on without it.
//
// Cancelling through fnd::Operation::cancel() (a queue's cancelAllOperations included) has the
// same effect as cancel() here: the operation watches its own "isCancelled".
class FSFetchOperation : public fnd::Operation {
public:
    FSFetchOperation();
    explicit FSFetchOperation(std::function<void()> operationBlock);
    // The work is a fetch of those records (user-initiated quality of service) on `database`.
    FSFetchOperation(std::vector<ck::RecordID> recordIDs, std::shared_ptr<ck::Database> database);
    ~FSFetchOperation() override;

    bool isAsynchronous() const override { return true; }
    std::string className() const override { return "FSFetchOperation"; }

    const std::function<void()>& customOperationBlock() const { return customOperationBlock_; }
    void setCustomOperationBlock(std::function<void()> block) {
        customOperationBlock_ = std::move(block);
    }
    const std::shared_ptr<ck::FetchRecordsOperation>& operation() const { return operation_; }
    void setOperation(std::shared_ptr<ck::FetchRecordsOperation> operation) {
        operation_ = std::move(operation);
    }
    const std::shared_ptr<ck::Database>& database() const { return database_; }
    void setDatabase(std::shared_ptr<ck::Database> database) { database_ = std::move(database); }
    // No background task is begun: it stays kBackgroundTaskInvalid.
    ui::BackgroundTaskIdentifier backgroundTask() const { return backgroundTask_; }

    bool isStartedCustom() const { return startedCustom_.load(); }
    bool isCancelledCustom() const { return cancelledCustom_.load(); }
    bool isCustomFinished() const { return customFinished_.load(); }

    // Cancels the work before it starts: runs the block once and ends the operation. On work
    // that has started it only logs.
    void customCancel();
    // Ends the operation; the work calls it when done.
    void finishOperation();
    // Cancelled, finished, cancelled before it started, or ended by finishOperation().
    bool isStoped() const;

protected:
    void main() override;

private:
    void cancelObserved();

    std::function<void()> customOperationBlock_;
    std::shared_ptr<ck::FetchRecordsOperation> operation_;
    std::shared_ptr<ck::Database> database_;
    ui::BackgroundTaskIdentifier backgroundTask_ = ui::kBackgroundTaskInvalid;

    // Orders the start of the work against its cancellation, so the block runs once either way.
    std::recursive_mutex lifecycleMutex_;
    std::atomic<bool> startedCustom_{false};
    std::atomic<bool> cancelledCustom_{false};
    std::atomic<bool> customFinished_{false};
};

}  // namespace orv
