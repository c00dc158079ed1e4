/*
 * Pins the report colours to written-out numbers and to the rules that derive them. The palette
 * tests read entries of the first round and of later, darker ones, including components below 0,
 * which must come through unclamped. The derived contrast colours are checked by recomputing their
 * brightness and saturation from the public functions, and the light variant by fixed input and
 * output pairs.
 */
#include "app/domain/reports/engine/UIConfiguration.h"

#include <cmath>

#include <gtest/gtest.h>

namespace orv {
namespace {

// The tolerance absorbs the single-precision darkening step; `what` names the case in a failure.
void expectColor(const cg::Color& actual, double r, double g, double b, double a,
                 const std::string& what) {
    EXPECT_NEAR(actual.red(), r, 1e-6) << what;
    EXPECT_NEAR(actual.green(), g, 1e-6) << what;
    EXPECT_NEAR(actual.blue(), b, 1e-6) << what;
    EXPECT_NEAR(actual.alpha(), a, 1e-6) << what;
}

TEST(UIConfigurationTest, ReportPaletteRepeatsDarkerWithoutClamping) {
    struct Case {
        uint64_t index;
        double r, g, b;
    };
    // Components are given in 255ths. Index 80 is entry 0 after ten rounds, so 100 is taken from
    // each of 195, 71 and 51, which leaves two negative values.
    const Case cases[] = {
        {0, 195, 71, 51},   {7, 201, 208, 68},
        {8, 185, 61, 41},   {17, 212, 104, 38},  // entry 1, two rounds on
        {15, 191, 198, 58}, {80, 95, -29, -49},
    };
    for (const auto& c : cases) {
        expectColor(UIConfiguration::reportItemColorAtIndex(c.index), c.r / 255, c.g / 255,
                    c.b / 255, 1, "index " + std::to_string(c.index));
    }
    // The darkening step is taken in single precision.
    const float step = 10.0f / 255.0f;
    // Compared exactly, unlike the table above, because a step computed in double would pass
    // within the tolerance.
    EXPECT_EQ(UIConfiguration::reportItemColorAtIndex(8).red(), 195 / 255.0 - step);
}

TEST(UIConfigurationTest, ContrastPalette) {
    expectColor(UIConfiguration::reportItemContrastColorAtIndex(0), 224 / 255.0, 0, 0, 1, "0");
    EXPECT_EQ(UIConfiguration::reportItemContrastColorAtIndex(1),
              UIConfiguration::reportBlueColor());
    EXPECT_EQ(UIConfiguration::reportItemContrastColorAtIndex(2),
              UIConfiguration::reportGreenColor());
    EXPECT_EQ(UIConfiguration::reportItemContrastColorAtIndex(2).alpha(), 0.7);
    // Index 9 is entry 0 again, one round of 10/255 darker. Index 11 is the green entry, whose
    // alpha of 0.7 is not darkened.
    expectColor(UIConfiguration::reportItemContrastColorAtIndex(9), 214 / 255.0, -10 / 255.0,
                -10 / 255.0, 1, "9");
    expectColor(UIConfiguration::reportItemContrastColorAtIndex(11), 21 / 255.0, 151 / 255.0,
                -10 / 255.0, 0.7, "11");
    // Entries 3 to 8 are report colours 1, 3, 4, 5, 6, 7 with 1.1 times the
    // saturation: the brightest component stays, the others move away from it.
    const uint64_t sources[] = {1, 3, 4, 5, 6, 7};
    for (uint64_t i = 0; i < 6; ++i) {
        const cg::Color base = UIConfiguration::reportItemColorAtIndex(sources[i]);
        const cg::Color more = UIConfiguration::reportItemContrastColorAtIndex(3 + i);
        const double maxBase = std::max({base.red(), base.green(), base.blue()});
        const double minBase = std::min({base.red(), base.green(), base.blue()});
        const double maxMore = std::max({more.red(), more.green(), more.blue()});
        const double minMore = std::min({more.red(), more.green(), more.blue()});
        EXPECT_NEAR(maxMore, maxBase, 1e-9) << i;
        // Saturation is the range of the components divided by the largest one.
        EXPECT_NEAR((maxMore - minMore) / maxMore, 1.1 * (maxBase - minBase) / maxBase, 1e-9) << i;
    }
}

TEST(UIConfigurationTest, FixedColours) {
    expectColor(UIConfiguration::reportRedColor(), 0.69, 0.07, 0.047, 1, "red");
    expectColor(UIConfiguration::reportBlueColor(), 0, 96 / 255.0, 242 / 255.0, 1, "blue");
    expectColor(UIConfiguration::reportGreenColor(), 31 / 255.0, 161 / 255.0, 0, 0.7, "green");
}

TEST(UIConfigurationTest, LightColourHalvesSaturationAndAlphaKeepingHueAndBrightness) {
    struct Case {
        cg::Color in;
        cg::Color out;
    };
    // Grey and black cover the two divisions that would have a zero divisor: the range in the hue
    // and the maximum in the saturation.
    const Case cases[] = {
        {cg::Color(1, 0, 0, 1), cg::Color(1, 0.5, 0.5, 0.5)},
        {cg::Color(0.2, 0.4, 0.8, 0.6), cg::Color(0.5, 0.6, 0.8, 0.3)},
        {cg::Color(0.5, 0.5, 0.5, 1), cg::Color(0.5, 0.5, 0.5, 0.5)},  // grey stays grey
        {cg::Color(0, 0, 0, 0), cg::Color(0, 0, 0, 0)},
    };
    for (const auto& c : cases) {
        const cg::Color light = UIConfiguration::lightColor(c.in);
        expectColor(light, c.out.red(), c.out.green(), c.out.blue(), c.out.alpha(), "light");
    }
}

}  // namespace
}  // namespace orv
