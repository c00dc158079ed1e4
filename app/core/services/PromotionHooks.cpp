/*
 * Keeps one process-wide set of hooks, built on first use and emptied in place.
 */
#include "app/core/services/PromotionHooks.h"

namespace orv {

PromotionHooks& PromotionHooks::shared() {
    static PromotionHooks hooks;
    return hooks;
}

void PromotionHooks::reset() {
    shared() = PromotionHooks();
}

}  // namespace orv
