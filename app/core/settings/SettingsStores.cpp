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

namespace settings_stores_detail {

// The open batches of this thread, and whether a write was asked inside them.
struct InnerBatchState {
    int depth = 0;
    bool writeAsked = false;
};

InnerBatchState& innerBatchState() {
    thread_local InnerBatchState state;
    return state;
}

}  // namespace settings_stores_detail

void SettingsStores::synchronizeInner() {
    auto& batch = settings_stores_detail::innerBatchState();
    if (batch.depth > 0) {
        batch.writeAsked = true;
        return;
    }
    inner().synchronize();
}

SettingsStores::InnerWriteBatch::InnerWriteBatch() {
    ++settings_stores_detail::innerBatchState().depth;
}

SettingsStores::InnerWriteBatch::~InnerWriteBatch() {
    auto& batch = settings_stores_detail::innerBatchState();
    if (--batch.depth > 0 || !batch.writeAsked) {
        return;
    }
    batch.writeAsked = false;
    inner().synchronize();
}

}  // namespace orv
