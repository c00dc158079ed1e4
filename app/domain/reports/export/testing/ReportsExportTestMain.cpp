#include "app/domain/import/csv/CsvImportRegistration.h"
#include "app/domain/import/ofx/OfxImportRegistration.h"
#include "app/core/journal/SyncLogic.h"
#include "app/domain/ledger/accounts/AccountLogicRegistry.h"
#include "app/domain/ledger/budgets/BudgetLogicRegistry.h"
#include "app/domain/ledger/transactions/TransactionLogicRegistry.h"
#include "app/core/model/ModelClasses.h"
#include "app/domain/reports/engine/DiagramReportItemLogic.h"
#include "app/domain/reports/export/ReportsExport.h"
#include "app/domain/reports/filters/ListsFilters.h"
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
