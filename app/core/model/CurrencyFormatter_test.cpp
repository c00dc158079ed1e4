/*
 * Checks the formatter texts in American and German locales, the per-thread cache, and the digits
 * and locale that are set again on each request. Expected texts are exact, down to the no-break
 * space before the euro sign. Some checks compare pointers, because whether a formatter is shared
 * is part of what callers rely on.
 */
#include "app/core/model/CurrencyFormatter.h"

#include <thread>

#include <gtest/gtest.h>

#include "app/core/foundation/dates/testing/DatesTest.h"

namespace orv {
namespace {

class CurrencyFormatterTest : public testing::DatesTest {
protected:
    // Runs before each test, so a test that ends in "de_DE" does not affect the next one.
    CurrencyFormatterTest() { setAppLocale("en_US"); }
};

TEST_F(CurrencyFormatterTest, AccountingFormsOfASymbol) {
    auto full = CurrencyFormatter::numberFormatterWithCurrencySymbol("$", 2);
    EXPECT_EQ(full->stringFromNumber(1234.5), "$1,234.50");
    EXPECT_EQ(full->stringFromNumber(-1234.5), "($1,234.50)");
    // Halves to even, on the decimal the double reads as.
    EXPECT_EQ(full->stringFromNumber(2.345), "$2.34");
    // The partner of 2.345: there the 4 is even and stays, here the 5 is odd and goes up to 6.
    EXPECT_EQ(full->stringFromNumber(2.355), "$2.36");

    auto shortForm = CurrencyFormatter::numberFormatterShortWithCurrencySymbol("$", 2);
    EXPECT_EQ(shortForm->stringFromNumber(1234.5), "$1,234.5");
    EXPECT_EQ(shortForm->stringFromNumber(12), "$12");

    setAppLocale("de_DE");
    EXPECT_EQ(
        CurrencyFormatter::numberFormatterWithCurrencySymbol("€", 2)->stringFromNumber(1234.5),
        "1.234,50\xC2\xA0€");
}

TEST_F(CurrencyFormatterTest, CachedPerThreadAndSymbolWithDigitsSetOnEveryCall) {
    auto two = CurrencyFormatter::numberFormatterWithCurrencySymbol("$", 2);
    EXPECT_EQ(two->stringFromNumber(3.5), "$3.50");
    // Another currency with the same symbol and its own places: the same formatter, its digits.
    auto none = CurrencyFormatter::numberFormatterWithCurrencySymbol("$", 0);
    // Pointer equality: the request for no places has also changed the formatter held in `two`.
    EXPECT_EQ(none, two);
    EXPECT_EQ(none->stringFromNumber(3.5), "$4");
    EXPECT_EQ(CurrencyFormatter::numberFormatterWithCurrencySymbol("$", 3)->stringFromNumber(3.5),
              "$3.500");
    EXPECT_NE(CurrencyFormatter::numberFormatterWithCurrencySymbol("£", 2), two);

    // No symbol: a new formatter on every call.
    auto plain = CurrencyFormatter::numberFormatterWithCurrencySymbol("", 2);
    // `plain` is still held, so the new formatter cannot reuse its address.
    EXPECT_NE(CurrencyFormatter::numberFormatterWithCurrencySymbol("", 2), plain);
    // Still two digits and no symbol; parentheses mark the negative amount.
    EXPECT_EQ(plain->stringFromNumber(-7), "(7.00)");

    // Never shared between threads.
    std::shared_ptr<fnd::NumberFormatter> other;
    std::thread([&] {
        // The shared pointer keeps the formatter alive after its thread has ended, and join comes
        // before the comparison.
        other = CurrencyFormatter::numberFormatterWithCurrencySymbol("$", 2);
    }).join();
    EXPECT_NE(other, two);
}

TEST_F(CurrencyFormatterTest, PercentAndDecimalFormatters) {
    EXPECT_EQ(CurrencyFormatter::stringFromPercent(0.25), "25%");
    EXPECT_EQ(CurrencyFormatter::stringFromPercent(-0.5), "-50%");
    // 1234.5 percent lies halfway and goes to the even 1234.
    EXPECT_EQ(CurrencyFormatter::stringFromPercent(12.345), "1234%");
    setAppLocale("de_DE");  // the percent formatter keeps its own locale
    EXPECT_EQ(CurrencyFormatter::stringFromPercent(0.071), "7%");

    EXPECT_EQ(CurrencyFormatter::numberDecimalFormatterWithFixedFractionDigits(3)->stringFromNumber(
                  1234.5),
              "1.234,500");
    setAppLocale("en_US");
    // The same cached formatter had three digits a moment ago; now it has none, and 2.5 goes to
    // the even 2.
    EXPECT_EQ(
        CurrencyFormatter::numberDecimalFormatterWithFixedFractionDigits(0)->stringFromNumber(2.5),
        "2");
    EXPECT_EQ(CurrencyFormatter::numberDecimalFormatter(3)->stringFromNumber(1.5), "1.5");
    // Down from three digits to one: 1.25 lies halfway and keeps the even 2.
    EXPECT_EQ(CurrencyFormatter::numberDecimalFormatter(1)->stringFromNumber(1.25), "1.2");
}

}  // namespace
}  // namespace orv
