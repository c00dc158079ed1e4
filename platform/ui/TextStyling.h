#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/foundation/AttributedString.h"
#include "platform/foundation/Font.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/ParagraphStyle.h"
#include "platform/graphics/Color.h"

namespace cg {
class Context;
}

namespace ui {

// Text helpers shared by the views that show text (labels, fields, text
// views, buttons, text layers).
class TextStyling {
public:
    // Natural alignment resolved for the layout direction.
    static fnd::TextAlignment resolvedAlignment(fnd::TextAlignment alignment, bool rightToLeft);

    // The attributes a view gives its text.
    static fnd::TextAttributes attributes(const fnd::Font& font, const cg::Color& color,
                                          fnd::TextAlignment alignment,
                                          fnd::LineBreakMode lineBreak);
    // `text` with `base` under its own attributes (its own win).
    static fnd::AttributedString underlay(const fnd::AttributedString& text,
                                          const fnd::TextAttributes& base);

    // The size `text` takes in lines no wider than `width` (0: one line per
    // paragraph, no limit), at most `numberOfLines` lines when above 0,
    // rounded up to whole points.
    static fnd::Size measure(const fnd::AttributedString& text, double width,
                             int64_t numberOfLines);

    // The fraction the fonts must shrink to (not below `minimumScaleFactor`)
    // for `text` to fit `size`; 1 when it fits as it is or no shrinking is
    // allowed.
    // One line of `text` in `font` and `color`, aligned as asked within
    // `rect` and centred in its height (tail-truncated when too wide); the
    // plain drawing of control titles.
    static void drawLine(cg::Context& context, const std::string& text, const fnd::Font& font,
                         const cg::Color& color, const fnd::Rect& rect,
                         fnd::TextAlignment alignment = fnd::TextAlignment::Center);

    static double shrinkFactor(const fnd::AttributedString& text, const fnd::Size& size,
                               double minimumScaleFactor, int64_t numberOfLines);
};

}  // namespace ui
