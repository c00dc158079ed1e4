#include "app/goals/GoalsRegistration.h"
#include "app/journal/SyncLogic.h"
#include "app/ledger/accounts/AccountLogicRegistry.h"
#include "app/ledger/budgets/BudgetLogicRegistry.h"
#include "app/ledger/transactions/TransactionLogicRegistry.h"
#include "app/model/ModelClasses.h"
#include "app/reports/charts/ReportsCharts.h"
#include "app/reports/engine/DiagramReportItemLogic.h"
#include "app/uikit/cells/UIKitCells.h"
#include "app/uikit/views/UIKitViews.h"
#include "platform/foundation/testing/TestRunner.h"
#include "platform/ui/UIClasses.h"

// The tests start as the application does: model classes, the ledger's logics, the report
// engine and the goals, then the UI classes, the cells and charts, and the goal rows.
int main(int argc, char** argv) {
    orv::registerModelClasses();
    orv::SyncLogic::registerLogic();
    orv::registerAccountLogics();
    orv::registerBudgetLogics();
    orv::registerTransactionLogics();
    orv::DiagramReportItemLogic::registerLogic();
    orv::registerGoals();
    ui::registerClasses();
    orv::UIKitViews::registerServices();
    orv::UIKitCells::registerServices();
    orv::ReportsCharts::registerServices();
    orv::registerGoalRows();
    return fnd::testing::runAllTests(argc, argv);
}
