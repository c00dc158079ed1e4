#include "app/domain/ledger/accounts/UserAccountSyncLogic.h"
#include "app/core/model/ModelClasses.h"
#include "app/core/storage/DatabaseMigrations1to30.h"
#include "app/core/storage/DatabaseMigrations31to39.h"
#include "app/core/storage/DatabaseMigrations41to48.h"
#include "app/core/storage/DatabaseMigrations49to79.h"
#include "app/core/storage/DatabaseMigrationsFrom80.h"
#include "platform/foundation/testing/TestRunner.h"

// The transfer tests start as the application does for what an import reaches: the model
// classes, the profile store and the profile migrations are registered before any test runs.
int main(int argc, char** argv) {
    orv::registerModelClasses();
    orv::UserAccountSyncLogic::registerLogic();
    orv::DatabaseMigrations1to30::registerSteps();
    orv::DatabaseMigrations31to39::registerSteps();
    orv::DatabaseMigrations41to48::registerSteps();
    orv::DatabaseMigrations49to79::registerSteps();
    orv::DatabaseMigrationsFrom80::registerSteps();
    return fnd::testing::runAllTests(argc, argv);
}
