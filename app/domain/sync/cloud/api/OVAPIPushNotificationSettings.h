#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/domain/sync/cloud/api/OVAPIObject.h"

namespace orv {

class OVCDeviceParameters;

// The push settings of this device. Nothing sends it yet.
class OVAPIPushNotificationSettings : public OVAPIObject {
public:
    OVAPIPushNotificationSettings(std::optional<std::string> pushToken,
                                  std::optional<std::string> pushCertificateId,
                                  std::optional<std::string> localeIdentifier,
                                  std::optional<std::string> languageCode);
    // From complete parameters; null when they are not complete.
    static std::shared_ptr<OVAPIPushNotificationSettings> initWithObject(
        const OVCDeviceParameters& parameters);

    // "PushToken", "Locale", "Language", "PushCertificateId"; what is not set is left out.
    std::shared_ptr<OVJSON> json() const override;

    const std::optional<std::string>& pushToken() const { return pushToken_; }
    const std::optional<std::string>& pushCertificateId() const { return pushCertificateId_; }
    const std::optional<std::string>& localeIdentifier() const { return localeIdentifier_; }
    const std::optional<std::string>& languageCode() const { return languageCode_; }

private:
    std::optional<std::string> pushToken_;
    std::optional<std::string> pushCertificateId_;
    std::optional<std::string> localeIdentifier_;
    std::optional<std::string> languageCode_;
};

}  // namespace orv
