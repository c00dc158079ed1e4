#include "app/core/foundation/text/OVStringFitting.h"

#include <gtest/gtest.h>

#include "platform/foundation/FixedWidthTextMeasurer.h"

namespace orv {
namespace {

// Every character is exactly one point size wide: at 10 points, 10 wide.
class OVStringFittingTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = fnd::TextMeasurer::shared();
        fnd::TextMeasurer::setShared(std::make_shared<fnd::FixedWidthTextMeasurer>(1.0));
    }
    void TearDown() override { fnd::TextMeasurer::setShared(previous_); }

    const fnd::Font font_ = fnd::Font::systemFontOfSize(10);

private:
    std::shared_ptr<const fnd::TextMeasurer> previous_;
};

TEST_F(OVStringFittingTest, NameWithDescriptionFitsTheWidth) {
    // "Name" is 40 wide; at 200 the room is 160, " ()" takes 30 and " (...)" 60,
    // so the estimate is 13 characters and a shortened description may be 100 wide.
    struct Case {
        std::optional<std::string> description;
        float width;
        const char* result;
    };
    for (const Case& c : std::vector<Case>{
             {std::nullopt, 200, "Name"},
             {"", 200, "Name"},
             {"Short", 200, "Name (Short)"},
             {"Line\nbreak", 200, "Name (Line break)"},
             {"A very long description", 200, "Name (A very lon...)"},  // longer than 13
             {"Twelve chars", 200, "Name (Twelve cha...)"},  // 12 fit the estimate, not the room
             {"Any", 40, "Name"},                            // the name fills the width
             {"Any", 75, "Name"},                            // estimate below one
             // Not even " (...)" fits beside the name: the name alone.
             {"Long text", 80, "Name"},
         }) {
        std::string result =
            OVStringFitting::stringWithDescription("Name", c.description, font_, c.width);
        EXPECT_EQ(result, c.result) << c.description.value_or("<none>") << " @" << c.width;
        EXPECT_LE(fnd::TextMeasurer::shared()->widthOfString(result, font_), c.width);
    }
}

TEST_F(OVStringFittingTest, FontShrinksToFitOrOneBelowTheMinimum) {
    const std::string text = "abcdefghij";  // 10 characters: 10 x size wide
    struct Case {
        fnd::Font seed;
        double rectWidth;
        float minimum;
        bool bold;
        fnd::Font result;
    };
    using F = fnd::Font;
    for (const Case& c : std::vector<Case>{
             {F::systemFontOfSize(12), 50, 10, false, F::systemFontOfSize(9)},
             {F("Serif", 14), 50, 10, true, F::boldSystemFontOfSize(9)},
             {F::systemFontOfSize(12), 100, 8, false, F::systemFontOfSize(10)},
             {F("Serif", 4), 50, 10, false, F("Serif", 4)},  // fits: the seed itself
             {F::systemFontOfSize(9), 50, 10, false, F::systemFontOfSize(9)},
             {F::systemFontOfSize(3), 1, -5, false, F::systemFontOfSize(1)},  // never below 1
         }) {
        fnd::Font font = OVStringFitting::getFontToFitInRect(text, fnd::Rect(0, 0, c.rectWidth, 20),
                                                             c.seed, c.minimum, c.bold);
        EXPECT_EQ(font, c.result) << c.seed.familyName() << " " << c.seed.pointSize() << " in "
                                  << c.rectWidth;
    }
    EXPECT_EQ(OVStringFitting::getFontToFitInRect(text, fnd::Rect(0, 0, 50, 20),
                                                  F::boldSystemFontOfSize(12), 10),
              F::systemFontOfSize(9));
}

}  // namespace
// The widest word decides: the font shrinks until it fits the width (never below the minimum),
// and a text whose words all fit keeps the seed, however long the whole is.
TEST_F(OVStringFittingTest, EveryWordFitsTheWidthOrTheMinimumIsReached) {
    struct Case {
        const char* text;
        double width;
        float minimum;
        double size;
    };
    for (const Case& c : std::vector<Case>{
             {"Entertainment", 110, 8, 8},          // 13 letters: 8 x 13 = 104
             {"Sports & fitness", 80, 8, 10},       // "fitness", 7 letters, fits at 10
             {"Gifts and a verylongword", 60, 6, 6},  // 12 letters, 6 x 12 = 72: the minimum
             {"Entertainment", 0, 8, 10},           // no width known yet: the seed
             {"", 10, 8, 10},
         }) {
        const fnd::Font font = OVStringFitting::fontFittingEveryWord(c.text, c.width, font_, c.minimum);
        EXPECT_EQ(font.pointSize(), c.size) << c.text << " in " << c.width;
        EXPECT_EQ(font.familyName(), font_.familyName());
    }
}

}  // namespace orv
