/*
 * Maps user ids to shared users under one mutex that each method holds for its whole map access.
 */
#include "app/domain/sync/cloud/store/OVCUsersCache.h"

namespace orv {

std::shared_ptr<OVCUser> OVCUsersCache::objectForKey(const std::string& userId) const {
    std::lock_guard lock(mutex_);
    auto found = users_.find(userId);
    return found != users_.end() ? found->second : nullptr;
}

void OVCUsersCache::setObject(const std::shared_ptr<OVCUser>& user, const std::string& userId) {
    // A null user is ignored: it neither replaces nor removes an entry already held under this id.
    if (!user) {
        return;
    }
    std::lock_guard lock(mutex_);
    users_[userId] = user;
}

void OVCUsersCache::removeObjectForKey(const std::string& userId) {
    std::lock_guard lock(mutex_);
    users_.erase(userId);
}

void OVCUsersCache::removeAllObjects() {
    std::lock_guard lock(mutex_);
    users_.clear();
}

}  // namespace orv
