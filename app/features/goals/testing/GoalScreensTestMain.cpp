#include "app/domain/goals/GoalsRegistration.h"
#include "app/core/journal/SyncLogic.h"
#include "app/domain/ledger/accounts/AccountLogicRegistry.h"
#include "app/domain/ledger/budgets/BudgetLogicRegistry.h"
#include "app/domain/ledger/transactions/TransactionLogicRegistry.h"
#include "app/core/model/ModelClasses.h"
#include "app/kit/charts/ReportsCharts.h"
#include "app/domain/reports/engine/DiagramReportItemLogic.h"
#include "app/features/accounts/editor/AccountsEditor.h"
#include "app/features/accounts/views/AccountsViews.h"
#include "app/kit/common/ScreensCommon.h"
#include "app/features/goals/GoalScreens.h"
#include "app/domain/reports/filters/ListsFilters.h"
#include "app/features/lists/guides/ListsGuides.h"
#include "app/kit/ledger/editing/EditorKit.h"
#include "app/kit/uikit/cells/UIKitCells.h"
#include "app/kit/uikit/controllers/UIKitControllers.h"
#include "app/kit/uikit/pickers/UIKitPickers.h"
#include "app/kit/uikit/views/UIKitViews.h"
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
