#pragma once

#include <memory>
#include <string>

#include "app/domain/banking/providers/OBConnectionListService.h"

namespace orv {

class OVAPIClientProtocol;

// The connection-list service of one Salt Edge source over the relay: its id is the relay's
// "Provider" of the list and delete requests. A reply is a failure when it failed or its
// status is not 0; every listed connection carries the service's id, so that a delete returns
// to the same service. Completions run on the client's callback thread.
class OBSaltEdgeCommonServiceProvider : public OBConnectionListService {
public:
    // Every creator passes the shared cloud service's client.
    explicit OBSaltEdgeCommonServiceProvider(std::shared_ptr<OVAPIClientProtocol> apiClient)
        : apiClient_(std::move(apiClient)) {}

    const std::shared_ptr<OVAPIClientProtocol>& apiClient() const { return apiClient_; }

    // The base names no source: the empty text (the two subclasses name theirs).
    std::string serviceProviderId() const override { return ""; }
    void connectionListWithCompletionHandler(ListCompletion completion) override;
    void deleteConnectionWithId(const std::string& connectionId, DeleteCompletion completion) override;

private:
    std::shared_ptr<OVAPIClientProtocol> apiClient_;
};

// Direct Salt Edge connections: "Saltedge".
class OBSaltEdgeServiceProvider : public OBSaltEdgeCommonServiceProvider {
public:
    using OBSaltEdgeCommonServiceProvider::OBSaltEdgeCommonServiceProvider;
    std::string serviceProviderId() const override { return "Saltedge"; }
};

// Salt Edge Partners connections: "SaltedgePartners".
class OBSaltEdgePartnersServiceProvider : public OBSaltEdgeCommonServiceProvider {
public:
    using OBSaltEdgeCommonServiceProvider::OBSaltEdgeCommonServiceProvider;
    std::string serviceProviderId() const override { return "SaltedgePartners"; }
};

}  // namespace orv
