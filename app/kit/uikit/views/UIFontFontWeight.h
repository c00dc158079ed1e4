#pragma once

#include "platform/foundation/Font.h"

namespace orv {

// Font weights as the platform gives them: −1 (thinnest) to 1 (heaviest),
// 0 regular. Font descriptors keep weights on the 100–900 scale.
class UIFontFontWeight {
public:
    static constexpr double kWeightUltraLight = -0.8;
    static constexpr double kWeightThin = -0.6;
    static constexpr double kWeightLight = -0.4;
    static constexpr double kWeightRegular = 0;
    static constexpr double kWeightMedium = 0.23;
    static constexpr double kWeightSemibold = 0.3;
    static constexpr double kWeightBold = 0.4;
    static constexpr double kWeightHeavy = 0.56;
    static constexpr double kWeightBlack = 0.62;

    // The same font and size with the weight trait set to `weight`, its
    // other traits and features kept.
    static fnd::Font ov_fontWithFontWeight(const fnd::Font& font, double weight);

    // A platform weight on the descriptors' 100–900 scale: the named weights
    // above are 100 to 900 in order, weights between them in proportion,
    // weights beyond them the nearest end.
    static int descriptorWeight(double weight);
};

}  // namespace orv
