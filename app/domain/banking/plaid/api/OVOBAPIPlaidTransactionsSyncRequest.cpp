/*
 * Reads one page of the transaction sync into record lists, a cursor and a flag for further pages.
 * Both init methods first reset the fields, then let the base class take the reply. The JSON path
 * gathers everything in locals and moves it into the fields only after the last check, so a page
 * that fails partway leaves the defaults and `isComplete_` false.
 */
#include "app/domain/banking/plaid/api/OVOBAPIPlaidTransactionsSyncRequest.h"

#include "app/core/foundation/mapping/OVJSON.h"
#include "app/domain/banking/plaid/api/OVPlaidJSONReading.h"

namespace orv {

OVAPIResponseClass OVOBAPIPlaidTransactionsSyncRequest::responseClass() const {
    return responseClassOf<OVOBAPIPlaidTransactionsSyncResponse>();
}

void OVOBAPIPlaidTransactionsSyncResponse::reset() {
    addedTransactions_.clear();
    modifiedTransactions_.clear();
    removedTransactions_.clear();
    nextCursor_.clear();
    hasMore_ = false;
    isComplete_ = false;
}

void OVOBAPIPlaidTransactionsSyncResponse::initWithError(const std::optional<fnd::Error>& error) {
    reset();
    OVAPIResponse::initWithError(error);
}

void OVOBAPIPlaidTransactionsSyncResponse::initWithJSON(const std::shared_ptr<OVJSON>& json) {
    reset();
    OVAPIResponse::initWithJSON(json);
    // Only a missing body is turned away here. A body without the five expected keys stops at the
    // next check, with `responseJSON` still there for the caller.
    if (!responseJSON()) {
        return;
    }
    const auto& response = *responseJSON()->internalStorage();
    const auto* added = plaid_json::objectArray(response, "added");
    const auto* modified = plaid_json::objectArray(response, "modified");
    const auto* removed = plaid_json::objectArray(response, "removed");
    auto cursor = plaid_json::text(response, "next_cursor");
    const auto more = plaid_json::boolean(response, "has_more");
    // These test presence, not value: a "has_more" of false passes, and so does an empty array.
    if (!added || !modified || !removed || !cursor || !more) {
        return;
    }
    // Removed entries go through the same reader as the others. It insists only on
    // "transaction_id", so an entry with nothing else still makes a record.
    auto addedRecords = OVPlaidTransaction::listFromArray(*added);
    auto modifiedRecords = OVPlaidTransaction::listFromArray(*modified);
    auto removedRecords = OVPlaidTransaction::listFromArray(*removed);
    if (!addedRecords || !modifiedRecords || !removedRecords) {
        return;
    }
    addedTransactions_ = std::move(*addedRecords);
    modifiedTransactions_ = std::move(*modifiedRecords);
    removedTransactions_ = std::move(*removedRecords);
    nextCursor_ = std::move(*cursor);
    hasMore_ = *more;
    isComplete_ = true;
}

std::optional<fnd::Value> OVOBAPIPlaidTransactionsSyncResponse::loggingWhiteList() const {
    // One key list serves all three arrays. Amounts, names and "next_cursor" are not in it.
    const fnd::Value listed =
        fnd::Value::array({"date", "datetime", "pending", "pending_transaction_id", "transaction_id"});
    return fnd::Value(fnd::Value::Dictionary{
        {"added", listed}, {"modified", listed}, {"removed", listed}, {"has_more", fnd::Value("has_more")}});
}

}  // namespace orv
