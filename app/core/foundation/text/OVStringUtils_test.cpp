/*
 * Checks the text helpers by comparing their results with literal expected values, mostly through
 * tables of a local Case struct walked by one loop. The helpers keep no state, so the rows need no
 * setup and the tests can run in any order. Non-ASCII input is written as UTF-8 byte escapes while
 * limits and cuts are counted in UTF-16 units, so a four-byte character counts as two. When a
 * table row fails, the streamed input or the scoped trace tells which one it was.
 */
#include "app/core/foundation/text/OVStringUtils.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

using U = OVStringUtils;

TEST(OVStringUtilsTest, CStringsAndTheEmptyMarker) {
    EXPECT_EQ(U::stringWithUTF8String1(nullptr), "");
    EXPECT_EQ(U::stringWithChar(nullptr), std::nullopt);
    EXPECT_EQ(U::stringWithUTF8String1("caf\xC3\xA9"), "caf\xC3\xA9");
    // 0xC3 opens a two-byte sequence and the text ends before its second byte, so the conversion
    // gives none rather than a shortened text.
    EXPECT_EQ(U::stringWithUTF8String1("bad \xC3"), std::nullopt);
    EXPECT_EQ(U::stringWithChar("bad \xFF"), std::nullopt);
    EXPECT_STREQ(U::charFromString(nullptr), "");
    std::string text = "abc";
    // Both sides are char pointers, so EXPECT_EQ compares addresses: the result must point into
    // the string's own buffer, not at a copy. The null case above compares characters, hence
    // EXPECT_STREQ.
    EXPECT_EQ(U::charFromString(&text), text.c_str());

    EXPECT_EQ(U::emptyValue(), "EMPTY");
    EXPECT_TRUE(U::isEmptyValue(""));
    EXPECT_TRUE(U::isEmptyValue("EMPTY"));
    // The marker is matched with its exact case, so a user's text "empty" still counts as a value.
    EXPECT_FALSE(U::isEmptyValue("empty"));
    EXPECT_TRUE(U::isNilOrEmpty(std::nullopt));
    EXPECT_TRUE(U::isNilOrEmpty("EMPTY"));
    EXPECT_FALSE(U::isNilOrEmpty(" "));
}

TEST(OVStringUtilsTest, IsEqualTreatsNoneAndEmptyAlike) {
    struct Case {
        std::optional<std::string> a;
        std::optional<std::string> b;
        bool equal;
    };
    // The last row sets this apart from isEmptyValue: the marker "EMPTY" is compared here as
    // ordinary text and differs from "".
    for (const Case& c : std::vector<Case>{{std::nullopt, "", true},
                                           {"", std::nullopt, true},
                                           {std::nullopt, std::nullopt, true},
                                           {"a", std::nullopt, false},
                                           {std::nullopt, "a", false},
                                           {"a", "a", true},
                                           {"a", "b", false},
                                           {"EMPTY", "", false}}) {
        EXPECT_EQ(U::isEqual(c.a, c.b), c.equal)
            << c.a.value_or("<none>") << " / " << c.b.value_or("<none>");
    }
}

TEST(OVStringUtilsTest, FileNamesAndKinds) {
    // The colon stays, although the slash and the asterisk around it are replaced.
    EXPECT_EQ(U::sanitizeFileNameString("a/b:c*d"), "a-b:c-d");
    EXPECT_EQ(U::sanitizeFileNameString("\\?%|\"<>ok"), "-------ok");
    // Control characters would put a line break or an escape into a file name.
    EXPECT_EQ(U::sanitizeFileNameString(std::string("Home\nBudget\t\x1b[2J\x7f", 17)),
              "Home_Budget__[2J_");
    // The bytes of multi-byte characters are all 0x80 or above, so the control character rule must
    // not touch them.
    EXPECT_EQ(U::sanitizeFileNameString("Caf\xc3\xa9 \xe2\x82\xac"), "Caf\xc3\xa9 \xe2\x82\xac");

    struct Case {
        const char* name;
        int64_t kind;
    };
    // Case is ignored and the last extension counts, so "archive.tar.qif" is 3. The extension is
    // looked for in the last path component: "dir.csv/file" has none, while "file.csv/" loses its
    // trailing slash first and gives 2.
    for (const Case& c : std::vector<Case>{{"Statement.QFX", 0},
                                           {"x.ofx", 0},
                                           {"backup.bak", 1},
                                           {"Profile.Back", 1},
                                           {"list.CSV", 2},
                                           {"archive.tar.qif", 3},
                                           {"notes", 4},
                                           {"trailing.", 4},
                                           {"dir.csv/file", 4},
                                           {"/path/to/file.csv/", 2},
                                           {"image.png", 4}}) {
        EXPECT_EQ(U::getFileExtension(c.name), c.kind) << c.name;
    }
}

