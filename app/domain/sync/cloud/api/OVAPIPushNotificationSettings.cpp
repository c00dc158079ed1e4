/*
 * Builds push settings from device parameters and writes them as one flat JSON object.
 * initWithObject lets only complete parameters through, while the constructor takes any
 * combination, so json() may meet values that are not set.
 */
#include "app/domain/sync/cloud/api/OVAPIPushNotificationSettings.h"

#include "app/domain/sync/cloud/api/OVCDeviceParameters.h"

namespace orv {

OVAPIPushNotificationSettings::OVAPIPushNotificationSettings(
    std::optional<std::string> pushToken, std::optional<std::string> pushCertificateId,
    std::optional<std::string> localeIdentifier, std::optional<std::string> languageCode)
    : pushToken_(std::move(pushToken)),
      pushCertificateId_(std::move(pushCertificateId)),
      localeIdentifier_(std::move(localeIdentifier)),
      languageCode_(std::move(languageCode)) {}

std::shared_ptr<OVAPIPushNotificationSettings> OVAPIPushNotificationSettings::initWithObject(
    const OVCDeviceParameters& parameters) {
    // Incomplete parameters give null and not a half-filled object, so callers must test the
    // pointer. Parameters without a push token, for example, give no settings at all.
    if (!parameters.isFullyInitialized()) {
        return nullptr;
    }
    return std::make_shared<OVAPIPushNotificationSettings>(
        parameters.pushToken, parameters.pushCertificateId, parameters.locale,
        parameters.language);
}

std::shared_ptr<OVJSON> OVAPIPushNotificationSettings::json() const {
    auto json = std::make_shared<OVJSON>();
    json->setString(pushToken_, "PushToken");
    json->setString(localeIdentifier_, "Locale");
    json->setString(languageCode_, "Language");
    json->setString(pushCertificateId_, "PushCertificateId");
    return json;
}

}  // namespace orv
