#include "app/core/storage/DatabaseMigrationsFrom80.h"

#include "app/core/storage/DatabaseLayout.h"

namespace orv {

void DatabaseMigrationsFrom80::registerSteps(DatabaseUpdater::StepTable& table) {
    table.addStep(80, [](DatabaseUpdater& updater) {
        updateDatabaseFromVersion_80(updater);
        return true;
    });
    // The last version is written only over a database of the template's layout.
    table.setFinalLayout(DatabaseLayout::profileDatabase());
}

void DatabaseMigrationsFrom80::registerSteps() {
    registerSteps(*DatabaseUpdater::sharedSteps());
}

void DatabaseMigrationsFrom80::updateDatabaseFromVersion_80(DatabaseUpdater& updater) {
    // Made if missing, so running the step again changes nothing; a failure to make it on a
    // full or broken disk fails the step (DatabaseUpdater), and the next opening tries again.
    if (const auto* index =
            DatabaseUpdater::indexNamed("orvaneIndex_transactions_planned_date_asc")) {
        updater.executeSQL(DatabaseUpdater::createIndexStatement(*index));
    }
}

}  // namespace orv
