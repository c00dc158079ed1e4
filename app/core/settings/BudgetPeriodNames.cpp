/*
 * Names budget period types by their position in a fixed table.
 */
#include "app/core/settings/BudgetPeriodNames.h"

namespace orv {

std::string BudgetPeriodNames::keyForPeriodicityType(int64_t type) {
    static constexpr const char* kNames[] = {"Day",   "Week", "Biweekly",
                                             "Month", "Year", "Quarterly"};
    // The range is checked before indexing: 3 reads entry 2, "Biweekly", while 0 and 7 give "".
    return type >= 1 && type <= 6 ? kNames[type - 1] : "";
}

std::string BudgetPeriodNames::shortKeyForPeriodicityType(int64_t type) {
    // Type 3 gives "Biw"; an empty key stays empty.
    return keyForPeriodicityType(type).substr(0, 3);
}

}  // namespace orv
