#pragma once

#include <cstdint>

#include "platform/ui/GestureRecognizer.h"

namespace ui {

// Recognises a finger held still: it begins once the touches have stayed
// down for `minimumPressDuration` seconds (on the run loop's clock) within
// `allowableMovement` points, changes as they move, and ends when they
// lift. Lifting or moving too far before then fails it.
class LongPressGestureRecognizer : public GestureRecognizer {
public:
    double minimumPressDuration() const { return minimumPressDuration_; }
    void setMinimumPressDuration(double seconds) { minimumPressDuration_ = seconds; }
    double allowableMovement() const { return allowableMovement_; }
    void setAllowableMovement(double points) { allowableMovement_ = points; }
    int64_t numberOfTouchesRequired() const { return touchesRequired_; }
    void setNumberOfTouchesRequired(int64_t touches) {
        touchesRequired_ = touches < 1 ? 1 : touches;
    }

    void touchesBegan(const TouchSet& touches) override;
    void touchesMoved(const TouchSet& touches) override;
    void touchesEnded(const TouchSet& touches) override;
    void reset() override;

private:
    double minimumPressDuration_ = 0.5;
    double allowableMovement_ = 10;
    int64_t touchesRequired_ = 1;
    uint64_t pressGeneration_ = 0;
};

}  // namespace ui
