/*
 * Hands out one shared, initially empty set of hooks, never destroyed.
 */
#include "app/features/account/profile/OVCProfileOnlineBanking.h"

namespace orv {

OVCProfileOnlineBanking& OVCProfileOnlineBanking::shared() {
    static auto* banking = new OVCProfileOnlineBanking;
    return *banking;
}

}  // namespace orv
