#pragma once

#include <cstdint>
#include <limits>

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ViewTypes.h"

namespace ui {

// Recognises a drag: it begins once the touches (between the minimum and
// maximum number) have moved 10 points from where they came down, changes
// with every move and ends when they lift. The translation counts from the
// touch-down point until setTranslation() moves its origin; the velocity is
// that of the last move (zero once the finger has rested 0.1 seconds).
class PanGestureRecognizer : public GestureRecognizer {
public:
    static constexpr double kHysteresis = 10;

    int64_t minimumNumberOfTouches() const { return minimumTouches_; }
    void setMinimumNumberOfTouches(int64_t touches) { minimumTouches_ = touches; }
    int64_t maximumNumberOfTouches() const { return maximumTouches_; }
    void setMaximumNumberOfTouches(int64_t touches) { maximumTouches_ = touches; }

    // How far the touches moved, in `view`'s coordinate space (the window's
    // for null).
    fnd::Point translationInView(const View* view) const;
    void setTranslation(const fnd::Point& translation, const View* view);
    // Points a second, in `view`'s coordinate space.
    fnd::Point velocityInView(const View* view) const;

    void touchesBegan(const TouchSet& touches) override;
    void touchesMoved(const TouchSet& touches) override;
    void touchesEnded(const TouchSet& touches) override;
    void reset() override;

protected:
    // Whether a drag that starts with these touches may be recognised at
    // all (edge pans ask where it started).
    virtual bool acceptsStart(const Touch& touch) const;

private:
    // A vector in the window's space as a vector in `view`'s space.
    fnd::Point vectorInView(const fnd::Point& vector, const View* view) const;
    fnd::Point currentPoint() const;

    int64_t minimumTouches_ = 1;
    int64_t maximumTouches_ = std::numeric_limits<int64_t>::max();
    // In window coordinates.
    fnd::Point origin_;
    fnd::Point last_;
    fnd::Point velocity_;
    double lastMoveTime_ = 0;
};

}  // namespace ui
