/*
 * Runs tasks after a delay, on real time or on a ManualClock, depending on which clock is
 * installed when they are scheduled. Real tasks wait in a queue ordered by deadline that one
 * detached thread empties; manual tasks wait in a group per clock, looked through when that
 * clock's listener calls or a new task is added. Both sorts share one mutex: due tasks are moved
 * out under it and run after it is released, so a task may schedule another. After `shutDown`, new
 * tasks are dropped.
 */
#include "platform/foundation/TimerScheduler.h"

#include <thread>
#include <type_traits>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/WorkerPool.h"

namespace fnd::detail {

std::chrono::steady_clock::time_point steadyDeadline(std::chrono::steady_clock::time_point now,
                                                     double seconds) {
    using Duration = std::chrono::steady_clock::duration;
    static_assert(std::is_same_v<Duration::period, std::nano>);
    // Written as a negation so that NaN counts as no delay, as zero and negatives do.
    if (!(seconds > 0)) {
        return now;
    }
    // Below 2^63 nanoseconds, where every double converts to int64 exactly.
    constexpr double kLongestNanoseconds = 9.2e18;
    const double nanoseconds = seconds * 1e9;
    const auto farthest = std::chrono::steady_clock::time_point::max();
    // 1e10 seconds is 1e19 nanoseconds, past the limit, so it and infinity give the farthest time
    // point.
    if (!(nanoseconds < kLongestNanoseconds)) {
        return farthest;
    }
    const Duration delay(static_cast<Duration::rep>(nanoseconds));
    // Compared with the room left before adding, since the sum itself could overflow.
    return delay >= farthest - now ? farthest : now + delay;
}

TimerScheduler& TimerScheduler::shared() {
    // Leaked: the timer thread is detached and waits on this object.
    static TimerScheduler* scheduler = new TimerScheduler;
    return *scheduler;
}

void TimerScheduler::schedule(double seconds, std::function<void()> fire) {
    auto clock = Clock::installed();
    if (clock && dynamic_cast<ManualClock*>(clock.get())) {
        scheduleManual(clock, seconds, std::move(fire));
    } else {
        scheduleReal(seconds, std::move(fire));
    }
}

size_t TimerScheduler::pendingCount() const {
    std::lock_guard lock(mutex_);
    size_t count = realEntries_.size();
    for (const auto& [id, group] : manual_) {
        count += group.entries.size();
    }
    return count;
}

void TimerScheduler::scheduleReal(double seconds, std::function<void()> fire) {
    const auto deadline = steadyDeadline(SteadyClock::now(), seconds);
    {
        std::lock_guard lock(mutex_);
        if (shutDown_) {
            return;
        }
        realEntries_.emplace(deadline, std::move(fire));
        if (!timerThreadStarted_) {
            timerThreadStarted_ = true;
            std::thread([this] { timerThreadLoop(); }).detach();
        }
    }
    // Wakes the thread even from a timed sleep: while it waits for a task 10 seconds off, it must
    // notice a new one due in 1.
    realChanged_.notify_all();
}

void TimerScheduler::timerThreadLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (realEntries_.empty()) {
            realChanged_.wait(lock);
            continue;
        }
        const auto first = realEntries_.begin()->first;
        // Every wake goes back to the top, as it may be spurious or an earlier task may have
        // arrived.
        if (SteadyClock::now() < first) {
            realChanged_.wait_until(lock, first);
            continue;
        }
        std::vector<std::function<void()>> due;
        const auto now = SteadyClock::now();
        while (!realEntries_.empty() && realEntries_.begin()->first <= now) {
            due.push_back(std::move(realEntries_.begin()->second));
            realEntries_.erase(realEntries_.begin());
        }
        // Raised before the lock is released, so `shutDown` cannot find the queue empty and miss
        // tasks about to run.
        ++firing_;
        lock.unlock();
        for (auto& fire : due) {
            runGuarded(fire, "the timer thread");
        }
        // Destroys the tasks, with what they captured, outside the lock and before `firing_`
        // drops, so `shutDown` waits for that too.
        due.clear();
        lock.lock();
        if (--firing_ == 0) {
            firingDone_.notify_all();
        }
    }
}

