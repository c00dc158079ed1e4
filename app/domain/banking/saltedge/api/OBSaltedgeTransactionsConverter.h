#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/ledger/transactions/OBTransaction.h"
#include "platform/foundation/Date.h"

namespace orv {

class OVSaltedgeTransaction;

// Turns one page of Salt Edge transactions into loaded transactions, in the page's order.
// Transactions without a time of day get distinct seconds within their day: those made before
// the last import (its own day included) count on from the last import's time of day, the
// others from 0, and a counter starts again at 0 after 86,400 values. Salt Edge's duplicates
// are skipped without using a value.
class OBSaltedgeTransactionsConverter {
public:
    static constexpr int64_t kLastSecondOfDay = 86399;

    static std::vector<std::shared_ptr<OBTransaction>> convertToOBTransactions(
        const std::vector<std::shared_ptr<OVSaltedgeTransaction>>& transactions,
        const std::string& accountIdentifier, const std::string& bankCode,
        const std::optional<fnd::Date>& lastImportDate);

    // The time of day of `date` in the device's calendar and zone, in seconds.
    static int64_t secondsIntoLocalDay(fnd::Date date);
    // The date's seconds since 1970, rounded down.
    static int64_t wholeSeconds(fnd::Date date);
};

}  // namespace orv
