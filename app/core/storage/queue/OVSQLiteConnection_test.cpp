/*
 * Runs connections against real databases, mainly files in the sandbox folder, and checks SQLite's
 * result codes and which statement objects come back. The cases cover opening and closing,
 * statement reuse, failing SQL, change counts, schema lookups and a damaged file. Tests that need
 * a working connection take it from one fixture helper, while those about opening build it by
 * hand. Connections not closed by a test are closed by their destructor.
 */
#include "app/core/storage/queue/OVSQLiteConnection.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

// sqlite3.h is not included here, so its result codes appear as numbers; this one is
// SQLITE_MISUSE.
constexpr int64_t kMisuse = 21;

class OVSQLiteConnectionTest : public fnd::testing::SandboxTest {
protected:
    std::string pathNamed(const std::string& name) const { return (root() / name).string(); }

    std::shared_ptr<OVSQLiteConnection> openedAt(
        const std::string& path, int flags = OVSQLiteConnection::kOpenReadWriteFlags) {
        auto connection = OVSQLiteConnection::newWithPath(path);
        auto opened = connection->openWithFlags(flags);
        // An ASSERT would need a function returning void, so after a failure the unopened
        // connection is still returned and the test goes on. The text after << is evaluated when
        // the check fails, so error() is not called on a success.
        EXPECT_TRUE(opened.ok()) << opened.error().localizedDescription();
        return connection;
    }
};

TEST_F(OVSQLiteConnectionTest, OpensFilesTemporaryAndInMemoryDatabases) {
    struct Case {
        const char* name;
        std::optional<std::string> path;
        std::string sqlitePath;
    };
    const std::string file = pathNamed("file.sqlite");
    const Case cases[] = {
        {"file", file, file},
        {"temporary", std::string(), ""},
        {"in memory", std::nullopt, ":memory:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto connection = OVSQLiteConnection::newWithPath(c.path);
        EXPECT_EQ(connection->sqlitePath(), c.sqlitePath);
        EXPECT_FALSE(connection->isOpen());
        ASSERT_TRUE(connection->openWithFlags(OVSQLiteConnection::kOpenReadWriteFlags));
        EXPECT_TRUE(connection->isOpen());
        EXPECT_TRUE(connection->executeSQL("CREATE TABLE t (a)"));
        EXPECT_NE(connection->description().find("at path: '" + c.sqlitePath + "'"),
                  std::string::npos);
    }
    // The connections are gone by now; the file outlives them.
    EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_F(OVSQLiteConnectionTest, OpenAndCloseAreIdempotent) {
    auto connection = openedAt(pathNamed("twice.sqlite"));
    sqlite3* handle = connection->pDb();
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(connection->openWithFlags(OVSQLiteConnection::kOpenReadWriteFlags));
    EXPECT_EQ(connection->pDb(), handle);

    EXPECT_TRUE(connection->closeWithError());
    EXPECT_FALSE(connection->isOpen());
    EXPECT_EQ(connection->pDb(), nullptr);
    EXPECT_TRUE(connection->closeWithError());

    // A closed connection opens again.
    EXPECT_TRUE(connection->openWithFlags(OVSQLiteConnection::kOpenReadWriteFlags));
    EXPECT_TRUE(connection->isOpen());
}

TEST_F(OVSQLiteConnectionTest, FailuresToOpenAndWorkOnAClosedConnectionAreErrors) {
    // The flags let SQLite create a file but not the folders above it.
    auto missing = OVSQLiteConnection::newWithPath(pathNamed("no/such/folder/x.sqlite"));
    auto opened = missing->openWithFlags(OVSQLiteConnection::kOpenReadWriteFlags);
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().domain, kOVSQLiteConnectionErrorDomain);
    EXPECT_EQ(opened.error().code, 14);  // cannot open
    EXPECT_FALSE(missing->isOpen());
    EXPECT_EQ(missing->pDb(), nullptr);

    // The address in the message differs between runs, so the text is matched by pattern.
    const std::regex notOpen("The database '0x[0-9a-f]+' is not open");
    auto prepared = missing->prepareSQL("SELECT 1");
    ASSERT_FALSE(prepared.ok());
    EXPECT_EQ(prepared.error().code, kMisuse);
    EXPECT_TRUE(std::regex_match(prepared.error().localizedDescription(), notOpen));
    auto executed = missing->executeSQL("SELECT 1");
    ASSERT_FALSE(executed.ok());
    EXPECT_EQ(executed.error().code, kMisuse);
    EXPECT_FALSE(missing->isTableExists("sqlite_master"));
    EXPECT_TRUE(missing->columnNamesOfTable("t").empty());
}

TEST_F(OVSQLiteConnectionTest, ReadOnlyConnectionsRefuseWrites) {
    const std::string path = pathNamed("readonly.sqlite");
    // The temporary connection is destroyed at the end of this statement, which closes the file
    // before it is opened again below.
    openedAt(path)->executeSQL("CREATE TABLE t (a)").ok();
    auto readOnly = openedAt(path, OVSQLiteConnection::kOpenReadOnlyFlags);
    EXPECT_TRUE(readOnly->isTableExists("t"));
    auto written = readOnly->executeSQL("INSERT INTO t VALUES (1)");
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error().code, 8);  // read-only
}

