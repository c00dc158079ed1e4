/*
 * Checks RegularExpression through its public methods: full matches against searches, ranges and
 * replacements, then options and the error for a bad pattern. Each test asserts ok() before it
 * uses the result, because reading the value of a failed Result is not allowed.
 */
#include "platform/foundation/RegularExpression.h"

#include <gtest/gtest.h>

namespace fnd {
namespace {

// "123a" contains a match, so a search would accept it; the empty text fails because + needs a
// digit.
TEST(RegularExpressionTest, MatchesWholeTextOnly) {
    auto expression = RegularExpression::regularExpressionWithPattern("[0-9]+");
    ASSERT_TRUE(expression.ok());
    EXPECT_TRUE(expression->matchesEntireString("123"));
    EXPECT_FALSE(expression->matchesEntireString("123a"));
    EXPECT_FALSE(expression->matchesEntireString(""));
}

// The accented letter takes two bytes but one unit, so the match starts at 2, not 3. The literal
// is split because "abbc" would otherwise be read as more hex digits of the escape.
TEST(RegularExpressionTest, FindsAndReplacesWithUtf16Ranges) {
    auto expression = RegularExpression::regularExpressionWithPattern("(b+)");
    ASSERT_TRUE(expression.ok());
    // "é" before the match is one unit.
    EXPECT_EQ(expression->firstMatchIn("\xC3\xA9"
                                       "abbc"),
              (Range{2, 2}));
    EXPECT_EQ(expression->matchesIn("b-bb"), (std::vector<Range>{{0, 1}, {2, 2}}));
    EXPECT_FALSE(expression->firstMatchIn("xyz").found());
    EXPECT_EQ(expression->replacingMatchesIn("abbc b", "<$1>"), "a<bb>c <b>");
}

TEST(RegularExpressionTest, OptionsAndInvalidPatterns) {
    auto insensitive =
        RegularExpression::regularExpressionWithPattern("abc", RegularExpression::kCaseInsensitive);
    ASSERT_TRUE(insensitive.ok());
    EXPECT_TRUE(insensitive->matchesEntireString("AbC"));

    auto invalid = RegularExpression::regularExpressionWithPattern("(unclosed");
    ASSERT_FALSE(invalid.ok());
    EXPECT_EQ(invalid.error().code, RegularExpression::kInvalidPatternError);
    const std::string* description = invalid.error().userInfo.at(kLocalizedDescriptionKey).string();
    ASSERT_NE(description, nullptr);
    EXPECT_NE(description->find("(unclosed"), std::string::npos);
}

}  // namespace
}  // namespace fnd
