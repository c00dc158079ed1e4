/*
 * Keeps the sync engine's state in an SQLite file: a service row with the stored user and the last
 * sync date, and rows for profiles, users, sharing, parked objects, their dependencies and
 * devices. Work runs on the database's queue, and the first use creates or upgrades the tables and
 * seeds a row for each listed profile. Mapped records are read and written generically from their
 * table definition and mapping. Writes are either accounted for in the resolved-objects set or
 * invalidate it, and changes are announced afterwards on the main queue.
 */
#include "app/domain/sync/cloud/store/OVCSyncLocalStore.h"

#include <algorithm>
#include <map>
#include <set>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/mapping/GeneralErrors.h"
#include "app/core/foundation/mapping/OVMappingSerializer.h"
#include "app/core/model/UserAccount.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/queue/OVSQLiteDeleteQuery.h"
#include "app/core/storage/queue/OVSQLiteInsertQuery.h"
#include "app/core/storage/queue/OVSQLiteSelectQuery.h"
#include "app/core/storage/queue/OVSQLiteUpdateQuery.h"
#include "app/domain/sync/cloud/store/CloudStoreClasses.h"
#include "app/domain/sync/cloud/store/OVCDevice.h"
#include "app/domain/sync/cloud/store/OVCObjectDependency.h"
#include "app/domain/sync/cloud/store/OVCObjectSyncRecord.h"
#include "app/domain/sync/cloud/store/OVCProfileSharedInfo.h"
#include "app/domain/sync/cloud/store/OVCProfileSyncRecord.h"
#include "app/domain/sync/cloud/store/OVCUser.h"
#include "app/domain/sync/cloud/store/OVCUsersCache.h"
#include "app/domain/sync/cloud/store/OVSQLiteMappingProtocol.h"
#include "app/domain/sync/cloud/store/SyncStoreStatements.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/KeyValueCoding.h"
#include "platform/foundation/NotificationCenter.h"

namespace orv {

using sync_store::quoted;

namespace local_store_detail {

// The database's indexes for the engine's look-ups: the waits on an object, a profile's
// objects and a user's sharing rows. Made when missing, on files of any earlier layout too.
constexpr const char* kIndexStatements[] = {
    "CREATE INDEX IF NOT EXISTS \"objectDependency_dependencyUID\" ON \"objectDependency\" "
    "(\"dependencyUID\")",
    "CREATE INDEX IF NOT EXISTS \"object_profileId\" ON \"object\" (\"profileId\")",
    "CREATE INDEX IF NOT EXISTS \"sharedInfo_userId\" ON \"sharedInfo\" (\"userId\")",
};

// Null for a null object as well as for one of an unmapped class, since dynamic_cast passes null
// through; callers need to test only the result. The pointer is into the object and lives no
// longer than it.
const OVSQLiteMappingProtocol* mappedRecord(const fnd::Object* object) {
    return dynamic_cast<const OVSQLiteMappingProtocol*>(object);
}

// The record's values of its table's key columns (null for a missing one).
fnd::Value::Dictionary keyValuesOf(const fnd::Object& object,
                                   const OVSQLiteTableDefinition& table) {
    fnd::Value::Dictionary keys;
    for (const std::string& column : table.primaryKeyColumnNames()) {
        fnd::PropertyValue value = fnd::valueForKey(object, column).value_or(fnd::PropertyValue());
        // A missing key still gets an entry, so the columns are the same for every object of a
        // table. writeObject depends on this: it caches its select text under the table's name
        // alone.
        keys[column] = value.isValue() ? value.value() : fnd::Value();
    }
    return keys;
}

// The names come out in the dictionary's own order, which is what lets a statement built from them
// be paired with arguments collected by walking the same dictionary.
std::vector<std::string> keysOf(const fnd::Value::Dictionary& values) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : values) {
        keys.push_back(key);
    }
    return keys;
}

// Harmless on a file that already has the table, but it then adds no columns either;
// addNotExistsColumnsOfTable does that.
bool createTable(OVSQLiteConnection& connection, const OVSQLiteTableDefinition& table) {
    auto sql = table.createTableIfNotExistsSql();
    return sql && sync_store::executeLogged(connection, *sql);
}

}  // namespace local_store_detail

