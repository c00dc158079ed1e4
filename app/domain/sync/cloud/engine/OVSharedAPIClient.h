#pragma once

#include <memory>

#include "app/domain/sync/cloud/api/OVAPIProtocols.h"

namespace orv {

// The cloud service's interface client as it stands at each call: every request goes through
// `OVOrvaneCloudService::sharedInstance().apiClient()`, so the engine and the device list keep
// sending through the current client after the service is rebuilt for another sign-in.
class OVSharedAPIClient : public OVAPIClientProtocol {
public:
    void sendRequest(const std::shared_ptr<OVAPIRequestProtocol>& request,
                     OVAPICompletion completion) override;
    std::shared_ptr<OVAPIClientDelegate> delegate() const override;
    void setDelegate(const std::shared_ptr<OVAPIClientDelegate>& delegate) override;
};

}  // namespace orv
