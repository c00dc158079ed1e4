/*
 * Makes fonts of a given weight by passing the work to UIFontFontWeight, starting from the system
 * font when given only a size.
 */
#include "app/kit/uikit/views/UIFontExtensions.h"

#include "app/kit/uikit/views/UIFontFontWeight.h"

namespace orv {

fnd::Font UIFontExtensions::fontWithWeight(const fnd::Font& font, double weight) {
    return UIFontFontWeight::ov_fontWithFontWeight(font, weight);
}

fnd::Font UIFontExtensions::fontWithSize(double size, double weight) {
    return fontWithWeight(fnd::Font::systemFontOfSize(size), weight);
}

}  // namespace orv
