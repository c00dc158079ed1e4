#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"

namespace fnd {

// A unit of work for an OperationQueue, in the manner of the platform's
// operations: it can be cancelled before or while it runs (the work itself
// tests isCancelled()), and it finishes once.
class Operation : public Object {
public:
    Operation();
    ~Operation() override;

    void cancel();
    bool isCancelled() const { return cancelled_.load(); }
    bool isExecuting() const;
    bool isFinished() const;

    // Runs the operation on the calling thread (queues call this).
    void start();
    // Blocks until the operation has finished.
    void waitUntilFinished();

    // Called once on the finishing thread after main() ends (or the
    // operation was skipped as cancelled).
    void setCompletionBlock(std::function<void()> block);

    std::string className() const override { return "NSOperation"; }

protected:
    virtual void main() {}

private:
    struct State;
    std::atomic<bool> cancelled_{false};
    std::unique_ptr<State> state_;
};

// An operation that runs blocks.
class BlockOperation : public Operation {
public:
    static std::shared_ptr<BlockOperation> make(std::function<void()> block);
    void addExecutionBlock(std::function<void()> block);
    std::string className() const override { return "NSBlockOperation"; }

protected:
    void main() override;

private:
    std::mutex mutex_;
    std::vector<std::function<void()>> blocks_;
};

// Runs operations on worker threads, at most maxConcurrentOperationCount at a
// time (unlimited when -1), in the order added.
class OperationQueue : public std::enable_shared_from_this<OperationQueue> {
public:
    static std::shared_ptr<OperationQueue> make(std::string name = {});
    static OperationQueue& mainQueue();
    ~OperationQueue();

    const std::string& name() const;
    void setName(std::string name);
    int64_t maxConcurrentOperationCount() const;
    void setMaxConcurrentOperationCount(int64_t count);
    bool isSuspended() const;
    void setSuspended(bool suspended);

    void addOperation(std::shared_ptr<Operation> operation);
    std::shared_ptr<BlockOperation> addOperationWithBlock(std::function<void()> block);
    void cancelAllOperations();
    void waitUntilAllOperationsAreFinished();
    // Operations added and not yet finished, in the order added.
    std::vector<std::shared_ptr<Operation>> operations() const;
    size_t operationCount() const;
    // True when the calling thread is running an operation of this queue
    // (for the main queue: when it is the main thread).
    bool isCurrent() const;

private:
    OperationQueue();
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace fnd
