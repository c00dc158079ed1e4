#pragma once

#include <cstdint>

namespace orv {

// The period of a category goal; balance goals keep 0.
enum GoalPeriodicityType : uint64_t {
    GoalPeriodicityTypeWeek = 0,
    GoalPeriodicityTypeTwoWeeks = 1,
    GoalPeriodicityTypeMonth = 2,
    GoalPeriodicityTypeQuarter = 3,
    GoalPeriodicityTypeYear = 4,
};

}  // namespace orv
