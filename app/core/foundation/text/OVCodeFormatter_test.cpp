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

// A code's length counts UTF-16 units, as every offset of the fields does: beyond ASCII a code
// takes more bytes than units, and one of fewer bytes than the units asked for is never whole.
TEST(OVCodeFormatterTest, ValidityCountsUnitsNotBytes) {
    const OVCodeFormatter accented(fnd::CharacterSet::characterSetWithCharactersInString("a\u00e9"), 3, 3, " - ");
    const OVCodeFormatter faces(fnd::CharacterSet::characterSetWithCharactersInString("\U0001F600"), 2, 1, " ");
    struct Case {
        const OVCodeFormatter& formatter;
        const char* text;
        bool valid;
    };
    for (const Case& c : std::vector<Case>{
             {accented, "a\u00e9a", true},        // 4 bytes, 3 units
             {accented, "\u00e9\u00e9", false},  // 4 bytes, 2 units
             {accented, "\u00e9a", false},        // as many bytes as units asked for
             {accented, "aa", false},
             {accented, "aaa", true},
             {accented, "aaaa", false},
             {faces, "\U0001F600", true},  // four bytes, two UTF-16 units
             {faces, "\U0001F600\U0001F600", false},
             {faces, "", false},
         }) {
        EXPECT_EQ(c.formatter.isCodeValid(c.text), c.valid) << c.text;
    }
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

// The edit step keeps the code of the text it leaves in a field, and reads it again for the
// next key and for the field's reading of its code. Whatever happens to a field's text between
// keys (another text set, another field edited by the same formatter, upper-casing or the sets
// changed), every edit and every code read must be what a formatter that kept nothing makes.
TEST(OVCodeFormatterTest, AKeptCodeAnswersOnlyForTheTextItWasKeptWith) {
    struct Step {
        enum class Kind { Edit, SetText, EditOther, Uppercase, Separators, NotAllowed };
        Kind kind;
        fnd::Range range{};
        std::string text;  // the replacement, the text set, or the characters of a set
        bool uppercase = false;
    };
    using K = Step::Kind;
    const auto key = [](uint64_t at, std::string typed) { return Step{K::Edit, {at, 0}, std::move(typed)}; };
    const auto cut = [](uint64_t at, uint64_t length, std::string replacement = "") {
        return Step{K::Edit, {at, length}, std::move(replacement)};
    };
    const auto set = [](std::string text) { return Step{K::SetText, {}, std::move(text)}; };
    // Letters of both cases are code characters here: upper-casing changes the code.
    const Factory letters = +[] {
        return std::make_shared<OVCodeFormatter>(
            fnd::CharacterSet::characterSetWithCharactersInString("abcdefABCDEF0123456789"), 6, 3, " - ");
    };
    struct Case {
        const char* name;
        Factory kind;
        std::vector<Step> steps;
    };
    for (const Case& c : std::vector<Case>{
             {"typed to a seventh digit, then deleted across a separator",
              OVCodeFormatter::mfaCodeFormatter,
              {key(0, "1"), key(1, "2"), key(2, "3"), key(3, "4"), key(7, "5"), key(8, "6"), key(9, "7"),
               cut(8, 1), cut(5, 1), cut(4, 1), cut(7, 1), cut(6, 1), cut(2, 1), cut(1, 1), cut(0, 1), cut(0, 0)}},
             {"letters upper-cased, refused and pasted",
              OVCodeFormatter::mfaRecoveryCodeFormatter,
              {key(0, "a"), key(1, "b"), key(2, "c"), key(3, "d"), key(7, "."), key(7, "ef-ghi"), cut(0, 15),
               key(0, "q1w2e3r4t5y6"), key(21, "z"), cut(20, 1), key(20, "Z"), key(21, " "), cut(2, 5, "x")}},
             {"texts set from elsewhere between keys",
              OVCodeFormatter::mfaCodeFormatter,
              {key(0, "1"), key(1, "2"), key(2, "3"), key(3, "4"), set("123 - 5"), key(7, "6"), set("123 - 4"),
               key(7, "5"), set("12a"), key(3, "4"), set("1234"), key(4, "5"), cut(4, 1), set(""), key(0, "9"),
               set("9 - 8"), cut(4, 1), set("98"), key(2, "7")}},
             {"another field edited by the same formatter",
              OVCodeFormatter::mfaRecoveryCodeFormatter,
              {key(0, "a"), key(1, "b"), Step{K::EditOther, {0, 0}, "xyz"}, key(2, "c"),
               Step{K::EditOther, {3, 0}, "w"}, cut(2, 1), Step{K::EditOther, {0, 0}, "ab"}, key(2, "c")}},
             {"upper-casing switched between keys",
              letters,
              {key(0, "a"), key(1, "b"), Step{K::Uppercase, {}, "", true}, key(2, "c"), key(3, "d"), cut(6, 1),
               Step{K::Uppercase, {}, "", false}, key(6, "e"), cut(6, 1), key(6, "E")}},
             {"separators and refused characters changed between keys",
              OVCodeFormatter::mfaCodeFormatter,
              {key(0, "1"), key(1, "2"), key(2, "3"), key(3, "4"), Step{K::Separators, {}, "-"}, key(7, "5"),
               cut(6, 1), Step{K::Separators, {}, " -"}, key(7, "5"), Step{K::NotAllowed, {}, "6"}, key(8, "6"),
               key(8, "7")}},
             // The grouped text holds a separator byte that is refused: the next key is too.
             {"a refused separator in the grouped text",
              OVCodeFormatter::mfaCodeFormatter,
              {Step{K::NotAllowed, {}, "-a"}, key(0, "1234"), key(7, "5"), cut(6, 1), cut(0, 7, "12")}},
         }) {
        SCOPED_TRACE(c.name);
        const auto keeping = c.kind();
        // A formatter as `keeping` is now, that has kept nothing.
        bool uppercase = keeping->forcedUppercasedTextInput();
        std::optional<std::string> separators;
        std::optional<std::string> notAllowed;
        const auto fresh = [&] {
            auto formatter = c.kind();
            formatter->setForcedUppercasedTextInput(uppercase);
            if (separators) {
                formatter->setGroupingSeparatorCharacterSet(fnd::CharacterSet::characterSetWithCharactersInString(*separators));
            }
            if (notAllowed) {
                formatter->setNotAllowedCharacterSet(fnd::CharacterSet::characterSetWithCharactersInString(*notAllowed));
            }
            return formatter;
        };
        FakeEditableText field(std::string{});
        FakeEditableText other(std::string{});
        const auto editLikeAFreshOne = [&](FakeEditableText& edited, const Step& step) {
            FakeEditableText twin(edited.text());
            const bool answer = keeping->textField(edited, step.range, step.text);
            const bool freshAnswer = fresh()->textField(twin, step.range, step.text);
            EXPECT_EQ(answer, freshAnswer);
            EXPECT_EQ(edited.text(), twin.text());
            return twin.editingChangedCount;
        };
        int told = 0;
        for (size_t at = 0; at < c.steps.size(); ++at) {
            const Step& step = c.steps[at];
            SCOPED_TRACE("step " + std::to_string(at + 1));
            switch (step.kind) {
                case K::Edit:
                    told += editLikeAFreshOne(field, step);
                    break;
                case K::EditOther:
                    editLikeAFreshOne(other, step);
                    break;
                case K::SetText:
                    field.setText(step.text);
                    break;
                case K::Uppercase:
                    uppercase = step.uppercase;
                    keeping->setForcedUppercasedTextInput(uppercase);
                    break;
                case K::Separators:
                    separators = step.text;
                    keeping->setGroupingSeparatorCharacterSet(fnd::CharacterSet::characterSetWithCharactersInString(step.text));
                    break;
                case K::NotAllowed:
                    notAllowed = step.text;
                    keeping->setNotAllowedCharacterSet(fnd::CharacterSet::characterSetWithCharactersInString(step.text));
                    break;
            }
            EXPECT_EQ(field.editingChangedCount, told);
            for (const FakeEditableText* read : {&field, &other}) {
                const std::string text = read->text().value_or(std::string());
                const std::string code = keeping->codeFromString(text);
                EXPECT_EQ(code, fresh()->codeFromString(text)) << text;
                EXPECT_EQ(keeping->isCodeValid(code), fresh()->isCodeValid(code)) << text;
            }
        }
    }
}

}  // namespace
}  // namespace orv
