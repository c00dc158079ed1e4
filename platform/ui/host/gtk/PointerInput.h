#pragma once

#include <memory>

#include "platform/foundation/Geometry.h"

namespace ui {
class Touch;
class Window;
}  // namespace ui

namespace ui::gtk {

// Where a point of the widget showing a window falls in the window: the widget shows the
// window's bounds stretched over its own size, so a widget `widgetSize` across maps back by
// the ratio of the two (the identity when the widget has the window's size in points).
fnd::Point windowPointOfWidgetPoint(const fnd::Point& widgetPoint, const fnd::Size& widgetSize,
                                    const fnd::Rect& windowBounds);

// The pointer as the phone's finger: the primary button is one touch through the touch router
// (taps, long presses, pans and edge swipes as on the phone); a drag that leaves the window
// cancels it; the secondary button is a long press (the finger held still past the long-press
// duration, then lifted where a long press took it, called off where none did, so that it
// never taps); the scroll wheel and the touchpad scroll the scroll view under the
// pointer. Points are window points. Main thread only.
class PointerInput {
public:
    // How long the secondary button holds its touch down: past the long-press duration.
    static constexpr double kSecondaryHoldSeconds = 0.6;
    // Points a notch of a scroll wheel moves.
    static constexpr double kWheelStepPoints = 40;

    explicit PointerInput(std::shared_ptr<Window> window) : window_(std::move(window)) {}

    const std::shared_ptr<Window>& window() const { return window_; }
    void setWindow(std::shared_ptr<Window> window);

    void primaryPressed(const fnd::Point& point);
    // A move with the button down; outside the window's bounds it cancels the touch.
    void primaryMoved(const fnd::Point& point);
    void primaryReleased(const fnd::Point& point);
    // The press is over without a release the window saw (the grab broke, the window went).
    void cancel();

    // Begins the held touch; the caller lifts it with secondaryHoldEnded() after
    // kSecondaryHoldSeconds (on the clock the long press measures).
    void secondaryPressed(const fnd::Point& point);
    void secondaryHoldEnded();

    // Scrolls the nearest scroll view under `point` that can scroll by `delta` points
    // (positive: the content moves up or left, as a wheel turned towards the user does), kept
    // within its resting offsets. False when none under the point scrolls.
    bool scroll(const fnd::Point& point, const fnd::Point& delta);

    bool isTouching() const { return touch_ != nullptr; }

private:
    std::shared_ptr<Window> window_;
    std::shared_ptr<Touch> touch_;
    bool secondary_ = false;
};

}  // namespace ui::gtk
