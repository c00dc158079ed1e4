#include "app/core/journal/SyncLogic.h"
#include "app/domain/ledger/accounts/AccountLogicRegistry.h"
#include "app/core/model/ModelClasses.h"
#include "app/domain/reports/filters/ListsFilters.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/testing/TestRunner.h"
#include "platform/graphics/Image.h"

// The filter sources' test program starts as the application does: the model classes, the
// logics of a profile, then the sources; the account icons come from the bundle's pictures.
int main(int argc, char** argv) {
    cg::Image::setNamedImageFolders({fnd::Bundle::mainBundle().bundlePath() / "Assets"});
    orv::registerModelClasses();
    orv::SyncLogic::registerLogic();
    orv::registerAccountLogics();
    orv::ListsFilters::registerServices();
    return fnd::testing::runAllTests(argc, argv);
}
