/*
 * Turns remembered Salt Edge login ids into connection ids keyed by bank, profile and user.
 * migrateIfNeeded collects the marker keys and the login id keys, pairs them by bank code, has
 * fullProfileKey complete the profile part and writes through the logins manager's store. The
 * markers go last, so a run cut off before that finds them again and writes the same keys once
 * more.
 */
#include "app/domain/banking/saltedge/OBSaltedgeLoginsDataMigration.h"

#include <vector>

#include "app/core/foundation/log/OVLogServiceFacade.h"
#include "app/core/foundation/prefs/OVUserDefaultsProtocol.h"
#include "app/core/storage/UserAccountStore.h"
#include "app/domain/banking/providers/OBLoginsDataManagerV2.h"
#include "app/domain/sync/cloud/store/OVCUser.h"
#include "platform/foundation/RegularExpression.h"
#include "platform/foundation/UbiquitousKeyValueStore.h"

namespace orv {

namespace {

constexpr const char* kMethod = "migrateIfNeeded()";
constexpr const char* kMarker = "Logined";
constexpr const char* kLoginIdKey = "LoginId";
constexpr const char* kLoginIdPrefix = "LoginId_Saltedge_";
// The pattern is not anchored, so it also matches inside a longer text.
constexpr const char* kProfileKeyPattern =
    "[A-F0-9]{8}-[A-F0-9]{4}-[A-F0-9]{4}-[A-F0-9]{4}-[A-F0-9]{12}";

std::string removingAll(std::string text, const std::string& part) {
    // An empty part is found at the same place each time, so without this return the loop below
    // would never end.
    if (part.empty()) {
        return text;
    }
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at)) {
        text.erase(at, part.size());
    }
    return text;
}

// Matches the part anywhere in the key and with its case, so "Logined" does not pick up "LoginId_"
// keys. The keys are copied out, which lets the caller remove entries while walking the result.
std::vector<std::string> keysContaining(const fnd::Value::Dictionary& snapshot,
                                        const std::string& part) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : snapshot) {
        if (key.find(part) != std::string::npos) {
            keys.push_back(key);
        }
    }
    return keys;
}

std::string listText(const std::vector<std::string>& keys) {
    std::string text = "(";
    for (size_t i = 0; i < keys.size(); ++i) {
        text += (i ? ", " : "") + keys[i];
    }
    return text + ")";
}

void info(const std::string& text) {
    OVLogServiceFacade::obLogInfoWithMethodName(kMethod, __LINE__, text);
}
void warn(const std::string& text) {
    OVLogServiceFacade::obLogWarnWithMethodName(kMethod, __LINE__, text);
}

}  // namespace

// The settings and the profile list are kept as references and must outlive this object.
OBSaltedgeLoginsDataMigration::OBSaltedgeLoginsDataMigration(
    std::shared_ptr<OBLoginsDataManagerV2> obLoginsDataManagerV2,
    std::shared_ptr<OVCUser> authorizedUser,
    std::shared_ptr<fnd::UbiquitousKeyValueStore> ubiquitousKeyValueStore,
    OVUserDefaultsProtocol& userDefaults, UserAccountStore& userAccountLogic)
    : obLoginsDataManagerV2_(std::move(obLoginsDataManagerV2)),
      authorizedUser_(std::move(authorizedUser)),
      ubiquitousKeyValueStore_(std::move(ubiquitousKeyValueStore)),
      userDefaults_(userDefaults),
      userAccountLogic_(userAccountLogic) {}