OVCSyncLocalStore::ProfileList OVCSyncLocalStore::sharedProfileList() {
    // Returns a function and not a list, so that each call sees the accounts of that moment: the
    // store asks again at initialization, reset and reconciliation. Without a provider or its
    // account store the answer is an empty list, and records that are no UserAccount are left out.
    return []() -> std::vector<std::shared_ptr<UserAccount>> {
        auto list = AccountDataProvider::sharedProvider();
        UserAccountStore* store = list ? list->accountStore() : nullptr;
        if (store == nullptr) {
            return {};
        }
        std::vector<std::shared_ptr<UserAccount>> profiles;
        for (const auto& record : store->allAccountForList()) {
            if (auto profile = std::dynamic_pointer_cast<UserAccount>(record)) {
                profiles.push_back(std::move(profile));
            }
        }
        return profiles;
    };
}

// Gives null when the database cannot be opened or the avatars directory cannot be made. No table
// is created here; that waits for the first use of the store, in initializeDBIfNeeded.
std::shared_ptr<OVCSyncLocalStore> OVCSyncLocalStore::initWithDatabasePath(
    const std::filesystem::path& databasePath, const std::filesystem::path& avatarsPath,
    ProfileList profiles) {
    registerCloudStoreClasses();
    auto db = OVSQLiteDatabase::openReadWriteDatabaseAtPath(databasePath.string());
    if (!db) {
        OV_LOG_ERROR(GeneralErrors::descriptionOfError(db.error()));
        return nullptr;
    }
    // Another connection to the file (a second store, a second process on the same data
    // folder) holds its lock for a moment only: wait for it rather than fail the statement.
    // Write-ahead logging: an iteration commits its marks after every page it sends or
    // receives, and a commit then appends to one file and syncs it once, instead of syncing the
    // rollback journal, the store and the folder. Every commit stays durable (synchronous
    // FULL): a power cut loses no mark. Readers in other processes keep reading meanwhile.
    (*db)->performInDatabase([](OVSQLiteConnection& connection) {
        // Set first, so that it is already in force for the switch of the journal mode, which
        // needs a lock on the file itself.
        sync_store::executeLogged(connection, "PRAGMA busy_timeout = 5000");
        sync_store::executeLogged(connection, "PRAGMA journal_mode = WAL");
        sync_store::executeLogged(connection, "PRAGMA synchronous = FULL");
    });
    fnd::FileManager& files = fnd::FileManager::defaultManager();
    bool isDirectory = false;
    // A plain file at this path would stand in the way of the directory. Failing to remove it is
    // only logged, because the creation below decides whether the store can be used.
    if (files.fileExists(avatarsPath, &isDirectory) && !isDirectory) {
        if (auto removed = files.removeItem(avatarsPath); !removed) {
            OV_LOG_ERROR(GeneralErrors::descriptionOfError(removed.error()));
        }
    }
    if (auto made = files.createDirectory(avatarsPath, true); !made) {
        OV_LOG_ERROR(GeneralErrors::descriptionOfError(made.error()));
        return nullptr;
    }
    return std::make_shared<OVCSyncLocalStore>(std::move(*db), avatarsPath, std::move(profiles));
}

OVCSyncLocalStore::OVCSyncLocalStore(std::shared_ptr<OVSQLiteDatabase> db,
                                     std::filesystem::path avatarsPath, ProfileList profiles)
    : db_(std::move(db)),
      avatarsPath_(std::move(avatarsPath)),
      profiles_(std::move(profiles)),
      usersCache_(std::make_shared<OVCUsersCache>()) {}

OVCSyncLocalStore::~OVCSyncLocalStore() = default;

const std::string& OVCSyncLocalStore::sourceID() const {
    // Converted to a string once, so that the returned reference stays valid for as long as the
    // program runs.
    static const std::string source = kSourceID;
    return source;
}

std::vector<std::shared_ptr<UserAccount>> OVCSyncLocalStore::listedProfiles() const {
    // Without a profile function the store acts as if no profile were listed: nothing is seeded,
    // and updateProfilesData finds no owner for the stored rows.
    return profiles_ ? profiles_() : std::vector<std::shared_ptr<UserAccount>>{};
}

// MARK: Database

void OVCSyncLocalStore::initializeDBIfNeeded() {
    if (dbInitialized_.load()) {
        return;
    }
    // The profile list is read before the database block, so that its lock is never taken
    // while the database queue is held.
    const auto profiles = listedProfiles();
    db_->performInDatabase([&](OVSQLiteConnection& connection) {
        // Asked again on the queue: a caller that waited here while another one initialized may
        // find the work done.
        if (!dbInitialized_.load()) {
            initializeUsingConnection(connection, profiles);
        }
    });
    // Set after the block has returned, so a second caller may already be inside it. Its repeat
    // finds the tables, columns and rows present and has nothing to add.
    dbInitialized_.store(true);
}

