#include "platform/foundation/UnicodeString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace fnd {
namespace {

// "a", "é" (2 bytes, 1 unit), "😀" (4 bytes, 2 units), "b".
const std::string kMixed =
    "a\xC3\xA9\xF0\x9F\x98\x80"
    "b";

// Digits of every script count by their value; digit-like characters that are not decimal
// digits (superscripts, circled numbers, Roman numerals) and letters do not.
TEST(UnicodeStringTest, DecimalDigitValuesOfAnyScript) {
    const std::vector<std::pair<char32_t, std::optional<int>>> cases = {
        {U'0', 0},
        {U'9', 9},
        {U'\u0667', 7},
        {U'\u06F4', 4},
        {U'\uFF15', 5},
        {U'\u0969', 3},
        {U'\u00B2', std::nullopt},
        {U'\u2460', std::nullopt},
        {U'\u2163', std::nullopt},
        {U'a', std::nullopt},
        {U'.', std::nullopt},
    };
    for (const auto& [point, value] : cases) {
        EXPECT_EQ(UnicodeString::decimalDigitValue(point), value) << uint32_t(point);
    }
    EXPECT_EQ(UnicodeString::codePoints(kMixed),
              (std::u32string{U'a', U'\u00E9', U'\U0001F600', U'b'}));
    EXPECT_EQ(UnicodeString::codePoints("a\xFF"), (std::u32string{U'a', U'\uFFFD'}));
}

TEST(UnicodeStringTest, CountsUtf16Units) {
    struct Case {
        std::string text;
        uint64_t length;
    };
    for (const Case& c : std::vector<Case>{{"", 0}, {"abc", 3}, {kMixed, 5}, {"\xE2\x82\xAC", 1}}) {
        EXPECT_EQ(UnicodeString::length(c.text), c.length) << c.text;
    }
}

TEST(UnicodeStringTest, RangesCountUnitsNotBytes) {
    EXPECT_EQ(UnicodeString::substring(kMixed, {1, 3}), "\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(UnicodeString::find(kMixed, "b"), (Range{4, 1}));
    EXPECT_EQ(UnicodeString::replacing(kMixed, {2, 2}, "-"), "a\xC3\xA9-b");
    EXPECT_EQ(UnicodeString::codePointRangeAt(kMixed, 3), (Range{2, 2}));
    // Out-of-range requests are clamped, never past the end.
    EXPECT_EQ(UnicodeString::substring("abc", {2, 10}), "c");
    EXPECT_EQ(UnicodeString::prefix("abc", 10), "abc");
    EXPECT_EQ(UnicodeString::suffixFrom("abc", 5), "");
}

TEST(UnicodeStringTest, FindIsLiteralAndStartsWhereAsked) {
    EXPECT_EQ(UnicodeString::find("a.b.c", ".", 2), (Range{3, 1}));
    EXPECT_FALSE(UnicodeString::find("abc", "").found());
    EXPECT_FALSE(UnicodeString::find("abc", "d").found());
    EXPECT_FALSE(UnicodeString::find("abc", "a", 9).found());
}

TEST(UnicodeStringTest, CaseMappingFollowsUnicodeRules) {
    EXPECT_EQ(UnicodeString::uppercase("stra\xC3\x9F"
                                       "e"),
              "STRASSE");
    EXPECT_EQ(UnicodeString::lowercase("\xC3\x89T\xC3\x89"), "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(UnicodeString::capitalized("hello wORLD"), "Hello World");
    EXPECT_EQ(UnicodeString::capitalized("\xC3\x9F"), "Ss");
    // Turkish dotted capital I.
    EXPECT_EQ(UnicodeString::uppercase("i", "tr_TR"), "\xC4\xB0");
}

TEST(UnicodeStringTest, NormalizesAndValidates) {
    const std::string composed = "\xC3\xA9";
    const std::string decomposed = "e\xCC\x81";
    EXPECT_EQ(UnicodeString::normalized(decomposed, UnicodeString::NormalizationForm::C), composed);
    EXPECT_EQ(UnicodeString::normalized(composed, UnicodeString::NormalizationForm::D), decomposed);
    EXPECT_TRUE(UnicodeString::isValidUtf8(kMixed));
    EXPECT_FALSE(UnicodeString::isValidUtf8("\xC3"));
    EXPECT_FALSE(UnicodeString::isValidUtf8("\xC0\xAF"));      // overlong "/"
    EXPECT_FALSE(UnicodeString::isValidUtf8("\xED\xA0\x80"));  // a surrogate
    EXPECT_EQ(UnicodeString::utf8(UnicodeString::utf16(kMixed)), kMixed);
}

}  // namespace
}  // namespace fnd

namespace fnd {
namespace {

// ASCII text takes a path of its own, without ICU; every operation must answer on it what the
// conversion answers. The oracle is the UTF-16 form (always converted) and, for the case
// mappings, the same text with a non-ASCII letter after it, which takes the converting path.
TEST(UnicodeStringTest, AsciiTextAnswersAsTheConvertedTextDoes) {
    std::vector<std::string> texts = {"", "a", "ABC - def", "q1w2e3r4t5y6", "i I \t\n\x01\x7f~"};
    std::string every;
    for (int c = 0; c < 0x80; ++c) every.push_back(static_cast<char>(c));
    texts.push_back(every);
    const std::string e = "\xC3\xA9";  // é: the converting path
    const std::string upperE = "\xC3\x89";
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        const std::u16string units = UnicodeString::utf16(text);
        EXPECT_EQ(UnicodeString::length(text), units.size());
        for (const Range range : {Range{0, 0}, Range{1, 3}, Range{2, 100}, Range{200, 1}}) {
            const uint64_t at = std::min<uint64_t>(range.location, units.size());
            const uint64_t count = std::min<uint64_t>(range.length, units.size() - at);
            EXPECT_EQ(UnicodeString::substring(text, range), UnicodeString::utf8(units.substr(at, count)));
            std::u16string replaced = units;
            replaced.replace(at, count, u"x-");
            EXPECT_EQ(UnicodeString::replacing(text, range, "x-"), UnicodeString::utf8(replaced));
        }
        for (const char* needle : {"a", "e", "- d", "~", "zz"}) {
            for (const uint64_t from : {uint64_t(0), uint64_t(2), uint64_t(units.size()), uint64_t(units.size() + 1)}) {
                const auto found = from > units.size() ? std::u16string::npos
                                                       : units.find(UnicodeString::utf16(needle), from);
                const Range expected =
                    found == std::u16string::npos ? Range{} : Range{found, std::strlen(needle)};
                EXPECT_EQ(UnicodeString::find(text, needle, from), expected) << needle << " from " << from;
            }
        }
        for (const char* locale : {"", "en_US", "de-DE", "tr_TR", "TR", "az", "lt_LT"}) {
            SCOPED_TRACE(locale);
            const std::string upper = UnicodeString::uppercase(text + e, locale);
            ASSERT_GE(upper.size(), upperE.size());
            EXPECT_EQ(UnicodeString::uppercase(text, locale), upper.substr(0, upper.size() - upperE.size()));
            const std::string lower = UnicodeString::lowercase(text + upperE, locale);
            EXPECT_EQ(UnicodeString::lowercase(text, locale), lower.substr(0, lower.size() - e.size()));
        }
    }
}

// A character beyond ASCII is seen wherever it stands in a short or longer text: at its start,
// its end, and across every eight bytes the check reads at a time.
TEST(UnicodeStringTest, ACharacterBeyondAsciiCountsAnywhereInTheText) {
    const std::string e = "\xC3\xA9";  // é: two bytes, one unit
    for (size_t size = 0; size <= 25; ++size) {
        const std::string ascii(size, 'k');
        EXPECT_EQ(UnicodeString::length(ascii), size);
        for (size_t at = 0; at <= size; ++at) {
            std::string text = ascii;
            text.insert(at, e);
            EXPECT_EQ(UnicodeString::length(text), size + 1) << size << " bytes, at " << at;
            EXPECT_EQ(UnicodeString::substring(text, Range{at, 1}), e) << size << " bytes, at " << at;
        }
    }
}

}  // namespace
}  // namespace fnd
