#pragma once

#include <memory>
#include <vector>

#include "app/domain/sync/cloud/api/OVAPIResponse.h"

namespace orv {

class OVAPIDeviceListItem;

// The account's devices from "Devices" (elements that are not objects are left out).
class OVSyncAPIDevicesResponse : public OVAPIResponse {
public:
    void initWithJSON(const std::shared_ptr<OVJSON>& json) override;

    const std::vector<std::shared_ptr<OVAPIDeviceListItem>>& devices() const { return devices_; }

private:
    std::vector<std::shared_ptr<OVAPIDeviceListItem>> devices_;
};

}  // namespace orv
