/*
 * Checks the weight conversion at named weights, between them and beyond both ends, and compares
 * the two ways of asking for a weight variant.
 */
#include "app/kit/uikit/views/UIFontFontWeight.h"

#include <gtest/gtest.h>

#include "app/kit/uikit/views/UIFontExtensions.h"

namespace orv {
namespace {

TEST(UIFontFontWeightTest, PlatformWeightsMapOntoTheDescriptorScale) {
    struct Case {
        double weight;
        int expected;
    };
    // −0.5 lies halfway between −0.6 (200) and −0.4 (300), hence 250; −1 and 1 lie past the table
    // and take its ends.
    const Case cases[] = {
        {-1, 100},   {UIFontFontWeight::kWeightUltraLight, 100},
        {-0.5, 250}, {UIFontFontWeight::kWeightLight, 300},
        {0, 400},    {UIFontFontWeight::kWeightMedium, 500},
        {0.35, 650}, {UIFontFontWeight::kWeightBold, 700},
        {0.62, 900}, {1, 900},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.weight);
        EXPECT_EQ(UIFontFontWeight::descriptorWeight(c.weight), c.expected);
    }
}

TEST(UIFontFontWeightTest, WeightVariantsKeepFamilySizeAndFeatures) {
    const fnd::Font font = fnd::Font("DejaVu Sans Condensed", 17).fontWithFeatureSettings({"tnum"});
    const fnd::Font bold = UIFontFontWeight::ov_fontWithFontWeight(font, 0.4);
    // 0.4 is the bold weight and converts to 700, so both helpers must match a font asked for 700
    // directly.
    EXPECT_EQ(bold, font.fontWithWeight(700));
    EXPECT_EQ(UIFontExtensions::fontWithWeight(font, 0.4), bold);

    const fnd::Font light = UIFontExtensions::fontWithSize(18, UIFontFontWeight::kWeightLight);
    EXPECT_TRUE(light.isSystemFont());
    EXPECT_EQ(light.pointSize(), 18);
    EXPECT_EQ(light.weight(), 300);
}

}  // namespace
}  // namespace orv
