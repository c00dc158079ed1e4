/*
 * Rounds amounts in two ways: OVBankingRounding gives plain numbers and digit text, and Money
 * gives the text shown with a currency.
 */
#include "app/core/model/RoundingMethods.h"

#include <string>

#include "app/core/foundation/text/OVBankingRounding.h"
#include "app/core/model/Currency.h"
#include "app/core/model/Money.h"

namespace orv {

std::string RoundingMethods::bankingRoundingDecimalText(double x, int places) {
    return OVBankingRounding::decimalText(x, places);
}

double RoundingMethods::bankingRounding(double x, int maxDecimalPlaces) {
    return OVBankingRounding::round(x, maxDecimalPlaces);
}

double RoundingMethods::bankingRounding(double x) {
    // Two decimal places apply when the caller names none, whatever the currency.
    return bankingRounding(x, 2);
}

namespace banking_rounding {

// The amount to show: a missing currency rounds to whole units.
Money shownAmount(double x, const Currency* currency) {
    // The null check comes before placesOf(), so a missing currency is never passed to it.
    return Money(x, currency != nullptr ? Money::placesOf(currency) : 0);
}

}  // namespace banking_rounding

std::string RoundingMethods::bankingRoundingString(double x, const Currency* currency) {
    // Rounding comes before formatting, so the text is made from the already rounded amount. The
    // currency may still be null in formatted().
    return banking_rounding::shownAmount(x, currency).rounded().formatted(currency);
}

std::string RoundingMethods::bankingRoundingString(double x, const Currency* currency,
                                                   bool alwaysDisplayDecimalFractionPart) {
    return banking_rounding::shownAmount(x, currency)
        .rounded()
        .formatted(currency, alwaysDisplayDecimalFractionPart);
}

}  // namespace orv
