#pragma once

#include <memory>

#include "app/domain/sync/cloud/api/OVAPIRequest.h"

namespace orv {

class OVAPIDevice;

// POST "/sync/signout" {"Device"}: the server forgets this device's push token. The reply is
// the plain envelope.
class OVSyncAPISignoutRequest : public OVAPIRequest {
public:
    explicit OVSyncAPISignoutRequest(std::shared_ptr<OVAPIDevice> device);

    std::string method() const override { return "POST"; }
    std::string resourcePath() const override { return "/sync/signout"; }
    // "Device" is left out when there is none.
    fnd::Value::Dictionary parameters() const override;

    const std::shared_ptr<OVAPIDevice>& device() const { return device_; }

private:
    std::shared_ptr<OVAPIDevice> device_;
};

}  // namespace orv
