/*
 * Builds block operations whose work can be skipped by cancelling or held back by a wait. Each
 * factory wraps the caller's block in a closure that gets a weak reference to its own operation,
 * locks it at run time and calls the block only if the operation still exists and is not
 * cancelled. Except for blockOperationWithDelay(), which leaves queueing to the caller, they add
 * the operation to the given queue before returning it.
 */
#include "app/core/foundation/objects/OVDelayedOperations.h"

#include <cmath>
#include <utility>

#include "platform/foundation/Clock.h"
#include "platform/foundation/OperationQueue.h"

namespace orv {

using fnd::BlockOperation;

namespace {

// A weak reference whose operation is gone locks to null, which counts as not live, just like a
// cancelled one.
bool isLive(const std::shared_ptr<BlockOperation>& operation) {
    return operation && !operation->isCancelled();
}

// An operation whose execution block gets a weak reference to the operation itself.
std::shared_ptr<BlockOperation> makeOperation(
    std::function<void(const std::weak_ptr<BlockOperation>&)> body) {
    auto operation = std::make_shared<BlockOperation>();
    std::weak_ptr<BlockOperation> weak = operation;
    // The operation owns this closure, so capturing it strongly would form a cycle that is never
    // freed.
    operation->addExecutionBlock([weak, body = std::move(body)] { body(weak); });
    return operation;
}

}  // namespace

std::shared_ptr<BlockOperation> addCancellableOperationWithBlock(fnd::OperationQueue& queue,
                                                                 OVOperationBlock block) {
    auto operation = makeOperation([block = std::move(block)](const auto& weak) {
        auto self = weak.lock();
        if (isLive(self) && block) {
            block(self);
        }
    });
    queue.addOperation(operation);
    return operation;
}

std::shared_ptr<BlockOperation> addCancellableOperationWithBlock(fnd::OperationQueue& queue,
                                                                 OVOperationBlock block,
                                                                 double delay) {
    auto operation = makeOperation([block = std::move(block), delay](const auto& weak) {
        if (!isLive(weak.lock())) {
            return;
        }
        if (delay > 0) {
            fnd::Clock::current()->sleepFor(delay);
        }
        // Locked and tested afresh, because the operation may have been cancelled during the
        // sleep.
        auto self = weak.lock();
        if (isLive(self) && block) {
            block(self);
        }
    });
    queue.addOperation(operation);
    return operation;
}

std::shared_ptr<BlockOperation> blockOperationWithDelay(double delay, OVOperationBlock block) {
    // Read here and not inside the closure, so that time spent queued counts towards the delay.
    const double created = fnd::Clock::current()->monotonicSeconds();
    return makeOperation([block = std::move(block), delay, created](const auto& weak) {
        const double elapsed = fnd::Clock::current()->monotonicSeconds() - created;
        // With a delay of 3 started 1.5 s after creation, 1.5 s are left and the wait is 1 s;
        // started after 5 s, the delay is already over.
        if (delay >= elapsed) {
            // Whole seconds only: a remainder under one second is no wait.
            const double wait = std::floor(delay - elapsed);
            if (wait >= 1) {
                fnd::Clock::current()->sleepFor(wait);
            }
        }
        auto self = weak.lock();
        if (isLive(self) && block) {
            block(self);
        }
    });
}

std::shared_ptr<BlockOperation> addOperationWithDelay(fnd::OperationQueue& queue, double delay,
                                                      OVOperationBlock block) {
    auto operation = blockOperationWithDelay(delay, std::move(block));
    queue.addOperation(operation);
    return operation;
}

}  // namespace orv
