#include "platform/ui/LabelTextLayout.h"

#include <gtest/gtest.h>

#include "platform/foundation/TextMeasurer.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace ui {
namespace {

// With the fixed-width measurer a 10-point character is 5 points wide and a
// line 12 points high.
class LabelTextLayoutTest : public ::testing::Test {
protected:
    std::shared_ptr<Label> label(const std::string& text, const fnd::Rect& frame,
                                 int64_t lines = 1) {
        auto made = create<Label>(frame);
        made->setFont(fnd::Font::systemFontOfSize(10));
        made->setNumberOfLines(lines);
        made->setLineBreakMode(fnd::LineBreakMode::WordWrapping);
        made->setText(text);
        return made;
    }
};

TEST_F(LabelTextLayoutTest, FindsTheCharacterUnderAPointOfTheCentredText) {
    testing::EnvironmentScope scope;
    // "ab cd" is 25 wide and 12 high; centred in 100 × 40 it starts at
    // (37.5, 14).
    auto one = label("ab cd", {0, 0, 100, 40});
    EXPECT_EQ(LabelTextLayout::usedRect(*one), fnd::Rect(0, 0, 25, 12));
    EXPECT_EQ(LabelTextLayout::centringOffset(*one), fnd::Point(37.5, 14));
    // Two lines in a 20-point width: "ab " and "cd", 24 high, from y 8.
    auto two = label("ab cd", {0, 0, 20, 40}, 0);
    struct Case {
        const char* name;
        std::shared_ptr<Label> label;
        fnd::Point point;
        std::optional<uint64_t> index;
    };
    const Case cases[] = {
        {"first character", one, {39, 20}, 0}, {"second character", one, {44.5, 20}, 1},
        {"the space", one, {49, 20}, 2},       {"last character", one, {61, 20}, 4},
        {"left of the text", one, {2, 20}, 0}, {"right of the text", one, {98, 20}, 4},
        {"above the text", one, {44.5, 1}, 1}, {"second line", two, {13, 25}, 4},
        {"first line", two, {1, 10}, 0},       {"below the last line", two, {1, 39}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LabelTextLayout::characterIndexAtPoint(*c.label, c.point), c.index);
    }
    EXPECT_EQ(LabelTextLayout::characterIndexAtPoint(*label("", {0, 0, 100, 40}), {50, 20}),
              std::nullopt);
}

TEST_F(LabelTextLayoutTest, TheNumberOfLinesLimitsTheLayout) {
    testing::EnvironmentScope scope;
    // Three lines of "ab" in a 10-point width, at most two of them laid out.
    auto limited = label("ab ab ab", {0, 0, 10, 40}, 2);
    EXPECT_EQ(LabelTextLayout::usedRect(*limited).height(), 24);
    // Below the second line is the second line still.
    EXPECT_EQ(LabelTextLayout::characterIndexAtPoint(*limited, {1, 39}), 3u);
}

TEST_F(LabelTextLayoutTest, AgreesWithTheDrawingLayout) {
    testing::EnvironmentScope scope(Environment::phone(),
                                    testing::EnvironmentScope::Measurer::Drawing);
    auto shown = label("Terms and Privacy", {0, 0, 300, 40});
    const fnd::Font font = fnd::Font::systemFontOfSize(10);
    const auto measurer = fnd::TextMeasurer::shared();
    const fnd::Point offset = LabelTextLayout::centringOffset(*shown);
    const std::string text = "Terms and Privacy";
    // The middle of each character, by the widths of the text before it.
    for (size_t i = 0; i < text.size(); ++i) {
        SCOPED_TRACE(i);
        const double left = measurer->widthOfString(text.substr(0, i), font);
        const double right = measurer->widthOfString(text.substr(0, i + 1), font);
        const fnd::Point middle{offset.x + (left + right) / 2, 20};
        EXPECT_EQ(LabelTextLayout::characterIndexAtPoint(*shown, middle), i);
    }
    const fnd::Rect used = LabelTextLayout::usedRect(*shown);
    EXPECT_NEAR(used.width(), measurer->widthOfString(text, font), 0.01);
}

}  // namespace
}  // namespace ui
