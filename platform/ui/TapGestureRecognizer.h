#pragma once

#include <cstdint>

#include "platform/ui/GestureRecognizer.h"

namespace ui {

// Recognises taps: `numberOfTouchesRequired` fingers coming down and lifting
// without moving more than 10 points, `numberOfTapsRequired` times, each
// tap within 0.35 seconds of the last. A discrete gesture: possible, then
// recognised or failed. A single tap gives way to a control under the touch.
class TapGestureRecognizer : public GestureRecognizer {
public:
    static constexpr double kMaximumTapInterval = 0.35;
    static constexpr double kAllowableMovement = 10;

    int64_t numberOfTapsRequired() const { return tapsRequired_; }
    void setNumberOfTapsRequired(int64_t taps) { tapsRequired_ = taps < 1 ? 1 : taps; }
    int64_t numberOfTouchesRequired() const { return touchesRequired_; }
    void setNumberOfTouchesRequired(int64_t touches) {
        touchesRequired_ = touches < 1 ? 1 : touches;
    }

    void touchesBegan(const TouchSet& touches) override;
    void touchesMoved(const TouchSet& touches) override;
    void touchesEnded(const TouchSet& touches) override;
    void reset() override;

protected:
    bool yieldsToControls() const override { return tapsRequired_ == 1 && touchesRequired_ == 1; }

private:
    bool movedTooFar(const TouchSet& touches) const;
    void failLaterUnlessTappedAgain();

    int64_t tapsRequired_ = 1;
    int64_t touchesRequired_ = 1;
    int64_t taps_ = 0;
    size_t mostTouches_ = 0;
    // Counts the waits for a next tap, so that a stale one does nothing.
    uint64_t waitGeneration_ = 0;
};

}  // namespace ui
