#pragma once

#include <optional>
#include <string>

#include "app/domain/banking/saltedge/api/OVOnlineBankingAPIProviderType.h"
#include "app/domain/sync/cloud/api/OVAPIRequest.h"

namespace orv {

// The base of the relay requests of one Salt Edge call: always POST, to one of the two fixed
// paths, with the envelope {"Provider", "APIRequest", "Parameters"} as the JSON body. A call
// without parameters has no "Parameters" key at all.
//
// A call class gives its name, its own parameters (Salt Edge's names), its path (one of the two
// constants: the path is never chosen at run time) and its reply class; the base reply is
// OVOBAPISaltedgeProviderBaseResponse.
class OVOBAPISaltedgeRequest : public OVAPIRequest {
public:
    // The list calls.
    static constexpr const char* kPathRequestToProvider = "/ob/request-to-provider";
    // The calls about one bank, one connection, its accounts or transactions.
    static constexpr const char* kPathRequestToProviderOne = "/ob/request-to-provider/a";

    explicit OVOBAPISaltedgeRequest(OVOnlineBankingAPIProviderType providerType)
        : providerType_(std::move(providerType)) {}

    const OVOnlineBankingAPIProviderType& providerType() const { return providerType_; }

    std::string method() const final { return "POST"; }
    fnd::Value::Dictionary parameters() const final;
    OVAPIResponseClass responseClass() const override;

    // "Providers/List", "Connection/Show", ...
    virtual std::string apiRequest() const = 0;
    // The call's own parameters; none leaves "Parameters" out of the body.
    virtual std::optional<fnd::Value::Dictionary> apiParameters() const { return std::nullopt; }

private:
    OVOnlineBankingAPIProviderType providerType_;
};

}  // namespace orv
