#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace fnd::detail {

// The threads behind every non-main dispatch queue and operation queue.
//
// A job never waits for a thread while fewer than kMaxThreads exist: when all
// threads are busy (or blocked inside a job) a new one starts. Threads that
// stay idle for kIdleSeconds end. Higher priorities are taken first.
// The pool lives for the whole process (never destroyed), so detached threads
// never outlive its mutex.
class WorkerPool {
public:
    static constexpr size_t kPriorities = 5;
    static constexpr size_t kMaxThreads = 64;
    static constexpr double kIdleSeconds = 5.0;

    static WorkerPool& shared();

    // `priority` runs from 0 (lowest) to kPriorities - 1 (highest).
    void submit(std::function<void()> job, size_t priority);

    size_t threadCount() const;
    size_t idleThreadCount() const;
    // True when no job waits and no thread runs one: every queue built on the
    // pool has finished its work for now.
    bool isIdle() const;

private:
    WorkerPool() = default;
    void workerLoop();
    bool takeJob(std::function<void()>& job);
    size_t queuedCount() const;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::array<std::deque<std::function<void()>>, kPriorities> jobs_;
    size_t threads_ = 0;
    size_t idle_ = 0;
};

// Runs `task`, printing any exception to stderr instead of letting it end the
// thread. `where` names the queue or loop for the message.
void runGuarded(const std::function<void()>& task, const char* where);

}  // namespace fnd::detail
