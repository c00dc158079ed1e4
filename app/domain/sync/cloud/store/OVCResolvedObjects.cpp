#include "app/domain/sync/cloud/store/OVCResolvedObjects.h"

#include "app/core/storage/queue/OVSQLiteConnection.h"

#include <sqlite3.h>

namespace orv {

int64_t OVCResolvedObjects::dataVersion(OVSQLiteConnection& connection) {
    // Changes when another connection (of this process or another) commits to the file.
    auto statement = connection.prepareSQL("PRAGMA data_version");
    if (!statement) {
        return -1;
    }
    int64_t version = -1;
    if (auto row = (*statement)->nextHasRow(); row && *row) {
        version = (*statement)->longLongForColumnIndex(0);
    }
    (*statement)->reset();
    return version;
}

void OVCResolvedObjects::begin(OVSQLiteConnection& connection) {
    if (!valid_) {
        return;
    }
    if (connection.totalChangesCount() != knownChanges_) {
        invalidate();
        return;
    }
    // Inside a transaction that has written, this connection holds the file's write lock: no
    // other connection can have committed since it was taken.
    if (sqlite3_txn_state(connection.pDb(), nullptr) == SQLITE_TXN_WRITE &&
        knownInWriteTransaction_) {
        return;
    }
    if (dataVersion(connection) != knownDataVersion_) {
        invalidate();
    }
}

void OVCResolvedObjects::end(OVSQLiteConnection& connection) {
    if (!valid_) {
        return;
    }
    // Only this connection's own count: another connection's commit meanwhile must still show
    // at the next begin().
    knownChanges_ = connection.totalChangesCount();
    noteTransaction(connection);
}

void OVCResolvedObjects::noteTransaction(OVSQLiteConnection& connection) {
    const bool writing = sqlite3_txn_state(connection.pDb(), nullptr) == SQLITE_TXN_WRITE;
    // The first write of a transaction took the file's write lock after begin() checked the
    // data version: checked once more under the lock, it then holds until the transaction ends.
    if (writing && !knownInWriteTransaction_ && dataVersion(connection) != knownDataVersion_) {
        invalidate();
        return;
    }
    knownInWriteTransaction_ = writing;
}

void OVCResolvedObjects::invalidate() {
    valid_ = false;
    knownInWriteTransaction_ = false;
    resolved_.clear();
}

void OVCResolvedObjects::rebuild(std::set<std::string> resolved, int64_t dataVersion,
                                 OVSQLiteConnection& connection) {
    resolved_ = std::move(resolved);
    valid_ = dataVersion >= 0;
    knownDataVersion_ = dataVersion;
    knownChanges_ = connection.totalChangesCount();
    knownInWriteTransaction_ = false;
}

}  // namespace orv
