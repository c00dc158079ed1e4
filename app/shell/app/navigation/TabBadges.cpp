/*
 * Asks the badge manager anew on each call and turns its answer for one tab into badge text, where
 * nullopt means no badge.
 */
#include "app/shell/app/navigation/TabBadges.h"

#include "app/kit/services/BadgeManager.h"

namespace orv {

std::optional<std::string> TabBadges::badgeValueForTab(int64_t index, BadgeManager& manager) {
    switch (index) {
        case kAccountsTab:
            if (manager.showBadgeBankingInTabbar()) {
                return std::string(kAccountsBadgeValue);
            }
            return std::nullopt;
        case kMoreTab:
            if (manager.showAnyBadgeNow()) {
                return manager.countOverallString();
            }
            return std::nullopt;
        // Negative and out-of-range indexes end up here too.
        default:
            return std::nullopt;
    }
}

}  // namespace orv
