#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/foundation/Geometry.h"
#include "platform/ui/Responder.h"

namespace ui {

class GestureRecognizer;
class Window;

enum class TouchPhase : int64_t { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Cancelled = 4 };

// One finger on the screen from touch-down to lift-off, made and moved by
// the TouchRouter. It belongs to the view it hit at touch-down wherever the
// finger goes, and to the gesture recognisers gathered for it then.
class Touch : public Object {
public:
    TouchPhase phase() const { return phase_; }
    // The clock's monotonic seconds (fnd::Clock) of the last change.
    double timestamp() const { return timestamp_; }
    // 1 for a single tap, 2 for the second tap of a double tap, and so on.
    int64_t tapCount() const { return tapCount_; }
    std::shared_ptr<Window> window() const { return window_.lock(); }
    // The view hit at touch-down, or null when none took it.
    std::shared_ptr<View> view() const { return view_.lock(); }

    // Where the finger is (was, before the last move) in `view`'s
    // coordinates; in the window's for null.
    fnd::Point locationInView(const View* view) const;
    fnd::Point previousLocationInView(const View* view) const;
    // The point in the window's coordinates, now and at touch-down.
    const fnd::Point& windowLocation() const { return location_; }
    const fnd::Point& startLocationInWindow() const { return startLocation_; }

    // The recognisers the touch is delivered to (those still alive).
    std::vector<std::shared_ptr<GestureRecognizer>> gestureRecognizers() const;

private:
    friend class TouchRouter;

    fnd::Point inView(const fnd::Point& windowPoint, const View* view) const;

    TouchPhase phase_ = TouchPhase::Began;
    double timestamp_ = 0;
    int64_t tapCount_ = 1;
    std::weak_ptr<Window> window_;
    std::weak_ptr<View> view_;
    fnd::Point startLocation_;
    fnd::Point location_;
    fnd::Point previousLocation_;
    std::vector<std::weak_ptr<GestureRecognizer>> recognizers_;
    // The hit view was told that the touch is cancelled (a recogniser took
    // it): it hears nothing more of it.
    bool cancelledForView_ = false;
};

}  // namespace ui
