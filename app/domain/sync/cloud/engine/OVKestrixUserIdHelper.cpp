/*
 * Picks the user id in a fixed order: the online-banking id from the cache or the key-value store,
 * then the device id in the settings, which is made if absent. The public methods take the lock
 * and call the Locked ones, which expect it to be held. Two kinds of setting record what was sent:
 * one entry for each cloud user with the id, and one naming the user saved last, which
 * cleanLastValue follows to the entry it removes.
 */
#include "app/domain/sync/cloud/engine/OVKestrixUserIdHelper.h"

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/UbiquitousKeyValueStore.h"

namespace orv {

OVKestrixUserIdHelper::OVKestrixUserIdHelper(std::shared_ptr<fnd::UbiquitousKeyValueStore> ubiquitousKeyValueStore,
                                             OVUserDefaultsProtocol* defaults)
    : store_(std::move(ubiquitousKeyValueStore)),
      defaults_(defaults != nullptr ? *defaults : OVUserDefaults::standardUserDefaults()) {}

std::optional<std::string> OVKestrixUserIdHelper::onlineBankingIdLocked() {
    if (!cachedOnlineBankingId_ && store_) {
        // A missing value stays none and is read again next time.
        const auto read = store_->stringForKey(kOnlineBankingIdKey);
        // Only a non-empty value is cached, and from then on the store is not asked again for the
        // helper's lifetime.
        if (read && !read->empty()) cachedOnlineBankingId_ = read;
    }
    OV_LOG_DEBUG("OVKestrixUserIdHelper: onlineBankingId = " + cachedOnlineBankingId_.value_or("(none)"));
    return cachedOnlineBankingId_;
}

std::string OVKestrixUserIdHelper::kestrixUserIdLocked() {
    std::string id = onlineBankingIdLocked().value_or("");
    if (id.empty()) {
        id = defaults_.stringForKey(kKestrixDeviceIdKey).value_or("");
        if (id.empty()) {
            // Made only when neither source has an id, and written before it is returned, so that
            // the next call and the next start find it.
            id = fnd::makeUUIDString();
            defaults_.setObject(fnd::Value(id), kKestrixDeviceIdKey);
            defaults_.synchronize();
        }
    }
    OV_LOG_DEBUG("OVKestrixUserIdHelper: KestrixUserId = " + id);
    return id;
}

std::string OVKestrixUserIdHelper::KestrixUserId() {
    std::lock_guard lock(mutex_);
    return kestrixUserIdLocked();
}

std::optional<std::string> OVKestrixUserIdHelper::onlineBankingId() {
    std::lock_guard lock(mutex_);
    return onlineBankingIdLocked();
}

bool OVKestrixUserIdHelper::hasChangesForOVCUserId(const std::string& ovcUserId) {
    std::lock_guard lock(mutex_);
    OV_LOG_DEBUG("OVKestrixUserIdHelper: Has changes for ovcUserId = " + ovcUserId + "?");
    if (ovcUserId.empty()) return false;
    const auto last = defaults_.stringForKey(std::string(kLastSyncedKeyPrefix) + ovcUserId);
    OV_LOG_DEBUG("OVKestrixUserIdHelper: LastKestrixUserIdISynced = " + last.value_or("(none)"));
    // With no entry the id is not worked out at all, so this question alone then makes no device
    // id.
    const bool changes = !last || *last != kestrixUserIdLocked();
    OV_LOG_DEBUG(std::string("OVKestrixUserIdHelper: Has changes = ") + (changes ? "1" : "0"));
    return changes;
}

void OVKestrixUserIdHelper::saveSyncedKestrixUserIdWithOVCUserId(const std::string& ovcUserId) {
    std::lock_guard lock(mutex_);
    if (ovcUserId.empty()) return;
    const std::string id = kestrixUserIdLocked();
    defaults_.setObject(fnd::Value(id), std::string(kLastSyncedKeyPrefix) + ovcUserId);
    // Each save overwrites this name, while the entries of earlier users stay.
    defaults_.setObject(fnd::Value(ovcUserId), kOVCUserIdKey);
    defaults_.synchronize();
    OV_LOG_DEBUG("OVKestrixUserIdHelper: Save synced KestrixUserId = " + id + " for ovcUserId = " + ovcUserId);
}

void OVKestrixUserIdHelper::cleanLastValue() {
    std::lock_guard lock(mutex_);
    // The name leads to the entry, so it is read first and removed last.
    const auto ovcUserId = defaults_.stringForKey(kOVCUserIdKey);
    if (!ovcUserId) return;
    defaults_.removeObjectForKey(std::string(kLastSyncedKeyPrefix) + *ovcUserId);
    defaults_.removeObjectForKey(kOVCUserIdKey);
    defaults_.synchronize();
    OV_LOG_DEBUG("OVKestrixUserIdHelper: Clean last synced ovcUserId = " + *ovcUserId);
}

}  // namespace orv
