/*
 * Pins down what CharacterSet answers, first with hand-picked examples and then by comparing the
 * class with itself. The example tests cover membership in predefined sets, the set operations and
 * the text operations, whose input is UTF-8 while positions count UTF-16 units. The last test
 * spells out no expected values: it runs the operations on a plain ASCII text and on the same text
 * joined to a non-ASCII character, undoes the joining where it shows, and demands equal results.
 */
#include "platform/foundation/CharacterSet.h"

#include <gtest/gtest.h>

namespace fnd {
namespace {

TEST(CharacterSetTest, PredefinedSetsHoldThePlatformsCharacters) {
    struct Case {
        const char* name;
        CharacterSet set;
        // Held as UTF-32, so the loops below get one whole code point per element, whatever its
        // size.
        std::u32string members;
        std::u32string others;
    };
    const std::vector<Case> cases = {
        {"whitespace", CharacterSet::whitespaceCharacterSet(), U" \t\u00A0\u3000", U"\n\ra"},
        {"newline", CharacterSet::newlineCharacterSet(), U"\n\r\x0B\x85\u2028", U" \ta"},
        {"whitespaceAndNewline", CharacterSet::whitespaceAndNewlineCharacterSet(),
         U" \t\n\r\u00A0\u2029", U"a-"},
        {"control", CharacterSet::controlCharacterSet(), U"\x01\x7F\u200B", U"a "},
        {"uppercase", CharacterSet::uppercaseLetterCharacterSet(), U"AZ\u00C9\u01C5", U"az1"},
        {"digits", CharacterSet::decimalDigitCharacterSet(), U"09\u0663", U"a."},
    };
    for (const Case& c : cases) {
        for (char32_t m : c.members) {
            EXPECT_TRUE(c.set.characterIsMember(m)) << c.name << " U+" << std::hex << uint32_t(m);
        }
        // Near misses catch a set that is too wide, such as a newline set that also takes in the
        // tab.
        for (char32_t o : c.others) {
            EXPECT_FALSE(c.set.characterIsMember(o)) << c.name << " U+" << std::hex << uint32_t(o);
        }
    }
}

TEST(CharacterSetTest, SetAlgebra) {
    CharacterSet digits = CharacterSet::characterSetWithCharactersInString("0123456789");
    CharacterSet separators = CharacterSet::characterSetWithCharactersInString(" -");
    CharacterSet allowed = digits.unionWith(separators);
    CharacterSet notAllowed = allowed.invertedSet();
    EXPECT_TRUE(allowed.characterIsMember('-'));
    EXPECT_FALSE(notAllowed.characterIsMember('7'));
    EXPECT_TRUE(notAllowed.characterIsMember('.'));
    EXPECT_FALSE(allowed.subtracting(separators).characterIsMember(' '));
    // The inverse of the empty set must reach past U+FFFF, where a code point needs two UTF-16
    // units.
    EXPECT_TRUE(CharacterSet().invertedSet().characterIsMember(U'\U0001F600'));
}

TEST(CharacterSetTest, TextOperationsCountUtf16Units) {
    CharacterSet set = CharacterSet::characterSetWithCharactersInString("/*");
    // "😀" takes two units, so the "/" after it is at 3.
    EXPECT_EQ(set.rangeOfCharacterIn("a\xF0\x9F\x98\x80/"), (Range{3, 1}));
    EXPECT_FALSE(set.containsAnyIn("abc"));
    // Two adjacent members enclose an empty segment and a member at the end is followed by one, so
    // four members give five segments.
    EXPECT_EQ(set.componentsOf("a/b**c/"), (std::vector<std::string>{"a", "b", "", "c", ""}));
    EXPECT_EQ(set.removingCharacters("/a*b/"), "ab");
    EXPECT_TRUE(set.containsAllOf(""));
    EXPECT_FALSE(set.containsAllOf("/a"));
    EXPECT_EQ(CharacterSet::whitespaceAndNewlineCharacterSet().trimming(" \n a b \t"), "a b");
    // With nothing but members in the text, trimming from both ends must stop at the empty string.
    EXPECT_EQ(CharacterSet::whitespaceCharacterSet().trimming("  "), "");
}

}  // namespace
}  // namespace fnd

