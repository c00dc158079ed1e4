/*
 * Turns touch callbacks and one delayed main-queue task into the states of a press. The touch that
 * brings the count to the required number arms the task, which moves the recognizer to Began if it
 * is still Possible when the delay ends; later moves and lifts then give Changed and Ended. The
 * generation counter ties each task to the press that armed it.
 */
#include "platform/ui/LongPressGestureRecognizer.h"

#include <cmath>

#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Touch.h"

namespace ui {

void LongPressGestureRecognizer::touchesBegan(const TouchSet& touches) {
    GestureRecognizer::touchesBegan(touches);
    if (state() != GestureRecognizerState::Possible) {
        return;
    }
    const auto count = static_cast<int64_t>(trackedTouches().size());
    if (count > touchesRequired_) {
        setState(GestureRecognizerState::Failed);
        return;
    }
    if (count < touchesRequired_) {
        return;
    }
    // The queued task is not cancelled when a press is over. If it was armed with 1 and reset()
    // has since made the counter 2, it does nothing, even when a new press is Possible by then.
    const uint64_t generation = ++pressGeneration_;
    std::weak_ptr<LongPressGestureRecognizer> weak = self<LongPressGestureRecognizer>();
    fnd::DispatchQueue::main().asyncAfter(minimumPressDuration_, [weak, generation] {
        auto recognizer = weak.lock();
        if (recognizer && recognizer->pressGeneration_ == generation &&
            recognizer->state() == GestureRecognizerState::Possible) {
            recognizer->setState(GestureRecognizerState::Began);
        }
    });
}

void LongPressGestureRecognizer::touchesMoved(const TouchSet& touches) {
    GestureRecognizer::touchesMoved(touches);
    if (state() == GestureRecognizerState::Began || state() == GestureRecognizerState::Changed) {
        setState(GestureRecognizerState::Changed);
        return;
    }
    for (const auto& touch : touches) {
        const fnd::Point now = touch->windowLocation();
        const fnd::Point start = touch->startLocationInWindow();
        // Measured from where the touch started, so slow drift adds up. With the default of 10, an
        // offset of (6, 8) still passes and (8, 8) fails.
        if (std::hypot(now.x - start.x, now.y - start.y) > allowableMovement_) {
            setState(GestureRecognizerState::Failed);
            return;
        }
    }
}

void LongPressGestureRecognizer::touchesEnded(const TouchSet& touches) {
    GestureRecognizer::touchesEnded(touches);
    if (state() == GestureRecognizerState::Began || state() == GestureRecognizerState::Changed) {
        setState(GestureRecognizerState::Ended);
    } else {
        setState(GestureRecognizerState::Failed);
    }
}

void LongPressGestureRecognizer::reset() {
    GestureRecognizer::reset();
    ++pressGeneration_;
}

}  // namespace ui
