#include "app/domain/sync/cloud/engine/OVKestrixUserIdHelper.h"

#include "app/core/settings/CloudServiceSettings.h"
#include "platform/foundation/UUID.h"

namespace orv {

std::string OVKestrixUserIdHelper::KestrixUserId() {
    std::lock_guard lock(mutex_);
    if (auto stored = CloudServiceSettings::kestrixUserId(); stored && !stored->empty()) {
        return *stored;
    }
    const std::string made = fnd::makeUUIDString();
    CloudServiceSettings::setKestrixUserId(made);
    return made;
}

bool OVKestrixUserIdHelper::hasChangesForOVCUserId(const std::optional<std::string>& cloudUserId) {
    if (!cloudUserId || cloudUserId->empty()) {
        return false;
    }
    const auto synced = CloudServiceSettings::syncedKestrixUserId(*cloudUserId);
    return !synced || *synced != KestrixUserId();
}

void OVKestrixUserIdHelper::saveSyncedKestrixUserIdWithOVCUserId(
    const std::optional<std::string>& cloudUserId) {
    if (!cloudUserId || cloudUserId->empty()) {
        return;
    }
    CloudServiceSettings::setSyncedKestrixUserId(KestrixUserId(), *cloudUserId);
}

}  // namespace orv
