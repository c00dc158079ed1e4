#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace orv {

class BadgeManager;

// The badges of the tab items: the accounts tab shows "1" while the online-banking badge waits
// in the tab bar; the More tab shows the overall count of its feature badges while any of them
// shows; the other tabs show none. The tab screens set them on their items.
class TabBadges {
public:
    static constexpr int64_t kAccountsTab = 1;
    static constexpr int64_t kMoreTab = 4;
    static constexpr const char* kAccountsBadgeValue = "1";

    static std::optional<std::string> badgeValueForTab(int64_t index, BadgeManager& manager);
};

}  // namespace orv
