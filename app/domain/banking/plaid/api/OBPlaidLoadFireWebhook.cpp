/*
 * Sends one fire-webhook request and turns the asynchronous reply into a bool by waiting on a
 * promise that the callback fulfils. The different failures are first gathered into one optional
 * error, so a single place at the end logs them and returns false. False without an error line
 * therefore means a good reply that did not report the webhook as fired.
 */
#include "app/domain/banking/plaid/api/OBPlaidLoadFireWebhook.h"

#include <future>
#include <optional>

#include "app/core/foundation/log/OVLogServiceFacade.h"
#include "app/domain/banking/plaid/api/OVOBAPIPlaidFireWebhookRequest.h"
#include "app/domain/banking/saltedge/api/OBPartnersProviderError.h"
#include "app/domain/sync/cloud/api/OVAPIProtocols.h"
#include "app/domain/sync/cloud/api/OVOrvaneCloudService.h"

namespace orv {

bool OBPlaidLoadFireWebhook::fireWebhookWithItemId(const std::string& itemId, WebhookCode webhookCode,
                                                   std::shared_ptr<OVAPIClientProtocol> apiClient) {
    const auto client = apiClient ? apiClient : OVOrvaneCloudService::sharedInstance().apiClient();
    std::optional<fnd::Error> error;
    std::shared_ptr<OVOBAPIPlaidFireWebhookResponse> reply;
    if (!client) {
        error = OBPartnersProviderError(OBPartnersProviderError::Case::responseParsingError).error();
    } else {
        // The callback holds a reference to this local promise, which the wait below keeps alive
        // until the value is set. A client that never calls back would block the caller for good.
        std::promise<std::shared_ptr<OVAPIResponse>> promise;
        auto future = promise.get_future();
        client->sendRequest(
            std::make_shared<OVOBAPIPlaidFireWebhookRequest>(itemId, webhookCodeText(webhookCode)),
            [&promise](const std::shared_ptr<OVAPIResponse>& response) { promise.set_value(response); });
        const auto response = future.get();
        // The cast gives null for a null response and for a reply of another class, so both end as
        // a parsing error.
        reply = std::dynamic_pointer_cast<OVOBAPIPlaidFireWebhookResponse>(response);
        if (!reply) {
            error = OBPartnersProviderError(OBPartnersProviderError::Case::responseParsingError).error();
        } else if (reply->error()) {
            error = reply->error();
        } else if (reply->isFailed()) {
            // A failed reply without an error object still did not fire anything.
            error = OBPartnersProviderError(OBPartnersProviderError::Case::responseParsingError).error();
        }
    }
    // Without an error `reply` is set, because a missing client and a failed cast each set one.
    if (!error) {
        return reply->webhookFired();
    }
    OVLogServiceFacade::obLogErrorWithMethodName(
        "fireWebhook(itemId:webhookCode:)", __LINE__,
        "OBPlaidLoadFireWebhook: itemId: " + itemId + ", webhookCode: " +
            std::to_string(static_cast<int64_t>(webhookCode)) + ", error: " + error->localizedDescription());
    return false;
}

}  // namespace orv
