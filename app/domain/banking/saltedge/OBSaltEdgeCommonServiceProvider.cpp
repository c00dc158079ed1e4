/*
 * Turns the relay's replies to list and delete requests into the completions of the
 * connection-list service. Both methods put the service's id into a request, send it through the
 * shared client and judge the reply by the same failure check. A failed reply yields an error and
 * no list, or false; a good one yields connections stamped with the service's id, or true.
 */
#include "app/domain/banking/saltedge/OBSaltEdgeCommonServiceProvider.h"

#include "app/domain/banking/core/OBConnection.h"
#include "app/domain/banking/providers/OVOnlineBankingAPIDeleteConnectionRequest.h"
#include "app/domain/banking/providers/OVOnlineBankingAPIGetConnectionsRequest.h"
#include "app/domain/banking/saltedge/api/OBPartnersProviderError.h"
#include "app/domain/sync/cloud/api/OVAPIOnlineBankingConnection.h"

namespace orv {
namespace saltedge_service_detail {

// Both checks are needed: a reply can carry a non-zero status without being marked failed.
bool replyFailed(const OVAPIResponse& reply) { return reply.isFailed() || reply.status() != 0; }

// A failure always reaches the caller with an error, so that a list is never left without one.
fnd::Error failureOf(const OVAPIResponse& reply) {
    if (reply.error()) {
        return *reply.error();
    }
    // Covers a reply that failed through its status alone and brought no error of its own.
    return OBPartnersProviderError(OBPartnersProviderError::Case::responseParsingError).error();
}

}  // namespace saltedge_service_detail

void OBSaltEdgeCommonServiceProvider::connectionListWithCompletionHandler(ListCompletion completion) {
    // The virtual call picks the subclass's id. The callback keeps a copy instead of `this`, so it
    // does not need the service to be alive when the reply comes.
    const std::string serviceId = serviceProviderId();
    apiClient_->sendRequest(
        std::make_shared<OVOnlineBankingAPIGetConnectionsRequest>(serviceId),
        [serviceId, completion = std::move(completion)](const std::shared_ptr<OVAPIResponse>& response) {
            // An empty completion is allowed; the request has been sent by then all the same.
            if (!completion) return;
            if (!response || saltedge_service_detail::replyFailed(*response)) {
                completion(std::nullopt,
                           response ? saltedge_service_detail::failureOf(*response)
                                    : OBPartnersProviderError(OBPartnersProviderError::Case::responseParsingError).error());
                return;
            }
            ConnectionList list;
            const auto reply = std::dynamic_pointer_cast<OVOnlineBankingAPIGetConnectionsResponse>(response);
            // A successful reply without a connection list counts as an empty list, not as an
            // error.
            if (reply && reply->connections()) {
                for (const auto& record : *reply->connections()) {
                    if (record) list.push_back(std::make_shared<OBConnection>(serviceId, *record));
                }
            }
            completion(list, std::nullopt);
        });
}

void OBSaltEdgeCommonServiceProvider::deleteConnectionWithId(const std::string& connectionId,
                                                             DeleteCompletion completion) {
    apiClient_->sendRequest(
        std::make_shared<OVOnlineBankingAPIDeleteConnectionRequest>(serviceProviderId(), connectionId),
        [completion = std::move(completion)](const std::shared_ptr<OVAPIResponse>& response) {
            // Without a completion the delete still goes to the relay, and its outcome is dropped.
            if (!completion) return;
            if (!response || saltedge_service_detail::replyFailed(*response)) {
                completion(false, response ? saltedge_service_detail::failureOf(*response)
                                           : OBPartnersProviderError(OBPartnersProviderError::Case::responseParsingError).error());
                return;
            }
            completion(true, std::nullopt);
        });
}

}  // namespace orv
