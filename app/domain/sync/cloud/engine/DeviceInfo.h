#pragma once

#include <string>

namespace orv {

// What the device and the application are, for the cloud service and diagnostics. On this
// platform the device is the machine: no vendor identifier, the model is "Linux" and the
// machine's architecture; the idiom (phone or pad) stays the interface's.
class DeviceInfo {
public:
    // A new random upper-case UUID text (the platform gives no vendor identifier here).
    static std::string deviceId();
    // "Linux <machine>" ("Linux x86_64").
    static std::string deviceModel();
    static std::string deviceType() { return deviceModel(); }
    // The device's user-visible name.
    static std::string deviceName();
    // "Linux, <kernel release>".
    static std::string systemInfo();
    // "iPad" on the pad idiom, else "iPhone": the texts the interface expects.
    static std::string platform();
    // "Platform : Mobile; AppVersion : Orvane <version>; AppLanguage : <language>; Device :
    // <model> (<system> <version>); DeviceLocaleID: <locale>; DeviceLanguageID : <language>;
    // DeviceTimeZone : <zone>; "
    static std::string deviceInfo();

    // The system's name and version ("Linux", the kernel release).
    static std::string systemName();
    static std::string systemVersion();
};

}  // namespace orv
