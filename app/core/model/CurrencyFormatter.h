#pragma once

#include <memory>
#include <string>

#include "platform/foundation/NumberFormatter.h"

namespace orv {

class Currency;

// Every amount text of the application: a number with a currency's symbol and decimal places,
// in the formatter locale (OVLocale::localeForFormatter) and its accounting currency pattern
// (symbol position, grouping, parentheses around negative amounts where the locale has them).
//
// Formatters are cached per thread and never handed to another thread: a formatter answered
// here may be used only on the calling thread. Digits, rounding and locale are set again on
// every call, so two currencies that share a symbol each get their own digits. A formatter for
// an empty symbol is made anew on every call.
class CurrencyFormatter {
public:
    CurrencyFormatter() = delete;

    // The full form: the currency's shown symbol and exactly its decimal places. No currency:
    // no symbol, whole units.
    static std::string stringFromDouble(double value, const Currency* currency);
    // The short form: up to the currency's decimal places, trailing zeros dropped, white space
    // and line breaks trimmed from both ends.
    static std::string stringShortFromDouble(double value, const Currency* currency);
    // The short form when the flag is false and the value is whole (within DBL_EPSILON of its
    // nearest integer), else the full form.
    static std::string stringFromDouble(double value, const Currency* currency,
                                        bool alwaysDisplayDecimalFractionPart);
    // The same three forms for a shown symbol ("" for none) and a number of decimal places,
    // which the forms above take from the currency (none: no symbol, whole units).
    static std::string stringFromDouble(double value, const std::string& symbol,
                                        int decimalPlaces);
    static std::string stringShortFromDouble(double value, const std::string& symbol,
                                             int decimalPlaces);
    static std::string stringFromDouble(double value, const std::string& symbol,
                                        int decimalPlaces, bool alwaysDisplayDecimalFractionPart);

    // The currency formatters of a symbol: currency-accounting style, halves to even, rounding
    // increment 0.1^(n + 1) in single precision; exactly n fraction digits in the full form, up
    // to n in the short form.
    static std::shared_ptr<fnd::NumberFormatter> numberFormatterWithCurrencySymbol(
        const std::string& symbol, int maxDecimalPlaces);
    static std::shared_ptr<fnd::NumberFormatter> numberFormatterShortWithCurrencySymbol(
        const std::string& symbol, int maxDecimalPlaces);

    // Percent style in "en_US" with the sign "%", no fraction digits (0.25 is "25%").
    static std::shared_ptr<fnd::NumberFormatter> percentFormatter();
    // Decimal style without a symbol, in the formatter locale, halves to even: exactly n
    // fraction digits, or up to n.
    static std::shared_ptr<fnd::NumberFormatter> numberDecimalFormatterWithFixedFractionDigits(
        unsigned fractionDigits);
    static std::shared_ptr<fnd::NumberFormatter> numberDecimalFormatter(unsigned fractionDigits);

    // The percent formatter's text of a fraction.
    static std::string stringFromPercent(double value);
};

}  // namespace orv
