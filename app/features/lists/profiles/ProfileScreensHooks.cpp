/*
 * Keeps one process-wide set of hooks behind a mutex; shared() returns a copy, so callers run
 * hooks without holding the lock and a later setShared() leaves their copy unchanged.
 */
#include "app/features/lists/profiles/ProfileScreensHooks.h"

#include <mutex>

namespace orv {
namespace {

std::mutex& hooksMutex() {
    static std::mutex mutex;
    return mutex;
}

ProfileScreensHooks& registeredHooks() {
    static ProfileScreensHooks hooks;
    return hooks;
}

}  // namespace

ProfileScreensHooks ProfileScreensHooks::shared() {
    std::lock_guard lock(hooksMutex());
    return registeredHooks();
}

void ProfileScreensHooks::setShared(ProfileScreensHooks hooks) {
    std::lock_guard lock(hooksMutex());
    registeredHooks() = std::move(hooks);
}

}  // namespace orv
