/*
 * Keeps one process-wide set of hooks, built on first use, which the badges read through a
 * registered callback.
 */
#include "app/shell/app/launch/ShellHooks.h"

#include "app/kit/services/BadgeHooks.h"

namespace orv {

ShellHooks& ShellHooks::shared() {
    static ShellHooks hooks;
    return hooks;
}

void ShellHooks::reset() {
    // Overwrites in place, so references from shared() stay valid.
    shared() = ShellHooks{};
}

void ShellHooks::registerWithBadges() {
    BadgeSyncService::setSource([] {
        const auto& cloudSync = shared().cloudSync;
        return cloudSync ? cloudSync->serviceType() : int64_t{0};
    });
}

}  // namespace orv
