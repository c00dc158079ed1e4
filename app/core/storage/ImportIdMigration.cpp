/*
 * Rewrites online-banking ids in three tables of the profile database, inside one savepoint on the
 * updater's connection. run() chains the conversions, and the first that answers false stops the
 * chain and has the savepoint rolled back. Two of them go through convertIds, which updates rows
 * in place; the category table is rebuilt through a copy instead, because its keys may collide
 * after conversion. Each conversion finalizes its statements before it returns, and an error is
 * logged before the next SQL call can replace its text.
 */
#include "app/core/storage/ImportIdMigration.h"

#include <exception>
#include <string>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/storage/DatabaseUpdater.h"
#include "app/core/storage/OnlineImportIdConverter.h"

namespace orv {
namespace {

constexpr const char* kSavepoint = "orv_import_id_conversion";

// Resets a statement for its next row and forgets its bindings.
void resetStatement(const StatementPtr& statement) {
    if (!statement || !statement->connection()) {
        return;
    }
    std::lock_guard<std::recursive_mutex> guard(statement->connection()->mutex());
    if (statement->finished() || statement->statement() == nullptr) {
        return;
    }
    // sqlite3_reset keeps the bindings, so they are cleared by a call of their own. Without the
    // reset, binding the next row's values to a stepped statement would fail with SQLITE_MISUSE.
    sqlite3_clear_bindings(statement->statement());
    sqlite3_reset(statement->statement());
}

// Binds column `column` of the current row of `from` to parameter `index` of `to`, keeping
// the value's storage class.
int bindColumnValue(const StatementPtr& to, int index, const StatementPtr& from, int column) {
    if (!to || !from || !to->connection()) {
        return SQLITE_MISUSE;
    }
    std::lock_guard<std::recursive_mutex> guard(to->connection()->mutex());
    if (to->finished() || from->finished() || to->statement() == nullptr ||
        from->statement() == nullptr) {
        return SQLITE_MISUSE;
    }
    // Parameters count from 1 and result columns from 0. The value is passed on as SQLite holds
    // it, so a NULL stays NULL and an integer is not turned into text.
    return sqlite3_bind_value(to->statement(), index,
                              sqlite3_column_value(from->statement(), column));
}

}  // namespace

ImportIdMigration::ImportIdMigration(DatabaseUpdater& updater,
                                     std::shared_ptr<OnlineImportIdConverter> converter)
    : updater_(updater), converter_(std::move(converter)) {}

std::string ImportIdMigration::errorMessage() const {
    const SQLiteConnectionPtr& connection = updater_.connection();
    if (!connection) {
        return std::string();
    }
    // SQLite owns the message buffer and may overwrite it on the next call on this connection, so
    // the text is copied into the result while the lock is held.
    std::lock_guard<std::recursive_mutex> guard(connection->mutex());
    sqlite3* db = connection->pDb();
    const char* message = db != nullptr ? sqlite3_errmsg(db) : nullptr;
    return message != nullptr ? message : std::string();
}

void ImportIdMigration::logFailure(const std::string& what) const {
    OV_LOG_ERROR(what + " with message '" + errorMessage() + "'.");
}

bool ImportIdMigration::run() {
    bool done = false;
    // The conversions use converter_ without a null check, so they are started only when there is
    // one. The && keeps them in order and skips the rest after a failure.
    if (converter_) {
        done = performBlockInTransaction([this] {
            return convertImportIdInTransactionsTable() &&
                   convertPrimaryKeyInOnlineCategoriesTable() &&
                   convertItemIdInSyncTableForOnlineCategories();
        });
    } else if (nothingToConvert()) {
        done = true;
    } else {
        OV_LOG_ERROR("DatabaseUpdater: No converter of online-banking import ids is registered");
    }
    if (!done) {
        OV_LOG_ERROR("DatabaseUpdater: Failed to update from version 74");
    }
    return done;
}

bool ImportIdMigration::nothingToConvert() {
    // A table that is missing holds nothing; one that exists but cannot be read might.
    const std::pair<const char*, const char*> probes[] = {
        {"transactions", "SELECT 1 FROM `transactions` WHERE `importType` = 3 LIMIT 1"},
        {"onlineCategories", "SELECT 1 FROM `onlineCategories` LIMIT 1"},
        {"sync", "SELECT 1 FROM `sync` WHERE `tableName` = 'onlineCategories' LIMIT 1"},
    };
    for (const auto& [table, sql] : probes) {
        if (!updater_.existTable(table)) {
            continue;
        }
        StatementPtr statement = updater_.prepareStatement(sql);
        // One step is enough: SQLITE_ROW means that a row exists. A statement that cannot be
        // prepared counts as SQLITE_ERROR, and since only SQLITE_DONE passes, both make the answer
        // false.
        const int rc = statement ? updater_.sqlite_step(statement) : SQLITE_ERROR;
        updater_.sqlite_finalize(statement);
        if (rc != SQLITE_DONE) {
            return false;
        }
    }
    return true;
}

bool ImportIdMigration::performBlockInTransaction(const std::function<bool()>& block) {
    if (!updater_.beginSavepoint(kSavepoint)) {
        logFailure("DatabaseUpdater: Failed to begin transaction in database");
        return false;
    }
    auto rollback = [this] {
        // ROLLBACK TO leaves the savepoint open; releasing it afterwards commits nothing.
        if (!updater_.executeSQL(std::string("ROLLBACK TO SAVEPOINT ") + kSavepoint)) {
            logFailure("DatabaseUpdater: Failed to rollback transaction in database");
        }
        updater_.executeSQL(std::string("RELEASE SAVEPOINT ") + kSavepoint);
    };
    bool succeeded = false;
    try {
        succeeded = block();
    } catch (const std::exception&) {
        // A std::exception is treated like an answer of false: the changes are undone and the
        // exception ends here.
        rollback();
        return false;
    } catch (...) {
        rollback();
        throw;
    }
    if (!succeeded) {
        rollback();
        return false;
    }
    // When the savepoint is nested, releasing it only merges the changes into the outer
    // transaction, which can still undo them; when it is the outermost, the release is the commit.
    // The error text is logged before the rollback runs more SQL.
    if (!updater_.releaseSavepoint(kSavepoint)) {
        logFailure("DatabaseUpdater: Failed to commit transaction in database");
        rollback();
        return false;
    }
    return true;
}

bool ImportIdMigration::convertImportIdInTransactionsTable() {
    return convertIds("SELECT `importId`, `primaryKey` FROM `transactions` WHERE `importType` = 3",
                      "UPDATE `transactions` SET `importId` = ? WHERE `primaryKey` = ?",
                      "DatabaseUpdater: Failed to select `importId` from `transactions` table in "
                      "database",
                      "DatabaseUpdater: Failed to update `importId` in `transactions` table in "
                      "database");
}

bool ImportIdMigration::convertIds(const char* selectSQL, const char* updateSQL,
                                   const char* selectFailure, const char* updateFailure) {
    StatementPtr select = updater_.prepareStatement(selectSQL);
    StatementPtr update = updater_.prepareStatement(updateSQL);
    // Ends both statements on every return path, so that none is still open when a later
    // conversion changes tables or the savepoint is closed.
    auto finish = [&](bool result) {
        updater_.sqlite_finalize(select);
        updater_.sqlite_finalize(update);
        return result;
    };
    if (!select || !update) {
        return finish(false);
    }
    // Every row is read before anything changes, so that the updates of the same table cannot
    // disturb the scan.
    std::vector<std::pair<std::string, std::string>> rows;
    int rc;
    while ((rc = updater_.sqlite_step(select)) == SQLITE_ROW) {
        rows.emplace_back(statementColumnString(select, 0), statementColumnString(select, 1));
    }
    if (rc != SQLITE_DONE) {
        logFailure(selectFailure);
        return finish(false);
    }
    for (const auto& [id, key] : rows) {
        if (!converter_->needsConvertImportId(id)) {
            continue;
        }
        const std::string converted = converter_->convertImportId(id);
        statementBindText(update, 1, converted.c_str(), -1);
        statementBindText(update, 2, key.c_str(), -1);
        // An update that matches no row, or that OR IGNORE skips, also ends in SQLITE_DONE, so
        // only a real error stops the conversion here.
        if (updater_.sqlite_step(update) != SQLITE_DONE) {
            logFailure(updateFailure);
            return finish(false);
        }
        resetStatement(update);
    }
    return finish(true);
}

bool ImportIdMigration::convertPrimaryKeyInOnlineCategoriesTable() {
    // A copy is filled because two old keys may become the same new one, and the primary key would
    // refuse the second update in place. There is no IF NOT EXISTS, so a copy that already exists
    // fails the conversion.
    if (!updater_.executeSQL(
            "CREATE TABLE `onlineCategories_copy` (`primaryKey` TEXT PRIMARY KEY NOT NULL, "
            "`category` TEXT NOT NULL, `description` TEXT NOT NULL, `accountId` TEXT NOT NULL "
            "DEFAULT '', `transactionId` TEXT NOT NULL DEFAULT '', `isDeleted` INTEGER DEFAULT "
            "0)")) {
        logFailure("DatabaseUpdater: Failed to create table `onlineCategories_copy` in database");
        return false;
    }
    StatementPtr select = updater_.prepareStatement(
        "SELECT `primaryKey`, `category`, `description`, `accountId`, `transactionId`, "
        "`isDeleted` FROM `onlineCategories`");
    // OR IGNORE skips a row whose key is already in the copy, and also one with NULL in a NOT NULL
    // column; both steps still end in SQLITE_DONE.
    StatementPtr insert = updater_.prepareStatement(
        "INSERT OR IGNORE INTO `onlineCategories_copy` (`primaryKey`, `category`, `description`, "
        "`accountId`, `transactionId`, `isDeleted`) VALUES (?, ?, ?, ?, ?, ?)");
    auto finish = [&](bool result) {
        updater_.sqlite_finalize(select);
        updater_.sqlite_finalize(insert);
        return result;
    };
    if (!select || !insert) {
        return finish(false);
    }
    // Rows go in table order, so when two old keys convert to the same key the first stays.
    int rc;
    while ((rc = updater_.sqlite_step(select)) == SQLITE_ROW) {
        const char* key = statementColumnText(select, 0);
        if (key != nullptr && converter_->needsConvertImportId(key)) {
            const std::string converted = converter_->convertImportId(key);
            statementBindText(insert, 1, converted.c_str(), -1);
        } else {
            bindColumnValue(insert, 1, select, 0);
        }
        // Columns 1 to 5 go to parameters 2 to 6, since parameter 1 already holds the key:
        // `isDeleted`, column 5, is bound to parameter 6.
        for (int column = 1; column < 6; ++column) {
            bindColumnValue(insert, column + 1, select, column);
        }
        if (updater_.sqlite_step(insert) != SQLITE_DONE) {
            logFailure(
                "DatabaseUpdater: Failed to insert into `onlineCategories_copy` table in database");
            return finish(false);
        }
        resetStatement(insert);
    }
    if (rc != SQLITE_DONE) {
        logFailure(
            "DatabaseUpdater: Failed to select row from `onlineCategories` table in database");
        return finish(false);
    }
    // Both statements are ended before the drop, as SQLite refuses to drop a table while a SELECT
    // on it is still pending.
    finish(true);
    if (!updater_.executeSQL("DROP TABLE `onlineCategories`")) {
        logFailure("DatabaseUpdater: Failed to drop table `onlineCategories` in database");
        return false;
    }
    if (!updater_.executeSQL("ALTER TABLE `onlineCategories_copy` RENAME TO `onlineCategories`")) {
        logFailure(
            "DatabaseUpdater: Failed to reanme table `onlineCategories_copy` to "
            "`onlineCategories` in database");
        return false;
    }
    return true;
}

// `itemId` is selected twice, so that convertIds gets the old id both as the value to convert and
// as the key that finds the entry. With a and b both converting to n, the first update writes n
// and the second is skipped if n would then be a duplicate, leaving b.
bool ImportIdMigration::convertItemIdInSyncTableForOnlineCategories() {
    // The entry is found by its old id. One whose new id is taken already stays as it is
    // ("OR IGNORE").
    return convertIds(
        "SELECT `itemId`, `itemId` FROM `sync` WHERE `tableName` = 'onlineCategories'",
        "UPDATE OR IGNORE `sync` SET `itemId` = ? WHERE `itemId` = ? AND  `tableName` = "
        "'onlineCategories'",
        "DatabaseUpdater: Failed to select `itemId` from `sync` table in database",
        "DatabaseUpdater: Failed to update `itemId` in `sync` table in database");
}

}  // namespace orv
