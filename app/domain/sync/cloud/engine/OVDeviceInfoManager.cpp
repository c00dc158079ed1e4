/*
 * Looks for the identifier in the member cache, then the keychain, then DeviceInfo, all under one
 * lock, so that simultaneous first calls on one manager agree on a single value.
 */
#include "app/domain/sync/cloud/engine/OVDeviceInfoManager.h"

#include "app/domain/banking/core/OBKeychainManager.h"
#include "app/domain/sync/cloud/engine/DeviceInfo.h"

namespace orv {

OVDeviceInfoManager::OVDeviceInfoManager(OBKeychainManager& keychainManager)
    : keychainManager_(keychainManager) {}

std::string OVDeviceInfoManager::deviceId() {
    std::lock_guard lock(mutex_);
    if (cachedDeviceId_) {
        return *cachedDeviceId_;
    }
    std::optional<std::string> stored = keychainManager_.getStringByIdentifier(kDeviceIdKey, false);
    // An empty stored text counts as missing and is replaced.
    if (!stored || stored->empty()) {
        stored = DeviceInfo::deviceId();
        keychainManager_.storeString(*stored, std::string(kDeviceIdKey), false);
    }
    cachedDeviceId_ = stored;
    return *stored;
}

}  // namespace orv
