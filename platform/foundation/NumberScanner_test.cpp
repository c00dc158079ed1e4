/*
 * Runs NumberScanner over short texts and checks both the value read and how far the scan went.
 * Single scans are listed in tables that one helper walks through; out-of-range values and
 * repeated scans on one object have tests of their own.
 */
#include "platform/foundation/NumberScanner.h"

#include <cmath>

#include <gtest/gtest.h>

namespace fnd {
namespace {

struct ScanCase {
    const char* text;
    std::optional<double> value;
    uint64_t location;  // UTF-16 units consumed
};

// Each case gets a new scanner, so its location counts from the start of its own text. A text
// without a number expects no value and location 0, even after a sign.
void expectScans(const std::vector<ScanCase>& cases, std::optional<std::string> locale) {
    for (const ScanCase& c : cases) {
        NumberScanner scanner(c.text);
        scanner.setLocaleIdentifier(locale);
        std::optional<double> value = scanner.scanDouble();
        EXPECT_EQ(value, c.value) << "\"" << c.text << "\"";
        EXPECT_EQ(scanner.scanLocation(), c.location) << "\"" << c.text << "\"";
    }
}

TEST(NumberScannerTest, ReadsTheLeadingNumberWithoutALocale) {
    // Skipped white space counts as consumed: two spaces and the four characters of 42.5 make 6.
    expectScans({{"  42.5abc", 42.5, 6},
                 {"\n\t-0.25", -0.25, 7},
                 {"+7", 7, 2},
                 {"1e3", 1000, 3},
                 {"2E-2x", 0.02, 4},
                 {"1e", 1, 1},  // an exponent needs digits
                 {"1e+", 1, 1},
                 {".5", 0.5, 2},
                 {"5.", 5, 2},
                 {"1,5", 1, 1},  // "," is not the separator here
                 {"1.2.3", 1.2, 3},
                 {"12.50\xE2\x82\xAC", 12.5, 5},
                 {"abc", std::nullopt, 0},
                 {"", std::nullopt, 0},
                 {"-", std::nullopt, 0},
                 {".", std::nullopt, 0},
                 {"$12.50", std::nullopt, 0},
                 {"\xC2\xA0"
                  "3",
                  3, 2}},  // no-break space is white space
                std::nullopt);
}

TEST(NumberScannerTest, UsesTheLocalesDecimalSeparator) {
    // With a comma as separator the dot ends the number and is not taken as grouping, so 1.5 reads
    // as 1.
    expectScans({{"1234,56", 1234.56, 7}, {"-12,5", -12.5, 5}, {"1.5", 1, 1}}, "de_DE");
    expectScans({{"1234.56", 1234.56, 7}, {"1,5", 1, 1}}, "en_US");
}

TEST(NumberScannerTest, OutOfRangeValuesKeepTheirSign) {
    NumberScanner huge("-1e999");
    EXPECT_EQ(huge.scanDouble(), -std::numeric_limits<double>::infinity());
    NumberScanner tiny("1e-999");
    EXPECT_EQ(tiny.scanDouble(), 0.0);
    // No exponent is written here, so the tiny magnitude has to come from counting the zeros after
    // the point.
    NumberScanner longTiny(
        "0.000000000000000000000000000000000000000000000000000000000000000000000"
        "0000000000000000000000000000000000000000000000000000000000000000000000"
        "0000000000000000000000000000000000000000000000000000000000000000000000"
        "0000000000000000000000000000000000000000000000000000000000000000000000"
        "00000000000000000000000000000000000000000000000000000000000000000001");
    EXPECT_EQ(longTiny.scanDouble(), 0.0);
}

TEST(NumberScannerTest, ScansSuccessiveNumbers) {
    NumberScanner scanner("1.5 2.5 x");
    EXPECT_EQ(scanner.scanDouble(), 1.5);
    EXPECT_EQ(scanner.scanDouble(), 2.5);
    EXPECT_FALSE(scanner.isAtEnd());
    EXPECT_EQ(scanner.scanDouble(), std::nullopt);
    // The failed scan also gave back the space it had skipped: the location is 7, right after 2.5,
    // and not 8.
    EXPECT_EQ(scanner.scanLocation(), 7u);
}

}  // namespace
}  // namespace fnd
