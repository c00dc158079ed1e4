#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "app/domain/banking/providers/OBLoadTransactionsStatus.h"
#include "platform/foundation/Error.h"

namespace orv {

class Balance;

// Told of every status change of the accounts of a load (from any thread).
class OBLoadTransactionsStatusDelegate {
public:
    virtual ~OBLoadTransactionsStatusDelegate() = default;
    virtual void loadingStatusChangedWithBalance(const std::shared_ptr<Balance>& balance,
                                                 OBLoadTransactionsStatus status,
                                                 const std::optional<fnd::Error>& error) = 0;
    // The same for each account in list order.
    virtual void loadingStatusChangedWithBalances(
        const std::vector<std::shared_ptr<Balance>>& balances, OBLoadTransactionsStatus status,
        const std::optional<fnd::Error>& error) {
        for (const auto& balance : balances) {
            loadingStatusChangedWithBalance(balance, status, error);
        }
    }
};

}  // namespace orv
