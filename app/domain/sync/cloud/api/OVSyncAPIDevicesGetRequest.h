#pragma once

#include "app/domain/sync/cloud/api/OVAPIRequest.h"

namespace orv {

// GET "/sync/devices" without parameters: the account's devices (OVSyncAPIDevicesResponse).
class OVSyncAPIDevicesGetRequest : public OVAPIRequest {
public:
    std::string method() const override { return "GET"; }
    std::string resourcePath() const override { return "/sync/devices"; }
    fnd::Value::Dictionary parameters() const override { return {}; }
    OVAPIResponseClass responseClass() const override;
};

}  // namespace orv