TEST_F(OVSQLiteConnectionTest, StatementsAreReusedOnlyOnceReset) {
    auto connection = openedAt(pathNamed("cache.sqlite"));
    const std::string sql = "SELECT ?";
    auto first = connection->prepareSQL(sql, fnd::Value::Array{1});
    // The first statement has not been reset, so nothing is free and a second one is compiled for
    // the same text.
    auto second = connection->prepareSQL(sql, fnd::Value::Array{2});
    ASSERT_TRUE(first.ok() && second.ok());
    EXPECT_NE(*first, *second);
    EXPECT_TRUE((*first)->inUse());
    EXPECT_EQ((*first)->useCount(), 1);

    (*first)->reset();
    EXPECT_FALSE((*first)->inUse());
    auto third = connection->prepareSQL(sql, fnd::Value::Array{3});
    ASSERT_TRUE(third.ok());
    EXPECT_EQ(*third, *first);
    // The count belongs to the statement, not the caller: 1 from the first prepare and 1 from this
    // one.
    EXPECT_EQ((*third)->useCount(), 2);
    ASSERT_TRUE((*third)->next());
    EXPECT_EQ((*third)->intForColumnIndex(0), 3);

    // A failed binding hands the statement back to the cache without a use.
    (*third)->reset();
    // One placeholder but no values, so binding fails.
    EXPECT_FALSE(connection->prepareSQL(sql, fnd::Value::Array{}).ok());
    EXPECT_FALSE((*first)->inUse());
    auto fourth = connection->prepareSQL(sql, fnd::Value::Array{4});
    ASSERT_TRUE(fourth.ok());
    EXPECT_EQ(*fourth, *first);
    // Two uses before the failed binding and one after it give 3.
    EXPECT_EQ((*fourth)->useCount(), 3);

    // Other text, other statement.
    auto other = connection->prepareSQL("SELECT ? ", fnd::Value::Array{1});
    ASSERT_TRUE(other.ok());
    // The trailing space makes a different cache key, although SQLite sees the same query.
    EXPECT_NE(*other, *second);

    connection->clearCachedStatements();
    // The second statement is still in use, yet loses its handle; the shared pointer keeps the
    // object itself alive.
    EXPECT_EQ((*second)->pStmt(), nullptr);
    EXPECT_EQ(connection->cachedStatementForQuery(sql), nullptr);
}

