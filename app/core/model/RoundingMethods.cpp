#include "app/core/model/RoundingMethods.h"

#include <algorithm>
#include <string>

#include "app/core/foundation/text/OVBankingRounding.h"
#include "app/core/model/Currency.h"
#include "app/core/model/CurrencyFormatter.h"

namespace orv {

std::string RoundingMethods::bankingRoundingDecimalText(double x, int places) {
    return OVBankingRounding::decimalText(x, places);
}

double RoundingMethods::bankingRounding(double x, int maxDecimalPlaces) {
    return OVBankingRounding::round(x, maxDecimalPlaces);
}

double RoundingMethods::bankingRounding(double x) {
    return bankingRounding(x, 2);
}

namespace banking_rounding {

// A missing currency rounds to whole units.
int placesOf(const Currency* currency) {
    return currency != nullptr ? int(std::clamp<int64_t>(currency->decimalPlaces(), 0, 9)) : 0;
}

}  // namespace banking_rounding

std::string RoundingMethods::bankingRoundingString(double x, const Currency* currency) {
    return CurrencyFormatter::stringFromDouble(
        bankingRounding(x, banking_rounding::placesOf(currency)), currency);
}

std::string RoundingMethods::bankingRoundingString(double x, const Currency* currency,
                                                   bool alwaysDisplayDecimalFractionPart) {
    return CurrencyFormatter::stringFromDouble(
        bankingRounding(x, banking_rounding::placesOf(currency)), currency,
        alwaysDisplayDecimalFractionPart);
}

}  // namespace orv
