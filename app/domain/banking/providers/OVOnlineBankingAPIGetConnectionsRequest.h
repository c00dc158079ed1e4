#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "app/domain/banking/saltedge/api/OVOnlineBankingAPIProviderType.h"
#include "app/domain/sync/cloud/api/OVAPIRequest.h"
#include "app/domain/sync/cloud/api/OVAPIResponse.h"

namespace orv {

class OVAPIOnlineBankingConnection;

// GET "/ob/connections" with the query "Provider": the relay's connections of one provider.
class OVOnlineBankingAPIGetConnectionsRequest : public OVAPIRequest {
public:
    explicit OVOnlineBankingAPIGetConnectionsRequest(OVOnlineBankingAPIProviderType providerType)
        : providerType_(std::move(providerType)) {}

    const OVOnlineBankingAPIProviderType& providerType() const { return providerType_; }
    std::string method() const override { return "GET"; }
    std::string resourcePath() const override { return "/ob/connections"; }
    fnd::Value::Dictionary parameters() const override { return {{"Provider", providerType_}}; }
    OVAPIResponseClass responseClass() const override;

private:
    OVOnlineBankingAPIProviderType providerType_;
};

// The reply: the records under "Connections" of a reply that did not fail (an element that
// makes no record is skipped); none when it failed or has no such list.
class OVOnlineBankingAPIGetConnectionsResponse : public OVAPIResponse {
public:
    using ConnectionList = std::vector<std::shared_ptr<OVAPIOnlineBankingConnection>>;

    void initWithError(const std::optional<fnd::Error>& error) override;
    void initWithJSON(const std::shared_ptr<OVJSON>& json) override;

    // Spelt in ASCII here; the interface this mirrors names it with a Cyrillic first letter.
    const std::optional<ConnectionList>& connections() const { return connections_; }

private:
    std::optional<ConnectionList> connections_;
};

}  // namespace orv
