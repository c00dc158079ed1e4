#pragma once

#include <string>

#include "app/kit/uikit/views/BadgeViewing.h"

namespace orv {

// The drawn count badge that table cells and the theme package headers add in code: a rounded
// shape of corner radius 9 in the badge colour with the text in white, system font 13. With a
// text it is 18 high and max(text width, 10) + 8 wide at the origin it is given; without one it
// takes the frame as given and draws nothing. The text width is measured in single precision.
class BadgeView : public BadgeViewing {
public:
    static constexpr double kHeight = 18;
    static constexpr double kCornerRadius = 9;
    static constexpr double kFontSize = 13;
    static constexpr double kMinimumTextWidth = 10;
    static constexpr double kHorizontalPadding = 8;

    explicit BadgeView(std::string text = {}) : BadgeViewing(std::move(text)) {}

    // The text shown; "" draws nothing.
    const std::string& textValue() const { return text(); }
    // The width of the measured text in the badge's font, in single precision.
    double textWidth() const;
    double width() const override;
    // Where the text's rectangle starts within the bounds: 4 points in for a text wider than
    // 10, else centred in 18; half a point lower on screens of a scale above 1.
    fnd::Point textOrigin() const;

    void draw(cg::Context& context, const fnd::Rect& rect) override;
};

}  // namespace orv