// Drops the waiting tasks, then waits for those the timer thread is running; called from such a
// task, it would wait for itself. Manual tasks being run are not waited for, and the timer thread
// lives on with nothing to do.
void TimerScheduler::shutDown() {
    std::multimap<SteadyClock::time_point, std::function<void()>> droppedReal;
    std::vector<std::multimap<double, std::function<void()>>> droppedManual;
    {
        std::unique_lock lock(mutex_);
        shutDown_ = true;
        droppedReal.swap(realEntries_);
        for (auto& [group, timers] : manual_) {
            droppedManual.push_back(std::move(timers.entries));
            // Cleared because a moved-from map's content is unspecified; the group stays, as its
            // clock's listener still refers to it by id.
            timers.entries.clear();
        }
        firingDone_.wait(lock, [this] { return firing_ == 0; });
    }
    realChanged_.notify_all();
    // The dropped tasks (and what they hold) go here, outside the lock.
}

void TimerScheduler::dropDeadClocks() {
    for (auto it = manual_.begin(); it != manual_.end();) {
        it = it->second.clock.expired() ? manual_.erase(it) : std::next(it);
    }
}

void TimerScheduler::scheduleManual(const std::shared_ptr<Clock>& clock, double seconds,
                                    std::function<void()> fire) {
    auto* manualClock = static_cast<ManualClock*>(clock.get());
    uint64_t group = 0;
    {
        std::lock_guard lock(mutex_);
        if (shutDown_) {
            return;
        }
        // Must come before the search: a new clock can be allocated at a dead one's address and
        // would match its group.
        dropDeadClocks();
        for (auto& [id, timers] : manual_) {
            if (timers.address == clock.get()) {
                group = id;
                break;
            }
        }
        if (group == 0) {
            group = nextGroup_++;
            auto& timers = manual_[group];
            timers.clock = clock;
            timers.address = clock.get();
            // The listener holds no reference to the clock: the clock owns it.
            timers.listenerId = manualClock->addListener([this, group] { fireDueManual(group); });
        }
        // Deadlines are readings of the manual clock: at 5 with a delay of 2, the task is due at
        // 7.
        const double deadline = manualClock->monotonicSeconds() + (seconds > 0 ? seconds : 0.0);
        manual_[group].entries.emplace(deadline, std::move(fire));
    }
    // A task due already (no delay, or the clock moved meanwhile) fires now.
    fireDueManual(group);
}

std::optional<double> TimerScheduler::secondsUntilNextTask(const Clock& clock) const {
    // Read before taking the lock: the clock calls its listeners, which take it, under its own.
    const double now = clock.monotonicSeconds();
    std::lock_guard lock(mutex_);
    for (const auto& [id, timers] : manual_) {
        if (timers.address != &clock || timers.entries.empty()) {
            continue;
        }
        const double wait = timers.entries.begin()->first - now;
        return wait > 0 ? wait : 0.0;
    }
    return std::nullopt;
}

void TimerScheduler::fireDueManual(uint64_t group) {
    std::vector<std::function<void()>> due;
    {
        std::lock_guard lock(mutex_);
        auto it = manual_.find(group);
        if (it == manual_.end()) {
            return;
        }
        // A clock that is gone cannot reach any deadline, so its tasks are dropped unfired.
        auto clock = it->second.clock.lock();
        if (!clock) {
            manual_.erase(it);
            return;
        }
        const double now = clock->monotonicSeconds();
        auto& entries = it->second.entries;
        // Taken in deadline order; tasks with equal deadlines keep the order they were added in.
        while (!entries.empty() && entries.begin()->first <= now) {
            due.push_back(std::move(entries.begin()->second));
            entries.erase(entries.begin());
        }
    }
    for (auto& fire : due) {
        runGuarded(fire, "a clock listener");
    }
}

}  // namespace fnd::detail
