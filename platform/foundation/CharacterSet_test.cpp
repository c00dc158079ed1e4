#include "platform/foundation/CharacterSet.h"

#include <gtest/gtest.h>

namespace fnd {
namespace {

TEST(CharacterSetTest, PredefinedSetsHoldThePlatformsCharacters) {
    struct Case {
        const char* name;
        CharacterSet set;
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
    EXPECT_TRUE(CharacterSet().invertedSet().characterIsMember(U'\U0001F600'));
}

TEST(CharacterSetTest, TextOperationsCountUtf16Units) {
    CharacterSet set = CharacterSet::characterSetWithCharactersInString("/*");
    // "😀" takes two units, so the "/" after it is at 3.
    EXPECT_EQ(set.rangeOfCharacterIn("a\xF0\x9F\x98\x80/"), (Range{3, 1}));
    EXPECT_FALSE(set.containsAnyIn("abc"));
    EXPECT_EQ(set.componentsOf("a/b**c/"), (std::vector<std::string>{"a", "b", "", "c", ""}));
    EXPECT_EQ(set.removingCharacters("/a*b/"), "ab");
    EXPECT_TRUE(set.containsAllOf(""));
    EXPECT_FALSE(set.containsAllOf("/a"));
    EXPECT_EQ(CharacterSet::whitespaceAndNewlineCharacterSet().trimming(" \n a b \t"), "a b");
    EXPECT_EQ(CharacterSet::whitespaceCharacterSet().trimming("  "), "");
}

}  // namespace
}  // namespace fnd
