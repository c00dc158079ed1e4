/*
 * Collects the separator texts an amount parser may meet, either by asking ICU for the symbols of
 * its available locales and adding a fixed list of grouping marks, or by taking two sets from the
 * caller. The default sweep goes through symbolOfLocale into a function-local static, and
 * configurations made that way hold shared pointers to its two constant sets. The preferred locale
 * is stored beside the sets and has no influence on them. The per-locale lookups at the end use
 * the same helper but ask ICU again on each call.
 */
#include "app/domain/import/csv/OVNumberParserConfiguration.h"

#include <unicode/dcfmtsym.h>
#include <unicode/locid.h>
#include <unicode/uloc.h>

namespace orv {

namespace {

std::string symbolOfLocale(const std::string& identifier,
                           icu::DecimalFormatSymbols::ENumberFormatSymbol symbol) {
    UErrorCode status = U_ZERO_ERROR;
    icu::DecimalFormatSymbols symbols(icu::Locale::createCanonical(identifier.c_str()), status);
    // U_FAILURE is true for errors but not for warnings, so a locale that ICU answers with
    // fallback data still gives a symbol. A real error gives an empty text, which the sweep skips.
    if (U_FAILURE(status)) {
        return {};
    }
    std::string text;
    symbols.getConstSymbol(symbol).toUTF8String(text);
    return text;
}

struct LocaleSeparators {
    std::shared_ptr<const OVNumberParserConfiguration::StringSet> decimals;
    std::shared_ptr<const OVNumberParserConfiguration::StringSet> groupings;
};

// Several hundred locales: visited once per process, the sets shared by every configuration.
const LocaleSeparators& allLocaleSeparators() {
    // The language runs this initializer once even when several threads arrive together; the
    // others wait until the sets are complete.
    static const LocaleSeparators separators = [] {
        OVNumberParserConfiguration::StringSet decimals;
        OVNumberParserConfiguration::StringSet groupings;
        const int32_t count = uloc_countAvailable();
        for (int32_t i = 0; i < count; ++i) {
            const std::string identifier = uloc_getAvailable(i);
            auto decimal = symbolOfLocale(identifier, icu::DecimalFormatSymbols::kDecimalSeparatorSymbol);
            auto grouping =
                symbolOfLocale(identifier, icu::DecimalFormatSymbols::kGroupingSeparatorSymbol);
            if (!decimal.empty()) {
                // Many locales share "." or ",", and the set keeps one of each.
                decimals.insert(decimal);
            }
            if (!grouping.empty()) {
                groupings.insert(grouping);
            }
        }
        // Grouping marks that statements write whatever their locale: the apostrophes of
        // Swiss amounts ("11'373.94") and the no-break spaces of French and Nordic ones.
        for (const char* mark : {",", ".", "'", "\u2019", "\u00A0", "\u202F"}) {
            // "," and "." are used as decimal separators too, so the two sets overlap and
            // membership alone does not tell what a character means.
            groupings.insert(mark);
        }
        return LocaleSeparators{
            std::make_shared<const OVNumberParserConfiguration::StringSet>(std::move(decimals)),
            std::make_shared<const OVNumberParserConfiguration::StringSet>(std::move(groupings))};
    }();
    return separators;
}

}  // namespace

OVNumberParserConfiguration::OVNumberParserConfiguration(std::string preferredLocale)
    : preferredLocale_(std::move(preferredLocale)),
      possibleDecimalSeparators_(allLocaleSeparators().decimals),
      possibleGroupingSeparators_(allLocaleSeparators().groupings) {}

// The given sets replace the defaults entirely: the extra grouping marks are not added, and an
// empty set stays empty.
OVNumberParserConfiguration::OVNumberParserConfiguration(std::string preferredLocale,
                                                         StringSet possibleDecimalSeparators,
                                                         StringSet possibleGroupingSeparators)
    : preferredLocale_(std::move(preferredLocale)),
      possibleDecimalSeparators_(
          std::make_shared<const StringSet>(std::move(possibleDecimalSeparators))),
      possibleGroupingSeparators_(
          std::make_shared<const StringSet>(std::move(possibleGroupingSeparators))) {}

std::shared_ptr<const OVNumberParserConfiguration>
OVNumberParserConfiguration::initWithDefaultSeparatorsAndPreferredLocale(
    const std::string& preferredLocale) {
    return std::make_shared<const OVNumberParserConfiguration>(preferredLocale);
}

std::string OVNumberParserConfiguration::decimalSeparatorOfLocale(const std::string& identifier) {
    return symbolOfLocale(identifier, icu::DecimalFormatSymbols::kDecimalSeparatorSymbol);
}

std::string OVNumberParserConfiguration::groupingSeparatorOfLocale(const std::string& identifier) {
    return symbolOfLocale(identifier, icu::DecimalFormatSymbols::kGroupingSeparatorSymbol);
}

}  // namespace orv
