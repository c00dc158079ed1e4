#pragma once

#include <cstdint>
#include <memory>

#include "app/kit/ledger/editing/TypeSelectorItem.h"

namespace orv {

class TransactionType;

// Items and transaction types, both ways.
class TypeSelectorItemToTransactionTypeConverter {
public:
    // The open profile's type of the item (its transaction-type logic's); none above 8 or
    // without an open profile.
    static std::shared_ptr<TransactionType> convertWithItemType(TypeSelectorItem itemType);
    // The type's identifier when it is 1 to 8; 0 (expense) for anything else.
    static TypeSelectorItem convertWithTransactionType(const TransactionType* type);
};

}  // namespace orv
