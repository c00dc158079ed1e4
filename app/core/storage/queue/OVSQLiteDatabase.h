#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/core/storage/queue/OVSQLiteConnection.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Result.h"

namespace orv {

// An OVSQLiteConnection with the serial queue on which all work on it runs.
//
// performInDatabase() and performInTransaction() run their block
// synchronously on that queue; called from a block already on it, they run
// inline, so nested calls do not dead-lock. The database owns its connection
// and closes it when released.
class OVSQLiteDatabase {
public:
    using Block = std::function<void(OVSQLiteConnection& connection)>;
    // Answers true to commit, false to roll back.
    using TransactionBlock = std::function<bool(OVSQLiteConnection& connection)>;

    explicit OVSQLiteDatabase(std::shared_ptr<OVSQLiteConnection> connection);
    ~OVSQLiteDatabase();
    OVSQLiteDatabase(const OVSQLiteDatabase&) = delete;
    OVSQLiteDatabase& operator=(const OVSQLiteDatabase&) = delete;

    // `path` as for OVSQLiteConnection: a file, "" for a temporary database,
    // none for an in-memory one.
    static fnd::Result<std::shared_ptr<OVSQLiteDatabase>> openReadWriteDatabaseAtPath(
        std::optional<std::string> path);
    static fnd::Result<std::shared_ptr<OVSQLiteDatabase>> openReadOnlyDatabaseAtPath(
        std::optional<std::string> path);
    static fnd::Result<std::shared_ptr<OVSQLiteDatabase>> openDatabaseWithFlags(
        int flags, std::optional<std::string> path);

    const std::shared_ptr<OVSQLiteConnection>& connection() const { return connection_; }
    const std::shared_ptr<fnd::DispatchQueue>& databaseQueue() const { return databaseQueue_; }

    // Closes the connection on the database queue.
    void close();
    bool isInDatabaseQueue() const;

    // Runs the block with the open connection; answers false, without running
    // it, when the connection is not open. Exceptions of the block reach the
    // caller.
    bool performInDatabase(const Block& block);

    // BEGIN, the block, then COMMIT when it answers true or ROLLBACK when it
    // answers false or throws. Answers whether it committed; an error when
    // the database is not open, the block threw, or BEGIN, COMMIT or
    // ROLLBACK failed (a failed COMMIT is rolled back). Not nestable: BEGIN
    // inside a transaction fails and the inner block does not run.
    fnd::Result<bool> performInTransaction(const TransactionBlock& block);

private:
    std::shared_ptr<OVSQLiteConnection> connection_;
    std::shared_ptr<fnd::DispatchQueue> databaseQueue_;
};

}  // namespace orv
