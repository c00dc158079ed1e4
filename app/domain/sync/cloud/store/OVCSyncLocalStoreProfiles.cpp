// The sync local store's profile rows.
#include "app/core/foundation/log/OVLog.h"
#include "app/core/model/UserAccount.h"
#include "app/domain/sync/cloud/store/OVCProfileSyncRecord.h"
#include "app/domain/sync/cloud/store/OVCSyncLocalStore.h"
#include "app/domain/sync/cloud/store/SyncStoreStatements.h"

namespace orv {

using sync_store::quoted;

// Profile rows are read and written inside performInDatabase blocks, which fill a local that the
// method returns or acts on afterwards. Whole-record writes and deletions end by posting the
// profile change notification, once the block is over. Sync progress goes through
// updateProfileColumn, which sets one column of one row and posts nothing.
// saveReceivedProfileRecord joins the two: it copies the stored progress into the incoming record
// before writing it.
std::vector<std::shared_ptr<OVCProfileSyncRecord>> OVCSyncLocalStore::fetchAllProfileRecords() {
    std::vector<std::shared_ptr<OVCProfileSyncRecord>> records;
    performInDatabase([&](OVSQLiteConnection& connection) {
        auto rows = sync_store::rowsOf(
            connection, "SELECT * FROM " + quoted("profile"), std::nullopt, std::nullopt,
            "SyncLocalStore: Failed to fetch all profile records. Error: ");
        // A failed query leaves the list empty, so the caller sees the same result as for a table
        // without rows.
        if (rows) {
            records = sync_store::recordsOfRows<OVCProfileSyncRecord>(*rows);
        }
    });
    return records;
}

std::shared_ptr<OVCProfileSyncRecord> OVCSyncLocalStore::fetchProfileRecordWithProfileID(
    const std::optional<std::string>& profileID) {
    if (!profileID) {
        return nullptr;
    }
    std::shared_ptr<OVCProfileSyncRecord> record;
    performInDatabase([&](OVSQLiteConnection& connection) {
        record = getObjectOfClass<OVCProfileSyncRecord>({{"profileId", fnd::Value(*profileID)}},
                                                        connection);
    });
    return record;
}

void OVCSyncLocalStore::insertOrUpdateProfileRecord(
    const std::shared_ptr<OVCProfileSyncRecord>& record) {
    performInDatabase(
        [&](OVSQLiteConnection& connection) { insertOrUpdateObject(record, connection); });
    // Posted after the block, whether or not the write changed a row.
    postProfileSyncRecordChangedNotification();
}

void OVCSyncLocalStore::deleteProfileRecord(const std::shared_ptr<OVCProfileSyncRecord>& record) {
    performInDatabase([&](OVSQLiteConnection& connection) {
        if (record) {
            deleteObject(record, connection);
        }
    });
    postProfileSyncRecordChangedNotification();
}

// Object uids start with the profile id and a point, so with the id "AB" the last statement
// compares the first 3 characters with "AB.": a wait of "AB.x" goes and one of "ABC.x" stays.
void OVCSyncLocalStore::deleteProfileRecordWithProfileID(const std::string& profileID) {
    // An empty id would reduce that prefix to a lone point, so it stops here, before a statement
    // runs or a notification is posted.
    if (profileID.empty()) {
        return;
    }
    performInDatabase([&](OVSQLiteConnection& connection) {
        // The deletions below drop object and dependency rows in bulk without working out which
        // uids leave the resolved set. Once invalid, the set is rebuilt from the full query by the
        // next fetchObjectRecordsWithResolvedDependencies.
        resolved_.invalidate();
        const fnd::Value::Array id{fnd::Value(profileID)};
        // All of the profile's rows or none: a profile row gone with its objects left would
        // leave them parked for a profile that no longer syncs.
        sync_store::inSavepoint(connection, "deleteProfileRecord", [&] {
            for (const char* table : {"profile", "sharedInfo", "object"}) {
                if (!sync_store::runLogged(
                        connection,
                        "DELETE FROM " + quoted(table) + " WHERE " + quoted("profileId") + " == ?",
                        id)) {
                    return false;
                }
            }
            // The profile's waits: object uids that begin with the id and a point. The id is
            // bound, never written into the statement, and compared as it is (no pattern
            // characters).
            return sync_store::runLogged(connection,
                                         "DELETE FROM " + quoted("objectDependency") +
                                             " WHERE substr(" + quoted("objectUID") +
                                             ", 1, length(?1) + 1) = ?1 || '.'",
                                         id);
        });
    });
    postProfileSyncRecordChangedNotification();
}

std::vector<std::shared_ptr<OVCProfileSyncRecord>> OVCSyncLocalStore::fetchProfileLocalChanges() {
    std::vector<std::shared_ptr<OVCProfileSyncRecord>> records;
    performInDatabase([&](OVSQLiteConnection& connection) {
        // A profile counts as changed when its two dates differ in either direction: modified 1700
        // against last sent 1500 is returned, and no longer is once
        // saveLastSentLocalModificationDate has stored 1700. In SQL a comparison with NULL is not
        // true, so a row with NULL in one of the three columns is left out.
        const std::string sql = "SELECT * FROM " + quoted("profile") + " WHERE " +
                                quoted("localModificationDate") +
                                " != " + quoted("lastSentLocalModificationDate") + " AND " +
                                quoted("sourceID") + " != :sourceID";
        auto rows =
            sync_store::rowsOf(connection, sql, std::nullopt,
                               fnd::Value::Dictionary{{"sourceID", fnd::Value(sourceID())}});
        if (rows) {
            records = sync_store::recordsOfRows<OVCProfileSyncRecord>(*rows);
        }
    });
    return records;
}

void OVCSyncLocalStore::saveReceivedProfileRecord(
    const std::shared_ptr<OVCProfileSyncRecord>& record) {
    if (!record) {
        return;
    }
    performInDatabase([&](OVSQLiteConnection& connection) {
        if (record->profileId()) {
            auto stored = getObjectOfClass<OVCProfileSyncRecord>(
                {{"profileId", fnd::Value(*record->profileId())}}, connection);
            if (stored) {
                // These three hold how far the sync of this profile has got. They come from the
                // stored row, since the write below would otherwise replace them with what the
                // received record carries. The caller's record is changed by this.
                record->setNextItemsPageIdentifier(stored->nextItemsPageIdentifier());
                record->setLastReceivedObjectServerModificationDate(
                    stored->lastReceivedObjectServerModificationDate());
                record->setLastSentLocalModificationDate(stored->lastSentLocalModificationDate());
            }
        }
        insertOrUpdateObject(record, connection);
    });
    postProfileSyncRecordChangedNotification();
}

// The column name becomes part of the statement and names its parameter, since SQLite cannot bind
// identifiers; the value and the id are bound. It must be a fixed name from the code, as with the
// callers below, and not profileId, whose parameter the condition uses.
bool OVCSyncLocalStore::updateProfileColumn(const char* column, fnd::Value value,
                                            const std::string& profileID) {
    bool updated = false;
    performInDatabase([&](OVSQLiteConnection& connection) {
        const std::string sql = "UPDATE " + quoted("profile") + " SET " + quoted(column) +
                                " = :" + column + " WHERE " + quoted("profileId") + " = :profileId";
        // The statement writes the profile table alone, so the rows that decide which objects are
        // resolved stay as they are.
        updated = untrackedWrites(connection, [&] {
            return sync_store::runLogged(
                connection, sql,
                fnd::Value::Dictionary{{column, std::move(value)},
                                       {"profileId", fnd::Value(profileID)}});
        });
    });
    return updated;
}

void OVCSyncLocalStore::saveLastReceivedObjectServerModificationDate(int64_t milliseconds,
                                                                     const std::string& profileID) {
    updateProfileColumn("lastReceivedObjectServerModificationDate",
                        fnd::Value::integer(milliseconds), profileID);
}

bool OVCSyncLocalStore::saveNextItemsPageIdentifier(
    const std::optional<SyncItemsPageIdentifier>& mark, const std::string& profileID) {
    // Without a mark an empty Value is written in place of the text, so the earlier mark does not
    // stay behind.
    return updateProfileColumn("nextItemsPageIdentifier",
                        mark ? fnd::Value(mark->stringRepresentation()) : fnd::Value(), profileID);
}

bool OVCSyncLocalStore::saveLastSentLocalModificationDate(int64_t milliseconds,
                                                          const std::string& profileID) {
    return updateProfileColumn("lastSentLocalModificationDate", fnd::Value::integer(milliseconds),
                        profileID);
}

fnd::Value::Dictionary OVCSyncLocalStore::fetchLastReceivedProfileServerModificationDates() {
    const auto profiles = listedProfiles();
    fnd::Value::Dictionary dates;
    performInDatabase([&](OVSQLiteConnection& connection) {
        const std::string sql = "SELECT " + quoted("serverModificationDate") + " FROM " +
                                quoted("profile") + " WHERE " + quoted("profileId") + " = ?";
        for (const auto& profile : profiles) {
            if (!profile) {
                continue;
            }
            // Stays 0 when the query fails or the profile has no row, so a listed profile still
            // gets an entry, for example {"P1": {"ServerModificationDate": 0}}.
            int64_t date = 0;
            auto rows = sync_store::rowsOf(connection, sql,
                                           fnd::Value::Array{fnd::Value(profile->primaryKey())});
            if (rows && !rows->empty()) {
                auto found = rows->front().find("serverModificationDate");
                if (found != rows->front().end()) {
                    date = found->second.integerValue();
                }
            }
            dates[profile->primaryKey()] = fnd::Value(
                fnd::Value::Dictionary{{"ServerModificationDate", fnd::Value::integer(date)}});
        }
    });
    return dates;
}

}  // namespace orv
