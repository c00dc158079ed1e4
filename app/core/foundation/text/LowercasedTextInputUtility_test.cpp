/*
 * Runs the lower-casing step against a fake field and checks its answer, the resulting text, the
 * caret and the number of change notices.
 */
#include "app/core/foundation/text/LowercasedTextInputUtility.h"

#include <gtest/gtest.h>

#include "app/core/foundation/text/testing/FakeEditableText.h"

namespace orv {
namespace {

using testing::FakeEditableText;

TEST(LowercasedTextInputUtilityTest, CapitalsAreInsertedInLowerCaseAtTheInsertionPoint) {
    struct Case {
        std::optional<std::string> text;
        fnd::Range range;
        const char* replacement;
        const char* result;
        uint64_t caret;
    };
    // The caret ends at the range's start plus the inserted length: "Ann" over {0, 2} gives 3. In
    // the last case the accented letter takes two bytes but counts as one position, so inserting
    // at 1 gives 2.
    for (const Case& c : std::vector<Case>{
             {"ab@x.com", {2, 0}, "CD", "abcd@x.com", 4},
             {"ab@x.com", {0, 2}, "Ann", "ann@x.com", 3},
             {std::nullopt, {0, 0}, "MAIL@X.COM", "mail@x.com", 10},
             {"\xC3\xA9@x", {1, 0}, "\xC3\x89", "\xC3\xA9\xC3\xA9@x", 2},
         }) {
        FakeEditableText field(c.text);
        EXPECT_FALSE(LowercasedTextInputUtility::textField(field, c.range, c.replacement));
        EXPECT_EQ(field.text(), c.result);
        EXPECT_EQ(field.caret(), c.caret) << c.result;
        EXPECT_EQ(field.editingChangedCount, 1);
    }
}

TEST(LowercasedTextInputUtilityTest, TextWithoutCapitalsIsLeftToTheField) {
    FakeEditableText field(std::string("ab"));
    // The empty replacement stands for a deletion, and the accented letter is already small.
    for (const char* replacement : {"cd@x.com", "", "123", "\xC3\xA9"}) {
        EXPECT_TRUE(LowercasedTextInputUtility::textField(field, {2, 0}, replacement));
    }
    EXPECT_EQ(field.text(), "ab");
    EXPECT_EQ(field.editingChangedCount, 0);
}

TEST(LowercasedTextInputUtilityTest, WithoutPositionsTheWholeTextIsSet) {
    FakeEditableText field(std::string("ab"));
    // Forces the fallback path: {1, 1} of "ab" is the "b", so the new text is "a" plus "xy".
    field.positionsAvailable = false;
    EXPECT_FALSE(LowercasedTextInputUtility::textField(field, {1, 1}, "XY"));
    EXPECT_EQ(field.text(), "axy");

    // A range outside the text changes nothing.
    EXPECT_FALSE(LowercasedTextInputUtility::textField(field, {5, 0}, "Z"));
    // The location alone fails the bounds check, so the length 2 is never added to it.
    EXPECT_FALSE(LowercasedTextInputUtility::textField(field, {fnd::Range::kNotFound, 2}, "Z"));
    EXPECT_EQ(field.text(), "axy");
}

}  // namespace
}  // namespace orv
