#pragma once

#include <optional>

namespace orv {

// What a progress ring shows: the fraction (1.0 is a full ring, more also draws a full ring),
// the colour state and which parts are drawn. Made whole by its one constructor; only the ring
// width is set afterwards, by the view that draws it, and it never travels in a snapshot.
class BudgetArcViewModel {
public:
    BudgetArcViewModel(bool isNegativeColor, bool isDisabledColor, float percent,
                       bool fillBackground, bool fillBorder, bool clockwiseFill)
        : isNegativeColor_(isNegativeColor),
          isDisabledColor_(isDisabledColor),
          percent_(percent),
          fillBackground_(fillBackground),
          fillBorder_(fillBorder),
          clockwiseFill_(clockwiseFill) {}

    bool isNegativeColor() const { return isNegativeColor_; }
    // Drawn in the tint colour; wins over isNegativeColor.
    bool isDisabledColor() const { return isDisabledColor_; }
    float percent() const { return percent_; }
    bool fillBackground() const { return fillBackground_; }
    bool fillBorder() const { return fillBorder_; }
    bool clockwiseFill() const { return clockwiseFill_; }
    // The ring's width in points; none lets the ring choose by its size.
    const std::optional<double>& customBorderWidth() const { return customBorderWidth_; }
    void setCustomBorderWidth(std::optional<double> width) { customBorderWidth_ = width; }

    friend bool operator==(const BudgetArcViewModel&, const BudgetArcViewModel&) = default;

private:
    bool isNegativeColor_;
    bool isDisabledColor_;
    float percent_;
    bool fillBackground_;
    bool fillBorder_;
    bool clockwiseFill_;
    std::optional<double> customBorderWidth_;
};

}  // namespace orv
