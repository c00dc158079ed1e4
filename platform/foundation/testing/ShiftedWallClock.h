#pragma once

#include <atomic>
#include <memory>

#include "platform/foundation/Clock.h"

namespace fnd::testing {

// The system clock with its wall time moved by a number of seconds, as a device whose clock was
// set back or forward: Date::now() answers the moved time, while monotonic time and sleeps stay
// the system's, so that delays, time-outs and waits on conditions run as usual.
class ShiftedWallClock final : public Clock {
public:
    Date now() const override { return system_.now().addingTimeInterval(offset_.load()); }
    double monotonicSeconds() const override { return system_.monotonicSeconds(); }
    void sleepFor(double seconds) override { system_.sleepFor(seconds); }

    // Seconds added to the system's wall time (negative: the clock stands behind).
    void setOffset(double seconds) { offset_.store(seconds); }
    double offset() const { return offset_.load(); }

private:
    SystemClock system_;
    std::atomic<double> offset_{0};
};

// Installs a ShiftedWallClock for its life and puts the system clock back at its end.
class ScopedShiftedWallClock {
public:
    explicit ScopedShiftedWallClock(double offsetSeconds = 0)
        : clock_(std::make_shared<ShiftedWallClock>()) {
        clock_->setOffset(offsetSeconds);
        Clock::install(clock_);
    }
    ~ScopedShiftedWallClock() { Clock::install(nullptr); }
    ScopedShiftedWallClock(const ScopedShiftedWallClock&) = delete;
    ScopedShiftedWallClock& operator=(const ScopedShiftedWallClock&) = delete;

    ShiftedWallClock& clock() { return *clock_; }
    // Moves the wall time by `seconds` more (negative: back).
    void move(double seconds) { clock_->setOffset(clock_->offset() + seconds); }

private:
    std::shared_ptr<ShiftedWallClock> clock_;
};

}  // namespace fnd::testing
