#pragma once

namespace orv {

// The extension's own banking rounding (it links none of the ledger): a double is rounded as
// the shortest decimal that reads back as it, half to even at the last kept place, to `places`
// brought into 0...9. A result below DBL_EPSILON in magnitude is +0; infinities and NaN come
// back unchanged. The application's tests hold it to the ledger's rounding.
class TodayRounding {
public:
    TodayRounding() = delete;
    static double bankingRounding(double value, int places);
};

}  // namespace orv
