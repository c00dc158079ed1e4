#pragma once

#include <memory>

#include "app/domain/sync/cloud/api/OVAPIObject.h"

namespace orv {

class OVAPIRegion;
class OVCDeviceParameters;

// This device as sent to the interface with sign-in, sign-out, pull and push. Only written.
class OVAPIDevice : public OVAPIObject {
public:
    OVAPIDevice(std::shared_ptr<OVCDeviceParameters> deviceParameters,
                std::shared_ptr<OVAPIRegion> region);

    // "Id", "Name", "Type", "PushToken", "PushCertificateId", "Locale", "Language" from the
    // parameters and "Timezone" from the region; what is not set is left out.
    std::shared_ptr<OVJSON> json() const override;

    const std::shared_ptr<OVCDeviceParameters>& deviceParameters() const { return parameters_; }
    const std::shared_ptr<OVAPIRegion>& region() const { return region_; }

private:
    std::shared_ptr<OVCDeviceParameters> parameters_;
    std::shared_ptr<OVAPIRegion> region_;
};

}  // namespace orv
