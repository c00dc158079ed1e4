#include "app/domain/banking/core/OBKeychainManager.h"

#include "app/core/foundation/log/OVLog.h"
#include "platform/foundation/Keychain.h"

namespace orv {

namespace keychain_manager_detail {

fnd::KeychainQuery queryFor(const std::string& identifier, bool sync) {
    fnd::KeychainQuery query;
    query.service = OBKeychainManager::kService;
    query.account = "Orvane_" + identifier;
    query.accessibility = fnd::Keychain::kAccessibleAfterFirstUnlock;
    if (sync) {
        query.synchronizable = true;
    }
    return query;
}

}  // namespace keychain_manager_detail

OBKeychainManager& OBKeychainManager::sharedManager() {
    static OBKeychainManager shared;
    return shared;
}

std::optional<std::string> OBKeychainManager::getStringByIdentifier(
    const std::optional<std::string>& identifier, bool sync) {
    if (!identifier) {
        return std::nullopt;
    }
    std::lock_guard lock(mutex_);
    const auto keychain = fnd::Keychain::defaultKeychain();
    auto read = keychain.copyPassword(keychain_manager_detail::queryFor(*identifier, sync));
    if (read.ok()) {
        return *read;
    }
    if (read.error().code != fnd::Keychain::kErrorItemNotFound) {
        const std::string code = std::to_string(read.error().code);
        OV_LOG_DEBUG("ERROR! Can't read key from keychain. " + code + ", " +
                     read.error().localizedDescription());
        OV_OB_LOG_INFO("Error read key from keychain " + code);
    }
    return std::nullopt;
}

bool OBKeychainManager::storeString(const std::optional<std::string>& string,
                                    const std::optional<std::string>& identifier, bool sync) {
    if (!identifier) {
        OV_LOG_INFO("OBKeychainManager: Try store string with nil identifier");
        return false;
    }
    if (!string) {
        OV_LOG_INFO("OBKeychainManager: Try store nil string with identifier " + *identifier);
        return false;
    }
    std::lock_guard lock(mutex_);
    auto keychain = fnd::Keychain::defaultKeychain();
    const auto query = keychain_manager_detail::queryFor(*identifier, sync);
    (void)keychain.deleteItems(query);
    const auto added = keychain.addItem(*string, query);
    if (added.ok() || added.error().code == fnd::Keychain::kErrorDuplicateItem) {
        return true;
    }
    const std::string code = std::to_string(added.error().code);
    OV_LOG_DEBUG("ERROR! Can't store  into keychain. " + code + ", " +
                 added.error().localizedDescription());
    OV_OB_LOG_INFO("Error store key into keychain " + code);
    return false;
}

}  // namespace orv
