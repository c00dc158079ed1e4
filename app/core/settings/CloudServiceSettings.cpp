/*
 * Keeps a dictionary from cloud user ids to Kestrix user ids under one settings key. Lookups
 * answer none when the dictionary or the entry is absent or of another type; the setter copies the
 * dictionary, changes one entry and stores it whole.
 */
#include "app/core/settings/CloudServiceSettings.h"

#include <mutex>

namespace orv {
namespace cloud_service_settings {

// Serialises the read-modify-write of the synchronised ids.
std::mutex& syncedIdsMutex() {
    // Created on first use, which the language makes thread-safe.
    static std::mutex mutex;
    return mutex;
}

}  // namespace cloud_service_settings

std::optional<std::string> CloudServiceSettings::syncedKestrixUserId(
    const std::string& cloudUserId) {
    const fnd::Value stored = SettingsStores::get(kSyncedKestrixUserIds);
    if (!stored.isDictionary()) {
        return std::nullopt;
    }
    const auto& ids = *stored.dictionary();
    const auto found = ids.find(cloudUserId);
    if (found == ids.end() || !found->second.isString()) {
        return std::nullopt;
    }
    return *found->second.string();
}

void CloudServiceSettings::setSyncedKestrixUserId(const std::string& kestrixUserId,
                                                  const std::string& cloudUserId) {
    // Held from read to write; otherwise two threads adding different ids could start from the
    // same copy and one id would be lost.
    std::lock_guard lock(cloud_service_settings::syncedIdsMutex());
    const fnd::Value stored = SettingsStores::get(kSyncedKestrixUserIds);
    // A stored value that is not a dictionary is replaced by a new one.
    fnd::Value::Dictionary ids = stored.isDictionary() ? *stored.dictionary()
                                                        : fnd::Value::Dictionary{};
    ids[cloudUserId] = fnd::Value(kestrixUserId);
    SettingsStores::set(kSyncedKestrixUserIds, fnd::Value(std::move(ids)));
}

}  // namespace orv
