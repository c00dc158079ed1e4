/*
 * Runs the connection class against real database files, with each test working below its own
 * sandbox root. The tests reach through pDb() to the raw SQLite API to set up data, leave
 * statements or backups open and inspect the result. Two of them add a second thread, to observe
 * waiting for the connection lock and a copy held up by another connection.
 */
#include "app/core/storage/SQLiteConnection.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

// Answers the raw result code so that tests can expect a particular failure, such as
// SQLITE_READONLY. The text may hold several statements; execution stops at the first that fails.
int exec(sqlite3* db, const std::string& sql) {
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
}

// -1 means the query failed, normally because the table does not exist, which keeps it apart from
// an empty table's 0. A table name cannot be bound, so it is joined into the SQL; callers pass
// literals.
int64_t count(sqlite3* db, const std::string& table) {
    sqlite3_stmt* statement = nullptr;
    int64_t result = -1;
    if (sqlite3_prepare_v2(db, ("SELECT count(*) FROM " + table).c_str(), -1, &statement,
                           nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
        result = sqlite3_column_int64(statement, 0);
    }
    sqlite3_finalize(statement);
    return result;
}

using SQLiteConnectionTest = fnd::testing::SandboxTest;

TEST_F(SQLiteConnectionTest, OpenFailureReportsCodeOneWithUnderlyingSQLiteError) {
    // SQLite creates a missing file but not a missing folder, so the absent parent makes even a
    // read-write open fail.
    const auto path = root() / "missing" / "db.sql";
    fnd::Error error;
    EXPECT_EQ(SQLiteConnection::openConnectionForWriteAtPath(path, &error), nullptr);
    EXPECT_EQ(error.domain, kSQLiteConnectionErrorDomain);
    EXPECT_EQ(error.code, kSQLiteConnectionErrorOpen);
    EXPECT_EQ(error.localizedDescription(),
              "Failed to open database at path '" + path.string() + "'");
    const fnd::Error* underlying = error.underlyingError();
    ASSERT_NE(underlying, nullptr);
    EXPECT_EQ(underlying->domain, kSQLiteConnectionErrorDomain);
    EXPECT_EQ(underlying->code, SQLITE_CANTOPEN);
    EXPECT_FALSE(underlying->localizedDescription().empty());

    // Without an error out-parameter nothing is reported and nothing is created.
    EXPECT_EQ(SQLiteConnection::openConnectionForWriteAtPath(path), nullptr);
    EXPECT_FALSE(std::filesystem::exists(path.parent_path()));
}

TEST_F(SQLiteConnectionTest, WriteCreatesTheFileReadDoesNot) {
    // Opening read-only lacks the create flag, so a path without a file must fail and leave
    // nothing behind.
    const auto readPath = root() / "read.sql";
    fnd::Error error;
    EXPECT_EQ(SQLiteConnection::openConnectionForReadAtPath(readPath, &error), nullptr);
    EXPECT_EQ(error.code, kSQLiteConnectionErrorOpen);
    EXPECT_FALSE(std::filesystem::exists(readPath));

    const auto writePath = root() / "write.sql";
    auto connection = SQLiteConnection::openConnectionForWriteAtPath(writePath);
    ASSERT_TRUE(connection);
    EXPECT_TRUE(std::filesystem::exists(writePath));
    EXPECT_EQ(connection->path(), writePath.string());
    // Serialized mode: the handle carries its own mutex, and the Unicode functions are there.
    EXPECT_NE(sqlite3_threadsafe(), 0);
    EXPECT_NE(sqlite3_db_mutex(connection->pDb()), nullptr);
    // Preparing this statement would fail if unaccent were not registered on the handle.
    EXPECT_EQ(exec(connection->pDb(), "SELECT unaccent('é')"), SQLITE_OK);

    auto reader = SQLiteConnection::openConnectionForReadAtPath(writePath);
    ASSERT_TRUE(reader);
    // The file already exists and is valid, so the refusal can only come from the read-only mode
    // of this second handle.
    EXPECT_EQ(exec(reader->pDb(), "CREATE TABLE t(x)"), SQLITE_READONLY);
}

// A thread waiting for the lock in turn is counted until it holds the lock, so that a writer
// giving the connection up can see someone waits; the owner taking it again on its own thread
// (the lock nests) is not left counted.
TEST_F(SQLiteConnectionTest, ThreadsWaitingForTheLockInTurnAreCountedUntilTheyHoldIt) {
    auto connection = SQLiteConnection::openConnectionForWriteAtPath(root() / "db.sql");
    ASSERT_TRUE(connection);
    auto held = connection->lockInTurn();
    {
        // The same thread takes the lock a second time. The count rises and falls within the call,
        // so it is back at 0 once the guard is returned.
        auto again = connection->lockInTurn();
        EXPECT_EQ(connection->waiting(), 0);
    }
    std::atomic<bool> holding{false};
    std::thread waiter([&] {
        auto mine = connection->lockInTurn();
        holding = true;
    });
    // The deadline turns a waiter that is not counted into a failed expectation instead of an
    // endless loop.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (connection->waiting() != 1 && std::chrono::steady_clock::now() < until) {
        std::this_thread::yield();
    }
    EXPECT_EQ(connection->waiting(), 1);
    // The main thread still owns the lock, so the waiter cannot have got past lockInTurn().
    EXPECT_FALSE(holding);
    // The lock has to be released before the join; otherwise the waiter could not finish and the
    // test would hang.
    held.unlock();
    waiter.join();
    EXPECT_TRUE(holding);
    EXPECT_EQ(connection->waiting(), 0);
}

