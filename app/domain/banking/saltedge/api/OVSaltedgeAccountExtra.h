#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"

namespace orv {

// The "extra" object of a Salt Edge account: each key read on its own, a value of another type
// left out. Made only by the account.
class OVSaltedgeAccountExtra {
public:
    explicit OVSaltedgeAccountExtra(const fnd::Value::Dictionary& extra);

    std::optional<std::string> accountName;
    std::optional<double> availableAmount;
    std::optional<double> creditLimit;
    // "yyyy-MM-dd" in UTC.
    std::optional<fnd::Date> openDate;
    // The whole object, every key with its value, for log texts.
    std::string extraDescription;
    std::optional<std::string> status;
    std::optional<fnd::Date> expiryDate;
    std::optional<std::string> cardType;
    // Both set only when "transactions_count" holds integers under "posted" and "pending".
    std::optional<int64_t> postedTransactionsCount;
    std::optional<int64_t> pendingTransactionsCount;
    std::optional<double> unitPrice;
    std::optional<double> units;
    std::optional<double> interestRate;
    std::optional<double> blockedAmount;
};

}  // namespace orv