// Runs with dbInitialized_ still unset, so it must work on the given connection alone: calling
// performInDatabase() or lastSyncDate() from here would start the initialization over again.
void OVCSyncLocalStore::initializeUsingConnection(
    OVSQLiteConnection& connection, const std::vector<std::shared_ptr<UserAccount>>& profiles) {
    using local_store_detail::createTable;
    // The drops and seeds below are not accounted for one by one, so the set is given up for the
    // next full query to rebuild.
    resolved_.invalidate();
    // An older service table lost its row with it: the stored user is unknown, so the next
    // sign-in counts as a change of user and resets the store.
    if (!connection.isColumnExists("lastSyncDate", "service")) {
        // The column test also fails when there is no table at all, hence IF EXISTS: on a new file
        // nothing is dropped.
        sync_store::executeLogged(connection, "DROP TABLE IF EXISTS " + quoted("service"));
    }
    createTable(connection, *serviceSQLiteTable());
    readServiceInfoUsingConnection(connection);

    const auto profileTable = OVCProfileSyncRecord::classSQLiteTable();
    // A profile table without this column is thrown away and rebuilt from the profile list, which
    // loses its page marks and last dates. One that has the column keeps its rows and gains
    // whatever other columns it lacks.
    if (!connection.isColumnExists("serverModificationDate", profileTable->name())) {
        sync_store::executeLogged(connection,
                                  "DROP TABLE IF EXISTS " + quoted(profileTable->name()));
    }
    createTable(connection, *profileTable);
    addNotExistsColumnsOfTable(*profileTable, connection);
    // Comes after the missing columns were added, because the seeding writes mapped columns and
    // would fail on one the table does not have yet.
    seedProfileRows(connection, profiles);

    // Tables that exist gain the columns they lack; their rows stay.
    const auto createOrUpgrade = [&](const OVSQLiteTableDefinition& table) {
        if (connection.isTableExists(table.name())) {
            addNotExistsColumnsOfTable(table, connection);
        } else {
            createTable(connection, table);
        }
    };
    createOrUpgrade(*OVCUser::classSQLiteTable());
    createTable(connection, *OVCProfileSharedInfo::classSQLiteTable());
    createOrUpgrade(*OVCObjectSyncRecord::classSQLiteTable());
    createTable(connection, *OVCObjectDependency::classSQLiteTable());
    createTable(connection, *OVCDevice::classSQLiteTable());
    // Last, because an index can only be made on a table and column that exist.
    for (const char* index : local_store_detail::kIndexStatements) {
        sync_store::executeLogged(connection, index);
    }
}

void OVCSyncLocalStore::addNotExistsColumnsOfTable(const OVSQLiteTableDefinition& table,
                                                   OVSQLiteConnection& connection) {
    const std::vector<std::string> existing = connection.columnNamesOfTable(table.name());
    for (const auto& column : table.columns()) {
        if (std::find(existing.begin(), existing.end(), column->name()) != existing.end()) {
            continue;
        }
        // SQLite gives the existing rows the new column's default, or null without one. It refuses
        // to add a primary key column, or a NOT NULL column without a default, so a column that a
        // definition gains later must be neither. A failure is logged and the remaining columns
        // are still tried.
        fnd::Status added = connection.executeSQL("ALTER TABLE " + quoted(table.name()) +
                                                  " ADD COLUMN " + column->sqlString());
        if (!added) {
            OV_LOG_ERROR("Local store: Error add " + column->name() +
                         " column: " + GeneralErrors::descriptionOfError(added.error()));
        }
    }
}

// Adds rows for listed profiles that have none and leaves existing rows untouched, so that their
// sync dates and page marks survive a restart.
void OVCSyncLocalStore::seedProfileRows(OVSQLiteConnection& connection,
                                        const std::vector<std::shared_ptr<UserAccount>>& profiles) {
    const std::string exists =
        "SELECT 1 FROM " + quoted("profile") + " WHERE " + quoted("profileId") + " = ? LIMIT 1";
    for (const auto& profile : profiles) {
        if (!profile) {
            continue;
        }
        auto rows =
            sync_store::rowsOf(connection, exists, fnd::Value::Array{profile->primaryKey()});
        // A failed look-up falls through like a missing row; that does no harm, since writeObject
        // looks for the row itself and updates it if it is there.
        if (rows && !rows->empty()) {
            continue;
        }
        // writeObject does no bookkeeping for the resolved-objects set; the callers here
        // invalidate the set before they seed.
        writeObject(OVCProfileSyncRecord::newWithProfile(profile), {}, connection);
    }
}

