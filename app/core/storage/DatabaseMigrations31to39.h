#pragma once

#include <string>

#include "app/core/storage/DatabaseUpdater.h"

namespace orv {

// The profile-database migration steps 31 to 39: the ledger conversion from three account
// tables (`assets`, `liabilities`, `cashFlow`), unrounded amounts and dates kept as text to one
// `balance` table, rounded amounts, one opening balance per account and transaction dates kept as
// whole seconds since 1970.
//
// Each step runs inside the driver's savepoint for that step, so "in one transaction" needs no
// statement of its own; work that must stand or fall alone inside a step (an adjustment with its
// periodicity, the date conversion) runs in a nested savepoint. A statement that fails for a
// reason of its own (a column or table that exists, a table already gone) is passed over and the
// step goes on. Rows copied and their originals removed are all or nothing: the rebuilds of
// steps 33 and 37 and the filling of `balance` before the account tables go fail their step when
// they cannot finish, and the driver rolls it back with the version kept.
//
// Amounts are rounded in SQL with `bankingRounding` (MigrationRounding) and the balances are
// worked out from grouped sums over the rows, never a statement per transaction row.
class DatabaseMigrations31to39 {
public:
    DatabaseMigrations31to39() = delete;

    // Adds steps 31 to 39 to the table (the application's table by default).
    static void registerSteps(DatabaseUpdater::StepTable& table);
    static void registerSteps();

    static void updateDatabaseFromVersion_31(DatabaseUpdater& updater);
    static void updateDatabaseFromVersion_32(DatabaseUpdater& updater);
    static void updateDatabaseFromVersion_33(DatabaseUpdater& updater);
    static void updateDatabaseFromVersion_34(DatabaseUpdater& updater);
    static void updateDatabaseFromVersion_35(DatabaseUpdater& updater);
    static void updateDatabaseFromVersion_36(DatabaseUpdater& updater);
    static void updateDatabaseFromVersion_37(DatabaseUpdater& updater);
    static void updateDatabaseFromVersion_38(DatabaseUpdater& updater);
    static void updateDatabaseFromVersion_39(DatabaseUpdater& updater);

    // The most reminders step 37 writes.
    static constexpr int kMaxReminders = 64;
};

}  // namespace orv
