#include "app/ledger/budgets/BudgetLogicRegistry.h"

#include "app/ledger/budgets/PeriodicityLogic.h"

namespace orv {

void registerBudgetLogics() {
    PeriodicityLogic::registerLogic();
}

}  // namespace orv
