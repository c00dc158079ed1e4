#pragma once

#include "platform/foundation/Font.h"

namespace orv {

// Weight variants of fonts (weights as in UIFontFontWeight).
class UIFontExtensions {
public:
    // The same font and size whose traits are the weight alone. A
    // descriptor carries no trait besides its weight, so this is the
    // weight variant; feature settings are no traits and stay.
    static fnd::Font fontWithWeight(const fnd::Font& font, double weight);
    // The system font of `size` with the weight.
    static fnd::Font fontWithSize(double size, double weight);
};

}  // namespace orv
