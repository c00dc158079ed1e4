#pragma once

#include <memory>

#include "platform/foundation/Result.h"

namespace orv {

class Balance;

// What the account store asks of the transaction logic when an account is hidden: its
// opening-balance transaction is marked deleted. The transaction logic implements it; without
// it the step is passed over. (The other system-transaction walks the account store runs
// itself.)
class AccountSystemTransactions {
public:
    virtual ~AccountSystemTransactions() = default;
    // Marks the account's opening-balance transaction deleted, saved with its journal entry.
    virtual fnd::Status hideOpeningTransaction(const std::shared_ptr<Balance>& account) = 0;
};

}  // namespace orv
