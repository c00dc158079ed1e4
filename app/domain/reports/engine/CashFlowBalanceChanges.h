#pragma once

#include <string>

namespace orv {

// One change of an account's balance at a moment: an amount added, or the balance set to zero.
struct CashFlowBalanceChanges {
    std::string primaryKey;
    double sum = 0;
    // Seconds since 1970.
    double timeInterval = 0;
    bool zeroingBalance = false;

    bool isZeroingBalance() const { return zeroingBalance; }
};

}  // namespace orv
