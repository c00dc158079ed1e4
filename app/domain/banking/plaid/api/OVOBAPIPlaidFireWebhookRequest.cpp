/*
 * Reads the single flag of the reply shared by the webhook update and fire requests. Both ways of
 * filling it clear the flag before calling the base class, so it stays false unless the JSON says
 * true.
 */
#include "app/domain/banking/plaid/api/OVOBAPIPlaidFireWebhookRequest.h"

#include "app/core/foundation/mapping/OVJSON.h"
#include "app/domain/banking/plaid/api/OVPlaidJSONReading.h"

namespace orv {

OVAPIResponseClass OVOBAPIPlaidUpdateWebhookRequest::responseClass() const {
    return responseClassOf<OVOBAPIPlaidFireWebhookResponse>();
}

OVAPIResponseClass OVOBAPIPlaidFireWebhookRequest::responseClass() const {
    return responseClassOf<OVOBAPIPlaidFireWebhookResponse>();
}

void OVOBAPIPlaidFireWebhookResponse::initWithError(const std::optional<fnd::Error>& error) {
    webhookFired_ = false;
    OVAPIResponse::initWithError(error);
}

void OVOBAPIPlaidFireWebhookResponse::initWithJSON(const std::shared_ptr<OVJSON>& json) {
    webhookFired_ = false;
    OVAPIResponse::initWithJSON(json);
    // A failed reply can still carry true here, so callers must test `error` and `isFailed` before
    // they rely on the flag.
    const auto response = json ? json->jsonForKey("Response") : nullptr;
    if (response) {
        webhookFired_ = plaid_json::boolean(*response->internalStorage(), "webhook_fired").value_or(false);
    }
}

}  // namespace orv
