#pragma once

namespace fnd::detail {

// Marks the calling thread as running a task of `queue` (a dispatch queue or
// an operation queue, told apart by address) while the scope lives. Scopes
// nest, innermost last: a DispatchQueue::sync() runs its task on the
// caller's thread, and an operation that runs the main loop may run further
// tasks inside its own, so several queues can be current at once.
class RunningQueueScope {
public:
    explicit RunningQueueScope(const void* queue);
    ~RunningQueueScope();
    RunningQueueScope(const RunningQueueScope&) = delete;
    RunningQueueScope& operator=(const RunningQueueScope&) = delete;

    // True when the calling thread is inside a scope of `queue`.
    static bool isRunning(const void* queue);

private:
    // The scopes of a thread are a list through the stack, innermost first: entering and
    // leaving one costs two stores (every synchronous call on a queue makes one).
    const void* queue_;
    const RunningQueueScope* outer_;
};

}  // namespace fnd::detail
