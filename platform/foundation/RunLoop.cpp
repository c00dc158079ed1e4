/*
 * Keeps the main queue and the loops that drain it. Any thread may enqueue: the task goes into the
 * shared state under its mutex, then the condition variable and the optional wake handler are
 * told. The main thread takes tasks one at a time in the order they were added and runs each with
 * the mutex released. The loops differ in what ends them: a stop request, an empty queue, or a
 * condition or deadline.
 */
#include "platform/foundation/RunLoop.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/TimerScheduler.h"
#include "platform/foundation/WorkerPool.h"

namespace fnd {
namespace {

// How long runUntil() sleeps at most before checking its condition again
// when no task arrives (the condition may be changed by another thread).
constexpr auto kConditionPollInterval = std::chrono::milliseconds(2);

// The mutex guards the tasks, the stop flag and the handler; the thread id is atomic, so
// isMainThread() needs no lock.
struct MainLoopState {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> tasks;
    bool stopRequested = false;
    // Shared so that a handler replaced meanwhile stays alive for a caller still running it.
    std::shared_ptr<const std::function<void()>> wakeHandler;
    std::atomic<std::thread::id> mainThread{};
};

MainLoopState& mainLoopState() {
    // Leaked: worker threads may still post to the main queue during exit.
    static MainLoopState* state = new MainLoopState;
    return *state;
}

// Binds the calling thread when no thread is bound yet; the loop functions
// must then be called on the main thread.
void ensureMainThread(MainLoopState& state) {
    std::thread::id none;
    // Swaps only if the id is still the empty one, so an earlier binding stays.
    state.mainThread.compare_exchange_strong(none, std::this_thread::get_id());
    assert(isMainThread() && "the main run loop runs on the main thread only");
}

// Takes the task out under the lock but runs it after unlocking, since a task may enqueue more and
// the mutex is not recursive.
bool runOneMainTask(MainLoopState& state) {
    std::function<void()> task;
    {
        std::lock_guard lock(state.mutex);
        if (state.tasks.empty()) {
            return false;
        }
        task = std::move(state.tasks.front());
        state.tasks.pop_front();
    }
    detail::runGuarded(task, "the main run loop");
    return true;
}

}  // namespace

bool isMainThread() {
    // False on every thread until one is bound, as the empty id equals no running thread's.
    return mainLoopState().mainThread.load() == std::this_thread::get_id();
}

RunLoop& RunLoop::main() {
    static RunLoop* loop = new RunLoop;
    return *loop;
}

void RunLoop::bindCurrentThread() {
    // Replaces an earlier binding, unlike ensureMainThread().
    mainLoopState().mainThread.store(std::this_thread::get_id());
}

void RunLoop::run() {
    auto& state = mainLoopState();
    ensureMainThread(state);
    for (;;) {
        {
            std::unique_lock lock(state.mutex);
            state.wake.wait(lock, [&] { return state.stopRequested || !state.tasks.empty(); });
            // Stop is tested before the tasks, so those still queued wait for a later loop.
            // Clearing the flag makes it end one run() only.
            if (state.stopRequested) {
                state.stopRequested = false;
                return;
            }
        }
        runOneMainTask(state);
    }
}

void RunLoop::stop() {
    auto& state = mainLoopState();
    {
        std::lock_guard lock(state.mutex);
        state.stopRequested = true;
    }
    state.wake.notify_all();
}

int RunLoop::runUntilIdle() {
    auto& state = mainLoopState();
    ensureMainThread(state);
    int count = 0;
    // Goes on until the queue is empty; a task that always enqueues another would keep it from
    // returning.
    while (runOneMainTask(state)) {
        ++count;
    }
    return count;
}

bool RunLoop::runUntil(const std::function<bool()>& condition, double timeoutSeconds) {
    using SteadyClock = std::chrono::steady_clock;
    auto& state = mainLoopState();
    ensureMainThread(state);
    const auto deadline = detail::steadyDeadline(SteadyClock::now(), timeoutSeconds);
    for (;;) {
        if (condition()) {
            return true;
        }
        // The deadline is looked at only when the queue is empty, so ready tasks run even with a
        // timeout of 0.
        if (runOneMainTask(state)) {
            continue;
        }
        const auto now = SteadyClock::now();
        if (now >= deadline) {
            return false;
        }
        std::unique_lock lock(state.mutex);
        // Sleeps for the shorter of the poll interval and the time left: with 1 ms to go it waits
        // 1 ms, not 2. The outcome is ignored because the next round checks everything again.
        state.wake.wait_until(lock, std::min(deadline, now + kConditionPollInterval),
                              [&] { return !state.tasks.empty(); });
    }
}

bool RunLoop::runTasksUntil(const std::function<bool()>& condition, double timeoutSeconds) {
    using SteadyClock = std::chrono::steady_clock;
    auto& state = mainLoopState();
    ensureMainThread(state);
    const auto deadline = detail::steadyDeadline(SteadyClock::now(), timeoutSeconds);
    for (;;) {
        if (runOneMainTask(state)) {
            if (condition()) {
                return true;
            }
            continue;
        }
        std::unique_lock lock(state.mutex);
        // False means the deadline passed with the queue still empty. Otherwise the lock is
        // dropped at the end of the round, before runOneMainTask() takes it again.
        if (!state.wake.wait_until(lock, deadline, [&] { return !state.tasks.empty(); })) {
            return false;
        }
    }
}

void RunLoop::enqueue(std::function<void()> task) {
    auto& state = mainLoopState();
    std::shared_ptr<const std::function<void()>> wakeHandler;
    {
        std::lock_guard lock(state.mutex);
        state.tasks.push_back(std::move(task));
        // Copied under the lock and called after it, so the handler may itself use the loop, for
        // example pendingCount(), without deadlock.
        wakeHandler = state.wakeHandler;
    }
    state.wake.notify_all();
    if (wakeHandler) {
        (*wakeHandler)();
    }
}

// A call already under way on another thread may still be using the old handler after this
// returns, so what it captured must live on.
void RunLoop::setWakeHandler(std::function<void()> handler) {
    auto& state = mainLoopState();
    std::lock_guard lock(state.mutex);
    state.wakeHandler =
        handler ? std::make_shared<const std::function<void()>>(std::move(handler)) : nullptr;
}

size_t RunLoop::pendingCount() const {
    auto& state = mainLoopState();
    std::lock_guard lock(state.mutex);
    // A snapshot that leaves out the task now running, which has already been taken off the queue.
    return state.tasks.size();
}

}  // namespace fnd
