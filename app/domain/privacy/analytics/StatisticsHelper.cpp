/*
 * Supplies stable English names for tabs, transaction classes and panel buttons. Tab names come
 * from the English tables whatever the interface language is; the other two lookups are passed on
 * to AnalyticsNames.
 */
#include "app/domain/privacy/analytics/StatisticsHelper.h"

#include <array>

#include "app/core/foundation/analytics/AnalyticsNames.h"
#include "app/core/settings/InterfaceLanguage.h"

namespace orv {

std::optional<std::string> StatisticsHelper::mainTabNameForIndex(uint64_t index) {
    // Built once, thread-safely, from the English tables.
    static const std::array<std::string, 5> names = [] {
        std::array<std::string, 5> made;
        const char* keys[] = {"Today", "BalancePageTitle", "InOutcomePageTitle",
                              "ReportsPageTitle", "MoreControllerTitle"};
        const auto english = InterfaceLanguage::localizedBundle_en();
        for (size_t i = 0; i < made.size(); ++i) {
            // Without the English tables the key itself serves as the name, so index 1 would read
            // "BalancePageTitle".
            made[i] = english ? english->localizedString(keys[i]) : keys[i];
        }
        return made;
    }();
    // The index is unsigned, so this single comparison covers the whole invalid range, from 5
    // upwards.
    if (index >= names.size()) {
        return std::nullopt;
    }
    return names[index];
}

std::string StatisticsHelper::transactionClassTypeName(int32_t classType) {
    return AnalyticsNames::transactionClassTypeName(classType);
}

std::string StatisticsHelper::buttonsPanelButtonTypeName(int32_t buttonType) {
    return AnalyticsNames::buttonsPanelButtonTypeName(buttonType);
}

}  // namespace orv
