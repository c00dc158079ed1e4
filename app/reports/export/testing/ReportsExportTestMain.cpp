#include "app/import/csv/CsvImportRegistration.h"
#include "app/import/ofx/OfxImportRegistration.h"
#include "app/journal/SyncLogic.h"
#include "app/ledger/accounts/AccountLogicRegistry.h"
#include "app/ledger/budgets/BudgetLogicRegistry.h"
#include "app/ledger/transactions/TransactionLogicRegistry.h"
#include "app/model/ModelClasses.h"
#include "app/reports/engine/DiagramReportItemLogic.h"
#include "app/reports/export/ReportsExport.h"
#include "app/screens/lists/filters/ListsFilters.h"
#include "platform/foundation/testing/TestRunner.h"

// The tests start as the application does: model classes first, then the logics, the statement
// imports (the CSV export is read back through the CSV import), the report engine, the filter
// sources and the export's own registrations last.
int main(int argc, char** argv) {
    orv::registerModelClasses();
    orv::SyncLogic::registerLogic();
    orv::registerAccountLogics();
    orv::registerBudgetLogics();
    orv::registerTransactionLogics();
    orv::registerOfxImport();
    orv::registerCsvImport();
    orv::DiagramReportItemLogic::registerLogic();
    orv::ListsFilters::registerServices();
    orv::ReportsExport::registerServices();
    return fnd::testing::runAllTests(argc, argv);
}
