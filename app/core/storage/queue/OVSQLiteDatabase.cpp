/*
 * Lets several threads share one connection by running their blocks one at a time on a serial
 * queue. A caller waits for its block to finish; a call made from inside a block runs at once
 * instead of queueing behind itself. A transaction puts BEGIN and COMMIT or ROLLBACK around the
 * block within a single turn on the queue, so no other block gets in between.
 */
#include "app/core/storage/queue/OVSQLiteDatabase.h"

#include <cstdio>
#include <exception>

#include "app/core/foundation/log/OVLog.h"

#include <sqlite3.h>

namespace orv {
namespace {

// The address tells the queues of several databases apart.
std::string queueLabel(const void* database) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "OVSQLiteDatabase.databaseQueue.%p", database);
    return buffer;
}

fnd::Error notOpenError(const OVSQLiteConnection* connection) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "The database '%p' is not open",
                  static_cast<const void*>(connection));
    return OVSQLiteConnection::errorWithCode(SQLITE_MISUSE, buffer);
}

fnd::Status executeLogged(OVSQLiteConnection& connection, const std::string& sql) {
    fnd::Status status = connection.executeSQL(sql);
    if (!status) {
        OV_LOG_ERROR(status.error().localizedDescription());
    }
    return status;
}

// Gives true for a commit, false when the block asked for a rollback and got it, and an error
// otherwise. An exception from the block is caught so that the rollback still runs, then returned
// as SQLITE_ABORT.
fnd::Result<bool> runTransaction(OVSQLiteConnection& connection,
                                 const OVSQLiteDatabase::TransactionBlock& block) {
    // Transactions do not nest: one started inside another's block runs at once on the queue,
    // SQLite refuses the second BEGIN, and the outer transaction stays open.
    if (auto begun = executeLogged(connection, "BEGIN TRANSACTION"); !begun) {
        return begun.error();
    }
    bool commit = false;
    std::optional<fnd::Error> thrown;
    try {
        commit = block(connection);
    } catch (const std::exception& exception) {
        OV_LOG_ERROR(std::string("Exception: ") + exception.what());
        thrown = OVSQLiteConnection::errorWithCode(SQLITE_ABORT,
                                                   std::string("Exception: ") + exception.what());
    } catch (...) {
        OV_LOG_ERROR("Exception: unknown exception");
        thrown = OVSQLiteConnection::errorWithCode(SQLITE_ABORT, "Exception: unknown exception");
    }
    if (commit && !thrown) {
        fnd::Status committed = executeLogged(connection, "COMMIT TRANSACTION");
        if (committed) {
            return true;
        }
        // A refused COMMIT (busy, a deferred constraint) leaves the
        // transaction open: end it so the connection is usable again.
        if (connection.isInTransaction()) {
            (void)executeLogged(connection, "ROLLBACK TRANSACTION");
        }
        return committed.error();
    }
    // If the rollback fails, its error replaces an exception caught above.
    if (auto rolledBack = executeLogged(connection, "ROLLBACK TRANSACTION"); !rolledBack) {
        return rolledBack.error();
    }
    if (thrown) {
        return *thrown;
    }
    return false;
}

}  // namespace

OVSQLiteDatabase::OVSQLiteDatabase(std::shared_ptr<OVSQLiteConnection> connection)
    : connection_(std::move(connection)),
      databaseQueue_(fnd::DispatchQueue::makeSerial(queueLabel(this))) {}

OVSQLiteDatabase::~OVSQLiteDatabase() {
    close();
}

fnd::Result<std::shared_ptr<OVSQLiteDatabase>> OVSQLiteDatabase::openReadWriteDatabaseAtPath(
    std::optional<std::string> path) {
    return openDatabaseWithFlags(OVSQLiteConnection::kOpenReadWriteFlags, std::move(path));
}

fnd::Result<std::shared_ptr<OVSQLiteDatabase>> OVSQLiteDatabase::openReadOnlyDatabaseAtPath(
    std::optional<std::string> path) {
    return openDatabaseWithFlags(OVSQLiteConnection::kOpenReadOnlyFlags, std::move(path));
}

fnd::Result<std::shared_ptr<OVSQLiteDatabase>> OVSQLiteDatabase::openDatabaseWithFlags(
    int flags, std::optional<std::string> path) {
    auto connection = OVSQLiteConnection::newWithPath(std::move(path));
    // Opened on the calling thread, as no one else can reach the connection yet.
    if (auto opened = connection->openWithFlags(flags); !opened) {
        return opened.error();
    }
    return std::make_shared<OVSQLiteDatabase>(std::move(connection));
}

void OVSQLiteDatabase::close() {
    if (!connection_) {
        return;
    }
    // Waiting on a serial queue from one of its own blocks would deadlock, for example when a
    // block releases the last reference to this object.
    if (isInDatabaseQueue()) {
        connection_->close();
        return;
    }
    // Keep the queue alive for the whole call, whatever the block releases.
    std::shared_ptr<fnd::DispatchQueue> queue = databaseQueue_;
    queue->sync([this] { connection_->close(); });
}

bool OVSQLiteDatabase::isInDatabaseQueue() const {
    return databaseQueue_->isCurrent();
}

bool OVSQLiteDatabase::performInDatabase(const Block& block) {
    // Spares callers the wait when the connection is already closed.
    if (!connection_ || !connection_->isOpen()) {
        return false;
    }
    if (isInDatabaseQueue()) {
        block(*connection_);
        return true;
    }
    bool ran = false;
    std::shared_ptr<fnd::DispatchQueue> queue = databaseQueue_;
    std::shared_ptr<OVSQLiteConnection> connection = connection_;
    queue->sync([&] {
        // It may have been closed while this call waited for its turn.
        if (!connection->isOpen()) {
            return;
        }
        ran = true;
        block(*connection);
    });
    return ran;
}

fnd::Result<bool> OVSQLiteDatabase::performInTransaction(const TransactionBlock& block) {
    // The block returns nothing, so the result comes out through this variable. It stays empty
    // when the connection is closed and the block does not run.
    std::optional<fnd::Result<bool>> outcome;
    const bool ran = performInDatabase(
        [&](OVSQLiteConnection& connection) { outcome = runTransaction(connection, block); });
    if (!ran || !outcome) {
        return notOpenError(connection_.get());
    }
    return *outcome;
}

}  // namespace orv
