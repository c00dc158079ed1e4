/*
 * Runs the static registration of the periodicity, plan-line and category logics in turn; each
 * class supplies its own.
 */
#include "app/ledger/budgets/BudgetLogicRegistry.h"

#include "app/ledger/budgets/CategoryLogic.h"
#include "app/ledger/budgets/PeriodicityLogic.h"
#include "app/ledger/budgets/PlanItemLogic.h"

namespace orv {

void registerBudgetLogics() {
    PeriodicityLogic::registerLogic();
    PlanItemLogic::registerLogic();
    CategoryLogic::registerLogic();
}

}  // namespace orv
