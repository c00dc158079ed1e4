/*
 * Runs the database wrapper against a real SQLite file in a sandbox directory and checks where
 * blocks run, how transactions end and what closing does. The fixture opens the file and creates
 * table t before each test; the tests then go through performInDatabase() and
 * performInTransaction(), and look at the connection directly only to inspect or prepare state.
 * The last tests share one database between several threads to show that the queue lets one block
 * in at a time.
 */
#include "app/core/storage/queue/OVSQLiteDatabase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

class OVSQLiteDatabaseTest : public fnd::testing::SandboxTest {
protected:
    // The CREATE TABLE has no IF NOT EXISTS, so it needs a sandbox root that holds no earlier
    // database file. An ASSERT inside the block returns from the block only, not from SetUp().
    void SetUp() override {
        SandboxTest::SetUp();
        auto opened = OVSQLiteDatabase::openReadWriteDatabaseAtPath(path());
        ASSERT_TRUE(opened.ok()) << opened.error().localizedDescription();
        database = *opened;
        database->performInDatabase([](OVSQLiteConnection& connection) {
            ASSERT_TRUE(connection.executeSQL("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)"));
        });
    }

    std::string path() const { return (root() / "database.sqlite").string(); }

    // The count stays -1 when the block does not run or an assertion leaves it early, so a failure
    // cannot pass for an empty table.
    int64_t rowCount() {
        int64_t count = -1;
        database->performInDatabase([&](OVSQLiteConnection& connection) {
            auto statement = connection.prepareSQL("SELECT count(*) FROM t");
            ASSERT_TRUE(statement.ok());
            // count(*) gives one row even for an empty table, so next() must succeed here.
            ASSERT_TRUE((*statement)->next());
            count = (*statement)->longLongForColumnIndex(0);
            (*statement)->reset();
        });
        return count;
    }

    // A failed ASSERT returns from this helper only; the calling transaction block goes on and
    // still gives its own answer.
    static void insert(OVSQLiteConnection& connection, int id) {
        auto inserted =
            connection.executeSQL("INSERT INTO t VALUES (?, ?)", fnd::Value::Array{id, "row"});
        ASSERT_TRUE(inserted.ok()) << inserted.error().localizedDescription();
    }

    // The one lasting reference to the database in a test, so resetting it destroys the object.
    std::shared_ptr<OVSQLiteDatabase> database;
};

// The outer call comes from the test thread and has to move to the queue. The inner one is already
// there: waiting synchronously for a serial queue from its own block would never end, so it must
// run inline.
TEST_F(OVSQLiteDatabaseTest, WorkRunsOnTheDatabaseQueueAndNestedCallsRunInline) {
    EXPECT_FALSE(database->isInDatabaseQueue());
    bool outer = false;
    bool inner = false;
    EXPECT_TRUE(database->performInDatabase([&](OVSQLiteConnection& connection) {
        outer = database->isInDatabaseQueue();
        EXPECT_EQ(&connection, database->connection().get());
        EXPECT_TRUE(database->performInDatabase(
            [&](OVSQLiteConnection&) { inner = database->isInDatabaseQueue(); }));
    }));
    EXPECT_TRUE(outer);
    EXPECT_TRUE(inner);
}

