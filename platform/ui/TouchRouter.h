#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/foundation/Geometry.h"
#include "platform/ui/Touch.h"

namespace ui {

class GestureRecognizer;
class Window;

// The one path of touches into the interface, for the test drivers and the
// window host alike. A touch that begins is hit-tested in its window; the
// gesture recognisers of the hit view and of its ancestors (nearest first)
// that are enabled and whose delegates accept the touch are gathered for it.
// Every phase goes to those recognisers first, then to the hit view (and up
// its responder chain), unless a recogniser has taken the touch from the
// view by recognising with cancelsTouchesInView.
//
// Taps that follow each other within 0.35 seconds and 40 points count up
// (Touch::tapCount). Main thread only.
class TouchRouter {
public:
    static TouchRouter& shared();

    // A finger down at `point` of `window` (window coordinates).
    std::shared_ptr<Touch> beginTouch(const std::shared_ptr<Window>& window,
                                      const fnd::Point& point);
    // The finger moved to `point` (window coordinates).
    void moveTouch(const std::shared_ptr<Touch>& touch, const fnd::Point& point);
    void endTouch(const std::shared_ptr<Touch>& touch);
    // The system took the touch away (an incoming call, the window went).
    void cancelTouch(const std::shared_ptr<Touch>& touch);

    // The touches down now, in the order they began.
    const TouchSet& activeTouches() const { return touches_; }
    // The recognisers taking part in the gestures under way: those of the
    // touches down now, and those still deciding about touches that lifted.
    std::vector<std::shared_ptr<GestureRecognizer>> participants() const;
    // Tells the hit views of the touches that `recognizer` follows that they
    // are cancelled; they hear no more of them.
    void cancelTouchesInViewFor(const GestureRecognizer& recognizer);

    // Forgets every touch and gesture (between tests).
    void reset();

private:
    TouchRouter() = default;

    void deliver(const std::shared_ptr<Touch>& touch);
    void finishDelivery(const std::shared_ptr<Touch>& touch);

    TouchSet touches_;
    std::vector<std::weak_ptr<GestureRecognizer>> participants_;
    std::weak_ptr<Window> lastTapWindow_;
    double lastTapTime_ = 0;
    fnd::Point lastTapLocation_;
    int64_t lastTapCount_ = 0;
};

}  // namespace ui
