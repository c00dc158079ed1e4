/*
 * Measures text by arithmetic on the point size alone, with both methods sharing one line height.
 */
#include "platform/foundation/FixedWidthTextMeasurer.h"

#include "platform/foundation/UnicodeString.h"

namespace fnd {

Size FixedWidthTextMeasurer::sizeOfString(std::string_view text, const Font& font) const {
    // Four units at size 10 with advance 0.5 are 4 * 0.5 * 10 = 20 wide.
    double width = double(UnicodeString::length(text)) * advance_ * font.pointSize();
    // The height is one line, whatever the text holds.
    return {width, metricsForFont(font).lineHeight};
}

FontMetrics FixedWidthTextMeasurer::metricsForFont(const Font& font) const {
    double size = font.pointSize();
    return {0.8 * size, 0.2 * size, capHeight_ * size, 1.2 * size};
}

}  // namespace fnd
