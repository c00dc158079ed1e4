#include "app/import/csv/CsvImportRegistration.h"
#include "app/import/ofx/OfxImportRegistration.h"
#include "app/journal/SyncLogic.h"
#include "app/ledger/accounts/AccountLogicRegistry.h"
#include "app/ledger/budgets/BudgetLogicRegistry.h"
#include "app/ledger/transactions/TransactionLogicRegistry.h"
#include "app/model/ModelClasses.h"
#include "platform/foundation/testing/TestRunner.h"

// The tests start as the application does: model classes first, then the logics, then the
// statement import.
int main(int argc, char** argv) {
    orv::registerModelClasses();
    orv::SyncLogic::registerLogic();
    orv::registerAccountLogics();
    orv::registerBudgetLogics();
    orv::registerTransactionLogics();
    orv::registerOfxImport();
    orv::registerCsvImport();
    return fnd::testing::runAllTests(argc, argv);
}