TEST(OVStringUtilsTest, PercentEscapesInFileNames) {
    EXPECT_EQ(U::stringByReplacingPercentEscapes("a%20b"), "a b");
    EXPECT_EQ(U::stringByReplacingPercentEscapes("50%"), "50%");        // malformed: unchanged
    // Decoding would give the bytes C3 28, and 28 cannot continue a sequence that C3 opens.
    EXPECT_EQ(U::stringByReplacingPercentEscapes("%C3%28"), "%C3%28");  // not UTF-8: unchanged
    // The name is decoded twice: "%2520" becomes "%20" in the first pass and a space in the
    // second.
    EXPECT_EQ(U::clearFileNameAttachmentImageString("photo%2520one.jpg"), "photo one.jpg");
    EXPECT_EQ(U::clearFileNameAttachmentImageString("plain.jpg"), "plain.jpg");

    struct Case {
        const char* name;
        const char* cleaned;
    };
    // After decoding, the part from the first space up to the extension is dropped: "icon%201.png"
    // becomes "icon 1.png", then "icon.png". A name that decoding leaves as it was keeps its
    // space, and one without a space after decoding is not cut.
    for (const Case& c : std::vector<Case>{{"icon%201.png", "icon.png"},
                                           {"icon%25201.png", "icon.png"},
                                           {"my%20icon%202", "my"},
                                           {"icon 1.png", "icon 1.png"},  // nothing decoded
                                           {"icon%2D1.png", "icon-1.png"},
                                           {"icon.png", "icon.png"}}) {
        EXPECT_EQ(U::clearFileNameGuideImageString(c.name), c.cleaned) << c.name;
    }
}

TEST(OVStringUtilsTest, RelativePaths) {
    struct Case {
        const char* path;
        const char* base;
        const char* relative;
    };
    // Each component of the base beyond the shared start costs one "..", then the rest of the path
    // follows. From "/a/d" to "/a/b/c" the shared start is "/a", so one step up and "b/c" remain.
    for (const Case& c : std::vector<Case>{{"/a/b/c", "/a/d", "../b/c"},
                                           {"/a/b", "/a/b", ""},
                                           {"/a/b/c", "/a", "b/c"},
                                           {"/a", "/a/b/c", "../.."},
                                           {"/x/y", "/a/b", "../../x/y"}}) {
        EXPECT_EQ(U::pathRelativeTo(c.path, c.base), c.relative) << c.path << " from " << c.base;
    }
}

TEST(OVStringUtilsTest, KeywordsSkipShortNumeralAndDateSegments) {
    // Nothing in an empty text breaks the rule, so it passes. The dot is not among the accepted
    // signs, which is why "12.34" fails below.
    EXPECT_TRUE(U::testOnlyNumeralCharacters(""));
    EXPECT_TRUE(U::testOnlyNumeralCharacters("12-34#&_"));
    EXPECT_FALSE(U::testOnlyNumeralCharacters("12.34"));

    // "at" and "ab" are too short, "123" and "12-34" hold nothing but numeral characters, and
    // "shop-12" stays because it has letters.
    EXPECT_EQ(U::wordsFromText("Coffee 123 at shop-12 ab 12-34"),
              (std::vector<std::string>{"Coffee", "shop-12"}));
    // Line breaks and tabs separate words too. The bracketed time stamp and "24.03.10" are dropped
    // as dates, since neither passes the numeral test, and the repeated "Rent" is kept twice.
    EXPECT_EQ(U::wordsFromText("Rent\n20240310143000[-5:EST]\tRent 24.03.10 Tax"),
              (std::vector<std::string>{"Rent", "Rent", "Tax"}));
    EXPECT_TRUE(U::wordsFromText("").empty());
}

TEST(OVStringUtilsTest, CountingReplacingAndCapitalising) {
    // Matches do not overlap: the search goes on after each hit, so "aaaa" holds "aa" at 0 and 2.
    EXPECT_EQ(U::numberOfSubstring("aaaa", "aa"), 2u);
    EXPECT_EQ(U::numberOfSubstring("a-b-c", "-"), 2u);
    EXPECT_EQ(U::numberOfSubstring("abc", ""), 0u);
    EXPECT_EQ(U::stringByReplacingOccurrencesOfStrings("a,b;c", {",", ";"}, " "), "a b c");
    // Each search runs over the result of the previous one.
    EXPECT_EQ(U::stringByReplacingOccurrencesOfStrings("ab", {"a", "xb"}, "x"), "x");
    EXPECT_EQ(U::stringByReplacingOccurrencesOfStrings("ab", {}, "x"), "ab");

    struct Case {
        const char* text;
        const char* capitalised;
    };
    // Capitalising can lengthen the text, as the sharp s becomes "Ss", and letters after the first
    // keep their case. That literal is split because a hex escape takes in every hex digit after
    // it, and "a" and "c" are such digits.
    for (const Case& c : std::vector<Case>{{"", ""},
                                           {"hello world", "Hello world"},
                                           {"\xC3\x9F"
                                            "ach",
                                            "Ssach"},
                                           {"\xC3\xA9t\xC3\xA9", "\xC3\x89t\xC3\xA9"},
                                           {"1st", "1st"},
                                           {"aBC", "ABC"}}) {
        EXPECT_EQ(U::stringByCapitalizedFirstLetter(c.text), c.capitalised) << c.text;
    }
}

