/*
 * Keeps one process-wide set of hooks behind a mutex; readers get a copy, so a hook is called
 * after the lock is released, and a later replacement leaves copies already taken intact.
 */
#include "app/domain/ledger/accounts/ProfileStoreHooks.h"

#include <mutex>

namespace orv {

namespace profile_store_hooks {

struct Registered {
    std::mutex mutex;
    ProfileStoreHooks hooks;
};

Registered& registered() {
    static Registered shared;
    return shared;
}

}  // namespace profile_store_hooks

ProfileStoreHooks ProfileStoreHooks::current() {
    auto& shared = profile_store_hooks::registered();
    std::lock_guard lock(shared.mutex);
    return shared.hooks;
}

void ProfileStoreHooks::setCurrent(ProfileStoreHooks hooks) {
    auto& shared = profile_store_hooks::registered();
    std::lock_guard lock(shared.mutex);
    shared.hooks = std::move(hooks);
}

}  // namespace orv
