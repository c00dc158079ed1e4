/*
 * Stores the registered hooks as one value, copied in and out under a mutex. The lock covers a
 * single call and not a copy, change and store sequence, so layers must register one after
 * another.
 */
#include "app/core/storage/ProfileDatabaseHooks.h"

#include <mutex>
#include <utility>

namespace orv {
namespace {

std::mutex& hooksMutex() {
    static std::mutex mutex;
    return mutex;
}

ProfileDatabaseHooks& registeredHooks() {
    static ProfileDatabaseHooks hooks;
    return hooks;
}

}  // namespace

ProfileDatabaseHooks ProfileDatabaseHooks::current() {
    std::lock_guard<std::mutex> guard(hooksMutex());
    return registeredHooks();
}

void ProfileDatabaseHooks::setCurrent(ProfileDatabaseHooks hooks) {
    std::lock_guard<std::mutex> guard(hooksMutex());
    registeredHooks() = std::move(hooks);
}

}  // namespace orv
