#include "app/core/journal/SyncLogic.h"
#include "app/domain/ledger/accounts/AccountLogicRegistry.h"
#include "app/domain/ledger/budgets/BudgetLogicRegistry.h"
#include "app/core/model/ModelClasses.h"
#include "app/kit/common/ScreensCommon.h"
#include "app/domain/reports/filters/ListsFilters.h"
#include "app/features/lists/guides/ListsGuides.h"
#include "app/kit/uikit/cells/UIKitCells.h"
#include "app/kit/uikit/controllers/UIKitControllers.h"
#include "platform/foundation/testing/TestRunner.h"
#include "platform/ui/UIClasses.h"

// The reference lists' test program starts as the application does: the model and UI classes,
// the kit and the shared rows, the logics of a profile, then the lists.
int main(int argc, char** argv) {
    orv::registerModelClasses();
    ui::registerClasses();
    orv::UIKitControllers::registerServices();
    orv::UIKitCells::registerServices();
    orv::ScreensCommon::registerServices();
    orv::SyncLogic::registerLogic();
    orv::registerAccountLogics();
    orv::registerBudgetLogics();
    orv::ListsFilters::registerServices();
    orv::ListsGuides::registerServices();
    return fnd::testing::runAllTests(argc, argv);
}
