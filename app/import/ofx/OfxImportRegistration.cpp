#include "app/import/ofx/OfxImportRegistration.h"

#include "app/import/ofx/Ofx.h"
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
}

}  // namespace orv
