/*
 * Maps list items to the open profile's transaction types and back, relying on both sharing the
 * numbers 0 to 8.
 */
#include "app/kit/ledger/editing/TypeSelectorItemToTransactionTypeConverter.h"

#include "app/domain/ledger/transactions/TransactionTypeLogic.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/TransactionType.h"
#include "app/core/storage/BaseProvider.h"

namespace orv {

std::shared_ptr<TransactionType> TypeSelectorItemToTransactionTypeConverter::convertWithItemType(
    TypeSelectorItem itemType) {
    if (itemType >= kTypeSelectorItemMore) {
        return nullptr;
    }
    auto provider = ModelEnvironment::shared()->openProfileProvider();
    if (!provider) {
        return nullptr;
    }
    auto types = provider->getLogic<TransactionTypeLogic>();
    return types ? types->getTransactionTypeByIdentifier(static_cast<int64_t>(itemType)) : nullptr;
}

TypeSelectorItem TypeSelectorItemToTransactionTypeConverter::convertWithTransactionType(
    const TransactionType* type) {
    // No type and identifier 0 both give 0, so callers can't tell them apart. An identifier of 9
    // must not pass through, as it would select the more row.
    if (!type || type->identifier() < 1 || type->identifier() > 8) {
        return 0;
    }
    return static_cast<TypeSelectorItem>(type->identifier());
}

}  // namespace orv
