#include "platform/foundation/TextMeasurer.h"

#include <gtest/gtest.h>

#include "platform/foundation/FixedWidthTextMeasurer.h"

namespace fnd {
namespace {

// Every character 0.5 × the size wide, lines 1.2 × the size high: at 10
// points a character is 5 wide and a line 12 high.
TextAttributes sized(double size) {
    TextAttributes a;
    a.font = Font::systemFontOfSize(size);
    return a;
}

TEST(TextMeasurerTest, WrapsBetweenWordsAndInsideLongOnes) {
    FixedWidthTextMeasurer measurer;
    struct Case {
        const char* text;
        double width;
        Size expected;
    } cases[] = {
        {"hello world", 0, {55, 12}},
        {"hello world", 55, {55, 12}},      // fits exactly
        {"hello world", 30, {25, 24}},      // the space at the break takes no room
        {"hello big world", 45, {45, 24}},  // "hello big" | "world"
        {"hello big world", 40, {25, 36}},  // one word a line
        {"abcdefghij", 20, {20, 36}},       // a word wider than a line breaks inside
        {"a\nbc", 0, {10, 24}},             // line breaks always count
        {"a\r\nb", 0, {5, 24}},             // CR LF is one break
        {"a\n", 0, {5, 24}},                // a final break opens an empty line
        {"", 20, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " in " + std::to_string(c.width));
        EXPECT_EQ(measurer.sizeOfAttributedString(AttributedString(c.text, sized(10)), c.width),
                  c.expected);
    }
}

TEST(TextMeasurerTest, LinesTakeTheirWidestFontsHeight) {
    FixedWidthTextMeasurer measurer;
    AttributedString text("aabb cc", sized(10));
    text.addAttributes(sized(20), {2, 2});
    // "aa" 10 + "bb" 20 + " " 5 + "cc" 10 on one line, 24 high.
    EXPECT_EQ(measurer.sizeOfAttributedString(text, 0), (Size{45, 24}));
    // Wrapped: "aabb" (30, 24 high) and "cc" (10, 12 high).
    EXPECT_EQ(measurer.sizeOfAttributedString(text, 35), (Size{30, 36}));
    // Runs without a font measure in the default font.
    EXPECT_EQ(measurer.sizeOfAttributedString(AttributedString("ab"), 0),
              (Size{12, TextMeasurer::defaultFont().pointSize() * 1.2}));
}

TEST(TextMeasurerTest, BoundingRectShrinksDownToTheMinimumScaleFactor) {
    FixedWidthTextMeasurer measurer;
    // Ten characters at 16 points: 80 wide, 19.2 high on one line.
    struct Case {
        Size size;
        double minimumScaleFactor;
        double expectedFactor;
        Size expectedSize;
    } cases[] = {
        // 12 points fit the 60-point width exactly.
        {{60, 20}, 0.5, 0.75, {60, 14.4}},
        // Not allowed to shrink enough: stops at the minimum (12.8 points,
        // nine characters a line) and the text still wraps.
        {{60, 20}, 0.8, 0.8, {57.6, 30.72}},
        {{100, 20}, 0.5, 1, {80, 19.2}},  // fits as it is
        {{60, 20}, 0, 1, {56, 38.4}},     // no minimum: wraps instead
        {{0, 0}, 0.5, 1, {80, 19.2}},     // no limit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size.width) + " min " + std::to_string(c.minimumScaleFactor));
        StringDrawingContext context{c.minimumScaleFactor};
        Rect r = measurer.boundingRectWithSize(
            "abcdefghij", c.size, kStringDrawingUsesLineFragmentOrigin, sized(16), &context);
        EXPECT_DOUBLE_EQ(context.actualScaleFactor, c.expectedFactor);
        EXPECT_NEAR(r.size.width, c.expectedSize.width, 1e-9);
        EXPECT_NEAR(r.size.height, c.expectedSize.height, 1e-9);
    }
}

TEST(TextMeasurerTest, BoundingRectWrapsOnlyWithLineFragmentOrigin) {
    FixedWidthTextMeasurer measurer;
    Rect wrapped = measurer.boundingRectWithSize("hello world", {30, 0},
                                                 kStringDrawingUsesLineFragmentOrigin, sized(10));
    EXPECT_EQ(wrapped, Rect(0, 0, 25, 24));
    Rect oneLine = measurer.boundingRectWithSize("hello world", {30, 0}, 0, sized(10));
    EXPECT_EQ(oneLine, Rect(0, 0, 55, 12));
}

}  // namespace
}  // namespace fnd
