/*
 * Turns pointer events into touches for the touch router and into scroll offsets. One touch_
 * serves both buttons, and secondary_ tells which of them owns it: primary moves and releases
 * leave a secondary hold alone. A press begins the touch, and a release, the end of the hold or a
 * cancel gives it up. Scrolling keeps apart from touches and works on the views under the point.
 */
#include "platform/ui/host/gtk/PointerInput.h"

#include <algorithm>

#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Touch.h"
#include "platform/ui/TouchRouter.h"
#include "platform/ui/Window.h"

namespace ui::gtk {

// An axis of zero width or height uses the ratio 1, which avoids a division by zero. A widget 750
// wide showing a window 375 wide maps x = 100 to 50.
fnd::Point windowPointOfWidgetPoint(const fnd::Point& widgetPoint, const fnd::Size& widgetSize,
                                    const fnd::Rect& windowBounds) {
    const double sx =
        widgetSize.width > 0 ? windowBounds.size.width / widgetSize.width : 1.0;
    const double sy =
        widgetSize.height > 0 ? windowBounds.size.height / widgetSize.height : 1.0;
    return {windowBounds.origin.x + widgetPoint.x * sx, windowBounds.origin.y + widgetPoint.y * sy};
}

void PointerInput::setWindow(std::shared_ptr<Window> window) {
    if (window == window_) {
        return;
    }
    // The touch began in the old window, so it is cancelled before that window is let go.
    cancel();
    window_ = std::move(window);
}

void PointerInput::primaryPressed(const fnd::Point& point) {
    // A second button while one is down adds no finger.
    if (touch_ || !window_) {
        return;
    }
    secondary_ = false;
    touch_ = TouchRouter::shared().beginTouch(window_, point);
}

void PointerInput::primaryMoved(const fnd::Point& point) {
    if (!touch_ || secondary_) {
        return;
    }
    const fnd::Rect bounds = window_->bounds();
    // The right and bottom edges count as outside: in a window 320 wide, x = 320 cancels.
    const bool inside = point.x >= bounds.origin.x && point.y >= bounds.origin.y &&
                        point.x < bounds.origin.x + bounds.size.width &&
                        point.y < bounds.origin.y + bounds.size.height;
    if (!inside) {
        cancel();
        return;
    }
    TouchRouter::shared().moveTouch(touch_, point);
}

void PointerInput::primaryReleased(const fnd::Point& point) {
    if (!touch_ || secondary_) {
        return;
    }
    // Delivers the final position first, which also cancels a release outside the window.
    primaryMoved(point);
    if (!touch_) {
        return;  // released outside: the move cancelled it
    }
    // Cleared before the router runs, so that code it calls back finds no touch in progress.
    auto touch = std::move(touch_);
    touch_.reset();
    TouchRouter::shared().endTouch(touch);
}

void PointerInput::cancel() {
    if (!touch_) {
        return;
    }
    auto touch = std::move(touch_);
    touch_.reset();
    secondary_ = false;
    TouchRouter::shared().cancelTouch(touch);
}

void PointerInput::secondaryPressed(const fnd::Point& point) {
    if (touch_ || !window_) {
        return;
    }
    secondary_ = true;
    touch_ = TouchRouter::shared().beginTouch(window_, point);
}

void PointerInput::secondaryHoldEnded() {
    if (!touch_ || !secondary_) {
        return;
    }
    auto touch = std::move(touch_);
    touch_.reset();
    secondary_ = false;
    // Only a long press acts on the held touch: where none took it, lifting the finger would
    // tap what lies under it, so the touch is called off instead.
    bool longPressed = false;
    // Read before the touch is ended or cancelled, while a recognised press is still in Began or
    // Changed.
    for (const auto& recognizer : touch->gestureRecognizers()) {
        const auto state = recognizer->state();
        if (std::dynamic_pointer_cast<LongPressGestureRecognizer>(recognizer) &&
            (state == GestureRecognizerState::Began || state == GestureRecognizerState::Changed)) {
            longPressed = true;
        }
    }
    if (longPressed) {
        TouchRouter::shared().endTouch(touch);
    } else {
        TouchRouter::shared().cancelTouch(touch);
    }
}

bool PointerInput::scroll(const fnd::Point& point, const fnd::Point& delta) {
    if (!window_) {
        return false;
    }
    auto hit = window_->hitTest(point);
    for (auto view = hit; view; view = view->superview()) {
        auto scrollView = std::dynamic_pointer_cast<ScrollView>(view);
        if (!scrollView || !scrollView->isScrollEnabled()) {
            continue;
        }
        const fnd::Point low = scrollView->minimumContentOffset();
        const fnd::Point high = scrollView->maximumContentOffset();
        const fnd::Point now = scrollView->contentOffset();
        // std::clamp needs low <= high, hence the inner max. With y at 30, a delta of 40 and an
        // end of 50, the result is 50.
        const fnd::Point next{std::clamp(now.x + delta.x, low.x, std::max(low.x, high.x)),
                              std::clamp(now.y + delta.y, low.y, std::max(low.y, high.y))};
        if (next.x == now.x && next.y == now.y) {
            // At its end in that direction: an enclosing scroll view may still move.
            continue;
        }
        scrollView->setContentOffset(next);
        return true;
    }
    return false;
}

}  // namespace ui::gtk
