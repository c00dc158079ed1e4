#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Font.h"
#include "platform/foundation/Geometry.h"

namespace orv {

// Texts and fonts fitted to a width, measured with the shared text measurer
// (fnd::TextMeasurer::shared()) as one line in the given font.
class OVStringFitting {
public:
    // The name followed by its description in parentheses, the description
    // shortened with "..." so that the whole fits `width`; the name alone when
    // no part of the description fits.
    static std::string stringWithDescription(const std::string& name,
                                             const std::optional<std::string>& description,
                                             const fnd::Font& font, float width);

    // From the seed font, one point smaller at a time (as the system font, bold
    // when asked) while the text is wider than the rectangle and the size is
    // not below the minimum. The result may lie one point below the minimum.
    static fnd::Font getFontToFitInRect(const std::string& text, const fnd::Rect& rect,
                                        const fnd::Font& seedFont, float minimumFontSize);
    static fnd::Font getFontToFitInRect(const std::string& text, const fnd::Rect& rect,
                                        const fnd::Font& seedFont, float minimumFontSize,
                                        bool isBold);

    // The seed font, or one made smaller point by point (down to the minimum) until every
    // word of `text` fits `width`: a text wrapped over lines then breaks only between words,
    // never inside one.
    static fnd::Font fontFittingEveryWord(const std::string& text, double width,
                                          const fnd::Font& seedFont, float minimumFontSize);
};

}  // namespace orv
