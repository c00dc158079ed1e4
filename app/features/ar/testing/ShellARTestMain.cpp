#include "app/core/journal/SyncLogic.h"
#include "app/domain/ledger/accounts/AccountLogicRegistry.h"
#include "app/domain/ledger/budgets/BudgetLogicRegistry.h"
#include "app/domain/ledger/transactions/TransactionLogicRegistry.h"
#include "app/core/model/ModelClasses.h"
#include "app/domain/reports/engine/DiagramReportItemLogic.h"
#include "app/kit/common/ScreensCommon.h"
#include "app/domain/reports/filters/ListsFilters.h"
#include "app/features/lists/guides/ListsGuides.h"
#include "app/kit/ledger/lists/PlannerLists.h"
#include "app/kit/ledger/rows/PlannerRows.h"
#include "app/features/reports/ScreensReports.h"
#include "app/kit/uikit/cells/UIKitCells.h"
#include "app/kit/uikit/controllers/UIKitControllers.h"
#include "app/kit/uikit/pickers/PickerLayouts.h"
#include "app/kit/uikit/views/UIKitViews.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/testing/TestRunner.h"
#include "platform/graphics/Image.h"
#include "platform/ui/UIClasses.h"

// The AR host's test program starts as the application does: the model and UI classes, the
// kit, the logics of a profile and the report engine, then the report screens (whose AR entry
// the screen tests tap).
int main(int argc, char** argv) {
    cg::Image::setNamedImageFolders({fnd::Bundle::mainBundle().bundlePath() / "Assets"});
    orv::registerModelClasses();
    ui::registerClasses();
    orv::UIKitViews::registerServices();
    orv::UIKitControllers::registerServices();
    orv::UIKitCells::registerServices();
    orv::PickerLayouts::registerLayouts();
    orv::ScreensCommon::registerServices();
    orv::SyncLogic::registerLogic();
    orv::registerAccountLogics();
    orv::registerBudgetLogics();
    orv::registerTransactionLogics();
    orv::DiagramReportItemLogic::registerLogic();
    orv::ListsFilters::registerServices();
    orv::ListsGuides::registerServices();
    orv::PlannerRows::registerServices();
    orv::PlannerLists::registerServices();
    orv::ScreensReports::registerServices();
    return fnd::testing::runAllTests(argc, argv);
}
