/*
 * Asks for the accounts of one connection and turns the reply into account records in two layers.
 * The outer response lets `OVAPIResponse` judge the reply first and only then has a list response
 * read from the "Response" object, which takes its error and cursor from its base and its records
 * from "data". Both ways of filling the outer response drop the earlier list first, so an object
 * used again shows no accounts of a former reply.
 */
#include "app/domain/banking/saltedge/api/OVOBAPISaltedgeGetAccountsRequest.h"

#include "app/domain/banking/saltedge/api/OBSaltedgeListReading.h"

namespace orv {

std::optional<fnd::Value::Dictionary> OVOBAPISaltedgeGetAccountsRequest::apiParameters() const {
    return fnd::Value::Dictionary{{"connection_id", connectionId()}};
}

OVAPIResponseClass OVOBAPISaltedgeGetAccountsRequest::responseClass() const {
    return responseClassOf<OVOBAPISaltedgeGetAccountsResponse>();
}

void OBSaltedgeAccountsListResponse::initWithJSON(const OVJSON& json) {
    OBSaltedgeBaseResponse::initWithJSON(json);
    // Runs even when the base has just found an `error`, so an empty list says nothing until that
    // field has been looked at.
    isUnreadable = !saltedge_lists::readDataList<OVSaltedgeAccount>(
        json, &OVSaltedgeAccount::initWithSeAccountDictionary, accountsList);
}

void OVOBAPISaltedgeGetAccountsResponse::initWithError(const std::optional<fnd::Error>& error) {
    accountsListResponse_.reset();
    OVAPIResponse::initWithError(error);
}

void OVOBAPISaltedgeGetAccountsResponse::initWithJSON(const std::shared_ptr<OVJSON>& json) {
    accountsListResponse_.reset();
    OVAPIResponse::initWithJSON(json);
    // `this->` is needed because the parameter hides the accessor of the same name.
    if (isFailed() || !this->json()) {
        return;
    }
    accountsListResponse_ = saltedge_lists::responseBody<OBSaltedgeAccountsListResponse>(this->json(), responseJSON());
}

// A text names a key to show, while a dictionary entry names a key with a list of its own:
// "transactions_count" is narrowed to "pending" and "posted".
std::optional<fnd::Value> OVOBAPISaltedgeGetAccountsResponse::loggingWhiteList() const {
    using fnd::Value;
    return Value::dictionary(
        {{"data",
          Value::array({"id", "connection_id", "created_at", "updated_at", "nature",
                        Value::dictionary(
                            {{"extra", Value::array({Value::dictionary({{"transactions_count",
                                                                          Value::array({"pending",
                                                                                        "posted"})}}),
                                                     "status", "last_posted_transaction_id",
                                                     "partial"})}})})},
         {"meta", Value::array({"next_id", "next_page"})}});
}

}  // namespace orv
