#pragma once

#include <functional>
#include <memory>

namespace fnd {

// A timer on the main run loop: fires `action` after `interval` seconds of
// Clock time, again and again when repeating, until invalidated. Under a
// ManualClock it fires as the clock is advanced and the main queue runs.
// Main thread only.
class Timer : public std::enable_shared_from_this<Timer> {
public:
    using Action = std::function<void(Timer&)>;

    // Makes a timer and schedules it on the main run loop.
    static std::shared_ptr<Timer> scheduledTimer(double interval, bool repeats, Action action);

    double timeInterval() const { return interval_; }
    bool repeats() const { return repeats_; }
    bool isValid() const { return valid_; }
    // Stops the timer for good; a fire already due does not run.
    void invalidate();

    Timer(double interval, bool repeats, Action action);

private:
    void scheduleNext();

    double interval_;
    bool repeats_;
    Action action_;
    bool valid_ = true;
};

}  // namespace fnd