// Statements that the block runs on the connection directly are not accounted for in the
// resolved-objects set. The set's next begin() notices them by the changed count and gives up its
// contents.
bool OVCSyncLocalStore::performInDatabase(const OVSQLiteDatabase::Block& block) {
    initializeDBIfNeeded();
    return db_->performInDatabase(block);
}

fnd::Result<bool> OVCSyncLocalStore::performInTransaction(
    const OVSQLiteDatabase::TransactionBlock& block, Durability durability) {
    initializeDBIfNeeded();
    // Stays empty only if the queue does not run the block, which tells a database that is not
    // open from a transaction that failed.
    std::optional<fnd::Result<bool>> outcome;
    db_->performInDatabase([&](OVSQLiteConnection& connection) {
        // In the log's mode a commit at NORMAL writes its frames without waiting for the disk;
        // the next commit at FULL, or the checkpoint, syncs them with its own. Set around this
        // one transaction only, on the queue, so no other statement runs meanwhile.
        const bool deferred = durability == Durability::Deferred &&
                              sync_store::executeLogged(connection, "PRAGMA synchronous = NORMAL");
        // Inline on the queue, so that nothing runs between the end of the transaction and
        // the forgetting of what a rolled-back one did.
        outcome = db_->performInTransaction(block);
        // An error and a false result are treated alike: the set may have taken in insertions and
        // erasures whose rows the rollback has put back.
        if (!outcome->ok() || !**outcome) {
            resolved_.invalidate();
        }
        if (deferred) {
            sync_store::executeLogged(connection, "PRAGMA synchronous = FULL");
        }
    });
    if (!outcome) {
        return OVSQLiteConnection::errorWithCode(21, "The sync store's database is not open");
    }
    return *outcome;
}

// MARK: Service row

std::shared_ptr<const OVSQLiteTableDefinition> OVCSyncLocalStore::serviceSQLiteTable() {
    // Built on the first call and shared from then on. The table is used for a single row, the one
    // with id 0, which the statements below name directly.
    static const std::shared_ptr<const OVSQLiteTableDefinition> table = [] {
        auto definition = std::make_shared<OVSQLiteTableDefinition>("service");
        definition->addColumn(
            syncStoreColumn("id", OVSQLiteColumnTypeInteger,
                            OVSQLiteColumnAttributeNotNull | OVSQLiteColumnAttributePrimaryKey));
        definition->addColumn(syncStoreColumn("lastSyncDate", OVSQLiteColumnTypeDouble));
        definition->addColumn(syncStoreColumn("userID", OVSQLiteColumnTypeText));
        return definition;
    }();
    return table;
}

// Loads row 0 into the members that the getters answer from, and creates the row when it is
// missing, so that the setters' plain UPDATE statements have a row to change.
void OVCSyncLocalStore::readServiceInfoUsingConnection(OVSQLiteConnection& connection) {
    auto rows = sync_store::rowsOf(
        connection, "SELECT * FROM " + quoted("service") + " WHERE " + quoted("id") + " = ?",
        fnd::Value::Array{fnd::Value(0)});
    // Remains empty after the insertion; the reads below then give no user and a date of 0, just
    // what the new row holds.
    fnd::Value::Dictionary row;
    if (rows && !rows->empty()) {
        row = rows->front();
    } else {
        untrackedWrites(connection, [&] {
            return sync_store::runLogged(
                connection,
                "INSERT INTO " + quoted("service") + " (" + quoted("id") + ", " +
                    quoted("lastSyncDate") + ", " + quoted("userID") + ") VALUES (?, ?, ?)",
                fnd::Value::Array{fnd::Value(0), fnd::Value(0), fnd::Value()});
        });
    }
    // The members are read on other threads without the database queue, so they need a lock of
    // their own.
    std::lock_guard lock(serviceMutex_);
    userID_ = sync_store::textOfRow(row, "userID");
    auto date = row.find("lastSyncDate");
    // A null also gives 0. resetData relies on that, as it writes the row without a date.
    lastSyncDate_ = (date != row.end() && date->second.isNumber()) ? date->second.doubleValue() : 0;
}

