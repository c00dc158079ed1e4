/*
 * Announces the statement import's model classes and the logic classes that serve them, all in one
 * call. For each model the declaration comes first, then its logic registers itself, then any
 * hooks or services that logic adds. The function returns nothing, so a caller gets no result to
 * check.
 */
#include "app/domain/import/ofx/OfxImportRegistration.h"

#include "app/domain/import/ofx/Csv.h"
#include "app/domain/import/ofx/CsvLogic.h"
#include "app/domain/import/ofx/ImportTransactionLog.h"
#include "app/domain/import/ofx/ImportTransactionLogLogic.h"
#include "app/domain/import/ofx/Ofx.h"
#include "app/domain/import/ofx/OfxBalance.h"
#include "app/domain/import/ofx/OfxBalanceLogic.h"
#include "app/domain/import/ofx/OfxFile.h"
#include "app/domain/import/ofx/OfxFileLogic.h"
#include "app/domain/import/ofx/OfxLogic.h"
#include "app/core/model/ModelClassDeclaration.h"

namespace orv {

void registerOfxImport() {
    // The logic is named by a string, which the compiler does not check against the class, so a
    // rename must be repeated here. Designated initializers must also keep the order of the
    // struct's members.
    declareModelClass<Ofx>({.table = "ofx",
                            .logic = "OfxLogic",
                            .journalOrder = 7,
                            .jsonWithout = {"name"},
                            .columnsWithout = {"name"}});
    OfxLogic::registerLogic();
    OfxLogic::registerWriteHooks();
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
    // Takes the last of the journal positions given here, which run from 7 to 10 without a repeat.
    declareModelClass<Csv>({.table = "csv",
                            .logic = "CsvLogic",
                            .journalOrder = 10,
                            .jsonWithout = {"name"},
                            .columnsWithout = {"name"}});
    CsvLogic::registerLogic();
    // Only the logic is named, so table, journal position and exclusions keep their defaults.
    declareModelClass<OfxFile>({.logic = "OfxFileLogic"});
    OfxFileLogic::registerLogic();
    OfxFileLogic::registerProfileServices();
}

}  // namespace orv
