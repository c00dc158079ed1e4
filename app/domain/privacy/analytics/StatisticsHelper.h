#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace orv {

// The names analytics and the debug log lines give tabs, transaction classes and the swipe
// panel's buttons. The class and button names are AnalyticsNames' (below every layer).
class StatisticsHelper {
public:
    StatisticsHelper() = delete;

    // 0 to 4: the English texts of "Today", "BalancePageTitle", "InOutcomePageTitle",
    // "ReportsPageTitle" and "MoreControllerTitle" (read once a process); else none.
    static std::optional<std::string> mainTabNameForIndex(uint64_t index);
    static std::string transactionClassTypeName(int32_t classType);
    static std::string buttonsPanelButtonTypeName(int32_t buttonType);
};

}  // namespace orv
