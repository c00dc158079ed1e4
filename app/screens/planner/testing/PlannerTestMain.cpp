#include "app/journal/SyncLogic.h"
#include "app/ledger/accounts/AccountLogicRegistry.h"
#include "app/ledger/budgets/BudgetLogicRegistry.h"
#include "app/ledger/transactions/TransactionLogicRegistry.h"
#include "app/model/ModelClasses.h"
#include "app/screens/planner/PlannerScreens.h"
#include "app/screens/planner/rows/PlannerRows.h"
#include "app/uikit/cells/UIKitCells.h"
#include "app/uikit/controllers/UIKitControllers.h"
#include "platform/foundation/testing/TestRunner.h"
#include "platform/ui/UIClasses.h"

// The planner's tests start as the application does: model classes and the ledger's logics, then
// the UI classes, the kit and the rows' and the planner's own classes and layouts.
int main(int argc, char** argv) {
    orv::registerModelClasses();
    orv::SyncLogic::registerLogic();
    orv::registerAccountLogics();
    orv::registerBudgetLogics();
    orv::registerTransactionLogics();
    ui::registerClasses();
    orv::UIKitControllers::registerServices();
    orv::UIKitCells::registerServices();
    orv::PlannerRows::registerServices();
    orv::PlannerScreens::registerServices();
    return fnd::testing::runAllTests(argc, argv);
}
