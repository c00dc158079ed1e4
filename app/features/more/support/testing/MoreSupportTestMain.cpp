#include "app/domain/import/ofx/OfxImportRegistration.h"
#include "app/core/journal/SyncLogic.h"
#include "app/domain/ledger/accounts/AccountLogicRegistry.h"
#include "app/domain/ledger/budgets/BudgetLogicRegistry.h"
#include "app/domain/ledger/transactions/TransactionLogicRegistry.h"
#include "app/core/model/ModelClasses.h"
#include "app/core/storage/DatabaseMigrations1to30.h"
#include "app/core/storage/DatabaseMigrations31to39.h"
#include "app/core/storage/DatabaseMigrations41to48.h"
#include "app/core/storage/DatabaseMigrations49to79.h"
#include "app/core/storage/DatabaseMigrationsFrom80.h"
#include "app/kit/uikit/controllers/UIKitControllers.h"
#include "platform/foundation/testing/TestRunner.h"
#include "platform/ui/UIClasses.h"

// The support tests start as the application does for what they reach: the model classes, the
// logics (the statement import's among them) and the profile store with its migrations (the
// depersonalised copy and its backup), the UI classes and the kit's controllers (the wait view
// and alerts).
int main(int argc, char** argv) {
    orv::registerModelClasses();
    ui::registerClasses();
    orv::SyncLogic::registerLogic();
    orv::registerAccountLogics();
    orv::registerBudgetLogics();
    orv::registerTransactionLogics();
    orv::registerOfxImport();
    orv::DatabaseMigrations1to30::registerSteps();
    orv::DatabaseMigrations31to39::registerSteps();
    orv::DatabaseMigrations41to48::registerSteps();
    orv::DatabaseMigrations49to79::registerSteps();
    orv::DatabaseMigrationsFrom80::registerSteps();
    orv::UIKitControllers::registerServices();
    return fnd::testing::runAllTests(argc, argv);
}