double OVCSyncLocalStore::lastSyncDate() {
    initializeDBIfNeeded();
    // Answers from memory; after the first use the getter no longer waits for the database queue.
    std::lock_guard lock(serviceMutex_);
    return lastSyncDate_;
}

void OVCSyncLocalStore::setLastSyncDate(double lastSyncDate) {
    performInDatabase([&](OVSQLiteConnection& connection) {
        untrackedWrites(connection, [&] {
            return sync_store::runLogged(connection,
                                         "UPDATE " + quoted("service") + " SET " +
                                             quoted("lastSyncDate") + " = ? WHERE " + quoted("id") +
                                             " = 0",
                                         fnd::Value::Array{fnd::Value(lastSyncDate)});
        });
    });
    // Locked only once the database block is over. resetData takes this mutex while on the queue,
    // so holding it here while waiting for the queue could block both threads for good.
    std::lock_guard lock(serviceMutex_);
    lastSyncDate_ = lastSyncDate;
}

std::optional<std::string> OVCSyncLocalStore::userID() {
    initializeDBIfNeeded();
    std::lock_guard lock(serviceMutex_);
    return userID_;
}

void OVCSyncLocalStore::setUserID(std::optional<std::string> userID) {
    performInDatabase([&](OVSQLiteConnection& connection) {
        untrackedWrites(connection, [&] {
            return sync_store::runLogged(
                connection,
                "UPDATE " + quoted("service") + " SET " + quoted("userID") + " = ? WHERE " +
                    quoted("id") + " = 0",
                fnd::Value::Array{userID ? fnd::Value(*userID) : fnd::Value()});
        });
    });
    // Same order as in setLastSyncDate: first the row, then, off the queue, the copy in memory.
    std::lock_guard lock(serviceMutex_);
    userID_ = std::move(userID);
}

// MARK: Mapped records

fnd::ObjectPtr OVCSyncLocalStore::getObjectOfClass(const fnd::ClassInfo* objectClass,
                                                   const fnd::Value::Dictionary& primaryKeyValues,
                                                   OVSQLiteConnection& connection) {
    // An empty instance is made just to ask it for the table and mapping of its class.
    fnd::ObjectPtr prototype = objectClass ? objectClass->makeObject() : nullptr;
    const OVSQLiteMappingProtocol* mapped = local_store_detail::mappedRecord(prototype.get());
    if (mapped == nullptr) {
        OV_LOG_DEBUG("objectClass must conforms to `OVSQLiteMappingProtocol`");
        return nullptr;
    }
    const auto table = mapped->sqliteTable();
    // The names go into the text of the statement, so a name that is no column of the table is
    // refused here with a clear message instead of failing in SQLite.
    for (const auto& [column, value] : primaryKeyValues) {
        if (!table->columnNamed(column)) {
            OV_LOG_ERROR("SyncLocalStore: No column " + column + " in table " + table->name());
            return nullptr;
        }
    }
    OVSQLiteSelectQuery query(table->name());
    query.setConditionColumns(local_store_detail::keysOf(primaryKeyValues));
    query.setLimit(1);
    auto sql = query.sql();
    if (!sql) {
        OV_LOG_ERROR(GeneralErrors::descriptionOfError(sql.error()));
        return nullptr;
    }
    // The values are passed by column name here, unlike in writeObject, where they go by position.
    auto rows = sync_store::rowsOf(connection, *sql, std::nullopt, primaryKeyValues);
    if (!rows || rows->empty()) {
        return nullptr;
    }
    auto records = sync_store::recordsOfRows(*rows, *mapped->sqliteMapping());
    return records.empty() ? nullptr : records.front();
}

bool OVCSyncLocalStore::insertOrUpdateObject(const fnd::ObjectPtr& object,
                                             OVSQLiteConnection& connection) {
    return insertOrUpdateObject(object, {}, connection);
}

namespace local_store_detail {

// Whether the generic writes of the record may touch rows the resolved-objects set follows.
bool touchesParkedObjects(const OVSQLiteTableDefinition& table) {
    return table.name() == "object" || table.name() == "objectDependency";
}

}  // namespace local_store_detail

