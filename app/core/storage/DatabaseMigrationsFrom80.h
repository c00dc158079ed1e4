#pragma once

#include "app/core/storage/DatabaseUpdater.h"

namespace orv {

// The profile-database migration steps from version 80 on. Step 80 adds the index of the planned
// and automatic masters by date, through which they are found without walking the registered
// transactions.
//
// Registering the steps also names the template's layout as the one the last step must leave
// (see DatabaseUpdater), since the last step is among them.
class DatabaseMigrationsFrom80 {
public:
    DatabaseMigrationsFrom80() = delete;

    // Adds the steps from 80 on to the table (the application's table by default).
    static void registerSteps(DatabaseUpdater::StepTable& table);
    static void registerSteps();

    static void updateDatabaseFromVersion_80(DatabaseUpdater& updater);
};

}  // namespace orv
