// The number parser over batches of amount texts: separator inference from the batch, the
// preferred locale without evidence, signs, and real formatted amounts of several locales.

#include "app/domain/import/csv/OVNumberParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/NumberFormatter.h"

namespace orv {
namespace {

// Each call makes a new parser, so no case can lean on separators settled by an earlier batch.
std::vector<double> parse(const std::vector<std::string>& texts,
                          const std::string& locale = "en_US") {
    OVNumberParser parser(OVNumberParserConfiguration::initWithDefaultSeparatorsAndPreferredLocale(locale));
    return parser.parseAmountFromStrings(texts);
}

struct BatchCase {
    const char* name;
    std::vector<std::string> texts;
    std::string locale;
    std::vector<double> numbers;
};

TEST(OVNumberParserTest, BatchesSettleTheirSeparatorsTogether) {
    // A lone "1,234" is 1234 for en_US but 1.234 for de_DE. Adding "12.50" to the German batch,
    // before or after it, makes the point decimal and leaves the comma to group, so the same text
    // becomes 1234. The paired cases pin both the influence of the batch and its independence of
    // order.
    const std::vector<BatchCase> cases = {
        {"two different separators", {"1,234.56", "99.00"}, "en_US", {1234.56, 99}},
        {"point groups, comma decimal", {"1.234,56"}, "en_US", {1234.56}},
        {"two digits after a comma", {"12,50", "7,00"}, "en_US", {12.5, 7}},
        {"ambiguous alone, English", {"1,234"}, "en_US", {1234}},
        {"ambiguous alone, German", {"1,234"}, "de_DE", {1.234}},
        {"ambiguous then decimal point", {"1,234", "12.50"}, "de_DE", {1234, 12.5}},
        {"decimal point then ambiguous", {"12.50", "1,234"}, "de_DE", {12.5, 1234}},
        {"spaces group", {"1 234", "5 000"}, "de_DE", {1234, 5000}},
        {"equal separators group", {"1.234.567"}, "en_US", {1234567}},
        {"signs", {"(45.10)", "USD -3.5", "-7", "3.5-"}, "en_US", {-45.1, -3.5, -7, 3.5}},
        {"currency after the number", {"12.50 EUR", "$ 12"}, "en_US", {12.5, 12}},
        {"no digits", {"abc", "", "-"}, "en_US", {0, 0, 0}},
        {"two decimal separators keep the integer part", {"1,234,56", "1.234,56"}, "en_US",
         {1, 1234.56}},
        {"digits of another script", {"١٢٣"}, "en_US", {123}},
        {"empty batch", {}, "en_US", {}},
    };
    for (const auto& c : cases) {
        const auto numbers = parse(c.texts, c.locale);
        // A fatal check, because the loop below indexes the expected numbers by the size of the
        // result; a longer result would read past their end. It also ends the test, so later cases
        // do not run.
        ASSERT_EQ(numbers.size(), c.numbers.size()) << c.name;
        for (size_t i = 0; i < numbers.size(); ++i) {
            EXPECT_DOUBLE_EQ(numbers[i], c.numbers[i]) << c.name << " #" << i;
        }
    }
}

TEST(OVNumberParserTest, ComponentsAndTheirCanonicalText) {
    OVNumberParser parser(OVNumberParserConfiguration::initWithDefaultSeparatorsAndPreferredLocale("en_US"));
    const auto batch = parser.numberComponentsFromStrings({"1,234,56", "1.234,56", "  (45.10) ", "12.50 EUR"});
    // With a comma as decimal separator the second comma ends the text, so "1,234,56" keeps only
    // "1,". This is the text form of the 1 expected for the same batch in the table above.
    EXPECT_EQ(batch[0].stringValueWithDecimalSeparator(","), "1,");
    EXPECT_EQ(batch[1].stringValueWithDecimalSeparator(","), "1234,56");
    // Without a decimal separator both marks drop out and the digit runs join: 1, 234 and 56 give
    // "123456".
    EXPECT_EQ(batch[1].stringValueWithDecimalSeparator(std::nullopt), "123456");
    EXPECT_TRUE(batch[2].negative());
    // The parentheses turn into a leading minus, the outer spaces vanish and the final zero stays,
    // since this is still text and not a number.
    EXPECT_EQ(batch[2].stringValueWithDecimalSeparator("."), "-45.10");
    // The space before EUR is a separator at the end: trimmed.
    ASSERT_EQ(batch[3].count(), 3u);
    // The three components are "12", "." and "50"; this call takes no separator and keeps the
    // point as it was written.
    EXPECT_EQ(batch[3].stringValue(), "12.50");
    EXPECT_EQ(batch[3].indexOfComponent(OVNumberComponent::separatorComponentWithValue(",")),
              OVNumberComponents::kNotFound);

    // Equal by type and value: a set keeps one of each.
    OVSeparatorsConfiguration::ComponentSet set{OVNumberComponent::separatorComponentWithValue(","),
                                                OVNumberComponent::separatorComponentWithValue(","),
                                                OVNumberComponent::decimalDigitsComponentWithValue(",")};
    // Three components go in and two remain: the repeated separator collapses, while the digits
    // component with the same text "," differs by type.
    EXPECT_EQ(set.size(), 2u);

    // An ambiguous separator waits among the others and the locale decides.
    const auto ambiguous = parser.separatorsConfigurationFromNumberComponents(
        parser.numberComponentsFromStrings({"1,234"}));
    // Both optionals are dereferenced below, so the test has to stop here if either is empty.
    ASSERT_TRUE(ambiguous.decimalSeparator() && ambiguous.groupingSeparator());
    // No point occurs in "1,234"; this value can only come from the preferred locale, en_US.
    EXPECT_EQ(ambiguous.decimalSeparator()->value(), ".");
    EXPECT_EQ(ambiguous.groupingSeparator()->value(), ",");
    // Setting a separator as decimal or grouping erases it from the others, so the comma must be
    // gone from there once it groups.
    EXPECT_FALSE(ambiguous.hasOtherSeparators());
}

TEST(OVNumberParserTest, ExplicitGroupingIsWhatNoDecimalSeparatorUses) {
    // With only "." possible as a decimal separator, an apostrophe can only group.
    auto configuration = std::make_shared<const OVNumberParserConfiguration>(
        "en_US", OVNumberParserConfiguration::StringSet{"."},
        OVNumberParserConfiguration::StringSet{",", "'"});
    // These sets stand in for the ICU sweep, so the outcome does not depend on which locales the
    // library offers.
    OVNumberParser parser(configuration);
    const auto numbers = parser.parseAmountFromStrings({"1'234", "5,5"});
    EXPECT_DOUBLE_EQ(numbers[0], 1234);
    EXPECT_DOUBLE_EQ(numbers[1], 5.5);
    // A character of neither set ends the reading.
    EXPECT_DOUBLE_EQ(parser.parseAmountFromStrings({"1_234"})[0], 1);
}

// Amounts as each locale's own formatter writes them (narrow no-break space in French, an
// apostrophe in Swiss German, U+2212 minus and no-break space in Swedish) read back whole.
TEST(OVNumberParserTest, LocaleSweepReadsFormattedAmounts) {
    // No value has more than two fraction digits, so formatting with two loses nothing and the
    // numbers can be compared with the originals. 1000000.25 needs two grouping marks in these
    // locales, 12.5 none.
    const std::vector<double> values = {1234.56, -1234.5, 12.5, 1000000.25, -7, 0};
    for (const std::string locale : {"en_US", "de_DE", "fr_FR", "de_CH", "sv_SE"}) {
        fnd::NumberFormatter formatter;
        formatter.setLocaleIdentifier(locale);
        formatter.setNumberStyle(fnd::NumberFormatter::Style::Decimal);
        // A minimum of two digits makes even -7 and 0 show a decimal separator, as in "-7.00" for
        // en_US.
        formatter.setMinimumFractionDigits(2);
        formatter.setMaximumFractionDigits(2);
        std::vector<std::string> texts;
        for (double value : values) {
            texts.push_back(formatter.stringFromNumber(value));
        }
        // All six texts go in as one batch, so the clearer amounts can help settle the separators
        // of the rest.
        const auto numbers = parse(texts, locale);
        for (size_t i = 0; i < values.size(); ++i) {
            EXPECT_DOUBLE_EQ(numbers[i], values[i]) << locale << " '" << texts[i] << "'";
        }
    }
    // Both expectations rest on ICU's locale data; a library built without these locales would
    // answer with fallback symbols and fail here.
    EXPECT_EQ(OVNumberParserConfiguration::groupingSeparatorOfLocale("fr_FR"), "\u202F");
    EXPECT_EQ(OVNumberParserConfiguration::groupingSeparatorOfLocale("de_CH"), "\u2019");
}

TEST(OVNumberParserTest, EveryLocaleSeparatorIsPossible) {
    OVNumberParserConfiguration configuration("en_US");
    // U+066B is the Arabic decimal separator: finding it under en_US shows that the set is not
    // limited to the preferred locale.
    for (const char* separator : {".", ",", "\u066B"}) {
        EXPECT_TRUE(configuration.possibleDecimalSeparators().count(separator)) << separator;
    }
    for (const char* separator : {",", ".", "\u00A0", "\u202F", "\u2019"}) {
        EXPECT_TRUE(configuration.possibleGroupingSeparators().count(separator)) << separator;
    }
    // Collected once and shared.
    OVNumberParserConfiguration other("de_DE");
    // Addresses are compared, not contents: two separate sets with equal texts would fail.
    EXPECT_EQ(&configuration.possibleDecimalSeparators(), &other.possibleDecimalSeparators());
}

}  // namespace
}  // namespace orv
