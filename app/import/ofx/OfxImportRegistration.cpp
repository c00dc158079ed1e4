#include "app/import/ofx/OfxImportRegistration.h"

#include "app/import/ofx/Ofx.h"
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
    declareModelClass<OfxFile>({.logic = "OfxFileLogic"});
    OfxFileLogic::registerLogic();
    OfxFileLogic::registerProfileServices();
}

}  // namespace orv
