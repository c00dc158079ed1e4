#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/domain/banking/saltedge/api/OVOBAPISaltedgeProviderBaseResponse.h"
#include "app/domain/banking/saltedge/api/OVOBAPISaltedgeRequest.h"
#include "app/domain/sync/cloud/api/OVAPIOnlineBankingConnection.h"

namespace orv {

// "Connection/Show": one connection with its last attempt (each call moves an unfinished
// attempt on at the relay).
class OVOBAPISaltedgeGetConnectionRequest : public OVOBAPISaltedgeRequest {
public:
    OVOBAPISaltedgeGetConnectionRequest(OVOnlineBankingAPIProviderType providerType,
                                        std::string connectionId)
        : OVOBAPISaltedgeRequest(std::move(providerType)), connectionId_(std::move(connectionId)) {}

    const std::string& connectionId() const { return connectionId_; }

    std::string className() const override { return "OVOBAPISaltedgeGetConnectionRequest"; }
    std::string resourcePath() const override { return kPathRequestToProviderOne; }
    std::string apiRequest() const override { return "Connection/Show"; }
    // {"connection_id"}
    std::optional<fnd::Value::Dictionary> apiParameters() const override;
    OVAPIResponseClass responseClass() const override;

private:
    std::string connectionId_;
};

// The relay record of the connection under "data", built as the relay's connection list builds
// its own: none for a failed reply, a "data" that is no object, or one without a value the Salt
// Edge record needs.
class OVOBAPISaltedgeGetConnectionResponse : public OVOBAPISaltedgeProviderBaseResponse {
public:
    void initWithError(const std::optional<fnd::Error>& error) override;
    void initWithJSON(const std::shared_ptr<OVJSON>& json) override;

    std::string className() const override { return "OVOBAPISaltedgeGetConnectionResponse"; }
    const std::shared_ptr<OVAPIOnlineBankingConnection>& connection() const { return connection_; }

private:
    std::shared_ptr<OVAPIOnlineBankingConnection> connection_;
};

}  // namespace orv
