#include "app/core/settings/SettingsStores.h"

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "platform/foundation/UbiquitousKeyValueStore.h"
#include "platform/foundation/UserDefaults.h"

namespace orv {

OVUserDefaults& SettingsStores::inner() {
    return OVUserDefaults::standardUserDefaults();
}

fnd::UserDefaults& SettingsStores::outer() {
    return fnd::UserDefaults::standardUserDefaults();
}

std::shared_ptr<fnd::UbiquitousKeyValueStore> SettingsStores::keyValueStore() {
    return fnd::UbiquitousKeyValueStore::defaultStore();
}

void SettingsStores::synchronizeInner() {
    inner().synchronize();
}

}  // namespace orv
