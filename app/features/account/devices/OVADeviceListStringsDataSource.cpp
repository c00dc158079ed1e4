/*
 * Looks up the texts by key and fills the device's type or name into the two that take a value. It
 * keeps no state, so an instance can be made on the spot for a single text.
 */
#include "app/features/account/devices/OVADeviceListStringsDataSource.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"

namespace orv {

std::string OVADeviceListStringsDataSource::currentDeviceSubtitleWithType(const std::string& type) const {
    // The braces pass a list of one argument; an empty type still counts as that argument.
    return formatLocalized(localizedText("OVCDevicesCurrentTitle"), {type});
}

std::string OVADeviceListStringsDataSource::removeDeviceAlertTitleWithName(const std::string& name) const {
    return formatLocalized(localizedText("OVCDeleteDevicesAlertTitle"), {name});
}

std::string OVADeviceListStringsDataSource::removeDeviceAlertMessage() const {
    return localizedText("OVCDeleteDevicesAlertText");
}

std::string OVADeviceListStringsDataSource::removeDeviceAlertRemoveActionTitle() const {
    return localizedText("RemoveButtonTitle");
}

std::string OVADeviceListStringsDataSource::removeDeviceAlertCancelActionTitle() const {
    return localizedText("CancelButtonTitle");
}

}  // namespace orv
