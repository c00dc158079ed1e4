#include "app/core/journal/SyncLogic.h"
#include "app/domain/ledger/accounts/AccountLogicRegistry.h"
#include "app/domain/ledger/budgets/BudgetLogicRegistry.h"
#include "app/domain/ledger/transactions/TransactionLogicRegistry.h"
#include "app/core/model/ModelClasses.h"
#include "app/features/budget/BudgetScreens.h"
#include "app/features/budget/grid/BudgetGrid.h"
#include "app/features/budget/period/BudgetPeriodScreens.h"
#include "app/features/lists/guides/ListsGuides.h"
#include "app/kit/ledger/lists/PlannerLists.h"
#include "app/kit/ledger/rows/PlannerRows.h"
#include "app/kit/uikit/pickers/UIKitPickers.h"
#include "app/kit/uikit/cells/UIKitCells.h"
#include "app/kit/uikit/controllers/UIKitControllers.h"
#include "platform/foundation/testing/TestRunner.h"
#include "platform/ui/UIClasses.h"

// The budget screens' tests start as the application does: model classes and
// the ledger's logics, then the UI classes, the kit, the grid kit and the
// screens' own classes with the lists they open.
int main(int argc, char** argv) {
    orv::registerModelClasses();
    orv::SyncLogic::registerLogic();
    orv::registerAccountLogics();
    orv::registerBudgetLogics();
    orv::registerTransactionLogics();
    ui::registerClasses();
    orv::UIKitControllers::registerServices();
    orv::UIKitCells::registerServices();
    orv::UIKitPickers::registerServices();
    orv::ListsGuides::registerServices();
    orv::PlannerRows::registerServices();
    orv::PlannerLists::registerServices();
    orv::BudgetGrid::registerServices();
    orv::BudgetPeriodScreens::registerServices();
    orv::BudgetScreens::registerServices();
    return fnd::testing::runAllTests(argc, argv);
}
