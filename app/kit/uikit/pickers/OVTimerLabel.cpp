/*
 * Counts down by comparing the clock with a stored end date rather than by adding up ticks, so
 * late ticks do not make the time drift. Starting fixes the end date and queues a chain of delayed
 * blocks that share one validity flag; the end, a stop or a restart clears the flag, and the block
 * still queued then finishes without effect.
 */
#include "app/kit/uikit/pickers/OVTimerLabel.h"

#include <cmath>
#include <cstdio>

#include "platform/foundation/DispatchQueue.h"

namespace orv {

namespace {
// A tick less than this before the end shows zero and stops.
constexpr double kTimerLabelLead = 0.8;
}  // namespace

std::string OVTimerLabel::timeText(double seconds) {
    // Negative times become zero, and minutes run past 59: 3600 gives "60:00".
    const auto whole = static_cast<long long>(std::max(0.0, std::floor(seconds)));
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld", whole / 60, whole % 60);
    return text;
}

bool OVTimerLabel::isCounting() const {
    return timer_ && timer_->valid;
}

void OVTimerLabel::setHidesWhenStopped(bool hides) {
    hidesWhenStopped_ = hides;
    if (hides) {
        applyVisibility();
    }
}

void OVTimerLabel::applyVisibility() {
    if (hidesWhenStopped_) {
        setHidden(!isCounting());
    }
}

void OVTimerLabel::startCounting() {
    // The old chain must be cut off first, or two chains would tick side by side.
    if (timer_) {
        timer_->valid = false;
        timer_.reset();
    }
    timer_ = std::make_shared<Tick>();
    scheduleTick(timer_);
    if (const auto* down = std::get_if<CountDown>(&type_)) {
        endDate_ = fnd::Date::now().addingTimeInterval(down->duration);
    } else {
        endDate_ = std::get<CountDownToDate>(type_).endDate;
    }
    timerFired();
}

void OVTimerLabel::scheduleTick(const std::shared_ptr<Tick>& tick) {
    // The timer holds the label while it counts.
    auto label = self<OVTimerLabel>();
    fnd::DispatchQueue::main().asyncAfter(kTickInterval, [label, tick] {
        if (!tick->valid) {
            return;
        }
        // The next block is queued before this tick runs. If the tick reaches the end, that block
        // finds the flag cleared and lets go of the label.
        label->scheduleTick(tick);
        label->timerFired();
    });
}

void OVTimerLabel::timerFired() {
    if (!endDate_) {
        return;
    }
    // The lead hides small delays: a start at 90 seconds gives 90.8 and shows "01:30", and 89 left
    // gives 89.8 and "01:29". As it is on both sides of the test below, counting stops once the
    // end has passed.
    const double shown = endDate_->timeIntervalSinceDate(fnd::Date::now()) + kTimerLabelLead;
    if (shown < kTimerLabelLead) {
        if (timer_) {
            timer_->valid = false;
        }
        setText(timeText(0));
    } else {
        setText(timeText(shown));
    }
    applyVisibility();
}

void OVTimerLabel::stopCounting() {
    if (timer_) {
        timer_->valid = false;
        timer_.reset();
    }
    setText(timeText(0));
    applyVisibility();
}

void OVTimerLabel::willMoveToWindow(ui::Window* newWindow) {
    ui::Label::willMoveToWindow(newWindow);
    if (newWindow) {
        applyVisibility();
    }
}

}  // namespace orv
