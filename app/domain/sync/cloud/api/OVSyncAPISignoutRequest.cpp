/*
 * Builds the sign-out body, which consists of the device alone.
 */
#include "app/domain/sync/cloud/api/OVSyncAPISignoutRequest.h"

#include "app/domain/sync/cloud/api/OVAPIDevice.h"

namespace orv {

OVSyncAPISignoutRequest::OVSyncAPISignoutRequest(std::shared_ptr<OVAPIDevice> device)
    : device_(std::move(device)) {}

fnd::Value::Dictionary OVSyncAPISignoutRequest::parameters() const {
    // Without a device the parameters are empty, with no null "Device" in them.
    if (!device_) {
        return {};
    }
    return {{"Device", fnd::Value(device_->json()->jsonObject())}};
}

}  // namespace orv
