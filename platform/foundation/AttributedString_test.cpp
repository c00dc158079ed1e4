/*
 * Checks that attribute runs stay in step with the text through attribute changes, replacements,
 * appends and substrings, and that enumeration clips runs to a range. A last test covers the
 * fixed-width measurer and the swapping of the shared one. Expected ranges are written as location
 * and length in UTF-16 units.
 */
#include "platform/foundation/AttributedString.h"

#include <gtest/gtest.h>

#include "platform/foundation/FixedWidthTextMeasurer.h"

namespace fnd {
namespace {

TextAttributes withFont(double size) {
    TextAttributes a;
    a.font = Font::systemFontOfSize(size);
    return a;
}

TEST(AttributedStringTest, AttributesSplitAndMergeRuns) {
    AttributedString text("hello world", withFont(12));
    TextAttributes link;
    link.link = "https://x";
    // Units 6 to 10 are "world", so the single run splits into "hello " and "world".
    text.addAttributes(link, {6, 5});
    auto runs = text.runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].range, (Range{0, 6}));
    EXPECT_EQ(runs[1].range, (Range{6, 5}));
    EXPECT_EQ(runs[1].attributes.font, Font::systemFontOfSize(12));  // kept
    EXPECT_EQ(runs[1].attributes.link, "https://x");

    Range effective;
    text.attributesAtIndex(7, &effective);
    EXPECT_EQ(effective, (Range{6, 5}));

    // Setting the same attributes again joins the runs into one.
    text.setAttributes(withFont(12), {6, 5});
    EXPECT_EQ(text.runs().size(), 1u);
}

TEST(AttributedStringTest, ReplacingKeepsRunsInStep) {
    // "€" is one UTF-16 unit.
    AttributedString text(
        "a\xE2\x82\xAC"
        "bc",
        withFont(10));
    text.replaceCharactersInRange({1, 1}, AttributedString("XY", withFont(20)));
    EXPECT_EQ(text.string(), "aXYbc");
    auto runs = text.runs();
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[1].range, (Range{1, 2}));
    EXPECT_EQ(runs[1].attributes, withFont(20));

    // Units 3 and 4 are "bc" in size 10, so the "z" takes that size and not the 20 of the "XY"
    // before it.
    text.replaceCharactersInRange({3, 2}, std::string_view("z"));
    EXPECT_EQ(text.string(), "aXYz");
    EXPECT_EQ(text.attributesAtIndex(3), withFont(10));

    text.appendAttributedString(AttributedString("!"));
    EXPECT_EQ(text.attributesAtIndex(4), TextAttributes());
    // The range takes "Y" from the size 20 run and "z" from the size 10 run, hence two runs.
    AttributedString middle = text.attributedSubstringFromRange({2, 2});
    EXPECT_EQ(middle.string(), "Yz");
    EXPECT_EQ(middle.runs().size(), 2u);
}

TEST(AttributedStringTest, EnumerateClipsRunsToTheRange) {
    AttributedString text("abcdef", withFont(10));
    text.setAttributes(withFont(11), {2, 2});
    std::vector<Range> seen;
    text.enumerateRuns({1, 4}, [&](Range r, const TextAttributes&) { seen.push_back(r); });
    // The runs cover units 0-1, 2-3 and 4-5; the range covers units 1-4, so the first and last are
    // cut to one unit each.
    EXPECT_EQ(seen, (std::vector<Range>{{1, 1}, {2, 2}, {4, 1}}));
}

TEST(TextMeasurerTest, FixedWidthMeasuresUnitsTimesSize) {
    FixedWidthTextMeasurer measurer(0.5, 0.7);
    Font font = Font::systemFontOfSize(10);
    EXPECT_DOUBLE_EQ(measurer.widthOfString("abcd", font), 20);
    // A character outside the basic plane is a surrogate pair: 2 units x 0.5 x size 10 = 10.
    EXPECT_DOUBLE_EQ(measurer.widthOfString("\xF0\x9F\x98\x80", font), 10);  // two units
    EXPECT_DOUBLE_EQ(measurer.metricsForFont(font).capHeight, 7);

    auto previous = TextMeasurer::shared();
    auto mine = std::make_shared<FixedWidthTextMeasurer>(1.0);
    TextMeasurer::setShared(mine);
    EXPECT_EQ(TextMeasurer::shared(), mine);
    // The shared measurer outlives this test, so the earlier one is put back for whatever runs
    // next in the process.
    TextMeasurer::setShared(previous);
}

}  // namespace
}  // namespace fnd
