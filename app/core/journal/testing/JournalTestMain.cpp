#include "app/core/model/ModelClasses.h"
#include "app/core/journal/SyncLogic.h"
#include "app/core/journal/testing/JournalTestSupport.h"
#include "app/core/model/testing/TestRecords.h"
#include "platform/foundation/testing/TestRunner.h"

// The journal's tests start as the application does: model classes and the journal's logic
// are registered first, then the payee logic the tests journal through.
int main(int argc, char** argv) {
    orv::registerModelClasses();
    orv::testing::registerTestRecordClasses();
    orv::SyncLogic::registerLogic();
    orv::testing::JournalTestPayeeLogic::registerLogic();
    return fnd::testing::runAllTests(argc, argv);
}
