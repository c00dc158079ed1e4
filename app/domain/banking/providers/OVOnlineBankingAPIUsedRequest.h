#pragma once

#include "app/domain/banking/saltedge/api/OVOnlineBankingAPIProviderType.h"
#include "app/domain/sync/cloud/api/OVAPIRequest.h"
#include "app/domain/sync/cloud/api/OVAPIResponse.h"

namespace orv {

// GET "/ob/used" with the query "Provider": whether the user has used that provider.
class OVOnlineBankingAPIUsedRequest : public OVAPIRequest {
public:
    explicit OVOnlineBankingAPIUsedRequest(OVOnlineBankingAPIProviderType provider)
        : provider_(std::move(provider)) {}

    const OVOnlineBankingAPIProviderType& provider() const { return provider_; }
    std::string method() const override { return "GET"; }
    std::string resourcePath() const override { return "/ob/used"; }
    fnd::Value::Dictionary parameters() const override { return {{"Provider", provider_}}; }
    OVAPIResponseClass responseClass() const override;

private:
    OVOnlineBankingAPIProviderType provider_;
};

// "used" of a reply that did not fail, as a flag (a number or a boolean); false otherwise.
class OVOnlineBankingAPIUsedResponse : public OVAPIResponse {
public:
    void initWithError(const std::optional<fnd::Error>& error) override;
    void initWithJSON(const std::shared_ptr<OVJSON>& json) override;

    bool used() const { return used_; }

private:
    bool used_ = false;
};

}  // namespace orv
