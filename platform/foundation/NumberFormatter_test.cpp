/*
 * Compares the text NumberFormatter prints, and the numbers it parses, with literal values for a
 * few locales. The fixed-digit cases start from one helper, while the currency and percent cases
 * set up their own formatter. Several tests change a setting on an object that has already
 * formatted and then format again, so the order of their statements is part of what they check.
 */
#include "platform/foundation/NumberFormatter.h"

#include <gtest/gtest.h>

namespace fnd {
namespace {

// An equal minimum and maximum pads and rounds to exactly that many fraction digits: with 2,
// 1234.5 gives 1,234.50 in en_US.
NumberFormatter decimal(const std::string& locale, int digits) {
    NumberFormatter f;
    f.setLocaleIdentifier(locale);
    f.setNumberStyle(NumberFormatter::Style::Decimal);
    f.setMinimumFractionDigits(digits);
    f.setMaximumFractionDigits(digits);
    return f;
}

TEST(NumberFormatterTest, DecimalWithFixedDigitsPerLocale) {
    EXPECT_EQ(decimal("en_US", 2).stringFromNumber(1234.5), "1,234.50");
    EXPECT_EQ(decimal("de_DE", 2).stringFromNumber(1234.5), "1.234,50");
    EXPECT_EQ(decimal("de_DE", 2).decimalSeparator(), ",");
    EXPECT_EQ(decimal("de_DE", 2).groupingSeparator(), ".");
    EXPECT_EQ(decimal("en_US", 0).stringFromNumber(-3.6), "-4");
    EXPECT_EQ(NumberFormatter::decimalSeparatorForLocale("fr_FR"), ",");
    EXPECT_EQ(NumberFormatter::decimalSeparatorForLocale(""), ".");
}

TEST(NumberFormatterTest, RoundingModes) {
    struct Case {
        NumberFormatter::RoundingMode mode;
        double number;
        const char* text;
    };
    using M = NumberFormatter::RoundingMode;
    // 2.125 is exact in binary and so a true tie at two digits: half-even keeps the even 2,
    // half-up moves to 3. The negative inputs tell directions apart: Floor takes -2.121 away from
    // zero to -2.13, while Down cuts -2.129 to -2.12.
    for (const Case& c : std::vector<Case>{{M::HalfEven, 2.125, "2.12"},
                                           {M::HalfUp, 2.125, "2.13"},
                                           {M::HalfDown, 2.125, "2.12"},
                                           {M::Floor, -2.121, "-2.13"},
                                           {M::Ceiling, 2.121, "2.13"},
                                           {M::Down, -2.129, "-2.12"},
                                           {M::Up, 2.121, "2.13"}}) {
        NumberFormatter f = decimal("en_US", 2);
        f.setRoundingMode(c.mode);
        EXPECT_EQ(f.stringFromNumber(c.number), c.text) << int(c.mode);
    }
}

TEST(NumberFormatterTest, CurrencyAndAccountingStyles) {
    NumberFormatter currency;
    currency.setLocaleIdentifier("en_US");
    currency.setNumberStyle(NumberFormatter::Style::Currency);
    EXPECT_EQ(currency.stringFromNumber(-5), "-$5.00");
    EXPECT_EQ(currency.currencySymbol(), "$");
    EXPECT_EQ(currency.currencyCode(), "USD");

    NumberFormatter accounting = currency;
    accounting.setNumberStyle(NumberFormatter::Style::CurrencyAccounting);
    EXPECT_EQ(accounting.stringFromNumber(-5), "($5.00)");
    EXPECT_EQ(accounting.negativePrefix(), "($");
    EXPECT_EQ(accounting.negativeSuffix(), ")");

    // Only the currency changes: the en_US locale still puts the symbol in front and writes a dot
    // before the decimals.
    accounting.setCurrencyCode("EUR");
    // The literal is split because a hex escape takes in every hex digit that follows, and the 5
    // would join the last byte.
    EXPECT_EQ(accounting.stringFromNumber(5),
              "\xE2\x82\xAC"
              "5.00");
    accounting.setCurrencySymbol("\xC2\xA3");
    EXPECT_EQ(accounting.stringFromNumber(5),
              "\xC2\xA3"
              "5.00");
    EXPECT_EQ(accounting.currencySymbol(), "\xC2\xA3");
}

TEST(NumberFormatterTest, EmptyCurrencySymbolPrintsNone) {
    NumberFormatter f;
    f.setLocaleIdentifier("en_US");
    f.setNumberStyle(NumberFormatter::Style::CurrencyAccounting);
    // An empty symbol counts as set, unlike one never set, so the dollar sign does not come back
    // and the accounting parentheses stay.
    f.setCurrencySymbol("");
    EXPECT_EQ(f.stringFromNumber(-1234.5), "(1,234.50)");
    EXPECT_EQ(f.negativePrefix(), "(");
    EXPECT_EQ(f.currencySymbol(), "");
}

// A separator just typed shows before any fraction digit, in the locale's form, also when the
// formatter was made before the flag was set; switched off, whole numbers show none again.
TEST(NumberFormatterTest, AlwaysShownSeparatorFollowsTheLocale) {
    for (const auto& [locale, separated] :
         {std::pair<std::string, std::string>{"en_US", "12."}, {"de_DE", "12,"}}) {
        NumberFormatter f = decimal(locale, 0);
        EXPECT_EQ(f.stringFromNumber(12), "12");
        f.setAlwaysShowsDecimalSeparator(true);
        EXPECT_EQ(f.stringFromNumber(12), separated) << locale;
        NumberFormatter copy = f;
        EXPECT_EQ(copy.stringFromNumber(12), separated) << locale;
        f.setAlwaysShowsDecimalSeparator(false);
        EXPECT_EQ(f.stringFromNumber(12), "12") << locale;
    }
}

// A cached formatter is reconfigured on every use: each change must show at once, the ones made
// in place as well as those that rebuild the formatter.
TEST(NumberFormatterTest, ReconfiguresAMadeFormatter) {
    NumberFormatter f = decimal("en_US", 2);
    EXPECT_EQ(f.stringFromNumber(1.5), "1.50");
    f.setMinimumFractionDigits(0);
    f.setMaximumFractionDigits(3);
    EXPECT_EQ(f.stringFromNumber(1.5), "1.5");
    EXPECT_EQ(f.stringFromNumber(1.23456), "1.235");
    // The later call wins when the two limits cross: a minimum of 5 overrides the maximum of 3,
    // then a maximum of 0 overrides that minimum.
    f.setMinimumFractionDigits(5);
    EXPECT_EQ(f.stringFromNumber(1.5), "1.50000");
    f.setMaximumFractionDigits(0);
    EXPECT_EQ(f.stringFromNumber(1.5), "2");
    f.setUsesGroupingSeparator(false);
    EXPECT_EQ(f.stringFromNumber(12345), "12345");
    // Grouping stays off across the change of locale. 12345.25 is a tie at one digit, and
    // half-even keeps the 2.
    f.setLocaleIdentifier("de_DE");
    f.setMaximumFractionDigits(1);
    EXPECT_EQ(f.stringFromNumber(12345.25), "12345,2");
}

TEST(NumberFormatterTest, RoundingIncrementFinerThanTheLastDigitIsIgnored) {
    NumberFormatter f = decimal("en_US", 2);
    // Half of the last digit is 0.005, so an increment near 0.001 has no effect. Both numbers
    // below are then decimal ties for half-even: 2.345 keeps the even 4, 2.355 goes up to 6.
    f.setRoundingIncrement(double(0.001f));
    EXPECT_EQ(f.stringFromNumber(2.345), "2.34");
    EXPECT_EQ(f.stringFromNumber(2.355), "2.36");
    f.setRoundingIncrement(0.5);
    EXPECT_EQ(f.stringFromNumber(2.3), "2.50");
}

TEST(NumberFormatterTest, PercentWithItsOwnPositiveFormat) {
    NumberFormatter f;
    f.setLocaleIdentifier("en_US");
    f.setNumberStyle(NumberFormatter::Style::Percent);
    f.setPercentSymbol("%");
    f.setPositiveFormat("0.00%;0.00%;-0.00%");
    EXPECT_EQ(f.stringFromNumber(0.25), "25.00%");
    // Set after the pattern, so it replaces the pattern's two fraction digits. The pattern has no
    // grouping comma, hence 12345% without a separator.
    f.setMaximumFractionDigits(0);
    EXPECT_EQ(f.stringFromNumber(0.25), "25%");
    EXPECT_EQ(f.stringFromNumber(-0.5), "-50%");
    EXPECT_EQ(f.stringFromNumber(123.45), "12345%");
}

TEST(NumberFormatterTest, ParsesOnlyWholeTexts) {
    NumberFormatter f = decimal("de_DE", 2);
    // The fixed two digits bind only the output: a single fraction digit still parses, and the dot
    // is read as grouping.
    EXPECT_EQ(f.numberFromString("1.234,5"), 1234.5);
    EXPECT_EQ(f.numberFromString("12abc"), std::nullopt);
    EXPECT_EQ(f.numberFromString(""), std::nullopt);
}

}  // namespace
}  // namespace fnd
