#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace orv {

class OBKeychainManager;

// The device's identifier towards the cloud service: the keychain text "DeviceId" (not
// synchronised), made from DeviceInfo::deviceId() and stored there the first time, then kept
// for the process. A failed keychain write is logged by the keychain manager; the identifier
// is used for the process and stored again at the next start.
class OVDeviceInfoManager {
public:
    static constexpr const char* kDeviceIdKey = "DeviceId";

    explicit OVDeviceInfoManager(OBKeychainManager& keychainManager);

    // Never empty.
    std::string deviceId();

    OBKeychainManager& keychainManager() const { return keychainManager_; }

private:
    OBKeychainManager& keychainManager_;
    std::mutex mutex_;
    std::optional<std::string> cachedDeviceId_;
};

}  // namespace orv
