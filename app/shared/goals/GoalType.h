#pragma once

#include <cstdint>

namespace orv {

// The kind of a goal; the raw value is what the goal table, the journal, the JSON snapshots and
// the widgets store. Types 0 and 1 follow accounts (balance goals), 2 and 3 categories.
enum GoalType : uint64_t {
    GoalTypeSavings = 0,
    GoalTypeLiabilities = 1,
    GoalTypeReduceExpenses = 2,
    GoalTypeIncreaseIncome = 3,
};

inline bool isBalanceGoalType(GoalType type) {
    return type == GoalTypeSavings || type == GoalTypeLiabilities;
}

inline bool isCategoryGoalType(GoalType type) {
    return type == GoalTypeReduceExpenses || type == GoalTypeIncreaseIncome;
}

}  // namespace orv
