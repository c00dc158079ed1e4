/*
 * Stores, reads, deletes and lists short texts as keychain items, each addressed by the service, a
 * prefixed account and a synchronisable flag. Single-item calls share one query builder, so an
 * item has to be read and removed with the flag it was stored with. A store deletes the old item
 * and adds the new one under one hold of the mutex, so a read through the same manager cannot fall
 * into the gap. The listing feeds the bulk read, which fetches each text by its identifier.
 */
#include "app/domain/banking/core/OBKeychainManager.h"

#include "app/core/foundation/log/OVLog.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Keychain.h"

namespace orv {

namespace keychain_manager_detail {

// The query as text for a log line: attributes only, never a stored text.
std::string describe(const fnd::KeychainQuery& query) {
    std::string text = "{service = " + query.service;
    if (query.account) {
        text += ", account = " + *query.account;
    }
    // An unset flag prints nothing while false prints 0, so the log tells the two apart.
    if (query.synchronizable) {
        text += std::string(", synchronizable = ") + (*query.synchronizable ? "1" : "0");
    }
    if (query.accessGroup) {
        text += ", accessGroup = " + *query.accessGroup;
    }
    if (query.accessibility) {
        text += ", accessible = " + *query.accessibility;
    }
    return text + "}";
}

}  // namespace keychain_manager_detail

using namespace keychain_manager_detail;

// The mutex belongs to the object, so only callers that share one manager, such as this one,
// exclude each other.
OBKeychainManager& OBKeychainManager::sharedManager() {
    static OBKeychainManager shared;
    return shared;
}

// "Token" becomes the account "Orvane_Token"; getAllKeys takes the prefix off again.
std::string OBKeychainManager::attrAccountForIdentifier(const std::string& identifier) {
    return kAccountPrefix + identifier;
}

std::string OBKeychainManager::accessGroup() {
    return fnd::Bundle::mainBundle().objectForInfoDictionaryKey(kAccessGroupKey).stringOr({});
}

fnd::KeychainQuery OBKeychainManager::queryFor(const std::string& identifier, bool sync) const {
    fnd::KeychainQuery query;
    query.service = kService;
    query.account = attrAccountForIdentifier(identifier);
    query.accessibility = fnd::Keychain::kAccessibleAfterFirstUnlock;
    // As on the platform, a query that does not ask for synchronisable items finds only the
    // others.
    query.synchronizable = sync;
    // Local items are stored and searched without an access group; only synchronisable ones carry
    // it.
    if (sync) {
        query.accessGroup = accessGroup();
    }
    return query;
}

std::optional<std::string> OBKeychainManager::getStringByIdentifier(
    const std::optional<std::string>& identifier, bool sync) {
    if (!identifier) {
        return std::nullopt;
    }
    // Without the lock a read could land between the delete and the add of storeString and report
    // a missing item.
    std::lock_guard lock(mutex_);
    const auto keychain = fnd::Keychain::defaultKeychain();
    auto read = keychain.copyPassword(queryFor(*identifier, sync));
    if (read.ok()) {
        return *read;
    }
    if (read.error().code != fnd::Keychain::kErrorItemNotFound) {
        // The identifier goes into the debug line only; the other line carries just the error
        // code.
        const std::string code = std::to_string(read.error().code);
        OV_LOG_DEBUG("ERROR! Can't read key from keychain. " + code + ", " + *identifier);
        OV_OB_LOG_INFO("Error read key from keychain " + code);
    }
    return std::nullopt;
}

bool OBKeychainManager::storeString(const std::optional<std::string>& string,
                                    const std::optional<std::string>& identifier, bool sync) {
    // Both refusals come before the delete below, so a call with nothing to store leaves the old
    // item alone.
    if (!identifier) {
        OV_LOG_INFO("OBKeychainManager: Try store string with nil identifier");
        return false;
    }
    if (!string) {
        OV_LOG_INFO("OBKeychainManager: Try store nil string with identifier " + *identifier);
        return false;
    }
    std::lock_guard lock(mutex_);
    // An item already present would make the add fail as a duplicate, so it goes first. The call
    // locks mutex_ again on the same thread, which a plain mutex would not allow.
    removeStringByIdentifier(identifier, sync);
    auto keychain = fnd::Keychain::defaultKeychain();
    const auto added = keychain.addItem(*string, queryFor(*identifier, sync));
    if (added.ok() || added.error().code == fnd::Keychain::kErrorDuplicateItem) {
        return true;
    }
    const std::string code = std::to_string(added.error().code);
    OV_LOG_DEBUG("ERROR! Can't store  into keychain. " + code + ", " + *identifier);
    OV_OB_LOG_INFO("Error store key into keychain " + code);
    return false;
}

void OBKeychainManager::removeStringByIdentifier(const std::optional<std::string>& identifier,
                                                 bool sync) {
    if (!identifier) {
        return;
    }
    std::lock_guard lock(mutex_);
    auto keychain = fnd::Keychain::defaultKeychain();
    auto query = queryFor(*identifier, sync);
    auto deleted = keychain.deleteItems(query);
    // Only a not-found leads to the second try; another error stays in `deleted` and goes straight
    // to the log below.
    if (!deleted.ok() && deleted.error().code == fnd::Keychain::kErrorItemNotFound) {
        // Items stored with another accessibility are found without it.
        query.accessibility.reset();
        deleted = keychain.deleteItems(query);
    }
    // Not found after both tries means there was nothing to delete, which is a normal outcome.
    if (!deleted.ok() && deleted.error().code != fnd::Keychain::kErrorItemNotFound) {
        const std::string code = std::to_string(deleted.error().code);
        OV_LOG_DEBUG("ERROR! Can't delete from keychain. " + code + ", " + *identifier + ", " +
                     describe(query));
        OV_OB_LOG_INFO("Error delete key from keychain " + code);
    }
}

std::vector<std::string> OBKeychainManager::getAllKeys() {
    // No account is set, so the query covers all synchronisable items of the service in the access
    // group.
    fnd::KeychainQuery query;
    query.service = kService;
    query.synchronizable = true;
    query.accessGroup = accessGroup();
    // The keychain here keeps generic passwords only, the first of the platform's item classes
    // that a listing walks.
    const auto listed = fnd::Keychain::defaultKeychain().attributesForQuery(query);
    std::vector<std::string> identifiers;
    // A failed listing looks the same to the caller as an empty one.
    if (!listed.ok()) {
        return identifiers;
    }
    const std::string prefix = kAccountPrefix;
    for (const auto& item : *listed) {
        std::string identifier = item.account;
        // Takes out every occurrence of the prefix, not just the first: "Orvane_Orvane_Twice"
        // becomes "Orvane_Twice" and then "Twice". The search resumes at the same position because
        // the erase moves the following text there.
        for (size_t at = identifier.find(prefix); at != std::string::npos;
             at = identifier.find(prefix, at)) {
            identifier.erase(at, prefix.size());
        }
        identifiers.push_back(std::move(identifier));
    }
    return identifiers;
}

std::map<std::string, std::string> OBKeychainManager::getAllValues() {
    std::map<std::string, std::string> values;
    for (const auto& identifier : getAllKeys()) {
        // The listing names synchronisable items only, so an identifier without "Secret" is looked
        // up among the local items and usually finds none.
        const bool sync = identifier.find("Secret") != std::string::npos;
        // An item deleted since the listing was made is simply left out.
        if (auto text = getStringByIdentifier(identifier, sync)) {
            values.emplace(identifier, std::move(*text));
        }
    }
    return values;
}

}  // namespace orv
