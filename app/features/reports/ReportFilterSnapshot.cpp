/*
 * Copies the stored values of a list of settings keys into a dictionary, and later compares the
 * store with that copy key by key, so both calls need the same list.
 */
#include "app/features/reports/ReportFilterSnapshot.h"

#include "app/core/settings/BaseSettingsHandler.h"

namespace orv {

fnd::Value::Dictionary reportFilterSnapshot(const BaseSettingsHandler& store,
                                            const std::vector<const SettingsKeyDeclaration*>& keys) {
    fnd::Value::Dictionary snapshot;
    for (const auto* key : keys) {
        snapshot[key->name] = store.stored(*key);
    }
    return snapshot;
}

bool reportFilterChangedSince(const fnd::Value::Dictionary& snapshot,
                              const BaseSettingsHandler& store,
                              const std::vector<const SettingsKeyDeclaration*>& keys) {
    // Ends at the first difference. Entries of the snapshot that `keys` doesn't name are not
    // looked at, and an empty `keys` gives false.
    for (const auto* key : keys) {
        auto held = snapshot.find(key->name);
        const fnd::Value before = held == snapshot.end() ? fnd::Value() : held->second;
        if (!(before == store.stored(*key))) {
            return true;
        }
    }
    return false;
}

}  // namespace orv
