#include "app/features/account/signin/kit/OVAWSPasswordSecurityLogic.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

TEST(OVAWSPasswordSecurityLogic, TheStrengthTable) {
    struct Case {
        const char* password;
        int64_t strength;
    };
    const Case cases[] = {
        {"", 0},
        {"Abcde1", 1},        // six, both classes
        {"abcdef1", 0},       // seven, no capital
        {"Abcdefg", 0},       // seven, no digit or symbol
        {"Abcdefgh", 1},      // eight, a capital alone
        {"abcdefgh", 0},      // eight, neither
        {"Abcdefg1", 2},      // eight, both
        {"Abcdef!", 1},       // a listed symbol counts as a digit
        {"abcdefgh!", 1},     // eight lower-case letters and a symbol: one class
        {"Abcdefg.", 1},      // a full stop only lengthens
        {"Abc, def", 1},      // nor do a comma and a blank
        {"Abcd.1", 1},
        {"Abc1", 0},          // too short with both
        {"Ab1.", 0},
        {"Ébcdef1", 1},       // an accented capital (Lu)
        {"ǅabcde1", 1},       // a title-case letter (Lt)
        {"Abcdef\u0661", 1},  // an Arabic-Indic digit (Nd)
        {"abcdefg\u0967", 1}, // a Devanagari digit, no capital: one class at eight
        {"Abcdefg\u0967", 2},
        {"日本語のパスワ1", 1},   // letters without case count only for length
        {"😀😀😀A1", 2},       // three pairs of UTF-16 units make eight
        {"😀😀A1", 1},         // six units
        {"?+=!@#$%", 1},      // symbols alone
        {"\\()-_{}/`~[]|^&*", 1},
        {"ABCDEFGH", 1},
    };
    const OVAWSPasswordSecurityLogic logic;
    for (const Case& c : cases) {
        EXPECT_EQ(logic.checkPasswordSecurity(c.password), c.strength) << c.password;
    }
}

TEST(OVAWSPasswordSecurityLogic, EachStrengthHasItsNameAndNoOtherValueDoes) {
    const OVAWSPasswordSecurityLogic logic;
    EXPECT_EQ(logic.passwordSecurityTypeName(0), "Password strength: low");
    EXPECT_EQ(logic.passwordSecurityTypeName(1), "Password strength: medium");
    EXPECT_EQ(logic.passwordSecurityTypeName(2), "Password strength: high");
    for (const int64_t other : {int64_t{-1}, int64_t{3}, INT64_MAX}) {
        EXPECT_FALSE(logic.passwordSecurityTypeName(other)) << other;
    }
}

}  // namespace
}  // namespace orv
