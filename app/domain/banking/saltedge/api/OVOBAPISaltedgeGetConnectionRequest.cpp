/*
 * Asks for one connection and rebuilds the relay's own connection record around the Salt Edge
 * object in the reply. The base class judges the reply first; then "data" has to be an object and
 * has to make a Salt Edge record, and each step that fails leaves `connection()` null.
 */
#include "app/domain/banking/saltedge/api/OVOBAPISaltedgeGetConnectionRequest.h"

#include "app/core/foundation/mapping/OVJSON.h"
#include "app/domain/banking/saltedge/api/OVSaltedgeConnection.h"

namespace orv {

std::optional<fnd::Value::Dictionary> OVOBAPISaltedgeGetConnectionRequest::apiParameters() const {
    return fnd::Value::Dictionary{{"connection_id", connectionId()}};
}

OVAPIResponseClass OVOBAPISaltedgeGetConnectionRequest::responseClass() const {
    return responseClassOf<OVOBAPISaltedgeGetConnectionResponse>();
}

void OVOBAPISaltedgeGetConnectionResponse::initWithError(const std::optional<fnd::Error>& error) {
    connection_.reset();
    OVOBAPISaltedgeProviderBaseResponse::initWithError(error);
}

void OVOBAPISaltedgeGetConnectionResponse::initWithJSON(const std::shared_ptr<OVJSON>& json) {
    connection_.reset();
    OVOBAPISaltedgeProviderBaseResponse::initWithJSON(json);
    if (!hasPayload()) {
        return;
    }
    const auto data = responseJSON()->jsonForKey("data");
    if (!data) {
        return;
    }
    auto saltedge = OVSaltedgeConnection::initWithDictionary(data->jsonObject());
    if (!saltedge) {
        return;
    }
    auto record = std::make_shared<OVAPIOnlineBankingConnection>();
    record->identifier = saltedge->id();
    record->providerCode = saltedge->providerCode();
    record->providerName = saltedge->providerName();
    record->status = saltedge->status();
    record->inProgress = saltedge->inProgress();
    // Has to stay after the copies above, which still read through the pointer that is moved away
    // here.
    record->saltedgeConnection = std::move(saltedge);
    // Set only once the record is filled, so a reader finds either nothing or a complete record.
    connection_ = std::move(record);
}

}  // namespace orv
