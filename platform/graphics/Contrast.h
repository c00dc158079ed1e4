#pragma once

// How well one colour reads on another: relative luminance and contrast ratio as accessibility
// guidelines define them for sRGB (4.5:1 for text, 3:1 for large text), and the plain text
// colour that reads best on a fill.

#include <algorithm>
#include <cmath>

#include "platform/graphics/Color.h"

namespace cg {

// The relative luminance of an opaque colour's components (alpha is not looked at).
inline double relativeLuminance(const Color& color) {
    const auto linear = [](double c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(color.red()) + 0.7152 * linear(color.green()) +
           0.0722 * linear(color.blue());
}

// From 1 (the same luminance) to 21 (black on white); the order of the two does not matter.
inline double contrastRatio(const Color& a, const Color& b) {
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// White or black, whichever stands out more from the opaque fill; either way at least 4.58:1.
inline Color readableTextColorOn(const Color& fill) {
    return contrastRatio(Color::white(), fill) >= contrastRatio(Color::black(), fill)
               ? Color::white()
               : Color::black();
}

}  // namespace cg
