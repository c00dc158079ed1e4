#pragma once

#include <string>

namespace orv {

// Banking rounding of amounts, with no knowledge of currencies: a double is rounded as the
// decimal it reads as (its shortest decimal text that reads back as the same double, so 2.345
// is 2.345 and not the binary 2.34499999...), half to even at the last kept place. 2.345 gives
// 2.34, 2.355 gives 2.36 and 2.3451 gives 2.35. Stateless; any thread.
class OVBankingRounding {
public:
    OVBankingRounding() = delete;

    // The number of places is brought into 0...9; the result has the sign of x, except that a
    // result of magnitude below DBL_EPSILON is +0 (never a negative zero). Infinities and NaN
    // come back unchanged.
    static double round(double x, int maxDecimalPlaces);
    // The decimal that banking rounding of x to `places` (brought into 0...17) gives, as plain
    // text: "-" for a negative value, "." as separator, no trailing zeros, "0" for zero (never
    // "-0"). The empty text for infinities and NaN.
    static std::string decimalText(double x, int places);
};

}  // namespace orv
