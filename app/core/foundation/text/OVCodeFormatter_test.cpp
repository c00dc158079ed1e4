#include "app/core/foundation/text/OVCodeFormatter.h"

#include <gtest/gtest.h>

#include "app/core/foundation/text/testing/FakeEditableText.h"

namespace orv {
namespace {

using testing::FakeEditableText;
using Factory = std::shared_ptr<OVCodeFormatter> (*)();

TEST(OVCodeFormatterTest, KindsAndTheirSets) {
    auto recovery = OVCodeFormatter::mfaRecoveryCodeFormatter();
    EXPECT_EQ(recovery->codeLength(), 12u);
    EXPECT_EQ(recovery->groupingSize(), 3u);
    EXPECT_EQ(recovery->groupingSeparator(), " - ");
    EXPECT_TRUE(recovery->forcedUppercasedTextInput());
    EXPECT_FALSE(OVCodeFormatter::mfaCodeFormatter()->forcedUppercasedTextInput());
    EXPECT_TRUE(OVCodeFormatter::inviteCodeFormatter()->forcedUppercasedTextInput());
    EXPECT_TRUE(recovery->groupingSeparatorCharacterSet().characterIsMember(' '));
    EXPECT_TRUE(recovery->groupingSeparatorCharacterSet().characterIsMember('-'));
    EXPECT_FALSE(recovery->notAllowedCharacterSet().characterIsMember('Q'));
    EXPECT_FALSE(recovery->notAllowedCharacterSet().characterIsMember('-'));
    EXPECT_TRUE(recovery->notAllowedCharacterSet().characterIsMember('q'));
}

TEST(OVCodeFormatterTest, GroupsCodes) {
    struct Case {
        Factory kind;
        const char* text;
        const char* grouped;
    };
    for (const Case& c : std::vector<Case>{
             {OVCodeFormatter::mfaCodeFormatter, "123456", "123 - 456"},
             {OVCodeFormatter::mfaCodeFormatter, "1234", "123 - 4"},
             {OVCodeFormatter::mfaCodeFormatter, "12", "12"},
             {OVCodeFormatter::mfaCodeFormatter, "123", "123"},
             {OVCodeFormatter::mfaCodeFormatter, "", ""},
             {OVCodeFormatter::mfaCodeFormatter, "1234567", "123 - 456 - 7"},  // nothing cut
             {OVCodeFormatter::mfaCodeFormatter, "1 2-3456", "123 - 456"},
             // Groups count UTF-16 units whatever the bytes.
             {OVCodeFormatter::mfaCodeFormatter, "\u00e912345", "\u00e912 - 345"},
             {OVCodeFormatter::mfaCodeFormatter, "\U0001F600" "12345", "\U0001F600" "1 - 234 - 5"},
             {OVCodeFormatter::mfaRecoveryCodeFormatter, "ABCDEFGHIJKL", "ABC - DEF - GHI - JKL"},
             {OVCodeFormatter::inviteCodeFormatter, "12345678", "12 - 34 - 56 - 78"},
             {OVCodeFormatter::сonfirmationCodeFormatter, "123456", "12 - 34 - 56"},
             {OVCodeFormatter::passwordRecoveryCodeFormatter, "123456", "123 - 456"},
         }) {
        EXPECT_EQ(c.kind()->formattedCodeFromString(c.text), c.grouped) << c.text;
    }
    EXPECT_EQ(OVCodeFormatter::mfaCodeFormatter()->codeFromString("12 - 34 - 5"), "12345");
}

// The code of a text is the text without separators, however long, and beyond ASCII too (a
// byte past 127 anywhere, first or last, hands the whole text to the set).
TEST(OVCodeFormatterTest, CodesOfTextsOfEveryLengthAndKind) {
    const auto mfa = OVCodeFormatter::mfaCodeFormatter();
    const auto repeated = [](const std::string& piece, size_t times) {
        std::string text;
        for (size_t i = 0; i < times; ++i) text += piece;
        return text;
    };
    struct Case {
        std::string text;
        std::string code;
    };
    for (const Case& c : std::vector<Case>{
             {"", ""},
             {" - ", ""},
             {"1", "1"},
             {"ab - c", "abc"},  // no check of the characters
             {repeated("12 - ", 51), repeated("12", 51)},  // 255 bytes
             {repeated("1 - ", 64), repeated("1", 64)},    // 256
             {repeated("1 - ", 64) + "2", repeated("1", 64) + "2"},  // 257
             {repeated("9 - 8", 300), repeated("98", 300)},
             {"\u00e91 - 2", "\u00e912"},
             {"1 - 2\u00e9", "12\u00e9"},
             {repeated("1 - ", 70) + "\u00e9", repeated("1", 70) + "\u00e9"},
             {"\U0001F600 - 1", "\U0001F6001"},
             // Bytes past 127 whose low bits are a space or a hyphen stay.
             {"1 - \u00e0\u00ed", "1\u00e0\u00ed"},
         }) {
        EXPECT_EQ(mfa->codeFromString(c.text), c.code) << c.text.size() << " bytes";
    }
}

TEST(OVCodeFormatterTest, Validity) {
    auto mfa = OVCodeFormatter::mfaCodeFormatter();
    EXPECT_TRUE(mfa->isCodeValid("123456"));
    EXPECT_FALSE(mfa->isCodeValid("123 - 456"));
    EXPECT_FALSE(mfa->isCodeValid("12345"));
    EXPECT_FALSE(mfa->isCodeValid("12345a"));
    EXPECT_TRUE(mfa->isPartialStringValid("123 - 45"));
    EXPECT_TRUE(mfa->isPartialStringValid(""));
    EXPECT_FALSE(mfa->isPartialStringValid("123 - 4567"));
    EXPECT_FALSE(mfa->isPartialStringValid("12.3"));
    EXPECT_TRUE(OVCodeFormatter::mfaRecoveryCodeFormatter()->isCodeValid("0A1B2C3D4E5F"));
}

TEST(OVCodeFormatterTest, EditStepKeepsTheFieldGrouped) {
    struct Case {
        Factory kind;
        std::optional<std::string> text;
        fnd::Range range;
        const char* replacement;
        std::optional<std::string> result;
        bool accepted;  // the field was rewritten and its targets told
        // What a field that lends its text gets: the bytes from the first that differs
        // replaced in place, a whole new text when the grouped one is long, or neither when
        // the grouped text is the field's text already.
        enum class Lent { InPlace, Taken, Unchanged } lent = Lent::InPlace;
    };
    const auto mfa = OVCodeFormatter::mfaCodeFormatter;
    const auto recovery = OVCodeFormatter::mfaRecoveryCodeFormatter;
    const auto invite = OVCodeFormatter::inviteCodeFormatter;
    // Digits one a group, joined by ten dots.
    const Factory dotted = +[] {
        return std::make_shared<OVCodeFormatter>(
            fnd::CharacterSet::characterSetWithCharactersInString("0123456789"), 40, 1, std::string(10, '.'));
    };
    const auto dottedGrouped = [](size_t digits) {
        std::string grouped;
        for (size_t i = 0; i < digits; ++i) {
            grouped += (i > 0 ? std::string(10, '.') : std::string()) + std::to_string((i + 1) % 10);
        }
        return grouped;
    };
    const std::string eightyLetters(80, 'a');
    const std::string seventySeparators(70, '-');
    for (const Case& c : std::vector<Case>{
             {mfa, "123 - 45", {8, 0}, "6", "123 - 456", true},
             {mfa, "123 - 456", {9, 0}, "7", "123 - 456", false},  // a seventh digit
             {mfa, "12", {2, 0}, "a", "12", false},
             {mfa, "12", {2, 0}, ".", "12", false},
             {mfa, "12", {2, 0}, ",", "12", false},
             {mfa, std::nullopt, {0, 0}, "123-456", "123 - 456", true, Case::Lent::Taken},
             {mfa, "", {0, 0}, "123 456", "123 - 456", true},
             {mfa, "", {0, 0}, "123.456", "", false},
             {mfa, "123 - 456", {8, 1}, "", "123 - 45", true},
             {mfa, "123 - 456", {4, 1}, "", "123 - 456", true, Case::Lent::Unchanged},  // a separator character
             {recovery, "", {0, 0}, "abc", "ABC", true},
             {recovery, "ABC", {3, 0}, "d", "ABC - D", true},
             {invite, "12", {2, 0}, "ab", "12", false},
             // Lower case already in the field is upper-cased with the typed text.
             {recovery, "ab", {2, 0}, "c1", "ABC - 1", true},
             // Replacing in the middle, and a paste of a grouped key.
             {recovery, "ABC - DEF", {6, 1}, "x", "ABC - XEF", true},
             {recovery, "", {0, 0}, "abc-def-ghi-jkl", "ABC - DEF - GHI - JKL", true},
             {recovery, "", {0, 0}, "abc-def-ghi-jklm", "", false},  // a thirteenth
             // Beyond ASCII: refused characters in the field or the replacement.
             {mfa, "1\u00e9", {2, 0}, "2", "1\u00e9", false},
             {mfa, "12", {2, 0}, "\u00e9", "12", false},
             // Upper-casing may lengthen the text: sharp s becomes SS.
             {recovery, "AB", {2, 0}, "\u00df", "ABS - S", true, Case::Lent::Taken},
             // A range past the end of the text inserts at its end.
             {mfa, "12", {5, 0}, "3", "123", true, Case::Lent::Taken},
             // A replaced part beyond ASCII: its range counts UTF-16 units, not bytes.
             {mfa, "12\u00e934", {2, 3}, "5", "125", true, Case::Lent::Taken},
             {mfa, "1\U0001F600" "23", {1, 3}, "4", "143", true, Case::Lent::Taken},
             {recovery, "AB\u00e9", {2, 1}, "c", "ABC", true, Case::Lent::Taken},
             // Past the longest code the step gathers: refused by the length, as any longer one.
             {recovery, "", {0, 0}, eightyLetters.c_str(), "", false},
             {recovery, "ABC - DEF - GHI - JKL", {21, 0}, seventySeparators.c_str(),
              "ABC - DEF - GHI - JKL", true, Case::Lent::Unchanged},
             // A paste into the middle, across a separator, and a text made empty.
             {recovery, "ABC - DEF - GHI", {2, 5}, "x", "ABX - EFG - HI", true},
             {recovery, "ABC - DEF", {0, 9}, "", "", true},
             // Grouped texts longer than the stack holds are made as a string.
             {dotted, "", {0, 0}, "1234567890123456789012345", dottedGrouped(25), true, Case::Lent::Taken},
             {dotted, "", {0, 0}, "12345678901234567890123", dottedGrouped(23), true},
         }) {
        // The field lends its text (the one-pass step) or only copies it: the same edit.
        for (const bool lends : {true, false}) {
            SCOPED_TRACE(lends ? "lent" : "copied");
            FakeEditableText field(c.text);
            field.lendsText = lends;
            EXPECT_FALSE(c.kind()->textField(field, c.range, c.replacement)) << c.replacement;
            EXPECT_EQ(field.text(), c.result) << c.text.value_or("<none>") << " + " << c.replacement;
            EXPECT_EQ(field.editingChangedCount, c.accepted ? 1 : 0) << c.replacement;
            const bool inPlace = lends && c.accepted && c.lent == Case::Lent::InPlace;
            const bool taken = c.accepted && (!lends || c.lent == Case::Lent::Taken);
            EXPECT_EQ(field.editsInPlace, inPlace ? 1 : 0) << "the field's own text is edited";
            EXPECT_EQ(field.takenTexts, taken ? 1 : 0) << "the grouped text is handed over";
            if (c.accepted) {
                EXPECT_EQ(field.caret(), fnd::UnicodeString::length(*c.result));
            }
        }
    }

    // An edit that changes nothing is left to the field.
    FakeEditableText field(std::string("12"));
    EXPECT_TRUE(OVCodeFormatter::mfaCodeFormatter()->textField(field, {1, 0}, ""));
    EXPECT_EQ(field.editingChangedCount, 0);
}

// Sets changed after making keep every step in line: the edit step, the code of a text and
// the code's check follow new separators, and new refused characters, each set on its own.
TEST(OVCodeFormatterTest, ChangedSetsReachEveryStep) {
    // Another separator: a 5 is dropped from codes and edits (the refused set stays as made).
    auto separators = OVCodeFormatter::mfaCodeFormatter();
    separators->setGroupingSeparatorCharacterSet(fnd::CharacterSet::characterSetWithCharactersInString(" -5"));
    EXPECT_EQ(separators->codeFromString("1253 - 4"), "1234");
    // Other refused characters: 7 now, and no longer a letter (which is still no code character).
    auto refused = OVCodeFormatter::mfaCodeFormatter();
    refused->setNotAllowedCharacterSet(fnd::CharacterSet::characterSetWithCharactersInString("7x"));
    EXPECT_FALSE(refused->isCodeValid("12345a"));
    EXPECT_TRUE(refused->isCodeValid("123456"));
    EXPECT_FALSE(refused->isCodeValid("123\u00e956"));
    for (const bool lends : {true, false}) {
        SCOPED_TRACE(lends ? "lent" : "copied");
        FakeEditableText dotted(std::string("12"));
        dotted.lendsText = lends;
        separators->textField(dotted, {2, 0}, "53");
        EXPECT_EQ(dotted.text(), std::optional<std::string>("123"));
        FakeEditableText field(std::string("123"));
        field.lendsText = lends;
        refused->textField(field, {3, 0}, "7");
        EXPECT_EQ(field.text(), std::optional<std::string>("123")) << "7 is refused now";
        refused->textField(field, {3, 0}, "a");
        EXPECT_EQ(field.text(), std::optional<std::string>("123 - a"));
    }
}

}  // namespace
}  // namespace orv
