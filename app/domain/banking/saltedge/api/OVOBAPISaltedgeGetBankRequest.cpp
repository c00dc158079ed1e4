/*
 * Asks for one bank by its provider code and keeps the record found in the reply. The base class
 * reads status and errors first, and "data" becomes a bank only if `hasPayload()` then agrees. The
 * earlier bank is dropped before either kind of filling, so it cannot outlive its reply.
 */
#include "app/domain/banking/saltedge/api/OVOBAPISaltedgeGetBankRequest.h"

#include "app/core/foundation/mapping/OVJSON.h"

namespace orv {

std::optional<fnd::Value::Dictionary> OVOBAPISaltedgeGetBankRequest::apiParameters() const {
    return fnd::Value::Dictionary{{"provider_code", bankCode_}};
}

OVAPIResponseClass OVOBAPISaltedgeGetBankRequest::responseClass() const {
    return responseClassOf<OVOBAPISaltedgeGetBankResponse>();
}

void OVOBAPISaltedgeGetBankResponse::initWithError(const std::optional<fnd::Error>& error) {
    saltedgeBank_.reset();
    OVOBAPISaltedgeProviderBaseResponse::initWithError(error);
}

void OVOBAPISaltedgeGetBankResponse::initWithJSON(const std::shared_ptr<OVJSON>& json) {
    saltedgeBank_.reset();
    OVOBAPISaltedgeProviderBaseResponse::initWithJSON(json);
    // This test also guarantees the non-null `responseJSON()` that is followed below.
    if (!hasPayload()) {
        return;
    }
    if (const auto data = responseJSON()->jsonForKey("data")) {
        saltedgeBank_ = OVSaltedgeProvider::initWithJson(data->jsonObject());
    }
}

}  // namespace orv