// Leaves one statement part-way through its rows and one that was not stepped, so that closing has
// to deal with both kinds.
TEST_F(SQLiteConnectionTest, CloseFinalisesLeakedStatementsAndStaysClosed) {
    auto connection = SQLiteConnection::openConnectionForWriteAtPath(root() / "db.sql");
    ASSERT_TRUE(connection);
    sqlite3* db = connection->pDb();
    ASSERT_EQ(exec(db, "CREATE TABLE t(x); INSERT INTO t VALUES (1), (2)"), SQLITE_OK);
    sqlite3_stmt* first = nullptr;
    sqlite3_stmt* second = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT x FROM t", -1, &first, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(first), SQLITE_ROW);  // a statement in the middle of its rows
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT 1", -1, &second, nullptr), SQLITE_OK);

    fnd::Error error;
    // Closing finalises both statements, so the two pointers dangle afterwards and the test must
    // not finalise them itself.
    EXPECT_TRUE(connection->closeWithError(&error));
    EXPECT_EQ(connection->pDb(), nullptr);
    EXPECT_FALSE(connection->isOpen());
    EXPECT_TRUE(connection->closeWithError(&error));
}

TEST_F(SQLiteConnectionTest, CloseDuringAnUnfinishedBackupDefersTheCloseInsteadOfLeaking) {
    auto source = SQLiteConnection::openConnectionForWriteAtPath(root() / "source.sql");
    auto target = SQLiteConnection::openConnectionForWriteAtPath(root() / "target.sql");
    ASSERT_TRUE(source && target);
    // 200 rows of 500 random bytes are 100,000 bytes, which need more than 97 pages of 1024 bytes.
    // A copy of a single page is therefore certain to stay unfinished. The page size takes effect
    // because it is set before the first table is created.
    ASSERT_EQ(exec(source->pDb(),
                   "PRAGMA page_size=1024; CREATE TABLE t(v);"
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n "
                   "WHERE i < 200) INSERT INTO t SELECT randomblob(500) FROM n"),
              SQLITE_OK);
    sqlite3_backup* backup = sqlite3_backup_init(target->pDb(), "main", source->pDb(), "main");
    ASSERT_NE(backup, nullptr);
    // SQLITE_OK, as opposed to SQLITE_DONE, confirms that pages are still to be copied.
    ASSERT_EQ(sqlite3_backup_step(backup, 1), SQLITE_OK);

    // The source is in use by the backup: a plain close is refused, the deferred one is not,
    // and SQLite releases the handle once the backup has finished.
    EXPECT_TRUE(source->closeWithError());
    EXPECT_FALSE(source->isOpen());
    // The backup still refers to the source handle after the wrapper has let go of it, so a
    // successful finish shows that the close really was deferred.
    EXPECT_EQ(sqlite3_backup_finish(backup), SQLITE_OK);
}

