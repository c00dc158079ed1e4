#pragma once

#include "app/core/settings/SettingsKey.h"
#include "app/core/settings/SettingsStores.h"

// The keys, each declared once (see SettingsKey); all in the inner store.
// clang-format off
#define ORV_CLOUD_SERVICE_SETTINGS_KEYS(KEY)                                                        \
    /* The cloud-service sync switch; absent is off */                                             \
    KEY(kCloudSyncEnabled, bool, inner("OVCSync_enabled").byDefault(false))
// clang-format on

namespace orv {

// The app-wide setting of the cloud-service sync: its switch.
class CloudServiceSettings {
public:
    ORV_SETTINGS_KEYS(ORV_CLOUD_SERVICE_SETTINGS_KEYS)

    static constexpr const char* kCloudSyncEnabledKey = kCloudSyncEnabled.name;

    // "OVCSync_enabled"; the setter writes the settings file at once.
    static bool cloudSyncEnabled() { return SettingsStores::get(kCloudSyncEnabled); }
    static void setCloudSyncEnabled(bool enabled) { SettingsStores::set(kCloudSyncEnabled, enabled); }
};

}  // namespace orv
