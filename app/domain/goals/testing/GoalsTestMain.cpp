#include "app/domain/goals/GoalsRegistration.h"
#include "app/core/journal/SyncLogic.h"
#include "app/domain/ledger/accounts/AccountLogicRegistry.h"
#include "app/domain/ledger/budgets/BudgetLogicRegistry.h"
#include "app/domain/ledger/transactions/TransactionLogicRegistry.h"
#include "app/core/model/ModelClasses.h"
#include "app/kit/charts/ReportsCharts.h"
#include "app/domain/reports/engine/DiagramReportItemLogic.h"
#include "app/kit/uikit/cells/UIKitCells.h"
#include "app/kit/uikit/views/UIKitViews.h"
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
