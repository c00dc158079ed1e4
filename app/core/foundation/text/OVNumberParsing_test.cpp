/*
 * Checks the three number readers with tables of texts and expected values. The general and OFX
 * readers need no setup. The CSV reader depends on two process-wide settings, the shared
 * normaliser and the locale service, so its tests use a fixture that sets the locale and clears
 * both afterwards. A table-driven normaliser makes the rewriting step predictable, so that the
 * sign, locale and fallback steps can be checked on their own.
 */
#include "app/core/foundation/text/OVNumberParsing.h"

#include <cmath>
#include <map>

#include <gtest/gtest.h>

#include "app/core/foundation/dates/LocaleManager.h"
#include "app/core/foundation/dates/testing/FixedLocaleService.h"
#include "app/core/foundation/text/OVAmountTextNormalizer.h"

namespace orv {
namespace {

struct Case {
    const char* text;
    double value;
};

// Leading blanks and line breaks are skipped, and reading stops at the first character that cannot
// continue the number: "1,5" gives 1. A currency sign in front leaves no leading number and gives
// 0, while one behind is ignored.
TEST(OVNumberParsingTest, DoubleValueReadsTheLeadingNumber) {
    for (const Case& c : std::vector<Case>{{"  42.5abc", 42.5},
                                           {"abc", 0},
                                           {"", 0},
                                           {"1,5", 1},
                                           {"-0.25", -0.25},
                                           {"1e3", 1000},
                                           {"\n7", 7},
                                           {"$12.50", 0},
                                           {"12.50\xE2\x82\xAC", 12.5}}) {
        EXPECT_DOUBLE_EQ(OVNumberParsing::doubleValue(c.text), c.value) << c.text;
    }
}

// Spaces are removed before scanning, which is why "- 7" reads as -7. A single trailing minus is
// left in place and lies past the number, so "12.00-" gives 12.
TEST(OVNumberParsingTest, DoubleValueOfxReadsStatementAmounts) {
    for (const Case& c : std::vector<Case>{{"1 234,56", 1234.56},
                                           {"-12,50", -12.5},
                                           {"1 000.00", 1000},
                                           {"--12.5", -12.5},
                                           {"--3", -3},
                                           {"- 7", -7},
                                           {"12.00-", 12},
                                           {"5.00-", 5},
                                           {"1,234", 1.234},
                                           {"abc", 0},
                                           // With both separators the later one is decimal.
                                           {"1,234.56", 1234.56},
                                           {"1.234,56", 1234.56},
                                           {"-1,234,567.89", -1234567.89},
                                           {"1.234.567,8", 1234567.8}}) {
        EXPECT_DOUBLE_EQ(OVNumberParsing::doubleValueOfx(c.text), c.value) << c.text;
    }
}

// Stands in for the open profile's formatters: answers from a table and
// records what it was asked.
class TableNormalizer : public OVAmountTextNormalizer {
public:
    explicit TableNormalizer(std::map<std::string, std::string> table) : table_(std::move(table)) {}
    std::string formatDoubleString(const std::string& text,
                                   const std::vector<std::string>& otherStrings) const override {
        // Overwritten on every call, so it holds the list of the latest one.
        lastOtherStrings = otherStrings;
        // A text missing from the table comes back unchanged, so a case can reach the reader's own
        // steps without an entry here.
        auto it = table_.find(text);
        return it == table_.end() ? text : it->second;
    }
    // Mutable because formatDoubleString is const in the interface, yet has to record its
    // argument.
    mutable std::vector<std::string> lastOtherStrings;

private:
    std::map<std::string, std::string> table_;
};

class OVNumberParsingCsvTest : public ::testing::Test {
protected:
    // Both settings outlive a test. Left in place, they would reach later tests, and
    // PointLocaleAndNoNormaliser relies on starting without a normaliser.
    void TearDown() override {
        OVAmountTextNormalizer::setShared(nullptr);
        LocaleManager::shared().setLocaleService(nullptr);
    }
    void useLocale(const std::string& identifier) {
        LocaleManager::shared().setLocaleService(
            std::make_shared<testing::FixedLocaleService>(fnd::Locale(identifier)));
    }
};

TEST_F(OVNumberParsingCsvTest, ReadsTheNormalisedTextInTheFormatterLocale) {
    useLocale("de_DE");
    // The first entry moves the sign into parentheses: "1.234,56-" becomes "(1234,56)", the reader
    // strips them and scans "1234,56" with a decimal comma, and the result is -1234.56.
    auto normalizer = std::make_shared<TableNormalizer>(std::map<std::string, std::string>{
        {"1.234,56-", "(1234,56)"}, {"raw", "-12,5"}, {"half", ".5"}});
    OVAmountTextNormalizer::setShared(normalizer);

    for (const Case& c : std::vector<Case>{{"1.234,56-", -1234.56},
                                           {"raw", -12.5},
                                           {"( 7,5\t)", -7.5},
                                           {"(5", 0},        // no closing: sign +1, no number
                                           {"(12) (3)", 0},  // first ")" is not the last
                                           {"half", 0.5},    // the "." fallback reads it
                                           {"$12,50", 0},
                                           {"12,50\xE2\x82\xAC", 12.5},
                                           {"()", 0}}) {
        double value = OVNumberParsing::doubleValueCsv(c.text, {"1,00", "2,00"});
        EXPECT_DOUBLE_EQ(value, c.value) << c.text;
        // A negative zero equals 0 in the comparison above, so its sign bit is tested separately.
        // "()" is the case that matters: nothing is left to scan, and the sign of -1 times 0 would
        // give -0.
        EXPECT_FALSE(std::signbit(value) && value == 0) << c.text;
    }
    EXPECT_EQ(normalizer->lastOtherStrings, (std::vector<std::string>{"1,00", "2,00"}));
}

TEST_F(OVNumberParsingCsvTest, PointLocaleAndNoNormaliser) {
    useLocale("en_US");
    // Without a registered normaliser the text is read as it is.
    EXPECT_DOUBLE_EQ(OVNumberParsing::doubleValueCsv("(1234.5)", {}), -1234.5);
    // The comma is not the decimal separator in this locale, so the scan stops there. With the
    // normaliser set below, the same text becomes "1.23" and reads in full.
    EXPECT_DOUBLE_EQ(OVNumberParsing::doubleValueCsv("1,23", {}), 1);
    OVAmountTextNormalizer::setShared(std::make_shared<TableNormalizer>(
        std::map<std::string, std::string>{{"1,234", "1234"}, {"1,23", "1.23"}}));
    EXPECT_DOUBLE_EQ(OVNumberParsing::doubleValueCsv("1,234", {}), 1234);
    EXPECT_DOUBLE_EQ(OVNumberParsing::doubleValueCsv("1,23", {}), 1.23);
}

}  // namespace
}  // namespace orv
