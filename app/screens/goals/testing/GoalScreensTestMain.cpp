#include "app/goals/GoalsRegistration.h"
#include "app/journal/SyncLogic.h"
#include "app/ledger/accounts/AccountLogicRegistry.h"
#include "app/ledger/budgets/BudgetLogicRegistry.h"
#include "app/ledger/transactions/TransactionLogicRegistry.h"
#include "app/model/ModelClasses.h"
#include "app/reports/charts/ReportsCharts.h"
#include "app/reports/engine/DiagramReportItemLogic.h"
#include "app/screens/accounts/editor/AccountsEditor.h"
#include "app/screens/accounts/views/AccountsViews.h"
#include "app/screens/common/ScreensCommon.h"
#include "app/screens/goals/GoalScreens.h"
#include "app/screens/lists/filters/ListsFilters.h"
#include "app/screens/lists/guides/ListsGuides.h"
#include "app/screens/transaction-editor/kit/EditorKit.h"
#include "app/uikit/cells/UIKitCells.h"
#include "app/uikit/controllers/UIKitControllers.h"
#include "app/uikit/pickers/UIKitPickers.h"
#include "app/uikit/views/UIKitViews.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/testing/TestRunner.h"
#include "platform/ui/UIClasses.h"

// The goal screens' tests start as the application does for what they reach: the model
// classes, the ledger's logics, the report engine and the goals, then the UI kit, the rows and
// pickers the editor opens, and the goal screens last (their planner hook replaces the rows').
int main(int argc, char** argv) {
    // The views' appearance is set up at registration, on the main thread.
    fnd::RunLoop::main().bindCurrentThread();
    orv::registerModelClasses();
    orv::SyncLogic::registerLogic();
    orv::registerAccountLogics();
    orv::registerBudgetLogics();
    orv::registerTransactionLogics();
    orv::DiagramReportItemLogic::registerLogic();
    orv::registerGoals();
    ui::registerClasses();
    orv::UIKitViews::registerServices();
    orv::UIKitControllers::registerServices();
    orv::UIKitCells::registerServices();
    orv::UIKitPickers::registerServices();
    orv::ScreensCommon::registerServices();
    orv::ListsGuides::registerServices();
    orv::ListsFilters::registerServices();
    orv::ReportsCharts::registerServices();
    orv::registerGoalRows();
    orv::AccountsViews::registerServices();
    orv::EditorKit::registerServices();
    orv::AccountsEditor::registerServices();
    orv::GoalScreens::registerServices();
    return fnd::testing::runAllTests(argc, argv);
}