void OBSaltedgeLoginsDataMigration::migrateIfNeeded() {
    info(
        "OBSaltedgeLoginsDataMigration: Check needs migrate online banking connections from old "
        "format");
    const auto markers = keysContaining(userDefaults_.dictionaryRepresentation(), kMarker);
    if (markers.empty()) {
        OVLogServiceFacade::logInfoWithMethodName(
            kMethod, __LINE__, "OBSaltedgeLoginsDataMigration: No data to migrate!");
        return;
    }
    // Without an iCloud store this list is empty: nothing is moved, yet the markers are still
    // removed below. The loop uses the store pointer unchecked because it is entered only with
    // keys read from that store.
    const auto loginIdKeys =
        ubiquitousKeyValueStore_
            ? keysContaining(ubiquitousKeyValueStore_->dictionaryRepresentation(), kLoginIdKey)
            : std::vector<std::string>{};
    OVLogServiceFacade::logInfoWithMethodName(
        kMethod, __LINE__,
        "OBSaltedgeLoginsDataMigration: OB Logined keys: " + listText(markers) +
            " \nloginId Keys: " + listText(loginIdKeys));
    const std::string userId = authorizedUser_ ? authorizedUser_->userId().value_or("") : "";
    for (const auto& loginIdKey : loginIdKeys) {
        // "LoginId_Saltedge_bank_a" gives "bank_a". The bare prefix gives an empty code, which
        // would be found in every marker, so it is skipped.
        const std::string bankCode = removingAll(loginIdKey, kLoginIdPrefix);
        if (bankCode.empty()) {
            warn(
                "OBSaltedgeLoginsDataMigration: Can't retrive bank code from 'login id key'! (key "
                "= " +
                loginIdKey + ")");
            continue;
        }
        info("OBSaltedgeLoginsDataMigration: bank code = " + bankCode);
        for (const auto& marker : markers) {
            if (marker.find(bankCode) == std::string::npos) {
                continue;
            }
            // For bank_a, "Logined_bank_a_5555" leaves "5555", which fullProfileKey completes or
            // answers with an empty key.
            const std::string profileKey =
                fullProfileKey(removingAll(marker, std::string(kMarker) + "_" + bankCode + "_"));
            if (profileKey.empty()) {
                continue;
            }
            // Only text is taken as a login id; a number under the key leads to a warning and the
            // marker is not moved.
            const auto loginId = ubiquitousKeyValueStore_->objectForKey(loginIdKey);
            if (!loginId.isString()) {
                warn("OBSaltedgeLoginsDataMigration: Can't retrive 'loginId'! (key = " +
                     loginIdKey + ")");
                continue;
            }
            info("OBSaltedgeLoginsDataMigration: Save login id = '" + *loginId.string() +
                 "' for bank code '" + bankCode + "', profilePK = '" + profileKey +
                 "'! (key = " + loginIdKey + ")");
            auto& store = obLoginsDataManagerV2_->userDefaults();
            store.setObject(loginId,
                            obLoginsDataManagerV2_->connectionKey(bankCode, profileKey, userId));
            store.synchronize();
        }
    }
    info("OBSaltedgeLoginsDataMigration: Remove all 'logined keys' from user defaults");
    // Walks the list taken at the start, so markers without a matching login id go too.
    for (const auto& marker : markers) {
        userDefaults_.removeObjectForKey(marker);
    }
    userDefaults_.synchronize();
}

std::string OBSaltedgeLoginsDataMigration::fullProfileKey(const std::string& profileKey) {
    static const auto pattern =
        fnd::RegularExpression::regularExpressionWithPattern(kProfileKeyPattern);
    if (pattern.ok() && pattern.value().firstMatchIn(profileKey).found()) {
        return profileKey;
    }
    warn("OBSaltedgeLoginsDataMigration: Profile PK is cut! (pk = " + profileKey +
         "). Find matches in all profiles!");
    std::string candidate;
    for (const auto& profile : userAccountLogic_.allAccountForList()) {
        // An empty part would be found in every primary key and so pick the last profile, hence
        // the check.
        if (profile && !profileKey.empty() &&
            profile->primaryKey().find(profileKey) != std::string::npos) {
            // There is no break, so a later match replaces an earlier one: with "5555" in the keys
            // of the first and second profile, the second is returned.
            candidate = profile->primaryKey();
        }
    }
    if (candidate.empty()) {
        warn("OBSaltedgeLoginsDataMigration: Can't find full profile pk! Skip.");
    }
    return candidate;
}

}  // namespace orv
