#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/domain/banking/saltedge/api/OBPartnersSaltedgeError.h"
#include "app/domain/sync/cloud/api/OVAPIResponse.h"

namespace orv {

// A relay reply that recognises a Salt Edge error: a failed reply whose error type is exactly
// "ObBase/ProviderError" carries the error object's "ProviderError" dictionary as
// `providerError`. Nothing else here is Salt Edge's, so other providers' replies derive from it.
//
// A subclass reads its payload after this class, only from a reply that did not fail
// (`hasPayload`), and leaves a field empty when its key is absent or of another type.
class OVOBAPISaltedgeProviderBaseResponse : public OVAPIResponse {
public:
    static constexpr const char* kProviderErrorType = "ObBase/ProviderError";

    void initWithError(const std::optional<fnd::Error>& error) override;
    void initWithJSON(const std::shared_ptr<OVJSON>& json) override;

    const std::shared_ptr<OBPartnersSaltedgeError>& providerError() const { return providerError_; }

protected:
    // The reply did not fail and carries a "Response" object to read payload fields from.
    bool hasPayload() const;
    // The payload's "FileURL" when it is a text that reads as an address with a host.
    std::optional<std::string> payloadFileUrl() const;

private:
    std::shared_ptr<OBPartnersSaltedgeError> providerError_;
};

}  // namespace orv
