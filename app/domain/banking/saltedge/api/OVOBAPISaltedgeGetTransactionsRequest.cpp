#include "app/domain/banking/saltedge/api/OVOBAPISaltedgeGetTransactionsRequest.h"

#include "app/domain/banking/saltedge/api/OBSaltedgeListReading.h"

namespace orv {

std::optional<fnd::Value::Dictionary> OVOBAPISaltedgeGetTransactionsRequest::apiParameters() const {
    fnd::Value::Dictionary parameters{{"connection_id", connectionId_}, {"account_id", accountId_}};
    if (fromId_) {
        parameters["from_id"] = *fromId_;
    }
    return parameters;
}

OVAPIResponseClass OVOBAPISaltedgeGetTransactionsRequest::responseClass() const {
    return responseClassOf<OVOBAPISaltedgeGetTransactionsResponse>();
}

void OBSaltedgeTransactionsListResponse::initWithJSON(const OVJSON& json) {
    OBSaltedgeBaseResponse::initWithJSON(json);
    transactionsList.clear();
    isUnreadable = false;
    if (error) {
        return;
    }
    isUnreadable = !saltedge_lists::readDataList<OVSaltedgeTransaction>(
        json, &OVSaltedgeTransaction::initWithSeTransactionDictionary, transactionsList);
}

void OVOBAPISaltedgeGetTransactionsResponse::initWithError(const std::optional<fnd::Error>& error) {
    transactionsListProviderResponse_.reset();
    OVAPIResponse::initWithError(error);
}

void OVOBAPISaltedgeGetTransactionsResponse::initWithJSON(const std::shared_ptr<OVJSON>& json) {
    transactionsListProviderResponse_.reset();
    OVAPIResponse::initWithJSON(json);
    if (isFailed() || status() != 0 || apiError() || !this->json()) {
        return;
    }
    transactionsListProviderResponse_ =
        saltedge_lists::responseBody<OBSaltedgeTransactionsListResponse>(this->json(), responseJSON());
}

std::optional<fnd::Value> OVOBAPISaltedgeGetTransactionsResponse::loggingWhiteList() const {
    using fnd::Value;
    return Value::dictionary(
        {{"data", Value::array({"id", "account_id", "created_at", "updated_at", "duplicated", "mode",
                                "status", "made_on",
                                Value::dictionary({{"extra", Value::array({"posting_date",
                                                                           "categorization_confidence",
                                                                           "possible_duplicate",
                                                                           "time"})}})})},
         {"meta", Value::array({"next_id", "next_page"})}});
}

}  // namespace orv
