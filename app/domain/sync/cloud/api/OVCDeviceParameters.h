#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/core/foundation/mapping/OVMapping.h"
#include "platform/foundation/Object.h"

namespace orv {

// The device facts the sync engine sends to the cloud service. Complete once push token,
// push certificate id, locale and language are set; identifier, name and type do not count.
// The record mapping holds the four that travel: each key is the property's name with its
// first letter capitalised ("PushToken", ...).
class OVCDeviceParameters : public fnd::Object, public OVDefaultMappingProtocol {
public:
    ORV_DECLARE_PROPERTIES(OVCDeviceParameters);

    std::optional<std::string> pushToken;
    std::optional<std::string> pushCertificateId;
    std::optional<std::string> locale;
    std::optional<std::string> language;
    std::optional<std::string> deviceIdentifier;
    std::optional<std::string> deviceName;
    std::optional<std::string> deviceType;

    bool isFullyInitialized() const;
    std::shared_ptr<OVMapping> defaultMapping() const override;
    std::string className() const override { return "OVCDeviceParameters"; }
};

// Where the device is, as the cloud service's records hold it.
class OVCRegion : public fnd::Object, public OVDefaultMappingProtocol {
public:
    ORV_DECLARE_PROPERTIES(OVCRegion);

    std::optional<std::string> locale;
    std::optional<std::string> language;
    std::optional<std::string> timezone;

    std::shared_ptr<OVMapping> defaultMapping() const override;
    std::string className() const override { return "OVCRegion"; }
};

}  // namespace orv
