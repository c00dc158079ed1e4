#pragma once

#include <string>

namespace orv {

class Currency;

// The one rounding of amounts to a currency's decimal places ("banking rounding"), and the
// amount texts of rounded values. Stateless; any thread.
//
// A double is rounded as the decimal it reads as: its shortest decimal text that reads back as
// the same double (2.345 is 2.345, not the binary 2.34499999...), rounded half to even at the
// last kept place. So 2.345 gives 2.34, 2.355 gives 2.36 and 2.3451 gives 2.35.
class RoundingMethods {
public:
    RoundingMethods() = delete;

    // The number of places is brought into 0...9; the result has the sign of x, except that a
    // result of magnitude below DBL_EPSILON is +0 (never a negative zero). Infinities and NaN
    // come back unchanged.
    static double bankingRounding(double x, int maxDecimalPlaces);
    static double bankingRounding(double x);
    // The decimal that banking rounding of x to `places` (brought into 0...17) gives, as plain
    // text: "-" for a negative value, "." as separator, no trailing zeros, "0" for zero (never
    // "-0"). The empty text for infinities and NaN.
    static std::string bankingRoundingDecimalText(double x, int places);

    // x rounded to the currency's decimal places, then its full amount text (as a Money of
    // those places: rounded(), then formatted()). No currency: whole units without a symbol.
    static std::string bankingRoundingString(double x, const Currency* currency);
    // The same, in the short form when `alwaysDisplayDecimalFractionPart` is false and the
    // rounded value is whole (within DBL_EPSILON of its nearest integer).
    static std::string bankingRoundingString(double x, const Currency* currency,
                                             bool alwaysDisplayDecimalFractionPart);
};

}  // namespace orv
