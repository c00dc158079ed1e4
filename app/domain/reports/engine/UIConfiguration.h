#pragma once

#include <cstdint>

#include "platform/graphics/Color.h"

namespace orv {

// The fixed colour palettes of reports: the colour of the n-th item of a
// diagram, a contrasting palette for lines drawn side by side, a lighter
// variant of any colour, and fixed red, blue and green.
class UIConfiguration {
public:
    UIConfiguration() = delete;

    // The cash-flow series of the category reports take their red from here
    // (CategoryReportHooks::setReportRedColor); called once at start-up.
    static void registerReportColors();

    // Entry `index` of the eight report colours; past the end the palette
    // repeats, each round 10/255 darker in every component (nothing clamps
    // at 0).
    static cg::Color reportItemColorAtIndex(uint64_t index);
    // The same rule over the nine contrasting colours.
    static cg::Color reportItemContrastColorAtIndex(uint64_t index);
    // The same hue and brightness with half the saturation and half the alpha.
    static cg::Color lightColor(const cg::Color& color);

    static cg::Color reportRedColor();
    static cg::Color reportBlueColor();
    static cg::Color reportGreenColor();
};

}  // namespace orv
