#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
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
//
// A serial queue's jobs can be kept on one thread by submitting them with the
// queue's Affinity: such a job goes to the thread that ran the queue's last
// job when that thread is idle, and when that thread is still returning from
// a job of the same affinity, it runs the new job next, before it takes any
// other. Only a queue that never runs two of its jobs at once, and starts the
// next only once the last has done its work, may use one. Memory a job's
// results give back then serves the queue's next job: started on another
// thread, the next job would grow another allocator arena instead.
//
// A job that waits for other work of the pool (a sync() waiting for its queue's turn) says so
// with a BlockedScope around the wait. While it waits its thread does not count against
// kMaxThreads, so the job that would end the wait (a barrier, a serial queue's drain) still
// finds a thread when every other one waits too: a thread starts when such a scope begins while
// jobs wait for threads, or when a job comes in later. Threads above kMaxThreads end as soon as
// they find no job, instead of after kIdleSeconds. kThreadLimit bounds them all.
//
// The pool lives for the whole process (never destroyed), so detached threads
// never outlive its mutex.
class WorkerPool {
public:
    static constexpr size_t kPriorities = 5;
    static constexpr size_t kMaxThreads = 64;
    static constexpr size_t kThreadLimit = 512;
    static constexpr double kIdleSeconds = 5.0;

    // Marks the calling pool thread as waiting for other jobs while it lives; on any other
    // thread it does nothing.
    class BlockedScope {
    public:
        BlockedScope();
        ~BlockedScope();
        BlockedScope(const BlockedScope&) = delete;
        BlockedScope& operator=(const BlockedScope&) = delete;

    private:
        bool counted_ = false;
    };

    // Which thread ran a serial queue's jobs; read and written by the pool
    // only, under its lock. Zero stands for none.
    class Affinity {
    private:
        friend class WorkerPool;
        uint64_t lastWorker = 0;
        uint64_t runningWorker = 0;
    };

    static WorkerPool& shared();

    // `priority` runs from 0 (lowest) to kPriorities - 1 (highest).
    void submit(std::function<void()> job, size_t priority,
                std::shared_ptr<Affinity> affinity = nullptr);

    size_t threadCount() const;
    size_t idleThreadCount() const;
    // Threads inside a BlockedScope.
    size_t blockedThreadCount() const;
    // True when no job waits and no thread runs one: every queue built on the
    // pool has finished its work for now.
    bool isIdle() const;

private:
    struct Job {
        std::function<void()> run;
        std::shared_ptr<Affinity> affinity;
    };
    // One thread of the pool, living on its stack.
    struct Worker {
        uint64_t id = 0;
        // Woken when idle and handed a job.
        std::condition_variable wake;
        Job job;
        bool handed = false;
        // A job of the affinity it is returning from, to run next.
        Job next;
        bool hasNext = false;
    };

    WorkerPool() = default;
    void workerLoop();
    // Starts a thread when the limits allow; requires the lock.
    void startThread();
    // Whether another thread may start for a queued job: fewer than kMaxThreads run jobs
    // outside a BlockedScope. Requires the lock.
    bool belowActiveLimit() const;
    bool beginBlocked();
    void endBlocked();
    bool takeJob(Job& job);
    size_t queuedCount() const;
    // Places a job of an affinity on its thread when it can; requires the lock.
    bool handToAffineWorker(Job& job);

    mutable std::mutex mutex_;
    std::array<std::deque<Job>, kPriorities> jobs_;
    // Idle threads, the one idle longest first.
    std::vector<Worker*> idle_;
    // Every thread, idle or not.
    std::vector<Worker*> workers_;
    uint64_t lastWorkerId_ = 0;
    size_t threads_ = 0;
    // Threads started that have not yet taken their first job.
    size_t starting_ = 0;
    size_t blocked_ = 0;
};

// Runs `task`, printing any exception to stderr instead of letting it end the
// thread. `where` names the queue or loop for the message.
void runGuarded(const std::function<void()>& task, const char* where);

}  // namespace fnd::detail
