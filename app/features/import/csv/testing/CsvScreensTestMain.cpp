#include "app/features/import/csv/CsvImportScreens.h"
#include "app/domain/import/csv/CsvImportRegistration.h"
#include "app/domain/import/ofx/OfxImportRegistration.h"
#include "app/features/import/statements/OfxImportScreens.h"
#include "app/core/journal/SyncLogic.h"
#include "app/domain/ledger/accounts/AccountLogicRegistry.h"
#include "app/domain/ledger/budgets/BudgetLogicRegistry.h"
#include "app/domain/ledger/transactions/TransactionLogicRegistry.h"
#include "app/core/model/ModelClasses.h"
#include "app/features/accounts/register/AccountsRegister.h"
#include "app/kit/ledger/rows/PlannerRows.h"
#include "app/features/reports/ScreensReports.h"
#include "app/kit/uikit/pickers/UIKitPickers.h"
#include "platform/foundation/testing/TestRunner.h"
#include "platform/ui/UIClasses.h"

// The CSV steps' test program starts as the application does: the model and UI classes, the
// logics of a profile with both statement imports, then the rows', the accounts screens', the
// statement screens', the mapping lists' and the CSV steps' classes and layouts (the tests set their own hooks).
int main(int argc, char** argv) {
    orv::registerModelClasses();
    ui::registerClasses();
    orv::SyncLogic::registerLogic();
    orv::registerAccountLogics();
    orv::registerBudgetLogics();
    orv::registerTransactionLogics();
    orv::registerOfxImport();
    orv::registerCsvImport();
    orv::UIKitPickers::registerServices();
    orv::PlannerRows::registerServices();
    orv::AccountsRegister::registerServices();
    orv::OfxImportScreens::registerServices(false);
    orv::ScreensReports::registerCsvFilterScreens();
    orv::CsvImportScreens::registerServices();
    return fnd::testing::runAllTests(argc, argv);
}
