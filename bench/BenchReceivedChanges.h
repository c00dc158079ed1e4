#pragma once

// What the benchmarks that apply received changes share: the open profile they apply them to
// (made from the template, the last one of a new profile list), and their floor: the rows the
// profile gained, read back as INSERT statements with their values, and inserted plainly into a
// fresh copy.

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/journal/SyncLogic.h"
#include "app/core/model/ModelClasses.h"
#include "app/core/model/UserAccount.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/DatabaseTemplate.h"
#include "app/domain/ledger/accounts/AccountLogicRegistry.h"
#include "app/domain/ledger/accounts/UserAccountSyncLogic.h"
#include "app/domain/ledger/budgets/BudgetLogicRegistry.h"
#include "app/domain/ledger/transactions/TransactionLogicRegistry.h"
#include "bench/BenchRatio.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Value.h"

namespace orv::bench {

// A sandbox in a new temporary folder named after `prefix`, the settings emptied, and the model
// classes and the ledger's logics registered: where the receiving benchmarks start. Answers the
// folder (the caller removes it).
inline std::filesystem::path startReceivingSandbox(const std::string& prefix) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / (prefix + fnd::makeUUIDString());
    std::filesystem::create_directories(folder);
    fnd::Sandbox::setRoot(folder / "data");
    OVUserDefaults::resetStandardUserDefaults();
    registerModelClasses();
    SyncLogic::registerLogic();
    registerAccountLogics();
    registerBudgetLogics();
    registerTransactionLogics();
    return folder;
}

// The profile received changes go to: its database made from the template (and a pristine copy
// of it for the floor), opened as the program opens it, the open and last profile of a new
// profile list. `error` says what failed; empty when it is ready.
struct ReceivingProfile {
    std::string key;
    std::filesystem::path database;
    std::filesystem::path pristine;
    std::shared_ptr<DatabaseProvider> provider;
    std::shared_ptr<AccountDataProvider> profiles;
    std::shared_ptr<UserAccount> profile;
    std::string error;
};

inline ReceivingProfile openReceivingProfile(const std::filesystem::path& roundFolder) {
    ReceivingProfile made;
    made.key = fnd::makeUUIDString();
    made.database = fnd::Sandbox::documents() / ("." + made.key) / "database.sql";
    std::filesystem::create_directories(made.database.parent_path());
    if (!DatabaseTemplate::createDatabaseFromResource("database", made.database).ok()) {
        made.error = "the profile could not be made";
        return made;
    }
    made.pristine = roundFolder / "pristine.sql";
    std::filesystem::copy_file(made.database, made.pristine);
    made.provider = std::make_shared<DatabaseProvider>();
    made.provider->setAccountPrimaryKey(made.key);
    // Opened again, the profile reads its version and settings as the program's opening does.
    if (!made.provider->initializeDatabase() || !made.provider->reopenDatabase() ||
        !made.provider->systemInfo()) {
        made.error = "the profile did not open";
        return made;
    }
    made.profiles = AccountDataProvider::create();
    auto store = std::dynamic_pointer_cast<UserAccountSyncLogic>(made.profiles->accountLogic());
    made.profile = UserAccount::create();
    made.profile->setPrimaryKey(made.key);
    made.profile->setName("Bench");
    made.profile->setIsLast(true);
    store->addAccount(made.profile, false, true);
    made.profiles->setLastAccount(made.profile);
    store->saveLastAccount();
    made.profiles->setDataProvider(made.provider);
    return made;
}

// Every table's largest row id.
inline std::map<std::string, int64_t> lastRowIDs(sqlite3* db) {
    std::map<std::string, int64_t> last;
    std::vector<std::string> tables;
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                       "'sqlite_%'",
                       -1, &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    }
    sqlite3_finalize(statement);
    for (const auto& table : tables) {
        sqlite3_stmt* max = nullptr;
        if (sqlite3_prepare_v2(db, ("SELECT IFNULL(MAX(rowid), 0) FROM \"" + table + "\"").c_str(),
                               -1, &max, nullptr) == SQLITE_OK &&
            sqlite3_step(max) == SQLITE_ROW) {
            last[table] = sqlite3_column_int64(max, 0);
        }
        sqlite3_finalize(max);
    }
    return last;
}

// The rows a table gained after `since`, as INSERT statements' texts with their values.
struct InsertedRows {
    std::string sql;
    std::vector<std::vector<fnd::Value>> rows;
};

