#include "app/domain/ledger/accounts/AccountLogicRegistry.h"
#include "app/domain/ledger/budgets/BudgetLogicRegistry.h"
#include "app/domain/ledger/transactions/TransactionLogicRegistry.h"
#include "app/core/journal/SyncLogic.h"
#include "app/core/model/ModelClasses.h"
#include "app/features/budget/grid/BudgetGrid.h"
#include "app/kit/uikit/cells/UIKitCells.h"
#include "app/kit/uikit/controllers/UIKitControllers.h"
#include "platform/foundation/testing/TestRunner.h"
#include "platform/ui/UIClasses.h"

// The grid's tests start as the application does: model classes and the
// ledger's logics, then the UI classes, the kit and the grid's own classes.
int main(int argc, char** argv) {
    orv::registerModelClasses();
    orv::SyncLogic::registerLogic();
    orv::registerAccountLogics();
    orv::registerBudgetLogics();
    orv::registerTransactionLogics();
    ui::registerClasses();
    orv::UIKitControllers::registerServices();
    orv::UIKitCells::registerServices();
    orv::BudgetGrid::registerServices();
    return fnd::testing::runAllTests(argc, argv);
}
