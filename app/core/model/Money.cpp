/*
 * Ties amounts to their currency's decimal places and passes rounding and text on to
 * OVBankingRounding and CurrencyFormatter. Sums and comparisons work on the raw doubles.
 */
#include "app/core/model/Money.h"

#include <algorithm>
#include <cmath>

#include "app/core/foundation/text/OVBankingRounding.h"
#include "app/core/model/Currency.h"
#include "app/core/model/CurrencyFormatter.h"

namespace orv {

int Money::placesOf(const Currency* currency) {
    if (currency == nullptr) {
        return kDefaultPlaces;
    }
    // Clamped as a 64-bit number before narrowing, so a huge stored count cannot wrap in the int:
    // 40 gives 9, -4 gives 0.
    return int(std::clamp<int64_t>(currency->decimalPlaces(), 0, kMaxPlaces));
}

Money Money::of(double value, const Currency* currency) {
    return Money(value, placesOf(currency));
}

Money Money::rounded() const {
    return Money(OVBankingRounding::round(value_, places_), places_);
}

bool Money::isZero() const {
    // The bound is strict, so kZeroAmount itself is not zero; NaN fails the comparison and is not
    // zero either.
    return std::fabs(value_) < kZeroAmount;
}

bool operator==(const Money& a, const Money& b) {
    // Equal infinities differ by NaN, yet are the same amount.
    return a.value_ == b.value_ || std::fabs(a.value_ - b.value_) < kZeroAmount;
}

Money operator+(const Money& a, const Money& b) {
    return Money(a.value_ + b.value_, std::max(a.places_, b.places_));
}

Money operator-(const Money& a, const Money& b) {
    return Money(a.value_ - b.value_, std::max(a.places_, b.places_));
}

std::string Money::formatted(const Currency* currency) const {
    // The places are the amount's own, not the currency's: 1234.5 with three places in dollars
    // reads "$1,234.500".
    return CurrencyFormatter::stringFromDouble(value_, currency ? currency->symbol() : "",
                                               places_);
}

std::string Money::formatted(const Currency* currency,
                             bool alwaysDisplayDecimalFractionPart) const {
    return CurrencyFormatter::stringFromDouble(value_, currency ? currency->symbol() : "",
                                               places_, alwaysDisplayDecimalFractionPart);
}

}  // namespace orv
