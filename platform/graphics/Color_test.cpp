/*
 * Checks that colours compare by exact components and patterns by the identity of their picture.
 * The first test covers plain colours and the second patterns, including that a refused getRed
 * leaves its outputs alone.
 */
#include "platform/graphics/Color.h"

#include <gtest/gtest.h>

#include "platform/graphics/Image.h"

namespace cg {
namespace {

TEST(ColorTest, ComponentsAlphaVariantsAndExactEquality) {
    Color c(0.2, 0.4, 0.6, 0.8);
    double r = -1, g = -1, b = -1, a = -1;
    EXPECT_TRUE(c.getRed(&r, &g, &b, &a));
    EXPECT_EQ(r, 0.2);
    EXPECT_EQ(a, 0.8);
    EXPECT_EQ(c.colorWithAlphaComponent(0.5), Color(0.2, 0.4, 0.6, 0.5));
    EXPECT_EQ(Color(fnd::Color{0.2, 0.4, 0.6, 0.8}), c);
    EXPECT_NE(c, Color(0.2, 0.4, 0.6, 0.8 + 1e-12));  // exact, not approximate
    EXPECT_EQ(Color(), Color::clear());
    EXPECT_EQ(Color::white(0.5), Color(0.5, 0.5, 0.5, 1));
}

TEST(ColorTest, PatternsHaveNoComponentsAndCompareByImage) {
    auto tile = Image::imageWithPixels(1, 1, {{255, 0, 0, 255}});
    // Built separately from equal pixels, so that a comparison of contents would wrongly find the
    // two patterns equal.
    auto other = Image::imageWithPixels(1, 1, {{255, 0, 0, 255}});
    Color pattern = Color::patternImage(tile);
    EXPECT_TRUE(pattern.isPattern());
    double r = -1;
    EXPECT_FALSE(pattern.getRed(&r, nullptr, nullptr, nullptr));
    // The starting value -1 lies outside the component range and shows that nothing was written.
    EXPECT_EQ(r, -1);
    EXPECT_EQ(pattern, Color::patternImage(tile));
    EXPECT_NE(pattern, Color::patternImage(other));  // same pixels, another picture
    EXPECT_NE(pattern, Color::black());
    // A new alpha must keep the picture, and alone must make the pattern unequal.
    Color faded = pattern.colorWithAlphaComponent(0.5);
    EXPECT_TRUE(faded.isPattern());
    EXPECT_EQ(faded.alpha(), 0.5);
    EXPECT_NE(faded, pattern);
}

}  // namespace
}  // namespace cg
