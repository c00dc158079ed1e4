#include "app/domain/sync/cloud/store/OVCResolvedObjects.h"

#include "app/core/storage/queue/OVSQLiteConnection.h"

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
    if (connection.totalChangesCount() != knownChanges_ ||
        dataVersion(connection) != knownDataVersion_) {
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
}

void OVCResolvedObjects::invalidate() {
    valid_ = false;
    resolved_.clear();
}

void OVCResolvedObjects::rebuild(std::set<std::string> resolved, int64_t dataVersion,
                                 OVSQLiteConnection& connection) {
    resolved_ = std::move(resolved);
    valid_ = dataVersion >= 0;
    knownDataVersion_ = dataVersion;
    knownChanges_ = connection.totalChangesCount();
}

}  // namespace orv
