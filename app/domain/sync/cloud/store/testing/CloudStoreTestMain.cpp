#include "app/core/journal/SyncLogic.h"
#include "app/core/model/ModelClasses.h"
#include "app/domain/ledger/accounts/AccountLogicRegistry.h"
#include "app/domain/sync/cloud/store/CloudStoreClasses.h"
#include "platform/foundation/testing/TestRunner.h"

// The tests start as the application does: model classes, the journal and the profile store's
// logics, then the store's record classes.
int main(int argc, char** argv) {
    orv::registerModelClasses();
    orv::SyncLogic::registerLogic();
    orv::registerAccountLogics();
    orv::registerCloudStoreClasses();
    return fnd::testing::runAllTests(argc, argv);
}
