#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace fnd {
class Clock;
}

namespace fnd::detail {

// The point `seconds` after `now`. A delay beyond the clock's range (about
// 292 years of nanoseconds) gives the farthest point the clock can hold,
// never an overflowed one in the past; a negative or NaN delay gives `now`.
std::chrono::steady_clock::time_point steadyDeadline(std::chrono::steady_clock::time_point now,
                                                     double seconds);

// Fires delayed tasks (DispatchQueue::asyncAfter) on the Clock that is
// current when they are scheduled:
// - with a ManualClock, when its advance() passes their deadline (on the
//   advancing thread, through the clock's listener hook);
// - with any other clock, on a timer thread after that much real time.
// Tasks of a ManualClock that has been destroyed are discarded.
class TimerScheduler {
public:
    static TimerScheduler& shared();

    void schedule(double seconds, std::function<void()> fire);

    // How long until the next task of `clock` (a ManualClock) falls due, in
    // the clock's seconds (0 when one is due already); none when it has none.
    std::optional<double> secondsUntilNextTask(const Clock& clock) const;

    // Number of tasks waiting (for every clock).
    size_t pendingCount() const;

    // For the end of the process: drops every waiting task and every task scheduled from now
    // on, and returns once no task is being fired on the timer thread. A task fired while the
    // exit destroys the program's statics would run on destroyed objects. Never called from a
    // timer task.
    void shutDown();

private:
    using SteadyClock = std::chrono::steady_clock;

    struct ManualTimers {
        std::weak_ptr<Clock> clock;
        const Clock* address = nullptr;
        int listenerId = 0;
        // Deadline in the clock's monotonic seconds; equal deadlines keep
        // their scheduling order.
        std::multimap<double, std::function<void()>> entries;
    };

    TimerScheduler() = default;
    void scheduleReal(double seconds, std::function<void()> fire);
    void scheduleManual(const std::shared_ptr<Clock>& clock, double seconds,
                        std::function<void()> fire);
    void fireDueManual(uint64_t group);
    void dropDeadClocks();
    void timerThreadLoop();

    mutable std::mutex mutex_;
    std::condition_variable realChanged_;
    std::multimap<SteadyClock::time_point, std::function<void()>> realEntries_;
    bool timerThreadStarted_ = false;
    bool shutDown_ = false;
    // Tasks the timer thread has taken and is firing; shutDown() waits for none.
    size_t firing_ = 0;
    std::condition_variable firingDone_;
    uint64_t nextGroup_ = 1;
    std::map<uint64_t, ManualTimers> manual_;
};

}  // namespace fnd::detail