TEST(OVStringUtilsTest, OneLineAndShortenedTexts) {
    // Every break, tab or control character becomes one space; the length stays.
    EXPECT_EQ(U::shortStringForString("a\nb\tc\r\nd\x01"
                                      "e\xE2\x80\xA8"
                                      "f"),
              "a b c  d e f");
    EXPECT_EQ(U::shortStringForString(std::nullopt), "");
    // A carriage return and a line feed give one space each, so "\r\n" leaves two.
    EXPECT_EQ(U::deleteTransfer("a\r\nb\nc"), "a  b c");
    // The first space becomes the line break and later ones stay.
    EXPECT_EQ(U::twoLineString("Food and drinks"), "Food\nand drinks");
    EXPECT_EQ(U::twoLineString("Food"), "Food");

    EXPECT_EQ(U::stringForTabbar("0123456789"), "0123456789");
    // Ten units fit as they are; eleven are cut to the first seven plus three dots, which makes
    // ten again.
    EXPECT_EQ(U::stringForTabbar("0123456789A"), "0123456...");
    // A cut inside a surrogate pair keeps the pair whole by cutting before it.
    EXPECT_EQ(U::stringForTabbar("012345\xF0\x9F\x98\x80"
                                 "6789"),
              "012345...");

    std::string long65(65, 'x');
    EXPECT_EQ(U::stringWithCheckLengthForKey(long65), std::string(64, 'x'));
    // Exactly 64 units is still within the limit, so nothing is cut.
    EXPECT_EQ(U::stringWithCheckLengthForKey(std::string(64, 'y')), std::string(64, 'y'));
}

TEST(OVStringUtilsTest, QuotedIdentifiersCannotBeEscaped) {
    EXPECT_EQ(U::quotedIdentifier("order"), "\"order\"");
    EXPECT_EQ(U::quotedIdentifier("a\"b"), "\"a\"\"b\"");
    // The inner quote is doubled, so SQL reads it as one quote character within the name, and the
    // identifier ends at the last quote.
    EXPECT_EQ(U::quotedIdentifier("x\" ; DROP TABLE t; --"), "\"x\"\" ; DROP TABLE t; --\"");
}

TEST(OVStringUtilsTest, EmailTest) {
    struct Case {
        const char* address;
        bool valid;
    };
    for (const Case& c : std::vector<Case>{{"a@b.cd", true},
                                           {"first.last@mail.example.org", true},
                                           {"x@sub-1.domain.museum", true},
                                           {"a@b.c", false},
                                           {"a@bcd", false},
                                           {"@b.cd", false},
                                           {"a@b.c1", false},
                                           {"a@b..cd", false},
                                           {"a@b.cd\n", false},
                                           {"", false}}) {
        EXPECT_EQ(U::isValidEmail(c.address), c.valid) << c.address;
    }
}


TEST(OVStringUtilsTest, PlainNamesAndShortenedTexts) {
    using U = OVStringUtils;
    struct Case {
        std::string text;
        uint64_t maximum;
        std::string plain;
        std::string shown;
    };
    const std::string euro = "\xe2\x82\xac";        // one unit
    const std::string clef = "\xf0\x9d\x84\x9e";    // two units (a surrogate pair)
    // The ellipsis takes one unit of the limit: "abcdefg" at 6 gives six letters as a plain name
    // but five and "…" for display. With "a", the clef and "b" at 3, display has two units left,
    // which would split the pair, so it falls back to "a…". Control characters are replaced in the
    // plain name alone.
    const std::vector<Case> cases = {
        {"Home Budget", 256, "Home Budget", "Home Budget"},
        {"Line\none\r\ttwo", 256, "Line_one__two", "Line\none\r\ttwo"},
        {std::string("a\0b", 3), 10, "a_b", std::string("a\0b", 3)},
        {"abcdef", 6, "abcdef", "abcdef"},
        {"abcdefg", 6, "abcdef", "abcde\xe2\x80\xa6"},
        {euro + euro + euro, 2, euro + euro, euro + "\xe2\x80\xa6"},
        // A surrogate pair is never split: it goes whole or not at all.
        {"a" + clef + "b", 2, "a", "a\xe2\x80\xa6"},
        {"a" + clef + "b", 3, "a" + clef, "a\xe2\x80\xa6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(U::plainNameString(c.text, c.maximum), c.plain);
        EXPECT_EQ(U::shortenedForDisplay(c.text, c.maximum), c.shown);
    }
    // A name of megabytes costs what a short one does and comes out at the limit.
    const std::string huge(8 << 20, 'x');
    EXPECT_EQ(U::plainNameString(huge, 256), std::string(256, 'x'));
    EXPECT_EQ(U::shortenedForDisplay(huge, 64), std::string(63, 'x') + "\xe2\x80\xa6");
}

}  // namespace
}  // namespace orv