bool OVCSyncLocalStore::insertOrUpdateObject(const fnd::ObjectPtr& object,
                                             const std::vector<std::string>& skipUpdateColumns,
                                             OVSQLiteConnection& connection) {
    const auto* mapped = local_store_detail::mappedRecord(object.get());
    // A generic write cannot say which parked objects gained or lost a dependency, so for these
    // two tables the set is dropped. Other tables have no bearing on it, and a write to them need
    // not cost a full query.
    if (mapped != nullptr && local_store_detail::touchesParkedObjects(*mapped->sqliteTable())) {
        resolved_.invalidate();
        return writeObject(object, skipUpdateColumns, connection);
    }
    return untrackedWrites(connection,
                           [&] { return writeObject(object, skipUpdateColumns, connection); });
}

bool OVCSyncLocalStore::deleteObject(const fnd::ObjectPtr& object, OVSQLiteConnection& connection) {
    const auto* mapped = local_store_detail::mappedRecord(object.get());
    if (mapped != nullptr && local_store_detail::touchesParkedObjects(*mapped->sqliteTable())) {
        // Dropped before the deletion, so that even a failing one leaves no set that claims to be
        // exact.
        resolved_.invalidate();
        return removeObject(object, connection);
    }
    return untrackedWrites(connection, [&] { return removeObject(object, connection); });
}

// Returns the text kept under the key and calls `make` only the first time. The key must therefore
// contain everything that shapes the text, or a later caller gets a statement for other columns.
// There is no lock, so use it only on the database queue.
const std::string* OVCSyncLocalStore::writeSQL(
    const std::string& key, const std::function<fnd::Result<std::string>()>& make) {
    if (auto found = writeSQLTexts_.find(key); found != writeSQLTexts_.end()) {
        return &found->second;
    }
    auto sql = make();
    if (!sql) {
        OV_LOG_ERROR(GeneralErrors::descriptionOfError(sql.error()));
        // A failure is not kept, so the next write with this key tries again.
        return nullptr;
    }
    return &writeSQLTexts_.emplace(key, std::move(*sql)).first->second;
}

// Looks the row up by its key, then updates it if something differs or inserts it if there is
// none. A true result therefore does not mean that anything was written. The caller sees to the
// resolved-objects set.
bool OVCSyncLocalStore::writeObject(const fnd::ObjectPtr& object,
                                    const std::vector<std::string>& skipUpdateColumns,
                                    OVSQLiteConnection& connection) {
    if (!object) {
        return false;
    }
    const OVSQLiteMappingProtocol* mapped = local_store_detail::mappedRecord(object.get());
    if (mapped == nullptr) {
        OV_LOG_DEBUG("object must conforms to `OVSQLiteMappingProtocol`");
        return false;
    }
    const auto table = mapped->sqliteTable();
    const fnd::Value::Dictionary keys = local_store_detail::keyValuesOf(*object, *table);
    // Positional inputs, in the order of the statements' columns (the dictionaries' order).
    fnd::Value::Array keyArguments;
    keyArguments.reserve(keys.size());
    for (const auto& [column, value] : keys) {
        keyArguments.push_back(value);
    }
    // The statement texts differ by table and columns only: made once each.
    constexpr char kSeparator = '\x1f';
    // Enough for the select, whose columns are the table's keys; the update and the insert append
    // each column they write. The separator keeps the names apart: without it the columns a, bc
    // and ab, c would share one key.
    std::string statementKey = table->name();

    std::optional<fnd::Value::Dictionary> stored;
    // The parentheses matter: "select" + kSeparator on its own would move a char pointer by 31
    // instead of joining text.
    const std::string* selectSQL = writeSQL("select" + (kSeparator + statementKey), [&] {
        OVSQLiteSelectQuery select(table->name());
        select.setConditionColumns(local_store_detail::keysOf(keys));
        select.setLimit(1);
        return select.sqlUsingQuestionMarks(true);
    });
    if (selectSQL != nullptr) {
        // No row and a failed look-up both leave `stored` empty and lead to the insertion.
        if (auto rows = sync_store::rowsOf(connection, *selectSQL, keyArguments);
            rows && !rows->empty()) {
            stored = std::move(rows->front());
        }
    }

    // Only the table's columns, whatever the mapping holds.
    fnd::Value::Dictionary values;
    for (auto& [column, value] :
         OVMappingSerializer().serializeObject(*object, *mapped->sqliteMapping())) {
        if (table->columnNamed(column)) {
            values.emplace(column, std::move(value));
        }
    }

    if (stored) {
        fnd::Value::Array arguments;
        std::vector<std::string> updated;
        bool differs = false;
        for (const auto& [column, value] : values) {
            // The key columns already identify the row. The columns to skip keep their stored
            // value here, but only on an update: the insertion below writes them too.
            if (keys.count(column) != 0 ||
                std::find(skipUpdateColumns.begin(), skipUpdateColumns.end(), column) !=
                    skipUpdateColumns.end()) {
                continue;
            }
            auto old = stored->find(column);
            // A column that the stored row lacks counts as a difference. The loop goes on after
            // the first one, because the update sets all collected columns and not just the
            // changed ones.
            differs = differs || old == stored->end() || !(old->second == value);
            updated.push_back(column);
            arguments.push_back(value);
            statementKey += kSeparator;
            statementKey += column;
        }
        // Equal values (the columns of nil properties keep theirs): nothing to write.
        if (!differs) {
            // Also reached when every column was a key or skipped, so that no UPDATE without
            // columns is ever built.
            return true;
        }
        const std::string* sql = writeSQL("update" + (kSeparator + statementKey), [&] {
            OVSQLiteUpdateQuery update(table->name());
            update.setUpdatedColumns(updated);
            update.setConditionColumns(local_store_detail::keysOf(keys));
            return update.sqlUsingQuestionMarks(true);
        });
        if (sql == nullptr) {
            return false;
        }
        // The question marks of SET come before those of WHERE, so the keys go last: two updated
        // columns and one key give three arguments, the key being the third.
        arguments.insert(arguments.end(), keyArguments.begin(), keyArguments.end());
        return sync_store::runLogged(connection, *sql, arguments);
    }

    fnd::Value::Array arguments;
    arguments.reserve(values.size());
    for (const auto& [column, value] : values) {
        arguments.push_back(value);
        statementKey += kSeparator;
        statementKey += column;
    }
    // One table can have several insert texts, because nil properties contribute no column; that
    // is why the column names are part of the key.
    const std::string* sql = writeSQL("insert" + (kSeparator + statementKey), [&] {
        OVSQLiteInsertQuery insert(table->name());
        insert.setInsertedColumns(local_store_detail::keysOf(values));
        return insert.sqlUsingQuestionMarks(true);
    });
    if (sql == nullptr) {
        return false;
    }
    return sync_store::runLogged(connection, *sql, arguments);
}

