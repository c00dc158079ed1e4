// The sync local store's object and dependency rows: parked received objects and what they
// wait for.
#include <set>

#include <sqlite3.h>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/mapping/GeneralErrors.h"
#include "app/core/foundation/mapping/OVMappingSerializer.h"
#include "app/core/storage/queue/OVSQLiteUpdateQuery.h"
#include "app/domain/sync/cloud/store/OVCObjectDependency.h"
#include "app/domain/sync/cloud/store/OVCObjectSyncRecord.h"
#include "app/domain/sync/cloud/store/OVCSyncLocalStore.h"
#include "app/domain/sync/cloud/store/SyncStoreStatements.h"

namespace orv {

using sync_store::quoted;

namespace local_store_objects_detail {

// Whether the object has a row and no dependency row.
bool isResolved(OVSQLiteConnection& connection, const std::string& objectUID) {
    static const std::string sql =
        "SELECT EXISTS (SELECT 1 FROM " + quoted("object") + " WHERE " + quoted("objectUID") +
        " = ?1) AS stored, EXISTS (SELECT 1 FROM " + quoted("objectDependency") + " WHERE " +
        quoted("objectUID") + " = ?1) AS waits";
    bool resolved = false;
    const bool ran = sync_store::runWithTexts(connection, sql, {objectUID}, [&](sqlite3_stmt* row) {
        resolved = sqlite3_column_int64(row, 0) == 1 && sqlite3_column_int64(row, 1) == 0;
    });
    return ran && resolved;
}

// What a deletion of the object finds: whether it has a row, whether it has waits of its own,
// and the other objects that wait for it (read before their waits go: the objects the
// deletion may release).
struct DeletionLookUp {
    bool stored = false;
    bool waits = false;
    std::vector<std::string> waiters;
};

// The deletion's look-up in one query of the indexes; none when the query failed. (Read by a
// query rather than returned by the deletion, which would collect its rows in a temporary table
// on every call.)
std::optional<DeletionLookUp> lookUpDeletion(OVSQLiteConnection& connection,
                                             const std::string& objectUID) {
    static const std::string object = quoted("object");
    static const std::string waits = quoted("objectDependency");
    static const std::string uid = quoted("objectUID");
    static const std::string sql =
        "SELECT 1, " + uid + " FROM " + waits + " WHERE " + quoted("dependencyUID") + " = ?1 AND " +
        uid + " <> ?1 UNION ALL SELECT 0, NULL WHERE EXISTS (SELECT 1 FROM " + object + " WHERE " +
        uid + " = ?1) UNION ALL SELECT 2, NULL WHERE EXISTS (SELECT 1 FROM " + waits + " WHERE " +
        uid + " = ?1)";
    DeletionLookUp found;
    if (!sync_store::runWithTexts(connection, sql, {objectUID}, [&](sqlite3_stmt* row) {
            switch (sqlite3_column_int64(row, 0)) {
                case 0:
                    found.stored = true;
                    break;
                case 2:
                    found.waits = true;
                    break;
                default:
                    if (auto waiter = sync_store::columnText(row, 1)) {
                        found.waiters.push_back(std::move(*waiter));
                    }
            }
        })) {
        return std::nullopt;
    }
    return found;
}

// The dependency row as the generic write makes it (a row of two key columns: inserted when
// missing, else left as it is), without making and mapping the record.
bool writeDependency(OVSQLiteConnection& connection, const std::string& objectUID,
                     const std::string& dependencyUID) {
    static const std::string existsSQL = "SELECT 1 FROM " + quoted("objectDependency") + " WHERE " +
                                         quoted("objectUID") + " = ?1 AND " +
                                         quoted("dependencyUID") + " = ?2 LIMIT 1";
    static const std::string insertSQL = "INSERT INTO " + quoted("objectDependency") + " (" +
                                         quoted("objectUID") + ", " + quoted("dependencyUID") +
                                         ") VALUES (?1, ?2)";
    bool exists = false;
    if (!sync_store::runWithTexts(connection, existsSQL, {objectUID, dependencyUID},
                                  [&](sqlite3_stmt*) { exists = true; })) {
        return false;
    }
    return exists || sync_store::runWithTexts(connection, insertSQL, {objectUID, dependencyUID});
}

// Whether the object's row holds exactly the record: every column the record maps to, its
// object as the text it was received in (a record without that text, or whose object was
// replaced, cannot be told equal without writing it out, and is not). False in `same` when
// there is no row; false when the statement failed.
bool rowHolds(OVSQLiteConnection& connection, const std::string& objectUID,
              const OVCObjectSyncRecord& record, bool* same) {
    static const std::string sql =
        "SELECT " + quoted("userId") + ", " + quoted("profileId") + ", " + quoted("objectId") +
        ", " + quoted("serverModificationDate") + ", " + quoted("localRestoreDate") + ", " +
        quoted("dataType") + ", " + quoted("syncAction") + ", " + quoted("version") + ", " +
        quoted("dataUID") + ", " + quoted("dataKeyId") + ", " + quoted("dataDownloadURL") + ", " +
        quoted("localModificationDate") + ", " + quoted("object") + ", " +
        quoted("lastModifiedUserId") + ", " + quoted("lastModifiedUserName") + ", " +
        quoted("lastModifiedDeviceId") + " FROM " + quoted("object") + " WHERE " +
        quoted("objectUID") + " = ?1";
    *same = false;
    const auto& text = record.receivedObjectText();
    if (!text || record.objectUID().value_or("") != objectUID) {
        return true;
    }
    const auto integer = [](sqlite3_stmt* row, int index) -> std::optional<int64_t> {
        if (sqlite3_column_type(row, index) == SQLITE_NULL) {
            return std::nullopt;
        }
        return sqlite3_column_int64(row, index);
    };
    return sync_store::runWithTexts(connection, sql, {objectUID}, [&](sqlite3_stmt* row) {
        using sync_store::columnText;
        *same = columnText(row, 0) == record.userId() && columnText(row, 1) == record.profileId() &&
                columnText(row, 2) == record.objectId() &&
                integer(row, 3) == record.serverModificationDate() &&
                integer(row, 4) == record.localRestoreDate() &&
                columnText(row, 5) == record.dataType() &&
                integer(row, 6) == static_cast<int64_t>(record.syncAction()) &&
                integer(row, 7) == record.version() && columnText(row, 8) == record.dataUID() &&
                columnText(row, 9) == record.dataKeyId() &&
                columnText(row, 10) == record.dataDownloadURL() &&
                integer(row, 11) == record.localModificationDate() &&
                columnText(row, 12) == text &&
                columnText(row, 13) == record.lastModifiedUserId() &&
                columnText(row, 14) == record.lastModifiedUserName() &&
                columnText(row, 15) == record.lastModifiedDeviceId();
    });
}

}  // namespace local_store_objects_detail

std::shared_ptr<OVCObjectSyncRecord> OVCSyncLocalStore::fetchObjectRecordWithObjectUID(
    const std::string& objectUID) {
    std::shared_ptr<OVCObjectSyncRecord> record;
    performInDatabase([&](OVSQLiteConnection& connection) {
        record = getObjectOfClass<OVCObjectSyncRecord>({{"objectUID", fnd::Value(objectUID)}},
                                                       connection);
    });
    return record;
}

void OVCSyncLocalStore::insertObjectRecord(const std::shared_ptr<OVCObjectSyncRecord>& record,
                                           const std::vector<std::string>& dependencies) {
    if (!record) {
        return;
    }
    static const sync_store::Savepoint savepoint("insertObjectRecord");
    performInDatabase([&](OVSQLiteConnection& connection) {
        resolved_.begin(connection);
        const std::string objectUID = record->objectUID().value_or("");
        const std::string profileID = record->profileId().value_or("");
        // The record with all of its waits, or nothing: a record stored without them would
        // count as resolved.
        const bool written = sync_store::inSavepoint(connection, savepoint, [&] {
            if (!writeObject(record, {}, connection)) {
                return false;
            }
            for (const std::string& dependency : dependencies) {
                const auto wait =
                    OVCObjectDependency::newWithObjectUID(objectUID, profileID, dependency);
                if (!local_store_objects_detail::writeDependency(
                        connection, objectUID, wait->dependencyUID().value_or(""))) {
                    return false;
                }
            }
            return true;
        });
        if (!written) {
            resolved_.invalidate();
            return;
        }
        if (resolved_.isValid()) {
            if (local_store_objects_detail::isResolved(connection, objectUID)) {
                resolved_.insert(objectUID);
            } else {
                resolved_.erase(objectUID);
            }
        }
        resolved_.end(connection);
    });
}

void OVCSyncLocalStore::updateObjectRecord(const std::shared_ptr<OVCObjectSyncRecord>& record) {
    if (!record || !record->objectUID()) {
        return;
    }
    performInDatabase([&](OVSQLiteConnection& connection) {
        fnd::Value::Dictionary parameters;
        std::vector<std::string> columns;
        const auto table = OVCObjectSyncRecord::classSQLiteTable();
        for (auto& [column, value] : OVMappingSerializer().serializeObject(
                 *record, *OVCObjectSyncRecord::classSQLiteMapping())) {
            if (column == "objectUID" || !table->columnNamed(column)) {
                continue;
            }
            columns.push_back(column);
            parameters.emplace(column, std::move(value));
        }
        if (columns.empty()) {
            return;
        }
        parameters["objectUID"] = fnd::Value(*record->objectUID());
        OVSQLiteUpdateQuery update(table->name());
        update.setUpdatedColumns(columns);
        update.setConditionColumns({"objectUID"});
        auto sql = update.sql();
        if (!sql) {
            OV_LOG_ERROR(GeneralErrors::descriptionOfError(sql.error()));
            return;
        }
        // The key stays, and with it whether the row waits: the set needs no change.
        resolved_.begin(connection);
        if (!sync_store::runLogged(connection, *sql, parameters)) {
            resolved_.invalidate();
        }
        resolved_.end(connection);
    });
}

bool OVCSyncLocalStore::deleteObjectDependencyWithObjectRecord(const OVCObjectSyncRecord& record,
                                                               OVSQLiteConnection& connection) {
    static const std::string sql = "DELETE FROM " + quoted("objectDependency") + " WHERE " +
                                   quoted("objectUID") + " = ?1 OR " + quoted("dependencyUID") +
                                   " = ?1";
    return sync_store::runLogged(connection, sql,
                                 fnd::Value::Array{fnd::Value(record.objectUID().value_or(""))});
}

void OVCSyncLocalStore::deleteObjectRecord(const std::shared_ptr<OVCObjectSyncRecord>& record) {
    if (!record) {
        return;
    }
    static const std::string deleteObjectSQL =
        "DELETE FROM " + quoted("object") + " WHERE " + quoted("objectUID") + " = ?";
    // The statement of deleteObjectDependencyWithObjectRecord.
    static const std::string deleteWaitsSQL = "DELETE FROM " + quoted("objectDependency") +
                                              " WHERE " + quoted("objectUID") + " = ?1 OR " +
                                              quoted("dependencyUID") + " = ?1";
    static const sync_store::Savepoint savepoint("deleteObjectRecord");
    performInDatabase([&](OVSQLiteConnection& connection) {
        const std::string objectUID = record->objectUID().value_or("");
        resolved_.begin(connection);
        std::vector<std::string> waiters;
        bool done = false;
        // Inside a transaction, an object without a row leaves only its waits to delete: one
        // statement, whole or not at all, so no savepoint, and none at all when there are no
        // waits either (most merged objects were never parked and nothing waits for them). The
        // look-up and the deletion are of the same transaction.
        std::optional<local_store_objects_detail::DeletionLookUp> found;
        if (sqlite3_get_autocommit(connection.pDb()) == 0) {
            found = local_store_objects_detail::lookUpDeletion(connection, objectUID);
        }
        if (found && !found->stored) {
            waiters = std::move(found->waiters);
            done = (!found->waits && waiters.empty()) ||
                   sync_store::runWithTexts(connection, deleteWaitsSQL, {objectUID});
        } else {
            // The row and the waits together: waits left on a deleted object would keep the
            // objects that wait for it parked for good.
            done = sync_store::inSavepoint(connection, savepoint, [&] {
                if (!sync_store::runWithTexts(connection, deleteObjectSQL, {objectUID})) {
                    return false;
                }
                auto inside = local_store_objects_detail::lookUpDeletion(connection, objectUID);
                if (!inside) {
                    return false;
                }
                waiters = std::move(inside->waiters);
                return sync_store::runWithTexts(connection, deleteWaitsSQL, {objectUID});
            });
        }
        if (!done) {
            resolved_.invalidate();
            return;
        }
        if (resolved_.isValid()) {
            resolved_.erase(objectUID);
            for (const std::string& waiter : waiters) {
                if (local_store_objects_detail::isResolved(connection, waiter)) {
                    resolved_.insert(waiter);
                }
            }
        }
        resolved_.end(connection);
    });
}

std::optional<std::set<std::string>> OVCSyncLocalStore::resolvedObjectUIDsByQuery(
    OVSQLiteConnection& connection, std::vector<fnd::Value::Dictionary>* rows) {
    auto found = sync_store::rowsOf(connection, kResolvedObjectsQuery);
    if (!found) {
        return std::nullopt;
    }
    std::set<std::string> uids;
    for (const auto& row : *found) {
        if (auto uid = sync_store::textOfRow(row, "objectUID")) {
            uids.insert(*uid);
        }
    }
    if (rows != nullptr) {
        *rows = std::move(*found);
    }
    return uids;
}

std::vector<std::shared_ptr<OVCObjectSyncRecord>>
OVCSyncLocalStore::fetchObjectRecordsWithResolvedDependencies() {
    return fetchObjectRecordsWithResolvedDependencies(nullptr);
}

std::vector<std::shared_ptr<OVCObjectSyncRecord>>
OVCSyncLocalStore::fetchObjectRecordsWithResolvedDependencies(const KnownObjectRecord& known) {
    std::vector<fnd::Value::Dictionary> rows;
    // In the order of the uids: a record held in memory, or none where the next row read
    // goes; empty when the rows came from the full query.
    std::vector<std::shared_ptr<OVCObjectSyncRecord>> held;
    performInDatabase([&](OVSQLiteConnection& connection) {
        resolved_.begin(connection);
        if (!resolved_.isValid()) {
            const int64_t version = OVCResolvedObjects::dataVersion(connection);
            if (auto uids = resolvedObjectUIDsByQuery(connection, &rows)) {
                resolved_.rebuild(std::move(*uids), version, connection);
            }
            return;
        }
        static const std::string rowSQL =
            "SELECT * FROM " + quoted("object") + " WHERE " + quoted("objectUID") + " = ?";
        const auto byQuery = [&] {
            resolved_.invalidate();
            rows.clear();
            held.clear();
            resolvedObjectUIDsByQuery(connection, &rows);
        };
        for (const std::string& uid : resolved_.resolved()) {
            if (auto record = known ? known(uid) : nullptr) {
                bool same = false;
                if (!local_store_objects_detail::rowHolds(connection, uid, *record, &same)) {
                    byQuery();
                    return;
                }
                if (same) {
                    held.push_back(std::move(record));
                    continue;
                }
            }
            auto found = sync_store::rowsOf(connection, rowSQL, fnd::Value::Array{fnd::Value(uid)});
            if (!found) {
                byQuery();
                return;
            }
            if (!found->empty()) {
                rows.push_back(found->front());
                held.push_back(nullptr);
            }
        }
        resolved_.end(connection);
    });
    if (held.empty()) {
        return sync_store::recordsOfRows<OVCObjectSyncRecord>(rows);
    }
    std::vector<std::shared_ptr<OVCObjectSyncRecord>> records;
    auto next = rows.begin();
    for (auto& record : held) {
        if (record) {
            records.push_back(std::move(record));
            continue;
        }
        for (auto& read : sync_store::recordsOfRows<OVCObjectSyncRecord>({*next++})) {
            records.push_back(std::move(read));
        }
    }
    return records;
}

std::shared_ptr<OVCObjectSyncRecord> OVCSyncLocalStore::fetchObjectRecordDatesWithObjectUID(
    const std::string& objectUID) {
    static const std::string sql = "SELECT " + quoted("localRestoreDate") + ", " +
                                   quoted("localModificationDate") + ", " +
                                   quoted("serverModificationDate") + " FROM " + quoted("object") +
                                   " WHERE " + quoted("objectUID") + " = ?1";
    std::shared_ptr<OVCObjectSyncRecord> found;
    performInDatabase([&](OVSQLiteConnection& connection) {
        sync_store::runWithTexts(connection, sql, {objectUID}, [&](sqlite3_stmt* row) {
            found = std::make_shared<OVCObjectSyncRecord>();
            found->setObjectUID(objectUID);
            found->setLocalRestoreDate(sqlite3_column_int64(row, 0));
            found->setLocalModificationDate(sqlite3_column_int64(row, 1));
            found->setServerModificationDate(sqlite3_column_int64(row, 2));
        });
    });
    return found;
}

}  // namespace orv
