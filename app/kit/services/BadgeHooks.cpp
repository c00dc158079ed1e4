/*
 * Keeps the registrations in function-local statics, built on first use, so start-up code may
 * register in whatever order it runs. The hooks are handed out by reference without a lock, while
 * the sync source is swapped and copied under a mutex.
 */
#include "app/kit/services/BadgeHooks.h"

#include <mutex>
#include <utility>

namespace orv {

BadgeHooks& BadgeHooks::shared() {
    static BadgeHooks hooks;
    return hooks;
}

void BadgeHooks::reset() {
    // Assigns in place, so references obtained from shared() stay valid and see the emptied hooks.
    shared() = BadgeHooks();
}

namespace badge_sync_service {

std::mutex& sourceMutex() {
    static std::mutex mutex;
    return mutex;
}

std::function<int64_t()>& source() {
    static std::function<int64_t()> serviceType;
    return serviceType;
}

}  // namespace badge_sync_service

void BadgeSyncService::setSource(std::function<int64_t()> serviceType) {
    std::lock_guard lock(badge_sync_service::sourceMutex());
    badge_sync_service::source() = std::move(serviceType);
}

int64_t BadgeSyncService::serviceType() {
    std::function<int64_t()> serviceType;
    {
        std::lock_guard lock(badge_sync_service::sourceMutex());
        // The copy keeps the callable alive if setSource() replaces it during the call.
        serviceType = badge_sync_service::source();
    }
    // Asked outside the lock: the source reads hooks of its own.
    return serviceType ? serviceType() : 0;
}

}  // namespace orv
