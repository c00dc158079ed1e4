/*
 * Converts a platform weight to the descriptor scale by walking a table sorted by weight and
 * interpolating linearly between neighbouring entries, then asks the font for a variant of that
 * weight.
 */
#include "app/kit/uikit/views/UIFontFontWeight.h"

#include <array>
#include <cmath>
#include <utility>

namespace orv {

namespace {

// The named platform weights and their descriptor weights.
constexpr std::array<std::pair<double, int>, 9> kNamedFontWeights = {{
    {UIFontFontWeight::kWeightUltraLight, 100},
    {UIFontFontWeight::kWeightThin, 200},
    {UIFontFontWeight::kWeightLight, 300},
    {UIFontFontWeight::kWeightRegular, 400},
    {UIFontFontWeight::kWeightMedium, 500},
    {UIFontFontWeight::kWeightSemibold, 600},
    {UIFontFontWeight::kWeightBold, 700},
    {UIFontFontWeight::kWeightHeavy, 800},
    {UIFontFontWeight::kWeightBlack, 900},
}};

}  // namespace

int UIFontFontWeight::descriptorWeight(double weight) {
    if (weight <= kNamedFontWeights.front().first) {
        return kNamedFontWeights.front().second;
    }
    // The table must stay in ascending order: the first entry not below the weight closes the
    // interval and the one before it opens it. For 0.35 that is 0.3 to 0.4, so t is 0.5 and the
    // result 650.
    for (size_t i = 1; i < kNamedFontWeights.size(); ++i) {
        const auto [upper, upperWeight] = kNamedFontWeights[i];
        if (weight <= upper) {
            const auto [lower, lowerWeight] = kNamedFontWeights[i - 1];
            const double t = (weight - lower) / (upper - lower);
            return static_cast<int>(std::lround(lowerWeight + t * (upperWeight - lowerWeight)));
        }
    }
    return kNamedFontWeights.back().second;
}

fnd::Font UIFontFontWeight::ov_fontWithFontWeight(const fnd::Font& font, double weight) {
    return font.fontWithWeight(descriptorWeight(weight));
}

}  // namespace orv