inline std::vector<InsertedRows> rowsInsertedSince(sqlite3* db, const std::map<std::string, int64_t>& since) {
    std::vector<InsertedRows> inserted;
    for (const auto& [table, last] : since) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db,
                               ("SELECT * FROM \"" + table + "\" WHERE rowid > " +
                                std::to_string(last) + " ORDER BY rowid")
                                   .c_str(),
                               -1, &statement, nullptr) != SQLITE_OK) {
            sqlite3_finalize(statement);
            continue;
        }
        InsertedRows rows;
        const int columns = sqlite3_column_count(statement);
        std::string names;
        std::string marks;
        for (int i = 0; i < columns; ++i) {
            names += (i ? ", \"" : "\"") + std::string(sqlite3_column_name(statement, i)) + "\"";
            marks += i ? ", ?" : "?";
        }
        rows.sql = "INSERT INTO \"" + table + "\" (" + names + ") VALUES (" + marks + ")";
        while (sqlite3_step(statement) == SQLITE_ROW) {
            std::vector<fnd::Value> values;
            for (int i = 0; i < columns; ++i) {
                switch (sqlite3_column_type(statement, i)) {
                    case SQLITE_INTEGER:
                        values.push_back(fnd::Value::integer(sqlite3_column_int64(statement, i)));
                        break;
                    case SQLITE_FLOAT:
                        values.push_back(fnd::Value(sqlite3_column_double(statement, i)));
                        break;
                    case SQLITE_TEXT:
                        values.push_back(fnd::Value(std::string(
                            reinterpret_cast<const char*>(sqlite3_column_text(statement, i)))));
                        break;
                    case SQLITE_BLOB:
                        values.push_back(fnd::Value(fnd::Data(
                            static_cast<const uint8_t*>(sqlite3_column_blob(statement, i)),
                            static_cast<size_t>(sqlite3_column_bytes(statement, i)))));
                        break;
                    default:
                        values.push_back(fnd::Value());
                }
            }
            rows.rows.push_back(std::move(values));
        }
        sqlite3_finalize(statement);
        if (!rows.rows.empty()) {
            inserted.push_back(std::move(rows));
        }
    }
    return inserted;
}

// A profile's file as a write finds it, for a floor that does the write's inserts plainly: the
// file copied beside it (after a checkpoint, so the copy holds every committed page), and every
// table's last row id read through a connection of its own, by which `inserted()` finds what the
// write added. The copy is removed and the connection closed when it goes.
class ProfileBeforeWrite {
public:
    ProfileBeforeWrite(DatabaseProvider& provider, const std::filesystem::path& database,
                       const std::string& copyName)
        : copy_(database.parent_path() / copyName) {
        provider.executeSQL("PRAGMA wal_checkpoint(TRUNCATE)");
        std::filesystem::copy_file(database, copy_, std::filesystem::copy_options::overwrite_existing);
        sqlite3_open(database.c_str(), &reader_);
        since_ = lastRowIDs(reader_);
    }
    ~ProfileBeforeWrite() {
        sqlite3_close(reader_);
        std::error_code ignored;
        std::filesystem::remove(copy_, ignored);
    }
    ProfileBeforeWrite(const ProfileBeforeWrite&) = delete;
    ProfileBeforeWrite& operator=(const ProfileBeforeWrite&) = delete;

    const std::filesystem::path& copy() const { return copy_; }
    std::vector<InsertedRows> inserted() const { return rowsInsertedSince(reader_, since_); }

private:
    std::filesystem::path copy_;
    sqlite3* reader_ = nullptr;
    std::map<std::string, int64_t> since_;
};

// The floor: the rows into a fresh profile with prepared statements, a commit every
// `rowsPerCommit` rows. Answers the seconds taken.
inline double insertPlainly(const std::vector<InsertedRows>& inserted,
                            const std::filesystem::path& file,
                     size_t rowsPerCommit) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    // The profile's own settings: its journal mode and flushing are the template's.
    const auto start = BenchClock::now();
    size_t inTransaction = 0;
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (const auto& table : inserted) {
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, table.sql.c_str(), -1, &insert, nullptr);
        for (const auto& row : table.rows) {
            for (size_t i = 0; i < row.size(); ++i) {
                const int at = static_cast<int>(i) + 1;
                const fnd::Value& value = row[i];
                if (value.isNull()) {
                    sqlite3_bind_null(insert, at);
                } else if (value.isString()) {
                    sqlite3_bind_text(insert, at, value.string()->c_str(), -1, SQLITE_STATIC);
                } else if (value.data()) {
                    sqlite3_bind_blob(insert, at, value.data()->bytes(),
                                      static_cast<int>(value.data()->length()), SQLITE_STATIC);
                } else if (value.isInteger()) {
                    sqlite3_bind_int64(insert, at, value.integerValue());
                } else {
                    sqlite3_bind_double(insert, at, value.doubleValue());
                }
            }
            sqlite3_step(insert);
            sqlite3_reset(insert);
            if (++inTransaction >= rowsPerCommit) {
                sqlite3_exec(db, "COMMIT; BEGIN", nullptr, nullptr, nullptr);
                inTransaction = 0;
            }
        }
        sqlite3_finalize(insert);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    const double seconds = secondsFrom(start);
    sqlite3_close(db);
    return seconds;
}

}  // namespace orv::bench
