#pragma once

#include <optional>

namespace orv {

// What a progress ring shows: the fraction (1.0 is 100 %), the colour state and which parts are
// drawn. Goal rows fill one and hand it to the ring. A plain value.
class BudgetArcViewModel {
public:
    bool isNegativeColor() const { return isNegativeColor_; }
    void setIsNegativeColor(bool negative) { isNegativeColor_ = negative; }
    bool isDisabledColor() const { return isDisabledColor_; }
    void setIsDisabledColor(bool disabled) { isDisabledColor_ = disabled; }
    float percent() const { return percent_; }
    void setPercent(float percent) { percent_ = percent; }
    bool fillBackground() const { return fillBackground_; }
    void setFillBackground(bool fill) { fillBackground_ = fill; }
    bool fillBorder() const { return fillBorder_; }
    void setFillBorder(bool fill) { fillBorder_ = fill; }
    // The ring's width in points; none lets the ring choose by its size.
    const std::optional<double>& customBorderWidth() const { return customBorderWidth_; }
    void setCustomBorderWidth(std::optional<double> width) { customBorderWidth_ = width; }
    bool clockwiseFill() const { return clockwiseFill_; }
    void setClockwiseFill(bool clockwise) { clockwiseFill_ = clockwise; }

    friend bool operator==(const BudgetArcViewModel&, const BudgetArcViewModel&) = default;

private:
    bool isNegativeColor_ = false;
    bool isDisabledColor_ = false;
    float percent_ = 0;
    bool fillBackground_ = false;
    bool fillBorder_ = false;
    std::optional<double> customBorderWidth_;
    bool clockwiseFill_ = false;
};

}  // namespace orv
