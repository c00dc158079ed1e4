#pragma once

#include <memory>
#include <optional>

#include "app/kit/uikit/cells/OVCellViewModelProtocols.h"

namespace orv {

class Balance;
class Transaction;

// What the view-model-driven screens (online banking) configure a transaction row with. The
// row reads the transaction and the amount-column width only.
class OVBillsTableCellViewModel : public OVCellViewModelProtocol {
public:
    // The rows show imported bank transactions.
    bool isImported = false;
    // The category may be picked from the row.
    bool canSelectCategory = false;
    std::shared_ptr<Transaction> transaction;
    // The account the list is seen from.
    std::shared_ptr<Balance> balance;
    std::optional<double> sumColumnWidth;
};

}  // namespace orv
