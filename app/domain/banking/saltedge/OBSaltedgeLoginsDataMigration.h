#pragma once

#include <memory>
#include <string>

namespace fnd {
class UbiquitousKeyValueStore;
}

namespace orv {

class OBLoginsDataManagerV2;
class OVCUser;
class OVUserDefaultsProtocol;
class UserAccountStore;

// Moves the direct Salt Edge connections an older form of the application remembered into the
// store of connection ids: a marker "Logined_<bank code>_<profile key>" in the settings store
// and the login id under "LoginId_Saltedge_<bank code>" in the iCloud key-value store become the
// connection key of the bank, the profile and the signed-in user. A profile key cut short is
// completed from the profile list (the last profile whose key contains it). The markers are
// removed afterwards, also those that could not be moved, so the migration runs once; the
// iCloud entries are only read.
class OBSaltedgeLoginsDataMigration {
public:
    OBSaltedgeLoginsDataMigration(
        std::shared_ptr<OBLoginsDataManagerV2> obLoginsDataManagerV2,
        std::shared_ptr<OVCUser> authorizedUser,
        std::shared_ptr<fnd::UbiquitousKeyValueStore> ubiquitousKeyValueStore,
        OVUserDefaultsProtocol& userDefaults, UserAccountStore& userAccountLogic);

    // Runs synchronously; only two log lines when there are no markers.
    void migrateIfNeeded();

private:
    // The full profile key of a marker's profile part; empty when none can be found.
    std::string fullProfileKey(const std::string& profileKey);

    std::shared_ptr<OBLoginsDataManagerV2> obLoginsDataManagerV2_;
    std::shared_ptr<OVCUser> authorizedUser_;
    std::shared_ptr<fnd::UbiquitousKeyValueStore> ubiquitousKeyValueStore_;
    OVUserDefaultsProtocol& userDefaults_;
    UserAccountStore& userAccountLogic_;
};

}  // namespace orv
