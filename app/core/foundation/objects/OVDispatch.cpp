/*
 * Hands blocks to the main queue or to a global queue of fixed priority, at once or after a delay
 * in seconds. An empty block is dropped before any queue is touched. The asynchronous forms own
 * their block and move it into the queue, while the synchronous one only borrows it, since it does
 * not return until the block has run.
 */
#include "app/core/foundation/objects/OVDispatch.h"

#include <utility>

#include "platform/foundation/DispatchQueue.h"

namespace orv {

using fnd::DispatchQueue;

void dispatchSyncOnMainQueue(const std::function<void()>& block) {
    if (!block) {
        return;
    }
    // Queueing from the main thread onto its own queue would wait for itself.
    if (fnd::isMainThread()) {
        block();
        return;
    }
    // Blocks the calling thread until the main queue gets to the block, so the caller must not
    // hold a lock the main thread may be waiting for.
    DispatchQueue::main().sync(block);
}

void dispatchAsyncOnMainQueue(std::function<void()> block) {
    if (block) {
        DispatchQueue::main().async(std::move(block));
    }
}

void dispatchAfterOnMainQueue(double delay, std::function<void()> block) {
    if (block) {
        DispatchQueue::main().asyncAfter(delay, std::move(block));
    }
}

void dispatchAfterOnGlobalQueue(double delay, std::function<void()> block) {
    if (block) {
        DispatchQueue::global(DispatchQueue::Priority::Default).asyncAfter(delay, std::move(block));
    }
}

void dispatchAfterOnHighPriorityQueue(double delay, std::function<void()> block) {
    if (block) {
        DispatchQueue::global(DispatchQueue::Priority::High).asyncAfter(delay, std::move(block));
    }
}

void dispatchAsyncOnBackgroundQueue(std::function<void()> block) {
    if (block) {
        DispatchQueue::global(DispatchQueue::Priority::Background).async(std::move(block));
    }
}

void dispatchAsyncOnUserInitiatedQueue(std::function<void()> block) {
    if (block) {
        DispatchQueue::global(DispatchQueue::Priority::UserInitiated).async(std::move(block));
    }
}

}  // namespace orv
