/*
 * Keeps one process-wide set of badge hooks, which a reset replaces with defaults.
 */
#include "app/shell/services/BadgeHooks.h"

namespace orv {

BadgeHooks& BadgeHooks::shared() {
    static BadgeHooks hooks;
    return hooks;
}

void BadgeHooks::reset() {
    shared() = BadgeHooks();
}

}  // namespace orv
