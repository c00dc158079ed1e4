/*
 * Registers the properties of two record types by name and builds the mappings that tie some of
 * them to record keys. Both defaultMapping methods pass their class info and a list of property
 * names to one helper, so the spelling of the keys is decided in a single place.
 */
#include "app/domain/sync/cloud/api/OVCDeviceParameters.h"

#include <cctype>

namespace orv {

ORV_CLASS(OVCDeviceParameters, fnd::Object) {
    p.add("pushToken", &OVCDeviceParameters::pushToken);
    p.add("pushCertificateId", &OVCDeviceParameters::pushCertificateId);
    p.add("locale", &OVCDeviceParameters::locale);
    p.add("language", &OVCDeviceParameters::language);
    p.add("deviceIdentifier", &OVCDeviceParameters::deviceIdentifier);
    p.add("deviceName", &OVCDeviceParameters::deviceName);
    p.add("deviceType", &OVCDeviceParameters::deviceType);
}

ORV_CLASS(OVCRegion, fnd::Object) {
    p.add("locale", &OVCRegion::locale);
    p.add("language", &OVCRegion::language);
    p.add("timezone", &OVCRegion::timezone);
}

namespace device_parameters_detail {

// Each property under its name with the first letter capitalised.
std::shared_ptr<OVMapping> capitalisedMapping(const fnd::ClassInfo& info,
                                              std::initializer_list<const char*> properties) {
    auto mapping = OVMapping::mappingWithObjectClass(&info);
    for (const char* property : properties) {
        std::string key = property;
        // The cast to unsigned char keeps the argument of toupper in its valid range. "pushToken"
        // gives the key "PushToken", while the property name itself stays as it was.
        key[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])));
        mapping->addAttributeWithProperty(property, key);
    }
    return mapping;
}

}  // namespace device_parameters_detail

bool OVCDeviceParameters::isFullyInitialized() const {
    // Tests presence, not content: a field set to an empty string counts as set.
    return pushToken && pushCertificateId && locale && language;
}

std::shared_ptr<OVMapping> OVCDeviceParameters::defaultMapping() const {
    return device_parameters_detail::capitalisedMapping(
        registerClassInfo(), {"pushToken", "pushCertificateId", "locale", "language"});
}

std::shared_ptr<OVMapping> OVCRegion::defaultMapping() const {
    return device_parameters_detail::capitalisedMapping(registerClassInfo(),
                                                        {"locale", "language", "timezone"});
}

}  // namespace orv