bool OVCSyncLocalStore::removeObject(const fnd::ObjectPtr& object, OVSQLiteConnection& connection) {
    const OVSQLiteMappingProtocol* mapped = local_store_detail::mappedRecord(object.get());
    if (mapped == nullptr) {
        return false;
    }
    const auto table = mapped->sqliteTable();
    // Only the key decides which row goes; the object's other properties may differ from the
    // stored ones.
    const fnd::Value::Dictionary keys = local_store_detail::keyValuesOf(*object, *table);
    OVSQLiteDeleteQuery query(table->name());
    query.setConditionColumns(local_store_detail::keysOf(keys));
    auto sql = query.sql();
    if (!sql) {
        OV_LOG_ERROR(GeneralErrors::descriptionOfError(sql.error()));
        return false;
    }
    return sync_store::runLogged(connection, *sql, keys);
}

// MARK: Reset and reconciliation

void OVCSyncLocalStore::resetData() {
    // Keeps the current user and forgets the rest: the sync date, the progress of each profile,
    // other users, sharing, parked objects and devices. The steps do not depend on each other's
    // success; one that fails is logged and the next still runs.
    OV_LOG_INFO("SyncLocalStore: Reset service data");
    const auto profiles = listedProfiles();
    performInDatabase([&](OVSQLiteConnection& connection) {
        resolved_.invalidate();
        // The lock is released as soon as the copy is made, because readServiceInfoUsingConnection
        // takes the same mutex further down.
        const std::optional<std::string> current = [&] {
            std::lock_guard lock(serviceMutex_);
            return userID_;
        }();
        // REPLACE puts a new row in place of the old one. As no date is given, lastSyncDate
        // becomes null, and reading the row again sets the member to 0.
        sync_store::runLogged(
            connection,
            "INSERT OR REPLACE INTO " + quoted("service") + " (" + quoted("id") + ", " +
                quoted("userID") + ") VALUES (?, ?)",
            fnd::Value::Array{fnd::Value(0), current ? fnd::Value(*current) : fnd::Value()});
        readServiceInfoUsingConnection(connection);

        sync_store::executeLogged(connection, "DELETE FROM " + quoted("profile"));
        // With the table just emptied, each listed profile counts as missing and gets a fresh row
        // without a page mark or last dates.
        seedProfileRows(connection, profiles);

        // The current user's own row stays. An empty id is treated like none, and then all user
        // rows go.
        if (current && !current->empty()) {
            sync_store::runLogged(
                connection,
                "DELETE FROM " + quoted("user") + " WHERE " + quoted("userId") + " != ?",
                fnd::Value::Array{fnd::Value(*current)});
        } else {
            sync_store::executeLogged(connection, "DELETE FROM " + quoted("user"));
        }
        for (const char* table : {"sharedInfo", "object", "objectDependency"}) {
            sync_store::executeLogged(connection, "DELETE FROM " + quoted(table));
        }
        if (auto cleared = connection.executeSQL("DELETE FROM " + quoted("device")); !cleared) {
            OV_LOG_ERROR("Local store: clear devices error: " +
                         GeneralErrors::descriptionOfError(cleared.error()));
        }
        // Emptied while still on the queue, so that no later block finds cached objects whose rows
        // are gone.
        usersCache_->removeAllObjects();
    });
}

