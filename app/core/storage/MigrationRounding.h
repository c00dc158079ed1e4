#pragma once

// Banking rounding inside SQL, so that the migrations round whole columns with one statement:
//
//   bankingRounding(X)       X rounded to 2 decimal places
//   bankingRounding(X, P)    X rounded to P places (brought into 0...9)
//
// both exactly as OVBankingRounding::round rounds the double X reads as (NULL and texts that
// are no number read as 0, as a row read column by column would give them). Deterministic.

struct sqlite3;

namespace orv {

class DatabaseUpdater;

namespace migration {

// Registers the function on `db`; answers SQLITE_OK (0) or SQLite's result code.
int registerRoundingFunction(sqlite3* db);
// The same on the updater's connection, under its lock; false when it could not be registered.
bool registerRoundingFunction(DatabaseUpdater& updater);

}  // namespace migration
}  // namespace orv
