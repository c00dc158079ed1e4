/*
 * Makes OVBankingRounding::round callable from SQL by registering one callback under one name for
 * both argument counts. The updater overload finds the connection and locks it, then hands its
 * handle to the other overload.
 */
#include "app/core/storage/MigrationRounding.h"

#include <mutex>

#include <sqlite3.h>

#include "app/core/foundation/text/OVBankingRounding.h"
#include "app/core/storage/DatabaseUpdater.h"

namespace orv::migration {
namespace {

void bankingRoundingFunction(sqlite3_context* context, int argc, sqlite3_value** argv) {
    // SQLite accepts only the registered counts of one or two arguments, so argv[0] is there.
    const double value = sqlite3_value_double(argv[0]);
    const int places = argc > 1 ? sqlite3_value_int(argv[1]) : 2;
    sqlite3_result_double(context, OVBankingRounding::round(value, places));
}

}  // namespace

int registerRoundingFunction(sqlite3* db) {
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    int rc = sqlite3_create_function(db, "bankingRounding", 1, flags, nullptr,
                                     bankingRoundingFunction, nullptr, nullptr);
    // SQLite keeps a separate entry per argument count; the first failing code is the one
    // returned.
    if (rc == SQLITE_OK) {
        rc = sqlite3_create_function(db, "bankingRounding", 2, flags, nullptr,
                                     bankingRoundingFunction, nullptr, nullptr);
    }
    return rc;
}

bool registerRoundingFunction(DatabaseUpdater& updater) {
    const SQLiteConnectionPtr& connection = updater.connection();
    if (!connection) {
        return false;
    }
    std::lock_guard<std::recursive_mutex> guard(connection->mutex());
    // The handle is tested and used under one hold of the lock.
    return connection->pDb() != nullptr && registerRoundingFunction(connection->pDb()) == SQLITE_OK;
}

}  // namespace orv::migration
