#pragma once

#include <string>

#include "app/domain/sync/cloud/api/OVAPIRequest.h"

namespace orv {

// DELETE "/sync/devices" {"Id"}: removes one of the account's devices; the reply lists the
// others (OVSyncAPIDevicesResponse).
class OVSyncAPIDevicesDeleteRequest : public OVAPIRequest {
public:
    explicit OVSyncAPIDevicesDeleteRequest(std::string deviceIdentifier)
        : deviceIdentifier_(std::move(deviceIdentifier)) {}

    std::string method() const override { return "DELETE"; }
    std::string resourcePath() const override { return "/sync/devices"; }
    fnd::Value::Dictionary parameters() const override {
        return {{"Id", fnd::Value(deviceIdentifier_)}};
    }
    OVAPIResponseClass responseClass() const override;

    const std::string& deviceIdentifier() const { return deviceIdentifier_; }

private:
    std::string deviceIdentifier_;
};

}  // namespace orv
