/*
 * Looks up the step's texts on each call and stores none, so the controller can simply ask again
 * when it relabels.
 */
#include "app/features/account/devices/OVAResolveDeviceLimitStringsDataSource.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"

namespace orv {

std::string OVAResolveDeviceLimitStringsDataSource::stepTitle() const { return localizedText("OVCDevicesSectionTitle"); }

std::string OVAResolveDeviceLimitStringsDataSource::infoText() const {
    return localizedText("LimitDevicesPerUserErrorTitle");
}

// A limit of 3 is passed to the message as "3".
std::string OVAResolveDeviceLimitStringsDataSource::hintTextWithLimit(int64_t limit) const {
    return formatLocalized(localizedText("LimitDevicesPerUserErrorMessage"), {std::to_string(limit)});
}

}  // namespace orv
