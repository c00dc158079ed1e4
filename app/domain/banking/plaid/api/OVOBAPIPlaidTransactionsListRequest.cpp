/*
 * Sends the window, offset and accounts of a transactions page and reads the page that comes back.
 * Both init methods reset the four fields first, and initWithJSON fills them only once the
 * transactions and the total have been read, so an early return leaves an empty, incomplete page.
 */
#include "app/domain/banking/plaid/api/OVOBAPIPlaidTransactionsListRequest.h"

#include "app/core/foundation/mapping/OVJSON.h"
#include "app/domain/banking/plaid/api/OVPlaidJSONReading.h"

namespace orv {

std::optional<fnd::Value::Dictionary> OVOBAPIPlaidTransactionsListRequest::apiParameters() const {
    return fnd::Value::Dictionary{{"item_id", itemId_},
                                  {"start_date", plaid_json::plaidDateString(startDate_)},
                                  {"end_date", plaid_json::plaidDateString(endDate_)},
                                  {"offset", fnd::Value::integer(offset_)},
                                  {"account_ids", plaidTextArray(accountIds_)}};
}

OVAPIResponseClass OVOBAPIPlaidTransactionsListRequest::responseClass() const {
    return responseClassOf<OVOBAPIPlaidTransactionsListResponse>();
}

void OVOBAPIPlaidTransactionsListResponse::initWithError(const std::optional<fnd::Error>& error) {
    transactionsList_.clear();
    totalTransactions_ = 0;
    accountsList_.reset();
    isComplete_ = false;
    OVAPIResponse::initWithError(error);
}

void OVOBAPIPlaidTransactionsListResponse::initWithJSON(const std::shared_ptr<OVJSON>& json) {
    transactionsList_.clear();
    totalTransactions_ = 0;
    accountsList_.reset();
    isComplete_ = false;
    OVAPIResponse::initWithJSON(json);
    // Tests only for a body, not for a failed status; a failure whose body lacks the two keys ends
    // at the next check.
    if (!responseJSON()) {
        return;
    }
    const auto& response = *responseJSON()->internalStorage();
    const auto* transactions = plaid_json::objectArray(response, "transactions");
    const auto total = saltedge_json::integer(response, "total_transactions");
    if (!transactions || !total) {
        return;
    }
    // Read into a local first, so a bad element leaves the fields untouched.
    auto records = OVPlaidTransaction::listFromArray(*transactions);
    if (!records) {
        return;
    }
    transactionsList_ = std::move(*records);
    totalTransactions_ = *total;
    isComplete_ = true;
    // Comes after isComplete_ is set because absent accounts don't spoil the page.
    accountsList_ = OVPlaidAccount::listFromResponse(response, className());
}

// Amounts and transaction names are not listed, nor is the total.
std::optional<fnd::Value> OVOBAPIPlaidTransactionsListResponse::loggingWhiteList() const {
    return fnd::Value(fnd::Value::Dictionary{
        {"accounts", fnd::Value::array({"account_id"})},
        {"item", fnd::Value::array({"item_id"})},
        {"transactions", fnd::Value::array({"account_id", "date", "datetime", "pending",
                                            "pending_transaction_id", "transaction_id"})}});
}

}  // namespace orv
