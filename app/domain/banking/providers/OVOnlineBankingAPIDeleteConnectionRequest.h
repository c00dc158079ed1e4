/*
 * Describes the removal of one connection as a method, a path and two query values, both fixed at
 * construction. It shares its path with the request that lists connections, so the method is what
 * tells the two apart.
 */
#pragma once

#include "app/domain/banking/saltedge/api/OVOnlineBankingAPIProviderType.h"
#include "app/domain/sync/cloud/api/OVAPIRequest.h"

namespace orv {

// DELETE "/ob/connections" with the query "Provider" and "ConnectionId"; the base reply.
class OVOnlineBankingAPIDeleteConnectionRequest : public OVAPIRequest {
public:
    OVOnlineBankingAPIDeleteConnectionRequest(OVOnlineBankingAPIProviderType providerType,
                                              std::string connectionId)
        : providerType_(std::move(providerType)), connectionId_(std::move(connectionId)) {}

    const OVOnlineBankingAPIProviderType& providerType() const { return providerType_; }
    const std::string& connectionId() const { return connectionId_; }
    std::string method() const override { return "DELETE"; }
    std::string resourcePath() const override { return "/ob/connections"; }
    // Neither value is checked: an empty connection id still goes out under its key. For
    // "Saltedge" and "c-7" the result is Provider "Saltedge" and ConnectionId "c-7".
    fnd::Value::Dictionary parameters() const override {
        return {{"Provider", providerType_}, {"ConnectionId", connectionId_}};
    }

private:
    OVOnlineBankingAPIProviderType providerType_;
    std::string connectionId_;
};

}  // namespace orv
