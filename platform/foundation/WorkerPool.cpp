#include "platform/foundation/WorkerPool.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <system_error>
#include <thread>

namespace fnd::detail {

WorkerPool& WorkerPool::shared() {
    // Leaked on purpose: worker threads are detached and may still wait on
    // the pool's condition variable while the process exits.
    static WorkerPool* pool = new WorkerPool;
    return *pool;
}

size_t WorkerPool::queuedCount() const {
    size_t count = 0;
    for (const auto& queue : jobs_) {
        count += queue.size();
    }
    return count;
}

void WorkerPool::submit(std::function<void()> job, size_t priority) {
    if (priority >= kPriorities) {
        priority = kPriorities - 1;
    }
    std::unique_lock lock(mutex_);
    if (!idle_.empty()) {
        IdleWorker* worker = idle_.back();
        idle_.pop_back();
        worker->job = std::move(job);
        worker->handed = true;
        // Notified under the lock: the worker's record lives on its stack and
        // may be gone as soon as the lock is released.
        worker->wake.notify_one();
        return;
    }
    jobs_[priority].push_back(std::move(job));
    // Every queued job needs a free thread of its own; otherwise a job could
    // wait behind one that blocks until this job has run.
    if (threads_ < kMaxThreads) {
        try {
            std::thread([this] { workerLoop(); }).detach();
            ++threads_;
        } catch (const std::system_error& error) {
            std::fprintf(stderr, "fnd: cannot start a worker thread: %s\n", error.what());
        }
    }
}

bool WorkerPool::takeJob(std::function<void()>& job) {
    for (size_t i = kPriorities; i-- > 0;) {
        if (!jobs_[i].empty()) {
            job = std::move(jobs_[i].front());
            jobs_[i].pop_front();
            return true;
        }
    }
    return false;
}

void WorkerPool::workerLoop() {
    const auto idleLimit = std::chrono::duration<double>(kIdleSeconds);
    std::unique_lock lock(mutex_);
    IdleWorker self;
    for (;;) {
        std::function<void()> job;
        if (!takeJob(job)) {
            idle_.push_back(&self);
            if (!self.wake.wait_for(lock, idleLimit, [&] { return self.handed; })) {
                // Not handed a job in time: still in the idle list, leave it and end.
                std::erase(idle_, &self);
                --threads_;
                return;
            }
            self.handed = false;
            job = std::move(self.job);
            self.job = nullptr;
        }
        lock.unlock();
        runGuarded(job, "worker thread");
        job = nullptr;  // destroy captures outside the lock
        lock.lock();
    }
}

size_t WorkerPool::threadCount() const {
    std::lock_guard lock(mutex_);
    return threads_;
}

size_t WorkerPool::idleThreadCount() const {
    std::lock_guard lock(mutex_);
    return idle_.size();
}

bool WorkerPool::isIdle() const {
    std::lock_guard lock(mutex_);
    return queuedCount() == 0 && idle_.size() == threads_;
}

void runGuarded(const std::function<void()>& task, const char* where) {
    try {
        task();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "fnd: uncaught exception on %s: %s\n", where, error.what());
    } catch (...) {
        std::fprintf(stderr, "fnd: uncaught exception on %s\n", where);
    }
}

}  // namespace fnd::detail
