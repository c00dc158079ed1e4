#pragma once

#include <string>

namespace orv {

class OVCDevice;

// The texts of a device list: the current device's subtitle and the removal question.
class OVADeviceListStringsDataSource {
public:
    // "OVCDevicesCurrentTitle" with the device's type.
    std::string currentDeviceSubtitleWithType(const std::string& type) const;
    // "OVCDeleteDevicesAlertTitle" with the device's name.
    std::string removeDeviceAlertTitleWithName(const std::string& name) const;
    std::string removeDeviceAlertMessage() const;
    std::string removeDeviceAlertRemoveActionTitle() const;
    std::string removeDeviceAlertCancelActionTitle() const;
};

}  // namespace orv
