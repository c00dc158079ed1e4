/*
 * Forwards each call to the client that the shared cloud service holds at that moment, and keeps
 * no pointer or state of its own.
 */
#include "app/domain/sync/cloud/engine/OVSharedAPIClient.h"

#include "app/domain/sync/cloud/api/OVOrvaneCloudService.h"

namespace orv {

void OVSharedAPIClient::sendRequest(const std::shared_ptr<OVAPIRequestProtocol>& request,
                                    OVAPICompletion completion) {
    OVOrvaneCloudService::sharedInstance().apiClient()->sendRequest(request,
                                                                     std::move(completion));
}

std::shared_ptr<OVAPIClientDelegate> OVSharedAPIClient::delegate() const {
    return OVOrvaneCloudService::sharedInstance().apiClient()->delegate();
}

// The delegate is stored on the current client alone, and delegate() asks whichever client is
// current when it is called.
void OVSharedAPIClient::setDelegate(const std::shared_ptr<OVAPIClientDelegate>& delegate) {
    OVOrvaneCloudService::sharedInstance().apiClient()->setDelegate(delegate);
}

}  // namespace orv