namespace fnd {
namespace {

// ASCII text takes a path of its own (the set's ASCII members as bits); each operation must
// answer on it what the converting path answers. The oracle wraps the text in a non-ASCII
// character, which sends it down the converting path: one the set lacks for the searches,
// removal and splitting, one it holds for trimming and the all-members test.
TEST(CharacterSetTest, AsciiTextAnswersAsTheConvertingPathDoes) {
    struct Case {
        const char* name;
        CharacterSet set;
        const char* outside;  // a non-ASCII character that is not a member
        const char* inside;   // one that is, or null
    };
    const std::vector<Case> cases = {
        {"whitespace", CharacterSet::whitespaceCharacterSet(), "\xE2\x98\x83", "\xE3\x80\x80"},
        {"newline", CharacterSet::newlineCharacterSet(), "\xE2\x98\x83", "\xE2\x80\xA8"},
        {"whitespaceAndNewline", CharacterSet::whitespaceAndNewlineCharacterSet(), "\xE2\x98\x83", "\xE2\x80\xA8"},
        {"control", CharacterSet::controlCharacterSet(), "\xE2\x98\x83", "\xE2\x80\x8B"},
        {"uppercase", CharacterSet::uppercaseLetterCharacterSet(), "\xC3\xA9", "\xC3\x89"},
        {"lowercase", CharacterSet::lowercaseLetterCharacterSet(), "\xC3\x89", "\xC3\xA9"},
        {"digits", CharacterSet::decimalDigitCharacterSet(), "\xE2\x98\x83", "\xD9\xA3"},
        {"query", CharacterSet::URLQueryAllowedCharacterSet(), "\xE2\x98\x83", nullptr},
        {"separator", CharacterSet::characterSetWithCharactersInString(" - "), "\xE2\x98\x83", nullptr},
        {"notDigits", CharacterSet::decimalDigitCharacterSet().invertedSet(), "\xD9\xA3", "\xE2\x98\x83"},
        {"empty", CharacterSet(), "\xE2\x98\x83", nullptr},
    };
    std::vector<std::string> texts = {"", " ", "  a b  ", "ABC - def", "q1w2 e3\tr4\n", "---", "a?b=c&d"};
    std::string every;
    // All 128 ASCII values in one text, NUL included, which std::string keeps because it stores
    // its length separately.
    for (int c = 0; c < 0x80; ++c) every.push_back(static_cast<char>(c));
    texts.push_back(every);
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const std::string w = test.outside;
        // The comparisons below rely on `w` surviving removal and splitting nothing, so the test
        // stops here if the set holds it.
        ASSERT_FALSE(test.set.containsAnyIn(w));
        for (size_t i = 0; i < every.size(); ++i) {
            EXPECT_EQ(test.set.characterIsMember(char32_t(i)),
                      test.set.containsAnyIn(w + std::string(1, char(i))))
                << i;
        }
        for (const auto& text : texts) {
            SCOPED_TRACE(text);
            // Removal keeps `w` at both ends, so cutting its bytes off leaves the answer for the
            // text alone. For the digits, "q1w2 e3\tr4\n" becomes "qw e\tr\n" either way.
            EXPECT_EQ(test.set.removingCharacters(text), [&] {
                const std::string wrapped = test.set.removingCharacters(w + text + w);
                return wrapped.substr(w.size(), wrapped.size() - 2 * w.size());
            }());
            const Range found = test.set.rangeOfCharacterIn(text);
            const Range wrapped = test.set.rangeOfCharacterIn(w + text);
            // `w` is two or three bytes long but a single UTF-16 unit, hence the shift by 1: the
            // separator set finds the space of "ABC - def" at 3, and at 4 behind `w`. A miss must
            // equal the default Range.
            const Range unwrapped =
                wrapped.found() ? Range{wrapped.location - 1, wrapped.length} : Range{};
            EXPECT_EQ(found, unwrapped);
            auto parts = test.set.componentsOf(w + text + w);
            ASSERT_FALSE(parts.empty());
            // Without a member in the text there is one part, which is both front and back.
            // Cutting the front first and then reading the new size at the back handles that too.
            parts.front() = parts.front().substr(w.size());
            parts.back() = parts.back().substr(0, parts.back().size() - w.size());
            EXPECT_EQ(test.set.componentsOf(text), parts);
            if (test.inside) {
                const std::string m = test.inside;
                ASSERT_TRUE(test.set.containsAllOf(m));
                // Nothing needs undoing here, since `m` is a member and is trimmed away together
                // with any members at the ends of the text.
                EXPECT_EQ(test.set.trimming(text), test.set.trimming(m + text + m));
                EXPECT_EQ(test.set.containsAllOf(text), test.set.containsAllOf(m + text));
            }
        }
    }
}

}  // namespace
}  // namespace fnd