TEST_F(OVSQLiteDatabaseTest, TransactionsCommitRollBackAndReportFailures) {
    struct Case {
        const char* name;
        std::function<bool(OVSQLiteConnection&)> block;
        std::optional<bool> committed;  // none: an error
        // Compared only when `committed` is empty; the 0 in the other cases is not read.
        int64_t errorCode;
        int64_t rowsAfter;
    };
    const Case cases[] = {
        {"commit",
         [](OVSQLiteConnection& c) {
             insert(c, 1);
             insert(c, 2);
             return true;
         },
         true, 0, 2},
        {"roll back",
         [](OVSQLiteConnection& c) {
             insert(c, 1);
             return false;
         },
         false, 0, 0},
        {"exception rolls back",
         [](OVSQLiteConnection& c) -> bool {
             // The row goes in before the throw, so a count of 0 afterwards proves the rollback.
             // The explicit bool return type is needed because a lambda without a return statement
             // would be deduced as void.
             insert(c, 1);
             throw std::runtime_error("boom");
         },
         std::nullopt, 4, 0},
        // BEGIN inside a transaction fails: the inner block never runs.
        {"nested transaction",
         [this](OVSQLiteConnection& c) {
             // The outer transaction outlives the failed inner one: row 1 is committed and row 2
             // was never inserted, hence one row afterwards.
             insert(c, 1);
             auto nested = database->performInTransaction([](OVSQLiteConnection& inner) {
                 insert(inner, 2);
                 return true;
             });
             EXPECT_FALSE(nested.ok());
             return true;
         },
         true, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptying the table lets each case insert id 1 again without a primary-key clash and
        // makes `rowsAfter` count that case alone.
        ASSERT_TRUE(database->connection()->executeSQL("DELETE FROM t"));
        auto result = database->performInTransaction(c.block);
        // A rollback asked for by the block is a success holding false; only a failure has no
        // value. Stopping on a mismatch keeps the branches below from reading a value or error
        // that is not there.
        ASSERT_EQ(result.ok(), c.committed.has_value());
        if (c.committed) {
            EXPECT_EQ(*result, *c.committed);
        } else {
            EXPECT_EQ(result.error().code, c.errorCode);
        }
        EXPECT_FALSE(database->connection()->isInTransaction());
        EXPECT_EQ(rowCount(), c.rowsAfter);
    }
}

TEST_F(OVSQLiteDatabaseTest, AFailedCommitIsReportedAndRolledBack) {
    database->performInDatabase([](OVSQLiteConnection& connection) {
        ASSERT_TRUE(connection.executeSQL("PRAGMA foreign_keys = ON"));
        ASSERT_TRUE(connection.executeSQL(
            "CREATE TABLE child (id INTEGER PRIMARY KEY, parent INTEGER REFERENCES t(id) "
            "DEFERRABLE INITIALLY DEFERRED)"));
    });
    // The foreign key is checked only at COMMIT, which SQLite then refuses.
    auto result = database->performInTransaction([](OVSQLiteConnection& connection) {
        // Table t is empty, so parent 99 does not exist. The deferred constraint still lets the
        // insert through, and the block answers true, which leaves COMMIT as the step that fails.
        EXPECT_TRUE(connection.executeSQL("INSERT INTO child VALUES (1, 99)").ok());
        return true;
    });
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code, 19);
    // SQLite keeps the transaction open when a deferred foreign key stops COMMIT, so this holds
    // only if a ROLLBACK follows.
    EXPECT_FALSE(database->connection()->isInTransaction());
    database->performInDatabase([](OVSQLiteConnection& connection) {
        auto statement = connection.prepareSQL("SELECT count(*) FROM child");
        ASSERT_TRUE(statement.ok());
        ASSERT_TRUE((*statement)->next());
        EXPECT_EQ((*statement)->intForColumnIndex(0), 0);
        (*statement)->reset();
    });
}

// After close() the database object and its connection still exist, but neither kind of block
// runs. performInDatabase() reports this as false, performInTransaction() as an error with code
// 21.
TEST_F(OVSQLiteDatabaseTest, AClosedDatabaseRunsNothing) {
    database->close();
    EXPECT_FALSE(database->connection()->isOpen());
    bool ran = false;
    EXPECT_FALSE(database->performInDatabase([&](OVSQLiteConnection&) { ran = true; }));
    auto transaction = database->performInTransaction([&](OVSQLiteConnection&) {
        ran = true;
        return true;
    });
    EXPECT_FALSE(ran);
    ASSERT_FALSE(transaction.ok());
    EXPECT_EQ(transaction.error().code, 21);
}

