/*
 * Builds the settings keys for connection ids and preferred banks, and reads, writes and removes
 * the values under them. Single ids are reached by their exact key, while bulk removals go through
 * removeKeys, which tests each key of a snapshot against a caller's condition. The preferred banks
 * are one list per profile, changed by reading it whole, appending and writing it back. The object
 * keeps no copy of what it stores, so each read goes to the settings.
 */
#include "app/domain/banking/providers/OBLoginsDataManagerV2.h"

#include <algorithm>

#include "app/core/foundation/prefs/OVUserDefaultsProtocol.h"

namespace orv {

OBLoginsDataManagerV2::OBLoginsDataManagerV2(OVUserDefaultsProtocol& userDefaults,
                                             std::string providerSourceName)
    : userDefaults_(userDefaults), providerSourceName_(std::move(providerSourceName)) {}

std::string OBLoginsDataManagerV2::connectionKey(const std::string& bankCode,
                                                 const std::string& profilePrimaryKey,
                                                 const std::string& userId) const {
    // With source "Saltedge", bank "bank_a", profile "P1" and user "u1" this gives
    // "Connection_Saltedge_bank_a_P1_u1". An empty user still leaves the last underscore, which
    // makes the result a prefix of the keys of that bank and profile for every user.
    return "Connection_" + providerSourceName_ + "_" + bankCode + "_" + profilePrimaryKey + "_" + userId;
}

std::string OBLoginsDataManagerV2::preferredBankKey(const std::string& profilePrimaryKey) const {
    return "PrefferedBank_" + providerSourceName_ + "_" + profilePrimaryKey + "_";
}

void OBLoginsDataManagerV2::saveConnectionId(const std::optional<std::string>& connectionId,
                                             const std::string& bankCode,
                                             const std::string& profilePrimaryKey,
                                             const std::string& userId) {
    const std::string key = connectionKey(bankCode, profilePrimaryKey, userId);
    if (connectionId) {
        userDefaults_.setObject(fnd::Value(*connectionId), key);
    } else {
        userDefaults_.removeObjectForKey(key);
    }
    userDefaults_.synchronize();
}

std::optional<std::string> OBLoginsDataManagerV2::connectionId(const std::string& bankCode,
                                                               const std::string& profilePrimaryKey,
                                                               const std::string& userId) const {
    const fnd::Value stored = userDefaults_.objectForKey(connectionKey(bankCode, profilePrimaryKey, userId));
    if (!stored.isString()) {
        return std::nullopt;
    }
    // Copied out, because the text belongs to the local value that ends with this call.
    return *stored.string();
}

template <typename Selects>
void OBLoginsDataManagerV2::removeKeys(Selects selects) {
    // Iterating a snapshot keeps the loop valid while keys are removed from the store itself.
    const fnd::Value::Dictionary snapshot = userDefaults_.dictionaryRepresentation();
    for (const auto& [key, value] : snapshot) {
        if (selects(key)) {
            userDefaults_.removeObjectForKey(key);
        }
    }
    userDefaults_.synchronize();
}

void OBLoginsDataManagerV2::removeProviderConnectionIds(const std::string& profilePrimaryKey) {
    // The closing underscore keeps sources apart whose names begin alike: "Connection_Saltedge_"
    // does not occur in "Connection_SaltedgePartners_bank_a_P1_u1".
    const std::string prefix = "Connection_" + providerSourceName_ + "_";
    removeKeys([&](const std::string& key) {
        return key.find(prefix) != std::string::npos &&
               key.find(profilePrimaryKey) != std::string::npos;
    });
}

void OBLoginsDataManagerV2::removeConnectionIds(const std::string& bankCode,
                                                const std::string& profilePrimaryKey,
                                                const std::string& userId) {
    const std::string wanted = connectionKey(bankCode, profilePrimaryKey, userId);
    removeKeys([&](const std::string& key) { return key.find(wanted) != std::string::npos; });
}

std::vector<std::string> OBLoginsDataManagerV2::preferredBankCodes(
    const std::string& profilePrimaryKey) const {
    const fnd::Value stored = userDefaults_.objectForKey(preferredBankKey(profilePrimaryKey));
    // Null for a missing value as well as for one that is not an array. The pointer refers into
    // the local value, which has to stay alive through the loop.
    const fnd::Value::Array* items = stored.array();
    if (items == nullptr) {
        return {};
    }
    std::vector<std::string> codes;
    for (const fnd::Value& item : *items) {
        // One item of another type discards the codes gathered so far: a list of "b1" and the
        // number 2 reads as empty, not as "b1".
        if (!item.isString()) {
            return {};
        }
        codes.push_back(*item.string());
    }
    return codes;
}

void OBLoginsDataManagerV2::addPreferredBank(const std::string& bankCode,
                                             const std::string& profilePrimaryKey) {
    std::vector<std::string> codes = preferredBankCodes(profilePrimaryKey);
    // A listed code keeps its place: adding b2, b1 and b2 again leaves b2, b1.
    if (std::find(codes.begin(), codes.end(), bankCode) == codes.end()) {
        codes.push_back(bankCode);
    }
    // An unreadable stored value came back as an empty list above, so this write replaces it with
    // a list of just the new code.
    userDefaults_.setObject(fnd::Value(fnd::Value::Array(codes.begin(), codes.end())),
                            preferredBankKey(profilePrimaryKey));
    userDefaults_.synchronize();
}

}  // namespace orv