TEST_F(OVSQLiteConnectionTest, TextsThatDoNotPrepareAreErrorsAndNotCached) {
    auto connection = openedAt(pathNamed("bad.sqlite"));
    struct Case {
        const char* name;
        std::string sql;
        int64_t code;
    };
    // An unknown table gives code 1 like a syntax error, because SQLite resolves names while
    // preparing. The last two texts compile to nothing and get the layer's own code.
    const Case cases[] = {
        {"syntax", "SELEC 1", 1},
        {"missing table", "SELECT * FROM nowhere", 1},
        {"no statement", "  -- nothing here", kMisuse},
        {"empty", "", kMisuse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto prepared = connection->prepareSQL(c.sql);
        ASSERT_FALSE(prepared.ok());
        EXPECT_EQ(prepared.error().code, c.code);
        EXPECT_FALSE(prepared.error().localizedDescription().empty());
        // A failed prepare returns before anything is stored.
        EXPECT_EQ(connection->cachedStatementForQuery(c.sql), nullptr);
        auto executed = connection->executeSQL(c.sql);
        ASSERT_FALSE(executed.ok());
        EXPECT_EQ(executed.error().code, c.code);
    }
}

TEST_F(OVSQLiteConnectionTest, ExecutesWithInputsAndCountsChanges) {
    auto connection = openedAt(pathNamed("execute.sqlite"));
    ASSERT_TRUE(connection->executeSQL("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)"));
    // The text is the same for each id, so one cached statement is reset and bound again.
    for (int id = 1; id <= 3; ++id) {
        ASSERT_TRUE(
            connection->executeSQL("INSERT INTO t VALUES (?, ?)", fnd::Value::Array{id, "x"}));
    }
    // The parameter is keyed by its bare name, without the colon it has in the SQL.
    ASSERT_TRUE(connection->executeSQL("UPDATE t SET v = :v",
                                       fnd::Value::Dictionary{{"v", fnd::Value("y")}}));
    EXPECT_EQ(connection->changesCount(), 3);
    // Three single-row inserts and an update of three rows: 3 + 3 = 6. Creating the table adds
    // nothing.
    EXPECT_EQ(connection->totalChangesCount(), 6);

    // Id 1 is taken, so the primary key refuses the row with code 19, a constraint failure.
    auto duplicate =
        connection->executeSQL("INSERT INTO t VALUES (?, ?)", fnd::Value::Array{1, "z"});
    ASSERT_FALSE(duplicate.ok());
    EXPECT_EQ(duplicate.error().code, 19);
    // The failed statement went back to the cache, free.
    auto reused = connection->cachedStatementForQuery("INSERT INTO t VALUES (?, ?)");
    ASSERT_NE(reused, nullptr);
    // Fetching it from the cache marked it as in use, so it has to be handed back.
    reused->reset();
}

TEST_F(OVSQLiteConnectionTest, SchemaQueriesIgnoreLetterCaseAndQuoteNames) {
    auto connection = openedAt(pathNamed("schema.sqlite"));
    ASSERT_TRUE(connection->executeSQL("CREATE TABLE Device (Id TEXT, name TEXT, Last INTEGER)"));
    ASSERT_TRUE(connection->executeSQL("CREATE TABLE \"odd \"\"name\" (\"x y\" TEXT)"));

    EXPECT_TRUE(connection->isTableExists("device"));
    EXPECT_TRUE(connection->isTableExists("DEVICE"));
    EXPECT_FALSE(connection->isTableExists("devices"));
    EXPECT_TRUE(connection->isTableExists("odd \"name"));

    struct Case {
        const char* column;
        const char* table;
        bool exists;
    };
    // The last row has a quote and further SQL in the table name. Taken as one quoted identifier
    // it names no table, so the answer is false and Device is still there afterwards.
    const Case cases[] = {
        {"id", "Device", true},       {"LAST", "device", true},
        {"missing", "Device", false}, {"id", "missing", false},
        {"X Y", "odd \"name", true},  {"x", "Device\"); DROP TABLE Device; --", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.column) + " in " + c.table);
        EXPECT_EQ(connection->isColumnExists(c.column, c.table), c.exists);
    }
    // Found by the lower-case name, but listed as declared.
    EXPECT_EQ(connection->columnNamesOfTable("device"),
              (std::vector<std::string>{"Id", "name", "Last"}));
    EXPECT_TRUE(connection->columnNamesOfTable("missing").empty());
    EXPECT_TRUE(connection->isTableExists("Device"));
}

TEST_F(OVSQLiteConnectionTest, ACorruptFileGivesErrorsNotCrashes) {
    const std::string path = pathNamed("corrupt.sqlite");
    {
        // The inner block closes the stream, which writes the bytes out before SQLite opens the
        // file.
        std::ofstream out(path, std::ios::binary);
        out << std::string(4096, '\x5a');
    }
    // SQLite reads the header lazily: opening succeeds, the first statement fails.
    auto connection = openedAt(path);
    // Preparing has to read the schema, and with it the file header, so the error comes before any
    // step.
    auto prepared = connection->prepareSQL("SELECT * FROM sqlite_master");
    ASSERT_FALSE(prepared.ok());
    EXPECT_EQ(prepared.error().code, 26);  // not a database
    EXPECT_FALSE(connection->executeSQL("CREATE TABLE t (a)").ok());
    EXPECT_FALSE(connection->isTableExists("t"));
    EXPECT_FALSE(connection->isColumnExists("a", "t"));
    EXPECT_TRUE(connection->columnNamesOfTable("t").empty());
    // The failed prepares left no statement behind to block the close.
    EXPECT_TRUE(connection->closeWithError());
}

TEST_F(OVSQLiteConnectionTest, ReportsTheLibraryAndItsThreadSafety) {
    EXPECT_TRUE(OVSQLiteConnection::isThreadSafe());
    EXPECT_FALSE(OVSQLiteConnection::sqliteLibVersion().empty());
    EXPECT_GE(OVSQLiteConnection::sqliteLibVersionNumber(), 3030000);
}

}  // namespace
}  // namespace orv
