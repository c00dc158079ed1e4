/*
 * Sets up the statement import by declaring its model classes and registering the logic that
 * serves each. Every class is declared just before its logic is registered, and hooks or profile
 * services follow the logic they belong to. The classes with a table take the consecutive journal
 * orders 7 to 10 and leave out "name" from both JSON and columns.
 */
#include "app/import/ofx/OfxImportRegistration.h"

#include "app/import/ofx/Csv.h"
#include "app/import/ofx/CsvLogic.h"
#include "app/import/ofx/ImportTransactionLog.h"
#include "app/import/ofx/ImportTransactionLogLogic.h"
#include "app/import/ofx/Ofx.h"
#include "app/import/ofx/OfxBalance.h"
#include "app/import/ofx/OfxBalanceLogic.h"
#include "app/import/ofx/OfxFile.h"
#include "app/import/ofx/OfxFileLogic.h"
#include "app/import/ofx/OfxLogic.h"
#include "app/model/ModelClassDeclaration.h"

namespace orv {

void registerOfxImport() {
    declareModelClass<Ofx>({.table = "ofx",
                            .logic = "OfxLogic",
                            .journalOrder = 7,
                            .jsonWithout = {"name"},
                            .columnsWithout = {"name"}});
    OfxLogic::registerLogic();
    OfxLogic::registerWriteHooks();
    // The logic name is a plain string and must match the one
    // ImportTransactionLogLogic::registerLogic passes to LogicFactory; the compiler does not
    // notice a difference.
    declareModelClass<ImportTransactionLog>({.table = "importedTransactionLog",
                                             .logic = "ImportTransactionLogLogic",
                                             .journalOrder = 8,
                                             .jsonWithout = {"name"},
                                             .columnsWithout = {"name"}});
    ImportTransactionLogLogic::registerLogic();
    ImportTransactionLogLogic::registerHooks();
    declareModelClass<OfxBalance>({.table = "ofxBalance",
                                   .logic = "OfxBalanceLogic",
                                   .journalOrder = 9,
                                   .jsonWithout = {"name"},
                                   .columnsWithout = {"name"}});
    OfxBalanceLogic::registerLogic();
    OfxBalanceLogic::registerAccountHooks();
    declareModelClass<Csv>({.table = "csv",
                            .logic = "CsvLogic",
                            .journalOrder = 10,
                            .jsonWithout = {"name"},
                            .columnsWithout = {"name"}});
    CsvLogic::registerLogic();
    // Has no table and no journal order: these objects are built from the documents folder listing
    // and its records file.
    declareModelClass<OfxFile>({.logic = "OfxFileLogic"});
    OfxFileLogic::registerLogic();
    OfxFileLogic::registerProfileServices();
}

}  // namespace orv