TEST_F(OVSQLiteDatabaseTest, ReleasingTheDatabaseClosesItsConnection) {
    // This extra reference keeps the connection object alive past its database, so that its closed
    // state can still be read.
    std::shared_ptr<OVSQLiteConnection> connection = database->connection();
    ASSERT_TRUE(connection->isOpen());
    database.reset();
    EXPECT_FALSE(connection->isOpen());
}

// SetUp() shows that opening read-write creates a file; opening read-only must not, and fails
// instead.
TEST_F(OVSQLiteDatabaseTest, OpeningAMissingFileReadOnlyFails) {
    auto opened =
        OVSQLiteDatabase::openReadOnlyDatabaseAtPath((root() / "missing.sqlite").string());
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().domain, kOVSQLiteConnectionErrorDomain);
    EXPECT_EQ(opened.error().code, 14);
}

// Callers ask whether the connection is open before they queue their work, while the queue
// may be closing it: the answer is read from other threads than the one that changes it.
TEST_F(OVSQLiteDatabaseTest, ClosingWhileOtherThreadsQueueWorkIsSafe) {
    constexpr int kThreads = 3;
    // Holds the threads back until they have all been created, so that their calls overlap with
    // close().
    std::atomic<bool> started{false};
    std::atomic<int> ranAfterClose{0};
    // Set only after close() has returned; a block that sees it true has therefore run on a closed
    // database.
    std::atomic<bool> closed{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            while (!started) {
                std::this_thread::yield();
            }
            for (int i = 0; i < 200; ++i) {
                // The answer is ignored because false is expected once the database is closed.
                database->performInDatabase([&](OVSQLiteConnection& connection) {
                    if (closed || !connection.isOpen()) {
                        ++ranAfterClose;
                    }
                });
            }
        });
    }
    started = true;
    database->performInDatabase([&](OVSQLiteConnection&) {});
    database->close();
    closed = true;
    // The threads use this function's locals by reference, so they must end before it returns.
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(ranAfterClose.load(), 0);
    EXPECT_FALSE(database->connection()->isOpen());
}

TEST_F(OVSQLiteDatabaseTest, ThreadsSharingOneDatabaseAreSerialised) {
    constexpr int kThreads = 4;
    constexpr int kRowsEach = 100;
    // Durability is not under test here: skip the waits for the disk.
    ASSERT_TRUE(database->connection()->executeSQL("PRAGMA synchronous = OFF"));
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // `t` is captured by value because the loop changes it while the threads run.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRowsEach; ++i) {
                // Gives each thread its own range: thread 0 writes 1 to 100, thread 2 writes 201
                // to 300. No insert can then fail on a duplicate key.
                const int id = t * kRowsEach + i + 1;
                const bool ran = database->performInDatabase([&](OVSQLiteConnection& c) {
                    // The cached statement is taken, stepped and reset by one
                    // thread at a time.
                    auto statement = c.prepareSQL("INSERT INTO t VALUES (:id, :v)",
                                                  fnd::Value::Dictionary{{"id", id}, {"v", "x"}});
                    // The statement is dereferenced only when preparing it succeeded; a failure of
                    // either step counts once.
                    if (!statement.ok() || !(*statement)->nextWithError().ok()) {
                        ++failures;
                    }
                    if (statement.ok()) {
                        (*statement)->reset();
                    }
                });
                if (!ran) {
                    ++failures;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(rowCount(), kThreads * kRowsEach);
    // One statement served every insert: no caller ever held it at once.
    auto cached = database->connection()->cachedStatementForQuery("INSERT INTO t VALUES (:id, :v)");
    ASSERT_NE(cached, nullptr);
    // 4 threads times 100 rows makes 400 uses. A second statement for the same text would have
    // taken some of them.
    EXPECT_EQ(cached->useCount(), kThreads * kRowsEach);
    cached->reset();
}

}  // namespace
}  // namespace orv
