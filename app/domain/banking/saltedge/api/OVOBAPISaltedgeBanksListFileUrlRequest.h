#pragma once

#include <optional>
#include <string>

#include "app/domain/banking/saltedge/api/OVOBAPISaltedgeProviderBaseResponse.h"
#include "app/domain/banking/saltedge/api/OVOBAPISaltedgeRequest.h"

namespace orv {

// "Providers/ListFile": the address of the zip file that holds the whole bank list.
class OVOBAPISaltedgeBanksListFileUrlRequest : public OVOBAPISaltedgeRequest {
public:
    using OVOBAPISaltedgeRequest::OVOBAPISaltedgeRequest;

    std::string className() const override { return "OVOBAPISaltedgeBanksListFileUrlRequest"; }
    std::string resourcePath() const override { return kPathRequestToProvider; }
    std::string apiRequest() const override { return "Providers/ListFile"; }
    OVAPIResponseClass responseClass() const override;
};

// The reply: "FileURL" of the "Response" object. A reply that did not fail but whose address is
// missing, not a text or no valid address has no `fileUrl` and stays not failed.
class OVOBAPISaltedgeBanksListFileUrlResponse : public OVOBAPISaltedgeProviderBaseResponse {
public:
    void initWithError(const std::optional<fnd::Error>& error) override;
    void initWithJSON(const std::shared_ptr<OVJSON>& json) override;

    std::string className() const override { return "OVOBAPISaltedgeBanksListFileUrlResponse"; }
    const std::optional<std::string>& fileUrl() const { return fileUrl_; }

private:
    std::optional<std::string> fileUrl_;
};

}  // namespace orv
