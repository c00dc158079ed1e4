/*
 * Counts taps across touch callbacks. touchesBegan keeps the peak finger count, and touchesEnded
 * judges the tap once every tracked finger has lifted: it recognises, fails or starts a timed wait
 * for the next tap. A pending wait is not cancelled but outdated, by raising waitGeneration_.
 */
#include "platform/ui/TapGestureRecognizer.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Touch.h"

namespace ui {

void TapGestureRecognizer::touchesBegan(const TouchSet& touches) {
    GestureRecognizer::touchesBegan(touches);
    ++waitGeneration_;  // a tap came in time
    mostTouches_ = std::max(mostTouches_, trackedTouches().size());
    if (mostTouches_ > static_cast<size_t>(touchesRequired_)) {
        setState(GestureRecognizerState::Failed);
    }
}

bool TapGestureRecognizer::movedTooFar(const TouchSet& touches) const {
    for (const auto& touch : touches) {
        const fnd::Point now = touch->windowLocation();
        const fnd::Point start = touch->startLocationInWindow();
        // Straight-line distance from the start, not path length: an offset of (6, 8) gives
        // exactly 10 and still passes.
        if (std::hypot(now.x - start.x, now.y - start.y) > kAllowableMovement) {
            return true;
        }
    }
    return false;
}

void TapGestureRecognizer::touchesMoved(const TouchSet& touches) {
    GestureRecognizer::touchesMoved(touches);
    if (movedTooFar(touches)) {
        setState(GestureRecognizerState::Failed);
    }
}

void TapGestureRecognizer::touchesEnded(const TouchSet& touches) {
    GestureRecognizer::touchesEnded(touches);
    if (movedTooFar(touches)) {
        setState(GestureRecognizerState::Failed);
        return;
    }
    // A gesture that already failed, say from an extra finger, must not count a tap when its
    // fingers lift.
    if (state() != GestureRecognizerState::Possible) {
        return;
    }
    const bool allLifted =
        std::all_of(trackedTouches().begin(), trackedTouches().end(),
                    [](const auto& touch) { return touch->phase() == TouchPhase::Ended; });
    if (!allLifted) {
        return;
    }
    // Catches too few fingers, such as one when two are required.
    if (mostTouches_ != static_cast<size_t>(touchesRequired_)) {
        setState(GestureRecognizerState::Failed);
        return;
    }
    // The next tap must count its own fingers from zero.
    mostTouches_ = 0;
    if (++taps_ >= tapsRequired_) {
        setState(GestureRecognizerState::Recognized);
        return;
    }
    failLaterUnlessTappedAgain();
}

void TapGestureRecognizer::failLaterUnlessTappedAgain() {
    const uint64_t generation = ++waitGeneration_;
    // Held weakly so that the queued block does not keep the recognizer alive.
    std::weak_ptr<TapGestureRecognizer> weak = self<TapGestureRecognizer>();
    fnd::DispatchQueue::main().asyncAfter(kMaximumTapInterval, [weak, generation] {
        auto recognizer = weak.lock();
        if (recognizer && recognizer->waitGeneration_ == generation &&
            recognizer->state() == GestureRecognizerState::Possible) {
            recognizer->setState(GestureRecognizerState::Failed);
        }
    });
}

void TapGestureRecognizer::reset() {
    GestureRecognizer::reset();
    taps_ = 0;
    mostTouches_ = 0;
    // Without this, a wait from the previous gesture could fail the next one.
    ++waitGeneration_;
}

}  // namespace ui
