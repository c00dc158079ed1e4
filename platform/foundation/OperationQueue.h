#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/KeyValueObserving.h"
#include "platform/foundation/Object.h"

namespace fnd {

namespace detail {
struct OperationAccess;
}

// The five queue priorities; setQueuePriority rounds other values to one of them.
inline constexpr int64_t kOperationQueuePriorityVeryLow = -8;
inline constexpr int64_t kOperationQueuePriorityLow = -4;
inline constexpr int64_t kOperationQueuePriorityNormal = 0;
inline constexpr int64_t kOperationQueuePriorityHigh = 4;
inline constexpr int64_t kOperationQueuePriorityVeryHigh = 8;

// A unit of work for an OperationQueue, in the manner of the platform's
// operations. Held by std::shared_ptr.
//
// - It runs once. It can be cancelled before or while it runs: a cancelled
//   operation that has not started finishes without running main(); one that
//   runs tests isCancelled() itself.
// - It becomes ready when every dependency has finished (cancelled ones
//   included: they finish too, and a dependant may look at their
//   isCancelled()). A dependency counts as finished once its completion block
//   has returned. Cancelling an operation makes it ready at once, so that a
//   queue can clear it out without waiting for its dependencies.
// - A synchronous operation finishes when main() returns. An asynchronous one
//   (isAsynchronous() true) stays executing after main() returns, until it
//   calls finish(), from any thread.
// - "isReady", "isExecuting", "isFinished", "isCancelled" and "queuePriority"
//   are observable (KeyValueObservable); observers are called on the thread
//   that made the change.
class Operation : public Object, public KeyValueObservable {
public:
    Operation();
    ~Operation() override;
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

    void cancel();
    bool isCancelled() const { return cancelled_.load(); }
    bool isExecuting() const;
    bool isFinished() const;
    // True when every dependency has finished, or once cancelled. A subclass
    // may narrow it; it then announces its own changes of "isReady". Queues
    // call it under their lock: it must not call back into a queue.
    virtual bool isReady() const;
    virtual bool isAsynchronous() const { return false; }

    // Dependencies are held strongly. Adding the operation itself or one that
    // is already a dependency does nothing; a cycle is never ready (until
    // cancelled).
    void addDependency(const std::shared_ptr<Operation>& operation);
    void removeDependency(const std::shared_ptr<Operation>& operation);
    std::vector<std::shared_ptr<Operation>> dependencies() const;

    // Among ready operations a queue starts the higher priority first, and
    // operations of equal priority in the order added. A subclass may return
    // a fixed priority; queues read it when choosing what to start.
    virtual int64_t queuePriority() const { return priority_.load(); }
    // Clamps to the very-low ... very-high range and rounds toward normal to
    // the nearest of the five priorities.
    void setQueuePriority(int64_t priority);

    // Runs the operation on the calling thread (queues call this once it is
    // ready; a direct call does not wait for dependencies). Later calls do
    // nothing.
    void start();
    // Blocks until the operation has finished and its completion block has
    // returned. On the main thread, for an operation of the main operation
    // queue, runs the main loop meanwhile instead of blocking it.
    void waitUntilFinished();

    // Called once on the finishing thread after the operation finished (also
    // when it was skipped as cancelled).
    void setCompletionBlock(std::function<void()> block);

    std::string className() const override { return "NSOperation"; }
    PropertyValue valueForKeyForObservation(const std::string& key) const override;

protected:
    virtual void main() {}
    // Called instead of main() when the operation starts already cancelled, before it is
    // marked finished: a subclass lets go of the work it will never run.
    virtual void skipped() {}
    // Ends an asynchronous operation: it calls this once its work is done,
    // from whatever thread did it. Calls before start(), after the operation
    // finished, or on a synchronous operation (which finishes when main()
    // returns) do nothing.
    void finish();

private:
    friend struct detail::OperationAccess;
    struct State;

    // Marks the operation finished, runs its completion block and tells
    // waiters, dependants and its queue; only the first call counts.
    void complete();
    void refreshReadiness();
    bool dependenciesDone() const;
    // Listeners run once, after the operation finished and its completion
    // block returned. Returns 0 (and keeps nothing) when that already happened.
    uint64_t addFinishListener(std::function<void()> listener);
    void removeFinishListener(uint64_t id);

    std::atomic<bool> cancelled_{false};
    std::atomic<int64_t> priority_{kOperationQueuePriorityNormal};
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
    // A cancelled operation never runs its blocks: they are let go of when it is skipped, so
    // that what they hold (other operations of the same chain among them) is not kept alive
    // by its dependants.
    void skipped() override;

private:
    std::mutex mutex_;
    std::vector<std::function<void()>> blocks_;
};

// Runs operations on worker threads (the main queue: on the main thread), at
// most maxConcurrentOperationCount at a time (unlimited when -1). Whenever a
// slot is free it starts the ready operation of highest queuePriority, the
// earliest added among equals.
//
// An operation belongs to one queue: adding one that is already queued,
// running or finished does nothing. A queue released while it still holds
// unfinished operations lives on until they have finished.
class OperationQueue : public std::enable_shared_from_this<OperationQueue> {
public:
    static std::shared_ptr<OperationQueue> make(std::string name = {});
    static OperationQueue& mainQueue();
    ~OperationQueue();

    const std::string& name() const;
    void setName(std::string name);
    int64_t maxConcurrentOperationCount() const;
    void setMaxConcurrentOperationCount(int64_t count);
    // A suspended queue starts nothing; running operations go on.
    bool isSuspended() const;
    void setSuspended(bool suspended);

    void addOperation(std::shared_ptr<Operation> operation);
    std::shared_ptr<BlockOperation> addOperationWithBlock(std::function<void()> block);
    // Cancels every unfinished operation. Those not yet started finish without
    // running as soon as the queue gets to them (at once while it has free
    // slots; a suspended queue holds them until resumed).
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
