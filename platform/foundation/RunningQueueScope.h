#pragma once

namespace fnd::detail {

// Marks the calling thread as running a task of `queue` (a dispatch queue or
// an operation queue, told apart by address) while the scope lives. Scopes
// nest, innermost last: a DispatchQueue::sync() runs its task on the
// caller's thread, and an operation that runs the main loop may run further
// tasks inside its own, so several queues can be current at once.
class RunningQueueScope {
public:
    explicit RunningQueueScope(const void* queue) : queue_(queue), outer_(innermost_) {
        innermost_ = this;
    }
    ~RunningQueueScope() { innermost_ = outer_; }
    RunningQueueScope(const RunningQueueScope&) = delete;
    RunningQueueScope& operator=(const RunningQueueScope&) = delete;

    // True when the calling thread is inside a scope of `queue`.
    static bool isRunning(const void* queue) {
        for (const RunningQueueScope* scope = innermost_; scope; scope = scope->outer_) {
            if (scope->queue_ == queue) {
                return true;
            }
        }
        return false;
    }

private:
    // The scopes of a thread are a list through the stack, innermost first: entering and
    // leaving one costs two stores (every synchronous call on a queue makes one).
    static inline thread_local const RunningQueueScope* innermost_ = nullptr;
    const void* queue_;
    const RunningQueueScope* outer_;
};

}  // namespace fnd::detail
