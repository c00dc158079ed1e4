/*
 * Checks Locale against ICU's real data: identifier parsing, the current-locale override, and
 * currency codes and symbols. Most tests walk a table or a few fixed examples, so a change in
 * ICU's locale data can alter an expected value without any change in Locale. The override test
 * touches process-wide state and puts it back at its end.
 */
#include "platform/foundation/Locale.h"

#include <gtest/gtest.h>

namespace fnd {
namespace {

TEST(LocaleTest, IdentifiersAreCanonicalAndSplitIntoParts) {
    struct Case {
        const char* given;
        const char* identifier;
        const char* language;
        const char* country;
        const char* calendar;
        int64_t firstWeekday;
    };
    // Both spellings of one locale must end in the same row values. "de" has no country, yet its
    // week starts on Monday (2), because ICU fills in a likely region for the week data. "th_TH"
    // gets the buddhist calendar from its region, without a keyword.
    const Case cases[] = {
        {"en-US", "en_US", "en", "US", "gregorian", 1},
        {"en_US", "en_US", "en", "US", "gregorian", 1},
        {"en_GB", "en_GB", "en", "GB", "gregorian", 2},
        {"de_DE", "de_DE", "de", "DE", "gregorian", 2},
        {"de", "de", "de", "", "gregorian", 2},
        {"ja_JP@calendar=japanese", "ja_JP@calendar=japanese", "ja", "JP", "japanese", 1},
        {"ja-JP-u-ca-japanese", "ja_JP@calendar=japanese", "ja", "JP", "japanese", 1},
        {"th_TH", "th_TH", "th", "TH", "buddhist", 1},
    };
    for (const auto& c : cases) {
        // Names the failing row, since the expectations below are shared by all rows.
        SCOPED_TRACE(c.given);
        const Locale locale(c.given);
        EXPECT_EQ(locale.localeIdentifier(), c.identifier);
        EXPECT_EQ(locale.languageCode(), c.language);
        EXPECT_EQ(locale.countryCode(), c.country);
        EXPECT_EQ(locale.calendarIdentifier(), c.calendar);
        EXPECT_EQ(locale.firstWeekday(), c.firstWeekday);
    }
}

TEST(LocaleTest, EqualityIgnoresTheSpellingOfTheIdentifier) {
    EXPECT_EQ(Locale("en-US"), Locale("en_US"));
    EXPECT_FALSE(Locale("en_US") == Locale("en_GB"));
    EXPECT_EQ(Locale::localeIdentifierFromComponents("ja", "JP"), "ja_JP");
    EXPECT_EQ(Locale::localeIdentifierFromComponents("de", ""), "de");
}

// Expects no override to be set on entry: the locale read first must be the environment's for the
// last comparison to hold. EXPECT does not stop the test, so the reset runs even after a failed
// check.
TEST(LocaleTest, CurrentLocaleIsSettableAndResets) {
    const Locale environment = Locale::currentLocale();
    const uint64_t before = Locale::currentLocaleGeneration();
    Locale::setCurrentLocale(Locale("fr_FR"));
    EXPECT_EQ(Locale::currentLocale().localeIdentifier(), "fr_FR");
    // Only a difference is checked, as the counter promises no particular step.
    EXPECT_NE(Locale::currentLocaleGeneration(), before);
    Locale::resetCurrentLocale();
    EXPECT_EQ(Locale::currentLocale(), environment);
}

}  // namespace
}  // namespace fnd

namespace fnd {
namespace {

TEST(LocaleCurrencyTest, RegionsNameTheirCurrencyAndSymbol) {
    struct Case {
        const char* identifier;
        const char* code;
        const char* symbol;
    };
    // The yen sign for ja_JP is the full-width form, a different character from the one English
    // locales show.
    const Case cases[] = {
        {"en_US", "USD", "$"},
        {"de_DE", "EUR", "€"},
        {"ja_JP", "JPY", "￥"},
        {"ru_RU", "RUB", "₽"},
        // A language without a region has no currency.
        {"en", "", ""},
        {"fr", "", ""},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.identifier);
        Locale locale(each.identifier);
        EXPECT_EQ(locale.currencyCode(), each.code);
        EXPECT_EQ(locale.currencySymbol(), each.symbol);
    }
}

TEST(LocaleCurrencyTest, DisplayNamesAndSymbolsOfOtherCurrencies) {
    Locale english("en_US");
    EXPECT_EQ(english.displayNameForCurrencyCode("EUR"), "Euro");
    EXPECT_EQ(english.displayNameForCurrencySymbol("EUR"), "€");
    // The same currency shows another symbol in another locale.
    EXPECT_EQ(english.displayNameForCurrencySymbol("JPY"), "¥");
    EXPECT_EQ(Locale("ja_JP").displayNameForCurrencySymbol("JPY"), "￥");
    // Unknown codes come back as they are.
    EXPECT_EQ(english.displayNameForCurrencyCode("QQQ"), "QQQ");
    // "BTC" has three letters and so reaches ICU, which has no name for it; "TOOLONG" is returned
    // by the length check before ICU is asked.
    EXPECT_EQ(english.displayNameForCurrencySymbol("BTC"), "BTC");
    EXPECT_EQ(english.displayNameForCurrencySymbol("TOOLONG"), "TOOLONG");
}

TEST(LocaleCurrencyTest, CataloguesOfCodesAndLocales) {
    const std::vector<std::string> codes = Locale::ISOCurrencyCodes();
    // A floor and not an exact count, because the number of codes varies with the ICU data
    // installed.
    EXPECT_GT(codes.size(), 150u);
    EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end()));
    // BYR was replaced by BYN, so finding both shows that historic codes are listed beside current
    // ones. binary_search needs the order checked just above.
    for (const char* code : {"USD", "EUR", "BYR", "BYN", "RUB"}) {
        EXPECT_TRUE(std::binary_search(codes.begin(), codes.end(), std::string(code))) << code;
    }
    const std::vector<std::string> locales = Locale::availableLocaleIdentifiers();
    EXPECT_NE(std::find(locales.begin(), locales.end(), "de_DE"), locales.end());
}

}  // namespace
}  // namespace fnd
