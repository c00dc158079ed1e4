#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/core/storage/GlobalExecutionManaging.h"
#include "platform/foundation/OperationQueue.h"

namespace orv::testing {

// The global queue as a test sees it: operations are kept, for the test to run or drop. Like
// the real queue it takes operations from any thread (a rebuild request reaches it from a
// worker of the global dispatch queue, two at once when one change asks twice).
class RecordingGlobalQueue : public GlobalExecutionManaging {
public:
    void addOperation(std::shared_ptr<fnd::Operation> operation) override {
        std::lock_guard lock(mutex_);
        operations_.push_back(std::move(operation));
    }
    void cancelOperationsWithClass(const std::string&) override {}
    void lockExecution() override {}
    void unlockExecution() override {}

    // The kept operations, oldest first.
    std::vector<std::shared_ptr<fnd::Operation>> operations() const {
        std::lock_guard lock(mutex_);
        return operations_;
    }
    size_t count() const {
        std::lock_guard lock(mutex_);
        return operations_.size();
    }
    // The kept operations, which the queue then no longer holds.
    std::vector<std::shared_ptr<fnd::Operation>> take() {
        std::lock_guard lock(mutex_);
        return std::exchange(operations_, {});
    }
    void clear() { take(); }

private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<fnd::Operation>> operations_;
};

}  // namespace orv::testing
