/*
 * Wraps the stored ids, in their order, in the value array that the flagging call and its
 * unflagging subclass both send as their only parameter.
 */
#include "app/domain/banking/saltedge/api/OVOBAPISaltedgeDuplicateTransactionsRequest.h"

namespace orv {

std::optional<fnd::Value::Dictionary> OVOBAPISaltedgeDuplicateTransactionsRequest::apiParameters()
    const {
    fnd::Value::Array ids;
    ids.reserve(transactionIdentifiers_.size());
    for (const auto& id : transactionIdentifiers_) {
        ids.emplace_back(id);
    }
    return fnd::Value::Dictionary{{"transaction_ids", fnd::Value(std::move(ids))}};
}

}  // namespace orv
