/*
 * Builds the JSON object describing a device from two shared sources, either of which may be null.
 * Nothing is cached: each json() call reads the sources again, so a change made to the shared
 * parameters shows in the next result.
 */
#include "app/domain/sync/cloud/api/OVAPIDevice.h"

#include "app/domain/sync/cloud/api/OVAPIRegion.h"
#include "app/domain/sync/cloud/api/OVCDeviceParameters.h"

namespace orv {

OVAPIDevice::OVAPIDevice(std::shared_ptr<OVCDeviceParameters> deviceParameters,
                         std::shared_ptr<OVAPIRegion> region)
    : parameters_(std::move(deviceParameters)), region_(std::move(region)) {}

std::shared_ptr<OVJSON> OVAPIDevice::json() const {
    // With both sources null the caller still gets an object, just an empty one.
    auto json = std::make_shared<OVJSON>();
    if (parameters_) {
        json->setString(parameters_->deviceIdentifier, "Id");
        json->setString(parameters_->deviceName, "Name");
        json->setString(parameters_->deviceType, "Type");
        json->setString(parameters_->pushToken, "PushToken");
        json->setString(parameters_->pushCertificateId, "PushCertificateId");
        json->setString(parameters_->locale, "Locale");
        json->setString(parameters_->language, "Language");
    }
    if (region_) {
        json->setString(region_->timeZoneString(), "Timezone");
    }
    return json;
}

}  // namespace orv
