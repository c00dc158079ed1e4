#include "platform/foundation/WorkerPool.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <system_error>
#include <thread>

namespace fnd::detail {
namespace {

// Set on the pool's own threads: only their waits can keep a job from a thread.
thread_local bool tlsPoolThread = false;

}  // namespace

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

void WorkerPool::submit(std::function<void()> run, size_t priority,
                        std::shared_ptr<Affinity> affinity) {
    if (priority >= kPriorities) {
        priority = kPriorities - 1;
    }
    Job job{std::move(run), std::move(affinity)};
    std::unique_lock lock(mutex_);
    if (job.affinity && handToAffineWorker(job)) {
        return;
    }
    if (!idle_.empty()) {
        Worker* worker = idle_.back();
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
    if (belowActiveLimit()) {
        startThread();
    }
}

bool WorkerPool::belowActiveLimit() const {
    return threads_ - blocked_ < kMaxThreads && threads_ < kThreadLimit;
}

void WorkerPool::startThread() {
    try {
        std::thread([this] { workerLoop(); }).detach();
        ++threads_;
        ++starting_;
    } catch (const std::system_error& error) {
        std::fprintf(stderr, "fnd: cannot start a worker thread: %s\n", error.what());
    }
}

bool WorkerPool::beginBlocked() {
    if (!tlsPoolThread) {
        return false;
    }
    std::lock_guard lock(mutex_);
    ++blocked_;
    // Jobs already waiting for a thread (more than the threads on their way to them) would
    // otherwise wait until this one is done, which may need one of them to run first.
    if (queuedCount() > starting_ && belowActiveLimit()) {
        startThread();
    }
    return true;
}

void WorkerPool::endBlocked() {
    std::lock_guard lock(mutex_);
    --blocked_;
}

WorkerPool::BlockedScope::BlockedScope() : counted_(shared().beginBlocked()) {}

WorkerPool::BlockedScope::~BlockedScope() {
    if (counted_) {
        shared().endBlocked();
    }
}

bool WorkerPool::handToAffineWorker(Job& job) {
    Affinity& affinity = *job.affinity;
    if (affinity.runningWorker != 0) {
        // Still returning from the affinity's last job: it runs this one next.
        for (Worker* worker : workers_) {
            if (worker->id == affinity.runningWorker && !worker->hasNext) {
                worker->next = std::move(job);
                worker->hasNext = true;
                return true;
            }
        }
        return false;
    }
    for (auto it = idle_.begin(); it != idle_.end(); ++it) {
        Worker* worker = *it;
        if (worker->id == affinity.lastWorker) {
            idle_.erase(it);
            worker->job = std::move(job);
            worker->handed = true;
            worker->wake.notify_one();
            return true;
        }
    }
    return false;
}

bool WorkerPool::takeJob(Job& job) {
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
    tlsPoolThread = true;
    std::unique_lock lock(mutex_);
    --starting_;
    Worker self;
    self.id = ++lastWorkerId_;
    workers_.push_back(&self);
    for (;;) {
        Job job;
        if (self.hasNext) {
            job = std::move(self.next);
            self.next = Job{};
            self.hasNext = false;
        } else if (!takeJob(job)) {
            if (threads_ - blocked_ > kMaxThreads) {
                // Started while others waited, and more than enough now that they run again.
                std::erase(workers_, &self);
                --threads_;
                return;
            }
            idle_.push_back(&self);
            if (!self.wake.wait_for(lock, idleLimit, [&] { return self.handed; })) {
                // Not handed a job in time: still in the idle list, leave it and end.
                std::erase(idle_, &self);
                std::erase(workers_, &self);
                --threads_;
                return;
            }
            self.handed = false;
            job = std::move(self.job);
            self.job = Job{};
        }
        if (job.affinity) {
            job.affinity->lastWorker = self.id;
            job.affinity->runningWorker = self.id;
        }
        lock.unlock();
        runGuarded(job.run, "worker thread");
        job.run = nullptr;  // destroy captures outside the lock
        lock.lock();
        if (job.affinity && job.affinity->runningWorker == self.id) {
            job.affinity->runningWorker = 0;
        }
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

size_t WorkerPool::blockedThreadCount() const {
    std::lock_guard lock(mutex_);
    return blocked_;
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