TEST_F(SQLiteConnectionTest, BackupCopiesTheWholeDatabase) {
    auto source = SQLiteConnection::openConnectionForWriteAtPath(root() / "source.sql");
    auto target = SQLiteConnection::openConnectionForWriteAtPath(root() / "target.sql");
    ASSERT_TRUE(source && target);
    ASSERT_EQ(exec(source->pDb(), "CREATE TABLE t(v); INSERT INTO t VALUES ('ä'), ('b')"),
              SQLITE_OK);
    // This table exists only in the destination. Its disappearance, seen as a count of -1 below,
    // shows that the copy replaces the content instead of merging into it.
    ASSERT_EQ(exec(target->pDb(), "CREATE TABLE old(v)"), SQLITE_OK);

    fnd::Error error;
    EXPECT_TRUE(source->backupTo(*target, &error));
    EXPECT_EQ(count(target->pDb(), "t"), 2);
    EXPECT_EQ(count(target->pDb(), "old"), -1);

    // A closed side is reported, not crashed on.
    ASSERT_TRUE(target->closeWithError());
    // The destination's handle is null now, so backupTo must stop before it calls SQLite's backup
    // functions.
    EXPECT_FALSE(source->backupTo(*target, &error));
    EXPECT_EQ(error.domain, kSQLiteConnectionErrorDomain);
}

TEST_F(SQLiteConnectionTest, BackupWaitsWhileTheDestinationIsLocked) {
    const auto targetPath = root() / "target.sql";
    auto source = SQLiteConnection::openConnectionForWriteAtPath(root() / "source.sql");
    auto target = SQLiteConnection::openConnectionForWriteAtPath(targetPath);
    // A second connection to the destination's file, whose exclusive transaction keeps the copy
    // from writing there.
    auto blocker = SQLiteConnection::openConnectionForWriteAtPath(targetPath);
    ASSERT_TRUE(source && target && blocker);
    ASSERT_EQ(exec(source->pDb(), "CREATE TABLE t(v); INSERT INTO t VALUES (1)"), SQLITE_OK);
    ASSERT_EQ(exec(blocker->pDb(), "CREATE TABLE x(v); BEGIN EXCLUSIVE"), SQLITE_OK);

    std::atomic<bool> done{false};
    std::atomic<bool> result{false};
    std::thread copier([&] {
        result = source->backupTo(*target);
        done = true;
    });
    // Long before the first 250 ms retry pause could end. The check also holds if the copier
    // thread has not started yet, as the blocker's lock is still in place.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(done.load());  // still retrying behind the exclusive lock
    // Ends the exclusive lock, so a later attempt of the copier can go through and the join
    // returns.
    ASSERT_EQ(exec(blocker->pDb(), "COMMIT"), SQLITE_OK);
    copier.join();
    EXPECT_TRUE(result.load());
    EXPECT_EQ(count(target->pDb(), "t"), 1);
}

TEST_F(SQLiteConnectionTest, SchemaProbesBindNamesAndIgnoreColumnCase) {
    auto connection = SQLiteConnection::openConnectionForWriteAtPath(root() / "db.sql");
    ASSERT_TRUE(connection);
    sqlite3* db = connection->pDb();
    // The view's single column is named after its expression, "1", which the table below uses to
    // show how the probes differ on views.
    ASSERT_EQ(exec(db,
                   "CREATE TABLE accounts(primaryKey TEXT, amount REAL);"
                   "CREATE VIEW v AS SELECT 1"),
              SQLITE_OK);

    // Each case carries its own handle, so that the null handle can be tested in the same list.
    struct Case {
        sqlite3* db;
        std::string table;
        std::string column;
        bool hasTable;
        bool hasColumn;
    };
    const Case cases[] = {
        {db, "accounts", "Amount", true, true},
        {db, "accounts", "PRIMARYKEY", true, true},
        {db, "accounts", "sum", true, false},
        {db, "Accounts", "amount", false, true},  // table lookup is exact, pragma is not
        {db, "v", "1", false, true},              // a view is no table
        {db, "missing", "amount", false, false},
        {db, "", "amount", false, false},
        {db, "accounts", "", true, false},
        {db, "accounts'); DROP TABLE accounts; --", "amount", false, false},
        {nullptr, "accounts", "amount", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(databaseHasTable(c.db, c.table), c.hasTable) << c.table;
        EXPECT_EQ(databaseHasColumn(c.db, c.table, c.column), c.hasColumn)
            << c.table << "." << c.column;
    }
    // The case containing a DROP TABLE was compared as plain text, so the table is still there.
    EXPECT_TRUE(databaseHasTable(db, "accounts"));
    // No statement is left open by the probes.
    EXPECT_EQ(sqlite3_next_stmt(db, nullptr), nullptr);
}

}  // namespace
}  // namespace orv
