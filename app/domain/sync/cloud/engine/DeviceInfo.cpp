/*
 * Builds the texts that describe this machine and the application, combining the kernel's uname
 * data with the platform's device, locale and time zone values. Nothing is cached: each call asks
 * its sources again.
 */
#include "app/domain/sync/cloud/engine/DeviceInfo.h"

#include <sys/utsname.h>

#include "app/core/services/AppInfo.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/TimeZone.h"
#include "platform/foundation/UUID.h"

namespace orv {

namespace device_info_detail {

struct utsname machine() {
    struct utsname names {};
    // On failure the struct is all zeros and its fields read as empty texts, so deviceModel()
    // gives plain "Linux" and systemVersion() an empty text.
    if (::uname(&names) != 0) {
        return {};
    }
    return names;
}

}  // namespace device_info_detail

std::string DeviceInfo::deviceId() {
    // Two calls give two different texts, so a caller that needs a lasting identifier must keep
    // the first one.
    return fnd::makeUUIDString();
}

std::string DeviceInfo::deviceModel() {
    const std::string architecture = device_info_detail::machine().machine;
    return architecture.empty() ? "Linux" : "Linux " + architecture;
}

std::string DeviceInfo::deviceName() {
    return fnd::Device::name();
}

std::string DeviceInfo::systemName() {
    return "Linux";
}

std::string DeviceInfo::systemVersion() {
    return device_info_detail::machine().release;
}

std::string DeviceInfo::systemInfo() {
    return systemName() + ", " + systemVersion();
}

std::string DeviceInfo::platform() {
    return fnd::Device::isPad() ? "iPad" : "iPhone";
}

std::string DeviceInfo::deviceInfo() {
    const fnd::Locale locale = fnd::Locale::currentLocale();
    // With the model "Linux x86_64" and the release "6.1.0", the device part reads "Device : Linux
    // x86_64 (Linux 6.1.0)".
    return "Platform : Mobile; AppVersion : Orvane " + AppInfo::appVersion() +
           "; AppLanguage : " + InterfaceLanguage::currentLanguage() + "; Device : " +
           deviceModel() + " (" + systemName() + " " + systemVersion() +
           "); DeviceLocaleID: " + locale.localeIdentifier() +
           "; DeviceLanguageID : " + locale.languageCode() +
           "; DeviceTimeZone : " + fnd::TimeZone::systemTimeZone().name() + "; ";
}

}  // namespace orv
