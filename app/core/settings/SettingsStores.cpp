#include "app/core/settings/SettingsStores.h"

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/foundation/prefs/StandardDefaultsWrites.h"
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
    synchronizeStandardDefaults();
}

// The store's own batch, which every writer of the inner store shares (the accounts' sums too).
SettingsStores::InnerWriteBatch::InnerWriteBatch() {
    beginStandardDefaultsBatch();
}

SettingsStores::InnerWriteBatch::~InnerWriteBatch() {
    endStandardDefaultsBatch();
}

}  // namespace orv
