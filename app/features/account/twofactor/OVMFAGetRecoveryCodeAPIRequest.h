#pragma once

// GET "/sync/mfa/recoverycode": a new recovery key for the signed-in user's two-factor sign-in;
// the service voids the key it gave before.

#include <optional>
#include <string>

#include "app/domain/sync/cloud/api/OVAPIRequest.h"
#include "app/domain/sync/cloud/api/OVAPIResponse.h"

namespace orv {

class OVMFAGetRecoveryCodeAPIRequest : public OVAPIRequest {
public:
    std::string className() const override { return "OVMFAGetRecoveryCodeAPIRequest"; }
    std::string method() const override { return "GET"; }
    std::string resourcePath() const override { return "/sync/mfa/recoverycode"; }
    fnd::Value::Dictionary parameters() const override { return {}; }
    OVAPIResponseClass responseClass() const override;
};

// The key under "RecoveryCode" of a reply that did not fail with status 0; none otherwise, and
// none for a key that is not text.
class OVMFAGetRecoveryCodeAPIResponse : public OVAPIResponse {
public:
    std::string className() const override { return "OVMFAGetRecoveryCodeAPIResponse"; }
    void initWithJSON(const std::shared_ptr<OVJSON>& json) override;
    const std::optional<std::string>& recoveryCode() const { return recoveryCode_; }

private:
    std::optional<std::string> recoveryCode_;
};

}  // namespace orv
