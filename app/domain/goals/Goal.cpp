#include "app/domain/goals/Goal.h"

#include <algorithm>
#include <cmath>

#include "app/core/model/Money.h"
#include "app/domain/goals/GoalTypeStringRepresenter.h"
#include "app/core/model/Categories.h"
#include "app/core/foundation/text/OVTextServices.h"

namespace orv {

std::string Goal::title() const {
    if (!name().empty()) {
        return name();
    }
    if (isCategoryGoalType(type())) {
        if (isAllCategories() || categories_.empty()) {
            return OVTextServices::shared()->localizedStringForKey(
                type() == GoalTypeReduceExpenses ? "OutcomeTitle" : "IncomeTitle");
        }
        std::string joined;
        for (const auto& category : categories_) {
            if (!joined.empty()) {
                joined += ", ";
            }
            joined += category ? category->name() : std::string();
        }
        return joined;
    }
    return GoalTypeStringRepresenter(type()).description();
}

// Savings and income grow towards the target and pass it; a debt shrinks from its starting size
// (still whole or grown: 1; paid off: 0; in between: the part paid); spending against a limit
// is 1 while nothing was spent, else the part of the limit used.
double Goal::achievementProgress() const {
    const double a = achievementSum();
    const double s = sum();
    if (Money(s).isZero()) {
        return 0;
    }
    switch (type()) {
        case GoalTypeSavings:
        case GoalTypeIncreaseIncome:
            return a / s;
        case GoalTypeLiabilities: {
            const double r = std::clamp(a / s, 0.0, 1.0);
            return (r > 0 && r < 1) ? 1 - r : r;
        }
        case GoalTypeReduceExpenses:
            return Money(a).isZero() ? 1 : a / s;
    }
    return 0;
}

bool Goal::isAchieved() const {
    switch (type()) {
        case GoalTypeSavings:
        case GoalTypeIncreaseIncome:
            return achievementSum() >= sum();
        case GoalTypeLiabilities:
            return achievementSum() <= 0;
        case GoalTypeReduceExpenses:
            return achievementSumForLastPeriod().has_value() &&
                   *achievementSumForLastPeriod() <= sum();
    }
    return false;
}

bool Goal::needsToSelectItems() const {
    if (isCategoryGoalType(type())) {
        return !isAllCategories() && categories_.empty();
    }
    return balances_.empty();
}

}  // namespace orv
