/*
 * Turns amounts into text with number formatters kept in the calling thread's dictionary. The text
 * functions take symbol and places from the currency, ask for the full or the short formatter and
 * format the value with it. Currency and decimal formatters get their digits, rounding increment
 * and locale again on each request, so a cached one that a caller still holds changes with the
 * next request for the same key. The percent formatter is set up once per thread and stays as it
 * is.
 */
#include "app/core/model/CurrencyFormatter.h"

#include <algorithm>
#include <any>
#include <cfloat>
#include <cmath>
#include <functional>
#include <mutex>

#include "app/core/foundation/dates/OVLocale.h"
#include "app/core/model/Currency.h"
#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/ThreadDictionary.h"

namespace orv {
namespace currency_formatting {

using Formatter = std::shared_ptr<fnd::NumberFormatter>;
using Style = fnd::NumberFormatter::Style;

constexpr const char* kFullKeyPrefix = "Orvane_numberFormatterWithCurrencySymbol_";
// A prefix of its own keeps the short formatters apart from the full ones of the same symbol, as
// the two differ in their minimum digits.
constexpr const char* kShortKeyPrefix = "Orvane_numberFormatterShortWithCurrencySymbol_";
constexpr const char* kPercentKey = "Orvane_percentNumberFormatter";
constexpr const char* kFixedDecimalKey = "Orvane_numberDecimalFormatterFixeFractionDigits";
constexpr const char* kDecimalKey = "Orvane_numberDecimalFormatter";

// The full form's look-up and creation are serialised across threads.
std::mutex& fullFormLock() {
    static std::mutex mutex;
    return mutex;
}

Formatter cached(const std::string& key) {
    auto& dictionary = fnd::currentThreadDictionary();
    const auto found = dictionary.find(key);
    if (found == dictionary.end()) {
        return nullptr;
    }
    // The pointer form of any_cast gives null for an entry of another type instead of throwing;
    // perThread then treats it as missing and replaces it.
    const auto* formatter = std::any_cast<Formatter>(&found->second);
    return formatter ? *formatter : nullptr;
}

// The thread's formatter under `key`; made by `make` (and kept) when missing or when `fresh`.
Formatter perThread(const std::string& key, bool fresh,
                    const std::function<void(fnd::NumberFormatter&)>& make) {
    if (!fresh) {
        if (auto formatter = cached(key)) {
            return formatter;
        }
    }
    auto formatter = std::make_shared<fnd::NumberFormatter>();
    make(*formatter);
    // A fresh formatter is stored as well and takes the place of the last one under this key.
    // Callers that hold the earlier one keep it alive through their shared pointer, with its
    // digits untouched.
    fnd::currentThreadDictionary()[key] = formatter;
    return formatter;
}

// 0.1^(n + 1) in single precision, as the formatters have always rounded with it.
double roundingIncrement(int fractionDigits) {
    // One decimal place finer than the last digit shown: about 0.001 for two digits. The float
    // result is widened afterwards, so it is not the double nearest to 0.001, and computing in
    // double would change the increment.
    return double(std::pow(0.1f, float(fractionDigits + 1)));
}

// Digits the formatters accept: more than 20 shows nothing a double holds.
int fractionDigits(long long digits) {
    // Clamped while still wide, before narrowing to int: -1 gives 0, and the largest unsigned
    // value gives 20 rather than a negative count.
    return int(std::clamp(digits, 0LL, 20LL));
}

// Equal bounds give a fixed number of digits, a minimum of 0 drops trailing zeros. The increment
// depends on the maximum, so the two must change together when a cached formatter goes from one
// number of places to another.
void setDigits(fnd::NumberFormatter& formatter, int minimum, int maximum) {
    formatter.setMinimumFractionDigits(minimum);
    formatter.setMaximumFractionDigits(maximum);
    formatter.setRoundingIncrement(roundingIncrement(maximum));
}

// Runs when a formatter is made, not when it is found in the cache. What varies between calls with
// the same symbol, the digits and the locale, is left to the callers.
void makeCurrencyFormatter(fnd::NumberFormatter& formatter, const std::string& symbol) {
    formatter.setNumberStyle(Style::CurrencyAccounting);
    formatter.setCurrencySymbol(symbol);
    formatter.setRoundingMode(fnd::NumberFormatter::RoundingMode::HalfEven);
}

std::string formatterLocale() {
    return OVLocale::localeForFormatter().localeIdentifier();
}

}  // namespace currency_formatting

namespace cf = currency_formatting;

std::shared_ptr<fnd::NumberFormatter> CurrencyFormatter::numberFormatterWithCurrencySymbol(
    const std::string& symbol, int maxDecimalPlaces) {
    cf::Formatter formatter;
    {
        // Held for the look-up and creation; the settings below touch a formatter that belongs to
        // the calling thread.
        std::lock_guard lock(cf::fullFormLock());
        formatter =
            cf::perThread(cf::kFullKeyPrefix + symbol, symbol.empty(),
                          [&](fnd::NumberFormatter& f) { cf::makeCurrencyFormatter(f, symbol); });
    }
    const int places = cf::fractionDigits(maxDecimalPlaces);
    cf::setDigits(*formatter, places, places);
    // Read again on each call so that a formatter cached before a change of locale follows the new
    // one.
    formatter->setLocaleIdentifier(cf::formatterLocale());
    return formatter;
}

std::shared_ptr<fnd::NumberFormatter> CurrencyFormatter::numberFormatterShortWithCurrencySymbol(
    const std::string& symbol, int maxDecimalPlaces) {
    auto formatter =
        cf::perThread(cf::kShortKeyPrefix + symbol, symbol.empty(),
                      [&](fnd::NumberFormatter& f) { cf::makeCurrencyFormatter(f, symbol); });
    formatter->setCurrencySymbol(symbol);
    // With two places at most, 1234.5 reads "$1,234.5" and 12 reads "$12" in "en_US".
    cf::setDigits(*formatter, 0, cf::fractionDigits(maxDecimalPlaces));
    formatter->setLocaleIdentifier(cf::formatterLocale());
    return formatter;
}

std::shared_ptr<fnd::NumberFormatter> CurrencyFormatter::percentFormatter() {
    return cf::perThread(cf::kPercentKey, false, [](fnd::NumberFormatter& f) {
        f.setNumberStyle(cf::Style::Percent);
        f.setPercentSymbol("%");
        f.setLocaleIdentifier("en_US");
        f.setPositiveFormat("0.00%;0.00%;-0.00%");
        // Keep this after the pattern: the pattern names two fraction digits, while the texts are
        // to have none.
        f.setMaximumFractionDigits(0);
    });
}

std::shared_ptr<fnd::NumberFormatter>
CurrencyFormatter::numberDecimalFormatterWithFixedFractionDigits(unsigned fractionDigits) {
    // One key serves all digit counts. After a request for 3 digits and then one for 0, the
    // formatter from the first request shows 0 digits as well, so use the result before asking
    // again.
    auto formatter = cf::perThread(cf::kFixedDecimalKey, false, [](fnd::NumberFormatter& f) {
        f.setNumberStyle(cf::Style::Decimal);
    });
    formatter->setLocaleIdentifier(cf::formatterLocale());
    const int places = cf::fractionDigits(fractionDigits);
    cf::setDigits(*formatter, places, places);
    formatter->setRoundingMode(fnd::NumberFormatter::RoundingMode::HalfEven);
    return formatter;
}

std::shared_ptr<fnd::NumberFormatter> CurrencyFormatter::numberDecimalFormatter(
    unsigned fractionDigits) {
    auto formatter = cf::perThread(cf::kDecimalKey, false, [](fnd::NumberFormatter& f) {
        f.setNumberStyle(cf::Style::Decimal);
    });
    formatter->setLocaleIdentifier(cf::formatterLocale());
    // Minimum 0 and its own key: 1.5 with up to three digits stays "1.5", where the fixed form
    // gives "1.500".
    cf::setDigits(*formatter, 0, cf::fractionDigits(fractionDigits));
    formatter->setRoundingMode(fnd::NumberFormatter::RoundingMode::HalfEven);
    return formatter;
}

namespace currency_formatting {

// A missing currency shows whole units without a symbol.
std::string currencySymbol(const Currency* currency) {
    return currency != nullptr ? currency->symbol() : std::string();
}

int currencyPlaces(const Currency* currency) {
    return currency != nullptr ? fractionDigits(currency->decimalPlaces()) : 0;
}

}  // namespace currency_formatting

std::string CurrencyFormatter::stringFromDouble(double value, const std::string& symbol,
                                                int decimalPlaces) {
    return numberFormatterWithCurrencySymbol(symbol, decimalPlaces)->stringFromNumber(value);
}

std::string CurrencyFormatter::stringShortFromDouble(double value, const std::string& symbol,
                                                     int decimalPlaces) {
    const std::string text =
        numberFormatterShortWithCurrencySymbol(symbol, decimalPlaces)->stringFromNumber(value);
    return fnd::CharacterSet::whitespaceAndNewlineCharacterSet().trimming(text);
}

std::string CurrencyFormatter::stringFromDouble(double value, const std::string& symbol,
                                                int decimalPlaces,
                                                bool alwaysDisplayDecimalFractionPart) {
    // The test looks at the value, not at the rounded text. With two places and the flag false, 12
    // reads "$12", while 2.999 is not whole and reads "$3.00" in the full form. From 1 upwards
    // neighbouring doubles lie at least DBL_EPSILON apart, so there a value must be exactly whole
    // to pass.
    if (!alwaysDisplayDecimalFractionPart && std::fabs(value - std::round(value)) < DBL_EPSILON) {
        return stringShortFromDouble(value, symbol, decimalPlaces);
    }
    return stringFromDouble(value, symbol, decimalPlaces);
}

std::string CurrencyFormatter::stringFromDouble(double value, const Currency* currency) {
    // Without a currency 3.5 reads "4" in "en_US": no symbol, no places, and the half goes to the
    // even digit.
    return stringFromDouble(value, cf::currencySymbol(currency), cf::currencyPlaces(currency));
}

std::string CurrencyFormatter::stringShortFromDouble(double value, const Currency* currency) {
    return stringShortFromDouble(value, cf::currencySymbol(currency),
                                 cf::currencyPlaces(currency));
}

std::string CurrencyFormatter::stringFromDouble(double value, const Currency* currency,
                                                bool alwaysDisplayDecimalFractionPart) {
    return stringFromDouble(value, cf::currencySymbol(currency), cf::currencyPlaces(currency),
                            alwaysDisplayDecimalFractionPart);
}

std::string CurrencyFormatter::stringFromPercent(double value) {
    return percentFormatter()->stringFromNumber(value);
}

}  // namespace orv
