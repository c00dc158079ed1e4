#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace fnd::detail {

// The threads behind every non-main dispatch queue and operation queue.
//
// A job never waits for a thread while fewer than kMaxThreads exist: when all
// threads are busy (or blocked inside a job) a new one starts. A job submitted
// while threads are idle goes to the thread that became idle last, whose
// caches and allocator memory are the warmest; threads that stay idle for
// kIdleSeconds end (with that order, the ones left idle longest). Jobs that
// find no idle thread wait in queues, higher priorities taken first.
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
    // An idle thread waiting for a job handed to it.
    struct IdleWorker {
        std::condition_variable wake;
        std::function<void()> job;
        bool handed = false;
    };

    WorkerPool() = default;
    void workerLoop();
    bool takeJob(std::function<void()>& job);
    size_t queuedCount() const;

    mutable std::mutex mutex_;
    std::array<std::deque<std::function<void()>>, kPriorities> jobs_;
    // Idle threads, the one idle longest first.
    std::vector<IdleWorker*> idle_;
    size_t threads_ = 0;
};

// Runs `task`, printing any exception to stderr instead of letting it end the
// thread. `where` names the queue or loop for the message.
void runGuarded(const std::function<void()>& task, const char* where);

}  // namespace fnd::detail
