/*
 * Computes the colours of report items from two fixed palettes and derives lighter or stronger
 * variants. Colours to be varied go through a hue, saturation and brightness form and back, while
 * the darker rounds of a palette are subtracted directly from red, green and blue. The contrast
 * palette is built once, on first use, from the fixed colours and the report palette, so a change
 * to either changes it too.
 */
#include "app/domain/reports/engine/UIConfiguration.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "app/domain/ledger/budgets/CategoryReportHooks.h"

namespace orv {

void UIConfiguration::registerReportColors() {
    CategoryReportHooks::setReportRedColor([] { return reportRedColor().rgba(); });
}

namespace {

struct Hsb {
    double hue = 0;  // 0 to 1
    double saturation = 0;
    double brightness = 0;
    double alpha = 1;
};

// Hue is found from the brightest component: red starts at 0, green at 2 and blue at 4 sixths of
// the circle, and the other two components shift it by up to one sixth.
Hsb toHsb(const cg::Color& color) {
    const double r = color.red(), g = color.green(), b = color.blue();
    const double maximum = std::max({r, g, b});
    const double minimum = std::min({r, g, b});
    const double range = maximum - minimum;
    Hsb hsb;
    hsb.alpha = color.alpha();
    hsb.brightness = maximum;
    hsb.saturation = maximum > 0 ? range / maximum : 0;
    // Grey has no range, so its hue stays 0 and the division is avoided.
    if (range > 0) {
        double hue;
        if (maximum == r) {
            hue = (g - b) / range;
        } else if (maximum == g) {
            hue = 2 + (b - r) / range;
        } else {
            hue = 4 + (r - g) / range;
        }
        hue /= 6;
        // Red with more blue than green comes out negative: (1, 0, 0.5) gives -0.083 and wraps to
        // 0.917.
        hsb.hue = hue < 0 ? hue + 1 : hue;
    }
    return hsb;
}

cg::Color fromHsb(const Hsb& hsb) {
    const double v = hsb.brightness;
    const double s = hsb.saturation;
    // A hue of exactly 1 wraps to 0, the same red.
    const double sector = std::fmod(hsb.hue, 1.0) * 6;
    const int i = static_cast<int>(std::floor(sector));
    const double f = sector - i;
    const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (i) {
        case 0:
            return cg::Color(v, t, p, hsb.alpha);
        case 1:
            return cg::Color(q, v, p, hsb.alpha);
        case 2:
            return cg::Color(p, v, t, hsb.alpha);
        case 3:
            return cg::Color(p, q, v, hsb.alpha);
        case 4:
            return cg::Color(t, p, v, hsb.alpha);
        default:
            return cg::Color(v, p, q, hsb.alpha);
    }
}

cg::Color rgb255(int red, int green, int blue) {
    return cg::Color(red / 255.0, green / 255.0, blue / 255.0, 1);
}

const std::array<cg::Color, 8>& reportPalette() {
    static const std::array<cg::Color, 8> palette{
        rgb255(195, 71, 51),  rgb255(232, 124, 58), rgb255(232, 215, 102), rgb255(227, 162, 42),
        rgb255(255, 178, 75), rgb255(87, 158, 101), rgb255(183, 146, 42),  rgb255(201, 208, 68)};
    return palette;
}

const std::vector<cg::Color>& contrastPalette() {
    static const std::vector<cg::Color> palette = [] {
        std::vector<cg::Color> colors{cg::Color(224 / 255.0, 0, 0, 1),
                                      UIConfiguration::reportBlueColor(),
                                      UIConfiguration::reportGreenColor()};
        for (size_t entry : {1, 3, 4, 5, 6, 7}) {
            Hsb hsb = toHsb(reportPalette()[entry]);
            // Entry 1, 232/124/58, goes from saturation 0.75 to 0.825, which lowers its blue to
            // about 41 and leaves red at 232. The highest result here is about 0.9; above 1 the
            // smallest component would turn negative.
            hsb.saturation *= 1.1;
            colors.push_back(fromHsb(hsb));
        }
        return colors;
    }();
    return palette;
}

// Entry `index` of `palette`, each further round 10/255 darker.
template <typename Palette>
cg::Color paletteColor(const Palette& palette, uint64_t index) {
    const uint64_t count = palette.size();
    const cg::Color& base = palette[index % count];
    if (index < count) {
        return base;
    }
    // Index 17 of eight colours is entry 1 after two rounds, 20/255 darker. The step is a float,
    // and a test compares the result exactly, so computing it in double would fail.
    const float darker = static_cast<float>(index / count) * 10.0f / 255.0f;
    return cg::Color(base.red() - darker, base.green() - darker, base.blue() - darker,
                     base.alpha());
}

}  // namespace

cg::Color UIConfiguration::reportItemColorAtIndex(uint64_t index) {
    return paletteColor(reportPalette(), index);
}

cg::Color UIConfiguration::reportItemContrastColorAtIndex(uint64_t index) {
    return paletteColor(contrastPalette(), index);
}

cg::Color UIConfiguration::lightColor(const cg::Color& color) {
    // (0.2, 0.4, 0.8) has saturation 0.75; at 0.375 it becomes (0.5, 0.6, 0.8).
    Hsb hsb = toHsb(color);
    hsb.saturation /= 2;
    hsb.alpha /= 2;
    return fromHsb(hsb);
}

cg::Color UIConfiguration::reportRedColor() {
    return cg::Color(0.69, 0.07, 0.047, 1);
}

cg::Color UIConfiguration::reportBlueColor() {
    return cg::Color(0, 96 / 255.0, 242 / 255.0, 1);
}

cg::Color UIConfiguration::reportGreenColor() {
    return cg::Color(31 / 255.0, 161 / 255.0, 0, 0.7);
}

}  // namespace orv