// Brings rows and listed profiles into line in both directions. With rows A and B and the profiles
// B and C, A is deleted, B is updated from its profile and C gets a new row. An empty list
// therefore deletes every stored profile that has an id.
void OVCSyncLocalStore::updateProfilesData() {
    std::map<std::string, std::shared_ptr<UserAccount>> listed;
    for (const auto& profile : listedProfiles()) {
        if (profile) {
            listed[profile->primaryKey()] = profile;
        }
    }
    std::set<std::string> stored;
    for (const auto& record : fetchAllProfileRecords()) {
        // A row without an id cannot be matched to a profile; it is neither updated nor deleted
        // here.
        if (record->profileId()) {
            stored.insert(*record->profileId());
        }
    }
    for (const std::string& id : stored) {
        if (listed.count(id) == 0) {
            deleteProfileRecordWithProfileID(id);
        }
    }
    for (const auto& [id, profile] : listed) {
        if (stored.count(id) == 0) {
            insertOrUpdateProfileRecord(OVCProfileSyncRecord::newWithProfile(profile));
            continue;
        }
        // Each store call is a turn of its own on the queue, so the row may have gone since the
        // ids were collected; a new record then takes its place.
        auto record = fetchProfileRecordWithProfileID(id);
        if (record) {
            record->updateWithProfile(profile, profile->action());
        } else {
            record = OVCProfileSyncRecord::newWithProfile(profile);
        }
        insertOrUpdateProfileRecord(record);
    }
}

// Sets both server dates of all profile rows to 0, while page marks and last sent dates stay. No
// notification is posted.
void OVCSyncLocalStore::resetReceivedServerModificationDates() {
    performInDatabase([&](OVSQLiteConnection& connection) {
        OVSQLiteUpdateQuery update("profile");
        update.setUpdatedColumns(
            {"lastReceivedObjectServerModificationDate", "serverModificationDate"});
        update.setAffectsAllRows(true);
        auto sql = update.sqlUsingQuestionMarks(true);
        if (!sql) {
            OV_LOG_ERROR(GeneralErrors::descriptionOfError(sql.error()));
            return;
        }
        untrackedWrites(connection, [&] {
            // One zero for each of the two columns, in the order in which they were named.
            return sync_store::runLogged(connection, *sql,
                                         fnd::Value::Array{fnd::Value(0), fnd::Value(0)});
        });
    });
}

// MARK: Notifications

void OVCSyncLocalStore::postLater(const char* name) {
    // Held weakly, so that a waiting notification does not keep the store alive; if the store is
    // gone by then, the post goes out with a null sender. Posting from the main queue also means
    // that an observer that calls the store does not run inside the block that made the change.
    std::weak_ptr<fnd::Object> weakStore = weak_from_this();
    std::string notification = name;
    fnd::DispatchQueue::main().async([weakStore, notification] {
        fnd::NotificationCenter::defaultCenter().post(notification, weakStore.lock());
    });
}

void OVCSyncLocalStore::postUserChangedNotification() {
    postLater(kUserChangedNotification);
}

void OVCSyncLocalStore::postProfileSyncRecordChangedNotification() {
    postLater(kProfileSyncRecordChangedNotification);
}

void OVCSyncLocalStore::postProfileSharedInfoChangedNotification() {
    postLater(kProfileSharedInfoChangedNotification);
}

void OVCSyncLocalStore::postDeviceChangedNotification() {
    postLater(kDeviceChangedNotification);
}

}  // namespace orv
