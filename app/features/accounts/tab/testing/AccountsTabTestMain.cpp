#include "app/core/journal/SyncLogic.h"
#include "app/domain/ledger/accounts/AccountLogicRegistry.h"
#include "app/domain/ledger/budgets/BudgetLogicRegistry.h"
#include "app/domain/ledger/transactions/TransactionLogicRegistry.h"
#include "app/core/model/ModelClasses.h"
#include "app/kit/ledger/rows/PlannerRows.h"
#include "app/kit/uikit/pickers/UIKitPickers.h"
#include "platform/foundation/testing/TestRunner.h"
#include "platform/ui/UIClasses.h"

// The accounts tab's test program starts as the application does: the model and UI classes,
// then the logics of a profile.
int main(int argc, char** argv) {
    orv::registerModelClasses();
    ui::registerClasses();
    orv::SyncLogic::registerLogic();
    orv::registerAccountLogics();
    orv::registerBudgetLogics();
    orv::registerTransactionLogics();
    // The register in a tablet's accounts tab draws the planner's rows and the date range.
    orv::UIKitPickers::registerServices();
    orv::PlannerRows::registerServices();
    return fnd::testing::runAllTests(argc, argv);
}
