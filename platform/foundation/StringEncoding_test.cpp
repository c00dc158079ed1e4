/*
 * Checks text conversion between byte encodings and UTF-8, size limits, byte-order marks and
 * encoding detection. Most tests are tables of named cases run through one loop, so covering a new
 * input usually means adding a row, and the row's name appears in the failure message. Expected
 * text is spelled as UTF-8 bytes in escapes, which keeps it independent of the source file's own
 * encoding. The last test ties the incremental classes to the whole-text functions by cutting the
 * same bytes at every position and comparing the results.
 */
#include "platform/foundation/StringEncoding.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace fnd {
namespace {

// Takes constants rather than a string, so zero bytes in the middle or at the end are kept and
// letters can stand beside hex values. A constant above 255 does not compile.
Data bytesOf(std::initializer_list<uint8_t> bytes) {
    return Data(std::vector<uint8_t>(bytes));
}

namespace SE = StringEncoding;

TEST(StringEncodingTest, DecodesEachEncodingAndConsumesByteOrderMarks) {
    struct Case {
        const char* what;
        Data bytes;
        uint64_t encoding;
        std::string expected;
    };
    // The two bytes 0xFF 0xFE start both the UTF-16 and the UTF-32 little-endian marks, so the
    // encoding passed in decides how many bytes are dropped. In the pair row, 0xD83D and 0xDE00
    // join to 0x10000 + (0x3D << 10) + 0x200 = U+1F600, which takes four UTF-8 bytes.
    const Case cases[] = {
        {"utf-8", Data::fromString("h\xC3\xA9llo"), SE::UTF8, "h\xC3\xA9llo"},
        {"utf-8 mark dropped", bytesOf({0xEF, 0xBB, 0xBF, 'a'}), SE::UTF8, "a"},
        {"empty", Data(), SE::UTF8, ""},
        {"ascii", Data::fromString("abc"), SE::ASCII, "abc"},
        {"unicode little-endian mark", bytesOf({0xFF, 0xFE, 'a', 0, '\n', 0}), SE::Unicode, "a\n"},
        {"unicode big-endian mark", bytesOf({0xFE, 0xFF, 0, 'a'}), SE::Unicode, "a"},
        {"unicode without mark is big-endian", bytesOf({0, 'a'}), SE::Unicode, "a"},
        {"utf-16le", bytesOf({'a', 0}), SE::UTF16LittleEndian, "a"},
        {"utf-16le mark dropped", bytesOf({0xFF, 0xFE, 'a', 0}), SE::UTF16LittleEndian, "a"},
        {"utf-16be", bytesOf({0, 'a'}), SE::UTF16BigEndian, "a"},
        {"utf-16le pair", bytesOf({0x3D, 0xD8, 0x00, 0xDE}), SE::UTF16LittleEndian,
         "\xF0\x9F\x98\x80"},
        {"utf-32 mark", bytesOf({0xFF, 0xFE, 0, 0, 'a', 0, 0, 0}), SE::UTF32, "a"},
        {"utf-32le", bytesOf({'a', 0, 0, 0}), SE::UTF32LittleEndian, "a"},
        {"utf-32be", bytesOf({0, 0, 0, 'a'}), SE::UTF32BigEndian, "a"},
        {"latin 1", bytesOf({0xE9}), SE::ISOLatin1, "\xC3\xA9"},
        {"windows-1251", bytesOf({0xC0, 0xFF}), SE::WindowsCP1251, "\xD0\x90\xD1\x8F"},
        {"windows-1252", bytesOf({0x80}), SE::WindowsCP1252, "\xE2\x82\xAC"},
        {"windows-1250", bytesOf({0x8A}), SE::WindowsCP1250, "\xC5\xA0"},
        {"mac roman", bytesOf({0x8E}), SE::MacOSRoman, "\xC3\xA9"},
        {"koi8-r", bytesOf({0xE1}), SE::KOI8R, "\xD0\x90"},
    };
    for (const auto& c : cases) {
        std::optional<std::string> text = decodeString(c.bytes, c.encoding);
        // The assertion ends the test here, because the next line dereferences the optional. A
        // wrong text only marks its row as failed and the loop goes on.
        ASSERT_TRUE(text.has_value()) << c.what;
        EXPECT_EQ(*text, c.expected) << c.what;
    }
}

TEST(StringEncodingTest, UndecodableBytesGiveNone) {
    struct Case {
        const char* what;
        Data bytes;
        uint64_t encoding;
    };
    // Each row breaks a different rule. 0xC0 0xAF would yield 0x2F, a slash that must be written
    // in one byte, and 0xD800 followed by a plain letter lacks its low half. The last row holds
    // good bytes, so only the number 999 can cause the refusal.
    const Case cases[] = {
        {"truncated utf-8", bytesOf({'a', 0xC3}), SE::UTF8},
        {"invalid utf-8", bytesOf({0xFF, 'a'}), SE::UTF8},
        {"overlong utf-8", bytesOf({0xC0, 0xAF}), SE::UTF8},
        {"odd utf-16 length", bytesOf({'a', 0, 'b'}), SE::UTF16LittleEndian},
        {"lone surrogate", bytesOf({0x00, 0xD8, 'a', 0}), SE::UTF16LittleEndian},
        {"8-bit byte in ascii", bytesOf({0xE9}), SE::ASCII},
        {"unknown encoding", Data::fromString("a"), 999},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(decodeString(c.bytes, c.encoding).has_value()) << c.what;
    }
}

TEST(StringEncodingTest, EncodesWithAndWithoutByteOrderMark) {
    struct Case {
        const char* what;
        std::string text;
        uint64_t encoding;
        bool withBOM;
        Data expected;
    };
    // The flag matters only for Unicode encodings: the Windows-1252 row sets it and still expects
    // the single byte 0x80. The empty row expects a present but empty result, which callers must
    // be able to tell from none.
    const Case cases[] = {
        {"utf-16le", "a\n", SE::UTF16LittleEndian, false, bytesOf({'a', 0, '\n', 0})},
        {"utf-16le mark", "a", SE::UTF16LittleEndian, true, bytesOf({0xFF, 0xFE, 'a', 0})},
        {"unicode", "a", SE::Unicode, false, bytesOf({0, 'a'})},
        {"unicode mark", "a", SE::Unicode, true, bytesOf({0xFE, 0xFF, 0, 'a'})},
        {"utf-8 mark", "a", SE::UTF8, true, bytesOf({0xEF, 0xBB, 0xBF, 'a'})},
        {"utf-32le", "a", SE::UTF32LittleEndian, false, bytesOf({'a', 0, 0, 0})},
        {"windows-1252 ignores mark", "\xE2\x82\xAC", SE::WindowsCP1252, true, bytesOf({0x80})},
        {"windows-1251", "\xD0\x90", SE::WindowsCP1251, false, bytesOf({0xC0})},
        {"empty", "", SE::UTF8, false, Data()},
    };
    for (const auto& c : cases) {
        std::optional<Data> bytes = encodeString(c.text, c.encoding, c.withBOM);
        ASSERT_TRUE(bytes.has_value()) << c.what;
        EXPECT_EQ(*bytes, c.expected) << c.what;
    }
}

TEST(StringEncodingTest, UnencodableTextGivesNone) {
    // The euro sign U+20AC lies outside Latin 1's single-byte range and U+00E9 lies above ASCII's
    // 0x7F. No substitute character may be written for them. The third input fails earlier, since
    // 0xFF cannot occur in UTF-8.
    EXPECT_FALSE(encodeString("\xE2\x82\xAC", SE::ISOLatin1).has_value());
    EXPECT_FALSE(encodeString("\xC3\xA9", SE::ASCII).has_value());
    EXPECT_FALSE(encodeString("a\xFF", SE::UTF8).has_value());
    EXPECT_FALSE(encodeString("a", 999).has_value());
}

TEST(StringEncodingTest, EveryKnownEncodingRoundTripsText) {
    // Kept by hand: a constant added to the header is not tested until it is listed here. UTF16 is
    // left out because it is the same number as Unicode.
    const uint64_t encodings[] = {
        SE::ASCII,
        SE::JapaneseEUC,
        SE::UTF8,
        SE::ISOLatin1,
        SE::ShiftJIS,
        SE::ISOLatin2,
        SE::Unicode,
        SE::WindowsCP1251,
        SE::WindowsCP1252,
        SE::WindowsCP1253,
        SE::WindowsCP1254,
        SE::WindowsCP1250,
        SE::ISO2022JP,
        SE::MacOSRoman,
        SE::UTF16BigEndian,
        SE::UTF16LittleEndian,
        SE::UTF32,
        SE::UTF32BigEndian,
        SE::UTF32LittleEndian,
        SE::DOSLatinUS,
        SE::DOSLatin1,
        SE::DOSLatin2,
        SE::DOSRussian,
        SE::ISOLatinCyrillic,
        SE::ISOLatinGreek,
        SE::ISOLatin5,
        SE::ISOLatin9,
        SE::WindowsHebrew,
        SE::WindowsArabic,
        SE::WindowsBalticRim,
        SE::WindowsVietnamese,
        SE::GBK,
        SE::GB18030,
        SE::EUCKR,
        SE::KOI8R,
        SE::Big5,
        SE::KOI8U,
    };
    for (uint64_t encoding : encodings) {
        EXPECT_TRUE(isEncodingSupported(encoding)) << encoding;
        // The text is pure ASCII so that even the 7-bit sets can carry it. Asking for a mark makes
        // the Unicode rows also prove that decoding removes what encoding wrote; a leftover mark
        // would show up as U+FEFF before the text.
        std::optional<Data> bytes = encodeString("Date;Amount\r\n", encoding, true);
        ASSERT_TRUE(bytes.has_value()) << encoding;
        EXPECT_EQ(decodeString(*bytes, encoding), "Date;Amount\r\n") << encoding;
    }
    EXPECT_FALSE(isEncodingSupported(0));
}

TEST(StringEncodingTest, MaximumLengthsAndCodeUnits) {
    // Three is enough for UTF-8 because the count is per UTF-16 unit: a four-byte character
    // occupies two units, hence two bytes for each.
    EXPECT_EQ(maximumBytesPerCharacter(SE::UTF8), 3u);
    EXPECT_EQ(maximumBytesPerCharacter(SE::UTF16LittleEndian), 2u);
    EXPECT_EQ(maximumBytesPerCharacter(SE::ISOLatin1), 1u);
    EXPECT_EQ(maximumBytesPerCharacter(999), 0u);
    // An upper bound, not the real size: two units times three gives 6, though the text encodes to
    // 2 bytes. On the next line one character outside the basic plane counts as two units, 2 * 2 =
    // 4.
    EXPECT_EQ(maximumLengthOfBytes("\r\n", SE::UTF8), 6u);
    EXPECT_EQ(maximumLengthOfBytes("\xF0\x9F\x98\x80", SE::UTF16LittleEndian), 4u);

    EXPECT_EQ(codeUnitSize(SE::Unicode), 2u);
    EXPECT_EQ(codeUnitSize(SE::UTF32LittleEndian), 4u);
    EXPECT_EQ(codeUnitSize(SE::WindowsCP1251), 1u);
}

TEST(StringEncodingTest, ByteOrderComesFromTheMark) {
    EXPECT_EQ(encodingWithByteOrder(SE::Unicode, bytesOf({0xFF, 0xFE, 'a', 0})),
              SE::UTF16LittleEndian);
    EXPECT_EQ(encodingWithByteOrder(SE::Unicode, bytesOf({0xFE, 0xFF})), SE::UTF16BigEndian);
    // The bytes look little-endian, but without a mark the order is not guessed from the content;
    // that is left to detectEncoding.
    EXPECT_EQ(encodingWithByteOrder(SE::Unicode, bytesOf({'a', 0})), SE::UTF16BigEndian);
    EXPECT_EQ(encodingWithByteOrder(SE::UTF32, bytesOf({0xFF, 0xFE, 0, 0})), SE::UTF32LittleEndian);
    // Half of a UTF-32 mark does not count as one, so the big-endian default applies.
    EXPECT_EQ(encodingWithByteOrder(SE::UTF32, bytesOf({0xFF, 0xFE})), SE::UTF32BigEndian);
    EXPECT_EQ(encodingWithByteOrder(SE::UTF8, bytesOf({0xFF, 0xFE})), SE::UTF8);
}

TEST(StringEncodingTest, DetectsMarksUTF8UnmarkedUTF16AndSingleByteSets) {
    struct Case {
        const char* what;
        Data bytes;
        // A list, because some bytes fit more than one answer: the accented letters in the last
        // row have the same codes in Windows-1252 and Latin 1, so either is right.
        std::vector<uint64_t> accepted;
    };
    // The unmarked UTF-16 rows contain zero bytes, which keep them from being taken for UTF-8. In
    // the last row the literal is split after \xDF because a following "e" would be read as
    // another hex digit of the escape.
    const Case cases[] = {
        {"utf-8 mark", bytesOf({0xEF, 0xBB, 0xBF, 0xC3, 0xA9}), {SE::UTF8}},
        {"utf-16le mark", bytesOf({0xFF, 0xFE, 'a', 0}), {SE::UTF16LittleEndian}},
        {"utf-16be mark", bytesOf({0xFE, 0xFF, 0, 'a'}), {SE::UTF16BigEndian}},
        {"valid utf-8", Data::fromString("caf\xC3\xA9,1\n"), {SE::UTF8}},
        {"plain ascii", Data::fromString("a,b\n"), {SE::UTF8}},
        {"utf-16le unmarked", bytesOf({'a', 0, ',', 0, 0xE9, 0, '\n', 0}), {SE::UTF16LittleEndian}},
        {"utf-16be unmarked", bytesOf({0, 'a', 0, ',', 0, 0xE9, 0, '\n'}), {SE::UTF16BigEndian}},
        {"latin letters in one byte",
         Data::fromString("Caf\xE9;M\xFCller;Stra\xDF" "e;gr\xF6\xDF" "er\r\nJos\xE9;na\xEFve;x;y\r\n"),
         {SE::WindowsCP1252, SE::ISOLatin1}},
    };
    for (const auto& c : cases) {
        const uint64_t detected = detectEncoding(c.bytes);
        EXPECT_NE(std::find(c.accepted.begin(), c.accepted.end(), detected), c.accepted.end())
            << c.what << " detected as " << detected;
    }
}

TEST(StringEncodingTest, DecodedPrefixStopsAtTheFirstBadSequence) {
    const auto good = decodeStringPrefix(bytesOf({0xEF, 0xBB, 0xBF, 'a', '\n', 'b'}), SE::UTF8);
    EXPECT_TRUE(good.complete);
    EXPECT_EQ(good.text, "a\nb");
    // 0xC3 opens a two-byte sequence that 0x28 cannot continue. The offset names the start of the
    // sequence, 3, and not the byte at 4 that broke it.
    const auto bad = decodeStringPrefix(bytesOf({'a', '\n', 'b', 0xC3, 0x28, 'c'}), SE::UTF8);
    EXPECT_FALSE(bad.complete);
    EXPECT_EQ(bad.text, "a\nb");
    EXPECT_EQ(bad.failedByteOffset, 3u);
    const auto odd = decodeStringPrefix(bytesOf({'a', 0, 'b'}), SE::UTF16LittleEndian);
    EXPECT_FALSE(odd.complete);
    EXPECT_EQ(odd.text, "a");
}

// A text decoded in parts, cut anywhere (inside a character, a surrogate pair or the byte-order
// mark), gives what decoding it whole gives, and stops at the same sequence with the same
// offset. The encoding told from the validity of the parts is the one told from the whole.
TEST(StringEncodingTest, DecodingAndDetectingInPartsAgreeWithTheWhole) {
    // Holds characters of one, two, three and four UTF-8 bytes; the four-byte one becomes a
    // surrogate pair in UTF-16, so the cuts below land inside each kind of split.
    const std::string text = "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9D\x84\x9E,M\xC3\xBCnchen\n";
    struct Case {
        const char* what;
        uint64_t encoding;
        Data bytes;
    };
    std::vector<Case> cases;
    for (uint64_t encoding : {SE::UTF8, SE::UTF16LittleEndian, SE::UTF16BigEndian}) {
        // Encoded with a mark, so that small cuts also divide the mark itself between the two
        // parts.
        cases.push_back({"whole text", encoding, *encodeString(text, encoding, true)});
    }
    cases.push_back({"latin", SE::WindowsCP1252, Data::fromString("Caf\xE9;M\xFCnchen\r\n")});
    cases.push_back({"bad utf-8", SE::UTF8, Data::fromString("a\nb\xC3\x28" "c,d\n")});
    cases.push_back({"cut utf-16", SE::UTF16LittleEndian, bytesOf({'a', 0, 'b'})});
    for (const auto& c : cases) {
        const DecodedPrefix whole = decodeStringPrefix(c.bytes, c.encoding);
        // Both ends are included, giving an empty first part at 0 and an empty last part at the
        // full length. With the latter, the truncated UTF-16 row can fail only in the final call,
        // since until then another byte might follow.
        for (size_t cut = 0; cut <= c.bytes.length(); ++cut) {
            SCOPED_TRACE(std::string(c.what) + " cut at " + std::to_string(cut));
            StreamingDecoder decoder(c.encoding);
            ASSERT_TRUE(decoder.isOpen());
            std::string decoded;
            bool ok = decoder.decode(c.bytes.bytes(), cut, false, decoded);
            // Nothing is fed to the decoder after a failure. The text before the bad sequence is
            // already in `decoded` by then, so it can be compared with the whole result either
            // way.
            ok = ok && decoder.decode(c.bytes.bytes() + cut, c.bytes.length() - cut, true, decoded);
            EXPECT_EQ(ok, whole.complete);
            EXPECT_EQ(decoded, whole.text);
            if (!ok) {
                EXPECT_EQ(decoder.failedByteOffset(), whole.failedByteOffset);
            }
        }
        UTF8Validator validator;
        // One byte per call is the hardest split: each multi-byte sequence stays open across calls
        // and must be carried in the validator's fields.
        for (size_t i = 0; i < c.bytes.length(); ++i) {
            validator.add(c.bytes.bytes() + i, 1);
        }
        EXPECT_EQ(detectEncoding(c.bytes.bytes(), c.bytes.length(), c.bytes.length(),
                                 validator.isValid()),
                  detectEncoding(c.bytes))
            << c.what;
    }
    UTF8Validator open;
    open.add(reinterpret_cast<const uint8_t*>("ab\xE2\x82"), 4);
    // 0xE2 0x82 starts a three-byte character. Asking isValid() in the middle does not close the
    // sequence, so adding 0xAC afterwards completes it and the answer changes to true.
    EXPECT_TRUE(open.isValidSoFar());
    EXPECT_FALSE(open.isValid()) << "a character still open at the end";
    open.add(reinterpret_cast<const uint8_t*>("\xAC"), 1);
    EXPECT_TRUE(open.isValid());
    // NUL is a legal UTF-8 character but is refused here on purpose, as zero bytes point to UTF-16
    // in detectEncoding.
    open.add(reinterpret_cast<const uint8_t*>("\0"), 1);
    EXPECT_FALSE(open.isValidSoFar()) << "NUL";
}

}  // namespace
}  // namespace fnd
