#include "platform/foundation/DispatchQueue.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/RunningQueueScope.h"
#include "platform/foundation/TimerScheduler.h"
#include "platform/foundation/WorkerPool.h"

namespace fnd {
namespace {

using detail::RunningQueueScope;

size_t poolPriority(DispatchQueue::Priority priority) {
    return static_cast<size_t>(priority);
}

// Hands a queue's turn to a thread blocked in sync().
class SyncTurn {
public:
    void grant() {
        {
            std::lock_guard lock(mutex_);
            granted_ = true;
        }
        changed_.notify_all();
    }
    // A pool thread that has to wait tells the pool: what grants the turn (a barrier or a
    // drain job ahead of it) may itself need a pool thread.
    void wait() {
        std::unique_lock lock(mutex_);
        if (granted_) {
            return;
        }
        lock.unlock();
        detail::WorkerPool::BlockedScope blocked;
        lock.lock();
        changed_.wait(lock, [this] { return granted_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool granted_ = false;
};

// Calls `fn` when the scope ends, also when the task throws.
template <typename F>
class ScopeExit {
public:
    explicit ScopeExit(F fn) : fn_(std::move(fn)) {}
    ~ScopeExit() { fn_(); }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    F fn_;
};

[[noreturn]] void abortOnSelfSync(const DispatchQueue& queue) {
    std::fprintf(stderr, "fnd: sync() on queue \"%s\" from a task it is running would deadlock\n",
                 queue.label().c_str());
    std::abort();
}

class MainDispatchQueue final : public DispatchQueue {
public:
    MainDispatchQueue() : DispatchQueue("fnd.main") {}

    bool isConcurrent() const override { return false; }
    void async(Task task) override { RunLoop::main().enqueue(std::move(task)); }
    void asyncBarrier(Task task) override { async(std::move(task)); }
    void syncBarrier(const Task& task) override { sync(task); }
    bool isCurrent() const override { return isMainThread(); }

    void sync(const Task& task) override {
        // On the main thread waiting for the loop would never end: run inline.
        if (isMainThread()) {
            task();
            return;
        }
        struct Completion {
            std::mutex mutex;
            std::condition_variable done;
            bool finished = false;
            std::exception_ptr error;
        };
        auto completion = std::make_shared<Completion>();
        RunLoop::main().enqueue([completion, &task] {
            try {
                task();
            } catch (...) {
                completion->error = std::current_exception();
            }
            {
                std::lock_guard lock(completion->mutex);
                completion->finished = true;
            }
            completion->done.notify_all();
        });
        // The main thread's task may wait for work of the pool in turn.
        detail::WorkerPool::BlockedScope blocked;
        std::unique_lock lock(completion->mutex);
        completion->done.wait(lock, [&] { return completion->finished; });
        if (completion->error) {
            std::rethrow_exception(completion->error);
        }
    }
};

// One task at a time, in order. The queue has one owner while any of its work runs: a drain
// job on the worker pool, or a sync() caller running its task on its own thread. `owned_` says
// whether it has one; `items_` (under `mutex_`) holds what waits, counted by `waiting_`.
//
// Taking the queue is an exchange of `owned_`; an idle queue's sync() takes it and gives it
// back without touching the mutex, so an uncontended sync() costs about what locking a mutex
// does. Giving the queue back is "clear `owned_`, then look at `waiting_`", and queueing is
// "count the item, then try to take the queue": with both sequentially consistent, an item
// queued while the owner gives up is always seen by one of the two, and exactly one of them
// takes the queue to run it.
class SerialDispatchQueue final : public DispatchQueue {
public:
    SerialDispatchQueue(std::string label, Priority priority)
        : DispatchQueue(std::move(label)), priority_(priority) {}

    bool isConcurrent() const override { return false; }
    bool isCurrent() const override { return RunningQueueScope::isRunning(this); }
    void asyncBarrier(Task task) override { async(std::move(task)); }
    void syncBarrier(const Task& task) override { sync(task); }

    void async(Task task) override {
        enqueue(Item{std::move(task), nullptr});
        if (tryTake()) {
            scheduleDrain();
        }
    }

    void sync(const Task& task) override {
        if (RunningQueueScope::isRunning(this)) {
            abortOnSelfSync(*this);
        }
        // Nothing waits and nobody owns the queue: run at once. Otherwise wait in line for the
        // owner to hand the queue over.
        if (waiting_.load() != 0 || !tryTake()) {
            auto turn = std::make_shared<SyncTurn>();
            enqueue(Item{nullptr, turn});
            if (tryTake()) {
                scheduleDrain();
            }
            turn->wait();
        }
        ScopeExit release([this] { giveBack(); });
        RunningQueueScope scope(this);
        task();
    }

private:
    struct Item {
        Task task;
        std::shared_ptr<SyncTurn> turn;  // set for a waiting sync() caller
    };

    std::shared_ptr<SerialDispatchQueue> self() {
        return std::static_pointer_cast<SerialDispatchQueue>(shared_from_this());
    }

    void enqueue(Item item) {
        std::lock_guard lock(mutex_);
        items_.push_back(std::move(item));
        waiting_.fetch_add(1);
    }

    // Whether the caller became the queue's owner.
    bool tryTake() { return !owned_.exchange(true); }

    void scheduleDrain() {
        detail::WorkerPool::shared().submit([queue = self()] { queue->drain(); },
                                            poolPriority(priority_));
    }

    // The owner is done: the queue goes idle, unless something waits and nobody else took it
    // meanwhile, in which case a drain job runs what waits.
    void giveBack() {
        owned_.store(false);
        if (waiting_.load() != 0 && tryTake()) {
            scheduleDrain();
        }
    }

    void drain() {
        RunningQueueScope scope(this);
        for (;;) {
            Item item;
            bool took = false;
            {
                std::lock_guard lock(mutex_);
                if (!items_.empty()) {
                    item = std::move(items_.front());
                    items_.pop_front();
                    waiting_.fetch_sub(1);
                    took = true;
                }
            }
            if (!took) {
                // Nothing left: give the queue back, or go on when an item came in meanwhile
                // and this job could take the queue again.
                owned_.store(false);
                if (waiting_.load() != 0 && tryTake()) {
                    continue;
                }
                return;
            }
            if (item.turn) {
                // The sync() caller owns the queue now and gives it back later.
                item.turn->grant();
                return;
            }
            detail::runGuarded(item.task, label().c_str());
        }
    }

    const Priority priority_;
    std::mutex mutex_;
    std::deque<Item> items_;
    std::atomic<size_t> waiting_{0};
    std::atomic<bool> owned_{false};
};

// Tasks run side by side on the worker pool; a barrier starts once every
// earlier task has ended and holds back every later one until it ends.
class ConcurrentDispatchQueue final : public DispatchQueue {
public:
    ConcurrentDispatchQueue(std::string label, Priority priority, bool barriers)
        : DispatchQueue(std::move(label)), priority_(priority), barriers_(barriers) {}

    bool isConcurrent() const override { return true; }
    bool isCurrent() const override { return RunningQueueScope::isRunning(this); }

    void async(Task task) override { submit(std::move(task), false); }
    void asyncBarrier(Task task) override { submit(std::move(task), barriers_); }
    void sync(const Task& task) override { runSync(task, false); }
    void syncBarrier(const Task& task) override {
        if (barriers_ && RunningQueueScope::isRunning(this)) {
            abortOnSelfSync(*this);
        }
        runSync(task, barriers_);
    }

private:
    struct Item {
        Task task;
        bool barrier = false;
        std::shared_ptr<SyncTurn> turn;  // set for a waiting sync() caller
    };

    std::shared_ptr<ConcurrentDispatchQueue> self() {
        return std::static_pointer_cast<ConcurrentDispatchQueue>(shared_from_this());
    }

    void submit(Task task, bool barrier) {
        std::vector<Item> ready;
        {
            std::lock_guard lock(mutex_);
            items_.push_back(Item{std::move(task), barrier, nullptr});
            takeReady(ready);
        }
        launch(ready);
    }

    void runSync(const Task& task, bool barrier) {
        auto turn = std::make_shared<SyncTurn>();
        std::vector<Item> ready;
        {
            std::lock_guard lock(mutex_);
            items_.push_back(Item{nullptr, barrier, turn});
            takeReady(ready);
        }
        launch(ready);
        turn->wait();
        ScopeExit release([this, barrier] { finished(barrier); });
        RunningQueueScope scope(this);
        task();
    }

    // Moves the items allowed to start now into `ready` and counts them as
    // running. Requires mutex_ held.
    void takeReady(std::vector<Item>& ready) {
        while (!items_.empty() && !barrierRunning_) {
            Item& front = items_.front();
            if (front.barrier) {
                if (running_ > 0) {
                    break;
                }
                barrierRunning_ = true;
            } else {
                ++running_;
            }
            ready.push_back(std::move(front));
            items_.pop_front();
        }
    }

    void launch(std::vector<Item>& ready) {
        for (auto& item : ready) {
            if (item.turn) {
                item.turn->grant();
                continue;
            }
            detail::WorkerPool::shared().submit(
                [queue = self(), task = std::move(item.task), barrier = item.barrier] {
                    {
                        RunningQueueScope scope(queue.get());
                        detail::runGuarded(task, queue->label().c_str());
                    }
                    queue->finished(barrier);
                },
                poolPriority(priority_));
        }
    }

    void finished(bool barrier) {
        std::vector<Item> ready;
        {
            std::lock_guard lock(mutex_);
            if (barrier) {
                barrierRunning_ = false;
            } else {
                --running_;
            }
            takeReady(ready);
        }
        launch(ready);
    }

    const Priority priority_;
    const bool barriers_;
    std::mutex mutex_;
    std::deque<Item> items_;
    int running_ = 0;
    bool barrierRunning_ = false;
};

}  // namespace

DispatchQueue& DispatchQueue::main() {
    // Queues that live for the whole process are leaked: worker threads may
    // still use them during exit.
    static auto* queue = new std::shared_ptr<DispatchQueue>(std::make_shared<MainDispatchQueue>());
    return **queue;
}

DispatchQueue& DispatchQueue::global(Priority priority) {
    static auto* queues = [] {
        auto* made = new std::vector<std::shared_ptr<DispatchQueue>>;
        const char* labels[] = {"fnd.global.background", "fnd.global.low", "fnd.global.default",
                                "fnd.global.user-initiated", "fnd.global.high"};
        for (size_t i = 0; i < std::size(labels); ++i) {
            // Global queues ignore barriers, as the platform's do.
            made->push_back(std::make_shared<ConcurrentDispatchQueue>(
                labels[i], static_cast<Priority>(i), false));
        }
        return made;
    }();
    return *(*queues)[poolPriority(priority)];
}

std::shared_ptr<DispatchQueue> DispatchQueue::makeSerial(std::string label) {
    return std::make_shared<SerialDispatchQueue>(std::move(label), Priority::Default);
}

std::shared_ptr<DispatchQueue> DispatchQueue::makeConcurrent(std::string label) {
    return std::make_shared<ConcurrentDispatchQueue>(std::move(label), Priority::Default, true);
}

void DispatchQueue::asyncAfter(double seconds, Task task) {
    // The timer keeps the queue alive until the task has been handed to it.
    detail::TimerScheduler::shared().schedule(
        seconds, [queue = shared_from_this(), task = std::move(task)]() mutable {
            queue->async(std::move(task));
        });
}

}  // namespace fnd
