/*
 * Builds the bodies of the two link-token calls from the same helper parameters and reads their
 * shared reply. The access call wraps the parameters under "Parameters"; the update call keeps
 * them flat and adds the item. The reply ends with a token, a refusal message or neither.
 */
#include "app/domain/banking/plaid/api/OVOnlineBankingAPIPlaidAccessRequest.h"

#include "app/core/foundation/mapping/OVJSON.h"

namespace orv {

fnd::Value::Dictionary OVOnlineBankingAPIPlaidAccessRequest::parameters() const {
    return {{"Parameters", plaidLinkTokenParameters(plaidHelper_)}};
}

OVAPIResponseClass OVOnlineBankingAPIPlaidAccessRequest::responseClass() const {
    return responseClassOf<OVOnlineBankingAPIPlaidAccessResponse>();
}

std::optional<fnd::Value::Dictionary> OVOBAPIPlaidUpdateLinkTokenRequest::apiParameters() const {
    auto parameters = plaidLinkTokenParameters(plaidHelper_);
    // Set after the helper's parameters are copied in, so the connection's id wins over an
    // "item_id" already among them.
    parameters["item_id"] = connectionId_;
    return parameters;
}

OVAPIResponseClass OVOBAPIPlaidUpdateLinkTokenRequest::responseClass() const {
    return responseClassOf<OVOnlineBankingAPIPlaidAccessResponse>();
}

void OVOnlineBankingAPIPlaidAccessResponse::initWithError(const std::optional<fnd::Error>& error) {
    linkToken_.reset();
    errorMessage_.reset();
    OVAPIResponse::initWithError(error);
}

void OVOnlineBankingAPIPlaidAccessResponse::initWithJSON(const std::shared_ptr<OVJSON>& json) {
    linkToken_.reset();
    errorMessage_.reset();
    OVAPIResponse::initWithJSON(json);
    if (isFailed() || error() || !responseJSON()) {
        return;
    }
    // The assignment is also the test: a text is stored and ends the reading, so `errorMessage_`
    // stays absent whenever a token is present.
    if ((linkToken_ = responseJSON()->stringForKey("link_token"))) {
        return;
    }
    // The same key is read again as an object. If it is neither text nor object, both fields stay
    // absent.
    if (const auto refusal = responseJSON()->jsonForKey("link_token")) {
        errorMessage_ = refusal->stringForKey("errorMessage");
    }
}

std::optional<fnd::Value> OVOnlineBankingAPIPlaidAccessResponse::loggingWhiteList() const {
    return fnd::Value(fnd::Value::Dictionary{{"expiration", fnd::Value("expiration")}});
}

}  // namespace orv
