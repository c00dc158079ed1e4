#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "app/domain/banking/providers/OVOnlineBankingAPIGetConnectionsRequest.h"
#include "app/domain/sync/cloud/api/OVAPIResponse.h"

namespace orv {

class OVAPIOnlineBankingConnection;

// GET "/ob/connections?Provider=Plaid": the user's Plaid items; only the reply class differs
// from the core's request.
class OVOBAPIPlaidGetConnectionsRequest : public OVOnlineBankingAPIGetConnectionsRequest {
public:
    OVOBAPIPlaidGetConnectionsRequest();

    std::string className() const override { return "OVOBAPIPlaidGetConnectionsRequest"; }
    OVAPIResponseClass responseClass() const override;
};

// Its reply: every element of "Items" as an OVAPIPlaidOnlineBankingConnection, unless the reply
// failed or has an error; absent without "Items".
class OVOBAPIPlaidGetConnectionsResponse : public OVAPIResponse {
public:
    using ConnectionList = std::vector<std::shared_ptr<OVAPIOnlineBankingConnection>>;

    void initWithError(const std::optional<fnd::Error>& error) override;
    void initWithJSON(const std::shared_ptr<OVJSON>& json) override;

    std::string className() const override { return "OVOBAPIPlaidGetConnectionsResponse"; }
    // Spelt in ASCII here; the interface this mirrors names it with a Cyrillic first letter
    // (U+0441), as the core's connections reply does.
    const std::optional<ConnectionList>& connections() const { return connections_; }

private:
    std::optional<ConnectionList> connections_;
};

}  // namespace orv
