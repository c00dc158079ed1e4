/*
 * Reads the device list out of a reply once the base class has taken in its status and error.
 */
#include "app/domain/sync/cloud/api/OVSyncAPIDevicesResponse.h"

#include "app/core/foundation/mapping/OVJSON.h"
#include "app/domain/sync/cloud/api/OVAPIDeviceListItem.h"

namespace orv {

void OVSyncAPIDevicesResponse::initWithJSON(const std::shared_ptr<OVJSON>& json) {
    // Cleared first, so that a failed reply leaves an empty list and not the devices of an earlier
    // one.
    devices_.clear();
    OVAPIResponse::initWithJSON(json);
    if (isFailed() || status() != 0 || !responseJSON()) {
        return;
    }
    devices_ = responseJSON()->arrayOfObjectClass<OVAPIDeviceListItem>("Devices").value_or(
        std::vector<std::shared_ptr<OVAPIDeviceListItem>>{});
}

}  // namespace orv
