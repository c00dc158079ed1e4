#pragma once

#include <optional>
#include <string>

#include "app/core/settings/SettingsKey.h"
#include "app/core/settings/SettingsStores.h"
#include "platform/foundation/Value.h"

// The keys, each declared once (see SettingsKey); all in the inner store.
// clang-format off
#define ORV_CLOUD_SERVICE_SETTINGS_KEYS(KEY)                                                        \
    /* The cloud-service sync switch; absent is off */                                             \
    KEY(kCloudSyncEnabled, bool, inner("OVCSync_enabled").byDefault(false))                         \
    /* The maker-side user id, made once */                                                         \
    KEY(kKestrixUserId, std::optional<std::string>, inner("KestrixUserId"))                          \
    /* Per cloud user id, the maker-side id last synchronised for it */                           \
    KEY(kSyncedKestrixUserIds, fnd::Value, inner("SyncedKestrixUserIdsByOVCUserId"))
// clang-format on

namespace orv {

// The app-wide settings of the cloud-service sync: its switch, the maker-side user id and the
// ids recorded as synchronised per cloud user.
class CloudServiceSettings {
public:
    ORV_SETTINGS_KEYS(ORV_CLOUD_SERVICE_SETTINGS_KEYS)

    static constexpr const char* kCloudSyncEnabledKey = kCloudSyncEnabled.name;
    static constexpr const char* kKestrixUserIdKey = kKestrixUserId.name;

    // "OVCSync_enabled"; the setter writes the settings file at once.
    static bool cloudSyncEnabled() { return SettingsStores::get(kCloudSyncEnabled); }
    static void setCloudSyncEnabled(bool enabled) { SettingsStores::set(kCloudSyncEnabled, enabled); }

    static std::optional<std::string> kestrixUserId() { return SettingsStores::get(kKestrixUserId); }
    static void setKestrixUserId(const std::optional<std::string>& id) {
        SettingsStores::set(kKestrixUserId, id);
    }
    // The maker-side id recorded as synchronised for the cloud user, none when none was.
    static std::optional<std::string> syncedKestrixUserId(const std::string& cloudUserId);
    static void setSyncedKestrixUserId(const std::string& kestrixUserId,
                                       const std::string& cloudUserId);
};

}  // namespace orv
