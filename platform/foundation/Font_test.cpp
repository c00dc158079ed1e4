/*
 * Checks that each derived font changes one property and carries the rest over, including the
 * feature list.
 */
#include "platform/foundation/Font.h"

#include <gtest/gtest.h>

namespace fnd {
namespace {

TEST(FontTest, VariantsKeepWhatTheyDoNotChange) {
    Font digits = Font::monospacedDigitSystemFontOfSize(14, Font::kWeightSemibold);
    EXPECT_TRUE(digits.isSystemFont());
    EXPECT_TRUE(digits.hasFeature(Font::kTabularDigitsFeature));
    EXPECT_TRUE(digits.isBold());

    Font larger = digits.fontWithSize(20);
    EXPECT_EQ(larger.pointSize(), 20);
    EXPECT_EQ(larger.featureSettings(), digits.featureSettings());
    EXPECT_EQ(larger.weight(), Font::kWeightSemibold);

    Font lighter = digits.fontWithWeight(Font::kWeightRegular);
    // Regular is 400, below the semibold 600 from which isBold() holds.
    EXPECT_FALSE(lighter.isBold());
    EXPECT_TRUE(lighter.hasFeature("tnum"));
    EXPECT_EQ(lighter.pointSize(), 14);

    // Family, size and weight agree here, so only the digit feature makes the two differ; clearing
    // it below makes them equal.
    EXPECT_NE(digits, Font::systemFontOfSize(14).fontWithWeight(Font::kWeightSemibold));
    EXPECT_EQ(digits.fontWithFeatureSettings({}),
              Font::systemFontOfSize(14).fontWithWeight(Font::kWeightSemibold));
}

}  // namespace
}  // namespace fnd
