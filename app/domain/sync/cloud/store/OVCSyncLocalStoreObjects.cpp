// The sync local store's object and dependency rows: parked received objects and what they
// wait for.
#include <set>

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
    auto rows = sync_store::rowsOf(connection, sql, fnd::Value::Array{fnd::Value(objectUID)});
    if (!rows || rows->size() != 1) {
        return false;
    }
    const auto& row = rows->front();
    auto stored = row.find("stored");
    auto waits = row.find("waits");
    return stored != row.end() && waits != row.end() && stored->second.integerValue() == 1 &&
           waits->second.integerValue() == 0;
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
    performInDatabase([&](OVSQLiteConnection& connection) {
        resolved_.begin(connection);
        const std::string objectUID = record->objectUID().value_or("");
        const std::string profileID = record->profileId().value_or("");
        // The record with all of its waits, or nothing: a record stored without them would
        // count as resolved.
        const bool written = sync_store::inSavepoint(connection, "insertObjectRecord", [&] {
            if (!writeObject(record, {}, connection)) {
                return false;
            }
            for (const std::string& dependency : dependencies) {
                if (!writeObject(
                        OVCObjectDependency::newWithObjectUID(objectUID, profileID, dependency), {},
                        connection)) {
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
    // The statement of deleteObjectDependencyWithObjectRecord, also telling which waits went:
    // those on this object name the objects it may have released.
    static const std::string deleteWaitsSQL = "DELETE FROM " + quoted("objectDependency") +
                                              " WHERE " + quoted("objectUID") + " = ?1 OR " +
                                              quoted("dependencyUID") + " = ?1 RETURNING " +
                                              quoted("objectUID") + ", " + quoted("dependencyUID");
    performInDatabase([&](OVSQLiteConnection& connection) {
        const std::string objectUID = record->objectUID().value_or("");
        const fnd::Value::Array uid{fnd::Value(objectUID)};
        resolved_.begin(connection);
        std::optional<std::vector<fnd::Value::Dictionary>> cleared;
        // The row and the waits together: waits left on a deleted object would keep the
        // objects that wait for it parked for good.
        const bool done = sync_store::inSavepoint(connection, "deleteObjectRecord", [&] {
            if (!sync_store::runLogged(connection, deleteObjectSQL, uid)) {
                return false;
            }
            cleared = sync_store::rowsOf(connection, deleteWaitsSQL, uid);
            return cleared.has_value();
        });
        if (!done) {
            resolved_.invalidate();
            return;
        }
        if (resolved_.isValid()) {
            resolved_.erase(objectUID);
            for (const auto& row : *cleared) {
                auto waiter = sync_store::textOfRow(row, "objectUID");
                if (waiter && *waiter != objectUID &&
                    sync_store::textOfRow(row, "dependencyUID") == objectUID &&
                    local_store_objects_detail::isResolved(connection, *waiter)) {
                    resolved_.insert(*waiter);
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
    std::vector<fnd::Value::Dictionary> rows;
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
        for (const std::string& uid : resolved_.resolved()) {
            auto found = sync_store::rowsOf(connection, rowSQL, fnd::Value::Array{fnd::Value(uid)});
            if (!found) {
                resolved_.invalidate();
                rows.clear();
                resolvedObjectUIDsByQuery(connection, &rows);
                return;
            }
            if (!found->empty()) {
                rows.push_back(found->front());
            }
        }
        resolved_.end(connection);
    });
    return sync_store::recordsOfRows<OVCObjectSyncRecord>(rows);
}

}  // namespace orv
