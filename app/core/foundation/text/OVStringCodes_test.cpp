/*
 * Checks OVStringCodes in two ways: exact expected texts where the result is determined (digests,
 * Base64, edge-case lengths), and length, alphabet and spread where it is random. The random tests
 * draw from the real secure source, so their limits are set wide enough that chance alone
 * practically never breaks them.
 */
#include "app/core/foundation/text/OVStringCodes.h"

#include <map>
#include <set>

#include <gtest/gtest.h>

namespace orv {
namespace {

TEST(OVStringCodesTest, Sha256OfTextAndSalt) {
    // Digests of "abc" and of "" followed by the salt, as other devices make them.
    EXPECT_EQ(OVStringCodes::sha256Hash("abc"),
              "8a39ed853b10db3d4bdd222514e387e16ae8125fc5c6d2b6d3f063f13478a5d3");
    // An empty text still digests the salt, so it has a full digest; an empty result would mean
    // that the digest call failed.
    EXPECT_EQ(OVStringCodes::sha256Hash(""),
              "d3c86c3348acd7f41862945ce0884c6a8192ebc69cc8e939f75346230fe7813c");
}

TEST(OVStringCodesTest, InvitationCodesUseTheirAlphabetsEvenly) {
    const std::string publicAlphabet = OVStringCodes::kPublicCodeAlphabet;
    std::map<char, int> counts;
    for (int i = 0; i < 500; ++i) {
        std::string code = OVStringCodes::FSPublicCode();
        ASSERT_EQ(code.size(), 8u);
        for (char c : code) {
            ASSERT_NE(publicAlphabet.find(c), std::string::npos) << code;
            ++counts[c];
        }
    }
    EXPECT_EQ(counts.count('O'), 0u);
    EXPECT_EQ(counts.count('0'), 0u);
    // 4000 draws over 34 characters: about 118 each; every one appears, none
    // dominates (a modulo bias or a stuck source would show here).
    EXPECT_EQ(counts.size(), publicAlphabet.size());
    // The count of one character has a standard deviation of about 10.7 around 118, so 50 and 200
    // lie more than six deviations away.
    for (const auto& [c, n] : counts) {
        EXPECT_GT(n, 50) << c;
        EXPECT_LT(n, 200) << c;
    }

    std::set<std::string> privateCodes;
    for (int i = 0; i < 20; ++i) {
        std::string code = OVStringCodes::FSPrivateCode();
        ASSERT_EQ(code.size(), 50u);
        EXPECT_EQ(code.find_first_not_of(OVStringCodes::kPrivateCodeAlphabet), std::string::npos);
        privateCodes.insert(code);
    }
    // With 62 letters and 50 places, a repeat among 20 codes points to a source that repeats
    // itself, not to chance.
    EXPECT_EQ(privateCodes.size(), 20u);
}

TEST(OVStringCodesTest, RandomStringsPickWholeCharacters) {
    EXPECT_EQ(OVStringCodes::randomStringWithLength(0, "abc"), "");
    EXPECT_EQ(OVStringCodes::randomStringWithLength(-3, "abc"), "");
    EXPECT_EQ(OVStringCodes::randomStringWithLength(5, ""), "");
    EXPECT_EQ(OVStringCodes::randomStringWithLength(3, "x"), "xxx");
    // Two-byte and four-byte characters stay whole.
    std::string text = OVStringCodes::randomStringWithLength(10, "\xC3\xA9\xF0\x9F\x98\x80");
    // Steps by whole characters: the assertion stops the test before the index could advance by a
    // wrong width. Ten characters take 20 to 40 bytes, so the byte size alone would prove nothing.
    size_t characters = 0;
    for (size_t i = 0; i < text.size();) {
        bool two = text.compare(i, 2, "\xC3\xA9") == 0;
        bool four = text.compare(i, 4, "\xF0\x9F\x98\x80") == 0;
        ASSERT_TRUE(two || four) << "at byte " << i;
        i += two ? 2 : 4;
        ++characters;
    }
    EXPECT_EQ(characters, 10u);
}

TEST(OVStringCodesTest, Base64WithLines) {
    struct Case {
        const char* bytes;
        int32_t lineLength;
        const char* text;
    };
    // Groups are never split over lines. With a length of 6, "YWJj" leaves the line at 4, the next
    // group brings it to 8 and the line feed follows; the closing "Zw==" reaches 4 again and gets
    // none. Lengths of 0 and -1 both mean no line feeds.
    for (const Case& c : std::vector<Case>{{"", 0, ""},
                                           {"abc", 0, "YWJj"},
                                           {"abc", 4, "YWJj\n"},
                                           {"ab", 0, "YWI="},
                                           {"a", 0, "YQ=="},
                                           {"abcdef", 4, "YWJj\nZGVm\n"},
                                           {"abcdefg", 6, "YWJjZGVm\nZw=="},
                                           {"abcdefg", -1, "YWJjZGVmZw=="},
                                           {"\xFF\xFE\xFD", 0, "//79"}}) {
        EXPECT_EQ(OVStringCodes::base64EncodingWithLineLengthunsigned(
                      c.lineLength, fnd::Data::fromString(c.bytes)),
                  c.text)
            << c.bytes << " / " << c.lineLength;
    }
}

}  // namespace
}  // namespace orv
