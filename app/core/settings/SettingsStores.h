#pragma once

#include <memory>
#include <string>
#include <type_traits>

#include "app/core/settings/SettingsKey.h"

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

    // Writes the inner store at once (every app-wide setter ends with it); inside an
    // InnerWriteBatch of this thread, once at the batch's end instead.
    static void synchronizeInner();

    // While one lives on a thread, the inner store's writes asked on that thread wait for its
    // end, where one write (one synchronize) takes every change made meanwhile: values that
    // must reach the file together (the two sync switches) are never written one without the
    // other. Batches nest; the outermost one writes.
    class InnerWriteBatch {
    public:
        InnerWriteBatch();
        ~InnerWriteBatch();
        InnerWriteBatch(const InnerWriteBatch&) = delete;
        InnerWriteBatch& operator=(const InnerWriteBatch&) = delete;
    };

    // The value of a key outside the profile's file (the default while absent), and storing
    // one (none removes the key); with `fullName`, under that name (keys named at run time).
    // Keys of the profile's file go through its settings object (BaseSettingsHandler::get).
    template <typename T>
    static T get(const SettingsKey<T>& key) {
        return key.read(key.value());
    }
    template <typename T>
    static T get(const SettingsKey<T>& key, const std::string& fullName) {
        return key.read(key.value(fullName));
    }
    template <typename T>
    static void set(const SettingsKey<T>& key, const std::type_identity_t<T>& value) {
        key.set(key.write(value));
    }
    template <typename T>
    static void set(const SettingsKey<T>& key, const std::string& fullName,
                    const std::type_identity_t<T>& value) {
        key.set(key.write(value), fullName);
    }
};

}  // namespace orv
