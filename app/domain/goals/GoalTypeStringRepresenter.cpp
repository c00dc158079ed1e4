/*
 * Maps a goal type to its localisation key and looks the text up on each call, so nothing is
 * cached.
 */
#include "app/domain/goals/GoalTypeStringRepresenter.h"

#include "app/core/services/LocalizationServiceFacade.h"

namespace orv {

std::string GoalTypeStringRepresenter::description() const {
    switch (itemType_) {
        case GoalTypeSavings:
            return LocalizationServiceFacade::localizedStringForKey("Goal_SaveMoney");
        case GoalTypeLiabilities:
            return LocalizationServiceFacade::localizedStringForKey("Goal_PayOffDebt");
        case GoalTypeReduceExpenses:
            return LocalizationServiceFacade::localizedStringForKey("ReduceExpensesTitle");
        case GoalTypeIncreaseIncome:
            return LocalizationServiceFacade::localizedStringForKey("IncreaseIncomeTitle");
    }
    // Reached only by a value outside the four cases, which gives an empty title.
    return {};
}

}  // namespace orv
