#include "app/features/backup/BackupScreens.h"
#include "app/core/journal/SyncLogic.h"
#include "app/domain/ledger/accounts/AccountLogicRegistry.h"
#include "app/core/model/ModelClasses.h"
#include "app/kit/common/ScreensCommon.h"
#include "app/shell/app/lock/LockScreens.h"
#include "app/core/storage/DatabaseMigrations1to30.h"
#include "app/core/storage/DatabaseMigrations31to39.h"
#include "app/core/storage/DatabaseMigrations41to48.h"
#include "app/core/storage/DatabaseMigrations49to79.h"
#include "app/core/storage/DatabaseMigrationsFrom80.h"
#include "app/kit/uikit/cells/UIKitCells.h"
#include "app/kit/uikit/controllers/UIKitControllers.h"
#include "app/kit/uikit/pickers/UIKitPickers.h"
#include "platform/foundation/testing/TestRunner.h"
#include "platform/ui/UIClasses.h"

// The backup screens' tests start as the application does for what they reach: the model
// classes, the profile store and its migrations, the UI classes, the kit and the screens' common
// services (the periods of the period chooser), the password screen
// and the backup screens' own classes and layouts.
int main(int argc, char** argv) {
    orv::registerModelClasses();
    ui::registerClasses();
    orv::SyncLogic::registerLogic();
    orv::registerAccountLogics();
    orv::DatabaseMigrations1to30::registerSteps();
    orv::DatabaseMigrations31to39::registerSteps();
    orv::DatabaseMigrations41to48::registerSteps();
    orv::DatabaseMigrations49to79::registerSteps();
    orv::DatabaseMigrationsFrom80::registerSteps();
    orv::UIKitControllers::registerServices();
    orv::UIKitCells::registerServices();
    orv::UIKitPickers::registerServices();
    orv::ScreensCommon::registerServices();
    orv::LockScreens::registerServices();
    orv::BackupScreens::registerServices();
    return fnd::testing::runAllTests(argc, argv);
}
