#pragma once

#include <memory>

namespace fnd {
class UbiquitousKeyValueStore;
class UserDefaults;
}  // namespace fnd

namespace orv {

class OVUserDefaults;

// The stores that hold the settings, named the same way everywhere:
// - the profile's settings file "SettingsData.plist", held by the open
//   profile's settings object (BaseSettingsHandler);
// - the inner store: OVUserDefaults, the app-wide settings file;
// - the outer store: the platform's standard defaults, the five values the
//   user edits in the platform's Settings application;
// - the iCloud key-value store: edition flags, budget periods and review
//   records mirrored between the user's devices;
// - the profile list's system record ("autoUpdateCurrency", "useiCloud"),
//   reached through SettingsEnvironment.
class SettingsStores {
public:
    static OVUserDefaults& inner();
    static fnd::UserDefaults& outer();
    static std::shared_ptr<fnd::UbiquitousKeyValueStore> keyValueStore();

    // Writes the inner store at once (every app-wide setter ends with it).
    static void synchronizeInner();
};

}  // namespace orv
