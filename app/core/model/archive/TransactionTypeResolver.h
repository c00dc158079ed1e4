#pragma once

#include <cstdint>

#include "platform/foundation/Object.h"

namespace orv {

// How the dictionary archive stores and finds transaction types, which it
// keeps by identifier alone. The model registers an implementation at start
// (AnyCoder::setTransactionTypeResolver); tests register fakes.
class TransactionTypeResolver {
public:
    virtual ~TransactionTypeResolver() = default;
    // The identifier (0 to 8) of a transaction type record.
    virtual int64_t identifierOfTransactionType(const fnd::Object& transactionType) const = 0;
    // The open profile's transaction type with the identifier (live types
    // before deleted ones); without one, or without an open profile, a new
    // transaction type with that identifier and the identifier's fixed
    // primary key. Null only when no such record can be made.
    virtual fnd::ObjectPtr transactionTypeWithIdentifier(int64_t identifier) const = 0;
};

}  // namespace orv
