/*
 * Follows a drag in window coordinates and converts to a view's space only when asked. A
 * touch-down stores the origin, each move updates the last point and the velocity, and the state
 * goes from Possible to Began, Changed and Ended, or to Failed. Translation is the last point
 * minus the origin, so setTranslation() works by shifting the origin and leaves the velocity
 * alone.
 */
#include "platform/ui/PanGestureRecognizer.h"

#include <cmath>

#include "platform/ui/Animation.h"
#include "platform/ui/Touch.h"
#include "platform/ui/Window.h"

namespace ui {
namespace {
// A finger that rested this long before lifting has no velocity left.
constexpr double kRestingTime = 0.1;
}  // namespace

fnd::Point PanGestureRecognizer::currentPoint() const {
    return locationInView(nullptr);
}

// Converts both ends of the vector and subtracts, so the view's position cancels out and just its
// scale and rotation count. With no view or no window the vector comes back unchanged.
fnd::Point PanGestureRecognizer::vectorInView(const fnd::Point& vector, const View* view) const {
    auto own = this->view();
    auto window = own ? own->window() : nullptr;
    if (view == nullptr || !window) {
        return vector;
    }
    const fnd::Point zero = view->convertPointFromView({0, 0}, window.get());
    const fnd::Point end = view->convertPointFromView(vector, window.get());
    return {end.x - zero.x, end.y - zero.y};
}

fnd::Point PanGestureRecognizer::translationInView(const View* view) const {
    return vectorInView({last_.x - origin_.x, last_.y - origin_.y}, view);
}

void PanGestureRecognizer::setTranslation(const fnd::Point& translation, const View* view) {
    // The window-space vector that reads as `translation` in `view`.
    const fnd::Point unitX = vectorInView({1, 0}, view);
    const fnd::Point unitY = vectorInView({0, 1}, view);
    // Solves the 2 by 2 system whose columns are the converted unit vectors. In a view scaled by 2
    // they are (0.5, 0) and (0, 0.5), so det is 0.25 and a translation of (10, 0) becomes (20, 0)
    // in the window. A det near zero cannot be divided by, so the translation is then used as it
    // is.
    const double det = unitX.x * unitY.y - unitY.x * unitX.y;
    fnd::Point inWindow = translation;
    if (std::abs(det) > 1e-12) {
        inWindow = {(translation.x * unitY.y - translation.y * unitY.x) / det,
                    (translation.y * unitX.x - translation.x * unitX.y) / det};
    }
    origin_ = {last_.x - inWindow.x, last_.y - inWindow.y};
}

fnd::Point PanGestureRecognizer::velocityInView(const View* view) const {
    if (Animation::now() - lastMoveTime_ > kRestingTime) {
        return {0, 0};
    }
    return vectorInView(velocity_, view);
}

bool PanGestureRecognizer::acceptsStart(const Touch& /*touch*/) const {
    return true;
}

void PanGestureRecognizer::touchesBegan(const TouchSet& touches) {
    GestureRecognizer::touchesBegan(touches);
    if (state() != GestureRecognizerState::Possible) {
        return;
    }
    for (const auto& touch : touches) {
        if (!acceptsStart(*touch)) {
            setState(GestureRecognizerState::Failed);
            return;
        }
    }
    // Applies just while the state is Possible; a finger added after the drag has begun returned
    // above.
    if (static_cast<int64_t>(trackedTouches().size()) > maximumTouches_) {
        setState(GestureRecognizerState::Failed);
        return;
    }
    // Another finger landing before the drag begins restarts the measurement from here.
    origin_ = currentPoint();
    last_ = origin_;
    velocity_ = {0, 0};
    lastMoveTime_ = Animation::now();
}

void PanGestureRecognizer::touchesMoved(const TouchSet& touches) {
    GestureRecognizer::touchesMoved(touches);
    const fnd::Point point = currentPoint();
    const double now = Animation::now();
    const double dt = now - lastMoveTime_;
    // Two moves at the same time keep the earlier velocity instead of dividing by zero. A move of
    // 5 points in 0.01 seconds gives 500.
    if (dt > 0) {
        velocity_ = {(point.x - last_.x) / dt, (point.y - last_.y) / dt};
    }
    last_ = point;
    lastMoveTime_ = now;
    if (state() == GestureRecognizerState::Began || state() == GestureRecognizerState::Changed) {
        setState(GestureRecognizerState::Changed);
        return;
    }
    const auto count = static_cast<int64_t>(trackedTouches().size());
    if (state() != GestureRecognizerState::Possible || count < minimumTouches_) {
        return;
    }
    // The distance must exceed 10: a move by (6, 8) is exactly 10 and does not begin the drag. The
    // origin stays put, so the first translation includes this distance.
    if (std::hypot(point.x - origin_.x, point.y - origin_.y) > kHysteresis) {
        setState(GestureRecognizerState::Began);
    }
}

void PanGestureRecognizer::touchesEnded(const TouchSet& touches) {
    GestureRecognizer::touchesEnded(touches);
    for (const auto& touch : trackedTouches()) {
        if (touch->phase() != TouchPhase::Ended && touch->phase() != TouchPhase::Cancelled) {
            return;  // some finger is still down
        }
    }
    if (state() == GestureRecognizerState::Began || state() == GestureRecognizerState::Changed) {
        setState(GestureRecognizerState::Ended);
    } else {
        // The fingers lifted before a drag had begun.
        setState(GestureRecognizerState::Failed);
    }
}

void PanGestureRecognizer::reset() {
    GestureRecognizer::reset();
    origin_ = {};
    last_ = {};
    velocity_ = {};
}

}  // namespace ui
