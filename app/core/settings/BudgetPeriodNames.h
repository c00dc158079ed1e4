#pragma once

#include <cstdint>
#include <string>

namespace orv {

// The names of the budget period types (1 day, 2 week, 3 two weeks, 4 month, 5 year,
// 6 quarter): the settings key their begin dates by them, and the budget period names its
// types with them.
class BudgetPeriodNames {
public:
    // "Day", "Week", "Biweekly", "Month", "Year", "Quarterly" for 1 to 6; "" for any other type.
    static std::string keyForPeriodicityType(int64_t type);
    // The first three characters of that key, or the whole key when shorter.
    static std::string shortKeyForPeriodicityType(int64_t type);
};

}  // namespace orv
