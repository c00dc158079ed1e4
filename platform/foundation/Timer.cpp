#include "platform/foundation/Timer.h"

#include <algorithm>

#include "platform/foundation/DispatchQueue.h"

namespace fnd {

Timer::Timer(double interval, bool repeats, Action action)
    : interval_(std::max(interval, 0.0001)), repeats_(repeats), action_(std::move(action)) {}

std::shared_ptr<Timer> Timer::scheduledTimer(double interval, bool repeats, Action action) {
    auto timer = std::make_shared<Timer>(interval, repeats, std::move(action));
    timer->scheduleNext();
    return timer;
}

void Timer::invalidate() {
    valid_ = false;
    action_ = nullptr;
}

void Timer::scheduleNext() {
    // The run loop holds the timer while it is scheduled, as the platform's does.
    DispatchQueue::main().asyncAfter(interval_, [self = shared_from_this()] {
        if (!self->valid_) {
            return;
        }
        if (!self->repeats_) {
            self->valid_ = false;
        } else {
            self->scheduleNext();
        }
        // Keep the action alive while it runs: it may invalidate the timer.
        auto action = self->action_;
        if (action) {
            action(*self);
        }
        if (!self->repeats_) {
            self->action_ = nullptr;
        }
    });
}

}  // namespace fnd
