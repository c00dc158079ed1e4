/*
 * Checks the colour blend and the lighter and darker variants built on it against results worked
 * out by hand. The blend cases run from opaque to fully transparent layers, and pattern colours
 * are tested apart because they have no components to compare.
 */
#include "app/kit/uikit/views/UIColorDarkerLighter.h"

#include <gtest/gtest.h>

#include "platform/graphics/Image.h"

namespace orv {
namespace {

// Compares within 1e-12 because the blend multiplies and divides doubles, so exact equality could
// fail on rounding alone.
void expectColor(const cg::Color& actual, double r, double g, double b, double a) {
    EXPECT_NEAR(actual.red(), r, 1e-12);
    EXPECT_NEAR(actual.green(), g, 1e-12);
    EXPECT_NEAR(actual.blue(), b, 1e-12);
    EXPECT_NEAR(actual.alpha(), a, 1e-12);
}

TEST(UIColorDarkerLighterTest, LighterAndDarkerMixSeventyPercentWithWhiteOrBlack) {
    const cg::Color red(1, 0, 0);
    // Red stays 1 * 0.7 + 1 * 0.3 = 1, while green and blue get 0.3 from the white alone.
    expectColor(UIColorDarkerLighter::ov_lighterColor(red), 1, 0.3, 0.3, 1);
    expectColor(UIColorDarkerLighter::ov_darkerColor(red), 0.7, 0, 0, 1);
    // The colour's own alpha is replaced, not multiplied.
    expectColor(UIColorDarkerLighter::ov_darkerColor(cg::Color(0, 0, 1, 0.2)), 0, 0, 0.7, 1);
}

TEST(UIColorDarkerLighterTest, BlendsSourceOverTheOtherColour) {
    struct Case {
        cg::Color top;
        cg::Color bottom;
        double r, g, b, a;
    };
    const Case cases[] = {
        {cg::Color(1, 0, 0, 1), cg::Color(0, 0, 1, 1), 1, 0, 0, 1},
        {cg::Color(1, 0, 0, 0.5), cg::Color(0, 0, 1, 1), 0.5, 0, 0.5, 1},
        // Half over half: a = 0.75, red 0.5/0.75, blue 0.25/0.75.
        {cg::Color(1, 0, 0, 0.5), cg::Color(0, 0, 1, 0.5), 2.0 / 3, 0, 1.0 / 3, 0.75},
        {cg::Color(1, 1, 1, 0), cg::Color(0, 1, 0, 1), 0, 1, 0, 1},
        // Nothing over nothing: black with alpha 0, not a division by zero.
        {cg::Color(1, 1, 1, 0), cg::Color(1, 0, 1, 0), 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // Names the two alphas in a failure message, as the cases share one assertion helper.
        SCOPED_TRACE(::testing::PrintToString(c.top.alpha()) + " over " +
                     ::testing::PrintToString(c.bottom.alpha()));
        expectColor(UIColorDarkerLighter::ov_blendWithColor(c.top, c.bottom), c.r, c.g, c.b, c.a);
    }
}

TEST(UIColorDarkerLighterTest, PatternColoursAreAnsweredUnchanged) {
    auto tile = cg::Image::imageWithPixels(1, 1, {cg::Pixel{0, 0, 0, 255}});
    const cg::Color pattern = cg::Color::patternImage(tile);
    const cg::Color red(1, 0, 0);
    EXPECT_EQ(UIColorDarkerLighter::ov_blendWithColor(pattern, red), pattern);
    // With the pattern underneath, the answer is still the first argument, here plain red.
    EXPECT_EQ(UIColorDarkerLighter::ov_blendWithColor(red, pattern), red);
}

}  // namespace
}  // namespace orv
