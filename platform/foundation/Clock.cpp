/*
 * Provides the process-wide time source, a clock that reads the system and a clock moved by hand.
 * Date::now() asks Clock::current(), which picks the installed clock or the system one under the
 * slot's mutex and returns a shared owner. The manual clock changes its time under its own mutex,
 * then wakes sleepers or calls listeners after letting go of it.
 */
#include "platform/foundation/Clock.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace fnd {
namespace {

// The installed clock and the system clock. Never destroyed: worker threads and the timer
// thread may still ask for the time while the process exits, and so may objects destroyed at
// exit.
struct ClockSlot {
    std::mutex mutex;
    std::shared_ptr<Clock> installed;
    // Made together with the slot, so current() has a clock to return even when none was ever
    // installed.
    const std::shared_ptr<Clock> system = std::make_shared<SystemClock>();
};

ClockSlot& clockSlot() {
    static ClockSlot* const slot = new ClockSlot;
    return *slot;
}

}  // namespace

std::shared_ptr<Clock> Clock::current() {
    ClockSlot& slot = clockSlot();
    std::lock_guard lock(slot.mutex);
    return slot.installed ? slot.installed : slot.system;
}

void Clock::install(std::shared_ptr<Clock> clock) {
    ClockSlot& slot = clockSlot();
    // Declared outside the locked block so that it outlives the lock: a clock whose destructor
    // asked for the time would otherwise block on this same mutex.
    std::shared_ptr<Clock> previous;
    {
        std::lock_guard lock(slot.mutex);
        previous = std::exchange(slot.installed, std::move(clock));
    }
    // The clock it replaces ends (when nothing else holds it) outside the lock.
}

std::shared_ptr<Clock> Clock::installed() {
    ClockSlot& slot = clockSlot();
    std::lock_guard lock(slot.mutex);
    return slot.installed;
}

Date Date::now() {
    // The clock is held until now() has returned.
    return Clock::current()->now();
}

Date SystemClock::now() const {
    using namespace std::chrono;
    // Whole microseconds are counted first, so finer digits are cut off: 1500000 becomes 1.5
    // seconds.
    auto us = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    return Date(static_cast<double>(us) / 1e6);
}

double SystemClock::monotonicSeconds() const {
    using namespace std::chrono;
    // The steady clock's starting point is arbitrary, so only differences between two readings
    // mean anything.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void SystemClock::sleepFor(double seconds) {
    if (seconds > 0) {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }
}

// The mutex guards every other field. Listeners are kept by id, so they are called in the order
// they were added.
struct ManualClock::State {
    mutable std::mutex mutex;
    std::condition_variable changed;
    double wall = 0;
    double monotonic = 0;
    int nextListener = 1;
    std::map<int, std::function<void()>> listeners;
};

ManualClock::ManualClock(Date start) : state_(std::make_shared<State>()) {
    state_->wall = start.timeIntervalSince1970();
}

Date ManualClock::now() const {
    std::lock_guard lock(state_->mutex);
    return Date(state_->wall);
}

double ManualClock::monotonicSeconds() const {
    std::lock_guard lock(state_->mutex);
    return state_->monotonic;
}

void ManualClock::sleepFor(double seconds) {
    std::unique_lock lock(state_->mutex);
    // The deadline is on the monotonic time: at 5, a sleep of 2 ends once advance() has brought it
    // to 7.
    const double deadline = state_->monotonic + seconds;
    // Waiting releases the mutex so that advance() can get in. The condition is tested first, so a
    // sleep of zero or less returns at once.
    state_->changed.wait(lock, [&] { return state_->monotonic >= deadline; });
}

void ManualClock::advance(double seconds) {
    std::map<int, std::function<void()>> listeners;
    {
        std::lock_guard lock(state_->mutex);
        state_->wall += seconds;
        state_->monotonic += seconds;
        // Listeners are called from a copy, without the lock, so they may read this clock or add
        // and remove listeners. One added meanwhile is first called at the next change.
        listeners = state_->listeners;
    }
    state_->changed.notify_all();
    for (auto& [id, listener] : listeners) {
        listener();
    }
}

// Moves only the wall time. The monotonic time and the sleepers' deadlines stay as they are, so
// there is nobody to wake.
void ManualClock::setNow(Date date) {
    std::map<int, std::function<void()>> listeners;
    {
        std::lock_guard lock(state_->mutex);
        state_->wall = date.timeIntervalSince1970();
        listeners = state_->listeners;
    }
    for (auto& [id, listener] : listeners) {
        listener();
    }
}

int ManualClock::addListener(std::function<void()> listener) {
    std::lock_guard lock(state_->mutex);
    int id = state_->nextListener++;
    state_->listeners[id] = std::move(listener);
    return id;
}

void ManualClock::removeListener(int id) {
    std::lock_guard lock(state_->mutex);
    state_->listeners.erase(id);
}

}  // namespace fnd
