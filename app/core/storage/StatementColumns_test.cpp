/*
 * Checks that result columns are found by name for reordered, repeated and absent columns, after a
 * schema change, with several name lists and from two threads. Each test prepares statements on a
 * fixture connection to a small table t, steps them, and reads through statementReadRow, where the
 * row turns a name list into positions and the positions into values. Expected positions follow
 * the order of the names in the list, not the order of the columns in the SQL.
 */
#include "app/core/storage/StatementColumns.h"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "app/core/storage/Statement.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

// Opens a database file under the sandbox root and fills t with one row whose three values differ,
// so a value read from the wrong column shows in the text.
class StatementColumnsTest : public fnd::testing::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        connection = SQLiteConnection::openConnectionForWriteAtPath(root() / "db.sql");
        ASSERT_TRUE(connection);
        exec("CREATE TABLE `t` (`a` TEXT, `b` INTEGER, `c` REAL)");
        exec("INSERT INTO `t` VALUES ('first', 2, 3.5)");
    }
    void exec(const std::string& sql) {
        ASSERT_EQ(sqlite3_exec(connection->pDb(), sql.c_str(), nullptr, nullptr, nullptr),
                  SQLITE_OK)
            << sql << ": " << sqlite3_errmsg(connection->pDb());
    }
    StatementPtr prepare(const std::string& sql) {
        sqlite3_stmt* handle = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(connection->pDb(), sql.c_str(), -1, &handle, nullptr),
                  SQLITE_OK)
            << sql;
        return Statement::statemetWithSqliteStatement(handle, connection);
    }
    // The positions of the names and the texts found there, read as a reader does.
    struct Read {
        std::vector<int> positions;
        std::vector<std::string> texts;
    };
    // Reads a value for each position, -1 included, so a name that was not found contributes an
    // empty text. The results are copied out because the row is only handed to the callback.
    static Read readRow(const StatementPtr& statement, const ColumnNames& names) {
        Read read;
        statementReadRow(statement, [&](const StatementRow& row) {
            read.positions = row.positions(names);
            for (int position : read.positions) {
                read.texts.push_back(row.string(position));
            }
        });
        return read;
    }
    SQLiteConnectionPtr connection;
};

TEST_F(StatementColumnsTest, ColumnsAreFoundByNameWhereverTheStatementPutsThem) {
    const ColumnNames names({"a", "b", "c", "missing"});
    struct Case {
        const char* sql;
        std::vector<int> positions;
        std::vector<std::string> texts;
    };
    // With the names a, b, c and missing, the second query puts c at 0 and a at 1, giving 1, -1,
    // 0, -1. The last query answers a, a, b, c: the literal at 0 wins over the table's own a at 1,
    // and b and c follow at 2 and 3.
    const Case cases[] = {
        {"SELECT * FROM `t`", {0, 1, 2, -1}, {"first", "2", "3.5", ""}},
        {"SELECT `c`, `a` FROM `t`", {1, -1, 0, -1}, {"first", "", "3.5", ""}},
        {"SELECT *, rowid FROM `t`", {0, 1, 2, -1}, {"first", "2", "3.5", ""}},
        // SQL names go regardless of letter case.
        {"SELECT `B`, `A`, `C` FROM `t`", {1, 0, 2, -1}, {"first", "2", "3.5", ""}},
        {"SELECT 'other' AS `a`, `t`.* FROM `t`", {0, 2, 3, -1}, {"other", "2", "3.5", ""}},
    };
    for (const Case& c : cases) {
        StatementPtr statement = prepare(c.sql);
        ASSERT_EQ(sqlite3_step(statement->statement()), SQLITE_ROW) << c.sql;
        const Read read = readRow(statement, names);
        EXPECT_EQ(read.positions, c.positions) << c.sql;
        EXPECT_EQ(read.texts, c.texts) << c.sql;
        // The lookup outside a row read must agree with the one inside it.
        EXPECT_EQ(statementColumnPositions(statement, names), c.positions) << c.sql;
    }
}

// A statement kept prepared across a schema change is prepared again by SQLite, and `SELECT *`
// then answers the table's new columns: positions found before would read the wrong ones.
TEST_F(StatementColumnsTest, PositionsAreFoundAgainOnceTheStatementIsPreparedAgain) {
    const ColumnNames names({"a", "b", "c"});
    StatementPtr statement = prepare("SELECT * FROM `t`");
    ASSERT_EQ(sqlite3_step(statement->statement()), SQLITE_ROW);
    // This first read makes the statement keep 0, 1, 2 for the list, which is what the later read
    // must not reuse.
    EXPECT_EQ(readRow(statement, names).texts, (std::vector<std::string>{"first", "2", "3.5"}));
    // Without the reset the SELECT would still be running, and SQLite refuses to drop a table
    // while a statement on the connection is reading it. The next step also starts again from the
    // first row.
    sqlite3_reset(statement->statement());

    // The same columns in another order: the column count alone does not tell.
    exec("DROP TABLE `t`");
    exec("CREATE TABLE `t` (`c` REAL, `a` TEXT, `b` INTEGER)");
    exec("INSERT INTO `t` VALUES (7.5, 'second', 8)");
    ASSERT_EQ(sqlite3_step(statement->statement()), SQLITE_ROW);
    const Read read = readRow(statement, names);
    // The new table answers c, a, b, so a is at 1, b at 2 and c at 0. The old positions would have
    // read 7.5 as a.
    EXPECT_EQ(read.positions, (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(read.texts, (std::vector<std::string>{"second", "8", "7.5"}));
}

// One statement read with several lists (a record's columns, a single column) keeps the
// positions of each.
TEST_F(StatementColumnsTest, EachListKeepsItsOwnPositions) {
    const ColumnNames record({"a", "b", "c"});
    const ColumnNames one({"c"});
    StatementPtr statement = prepare("SELECT `c`, `b`, `a` FROM `t`");
    ASSERT_EQ(sqlite3_step(statement->statement()), SQLITE_ROW);
    // The second round asks for each list again after the other has been looked up, so an entry
    // overwritten by the other list would show.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(readRow(statement, record).positions, (std::vector<int>{2, 1, 0}));
        EXPECT_EQ(readRow(statement, one).positions, (std::vector<int>{0}));
    }
}

// Two threads read one list with statements of their own on one connection, the columns in
// another order in each: each finds its own statement's columns on every row.
TEST_F(StatementColumnsTest, ThreadsReadingOneListWithTheirOwnStatementsEachFindTheirColumns) {
    // Adds 500 rows with b running from 1 to 500. No b in the table is 0, and a is only ever row
    // or first, so either value read from a wrong place can be recognised.
    exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500) "
        "INSERT INTO `t` SELECT 'row', i, i FROM n");
    const ColumnNames names({"a", "b"});
    const auto readAll = [&](const std::string& sql, int& mismatches) {
        StatementPtr statement = prepare(sql);
        while (true) {
            int rc = SQLITE_ROW;
            // Stepping happens inside the callback, so the step and the reads of that row share
            // one hold of the connection lock and the other thread cannot come in between. The
            // outer rc carries the result out; anything but a row, an error included, ends the
            // loop.
            statementReadRow(statement, [&](const StatementRow& row) {
                rc = sqlite3_step(statement->statement());
                if (rc != SQLITE_ROW) {
                    return;
                }
                const std::vector<int>& at = row.positions(names);
                const std::string a = row.string(at[0]);
                // Taking a from the other statement's position would read c, a number, and fail
                // the text check. A b read from the text column would convert to 0.
                if ((a != "row" && a != "first") || row.int64(at[1]) == 0) {
                    ++mismatches;
                }
            });
            if (rc != SQLITE_ROW) {
                break;
            }
        }
    };
    int first = 0;
    int second = 0;
    // Each thread counts into its own variable, and second is read only after the join, so the
    // counters need no lock.
    std::thread other([&] { readAll("SELECT `c`, `b`, `a` FROM `t`", second); });
    readAll("SELECT `a`, `b`, `c` FROM `t`", first);
    other.join();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 0);
}

TEST_F(StatementColumnsTest, NoLiveStatementAnswersNoColumns) {
    const ColumnNames names({"a", "b"});
    StatementPtr statement = prepare("SELECT * FROM `t`");
    ASSERT_EQ(sqlite3_step(statement->statement()), SQLITE_ROW);
    // The statement already stands on a row here, so the empty answers below come from the
    // finished flag and not from a lack of data.
    statement->setFinished(true);
    const Read read = readRow(statement, names);
    EXPECT_EQ(read.positions, (std::vector<int>{-1, -1}));
    EXPECT_EQ(read.texts, (std::vector<std::string>{"", ""}));
    EXPECT_EQ(statementColumnPositions(statement, names), (std::vector<int>{-1, -1}));
    EXPECT_EQ(statementColumnPositions(nullptr, names), (std::vector<int>{-1, -1}));

    // A row made without a handle still answers one -1 per name, so callers can index the
    // positions without checking their count first.
    StatementRow none(nullptr);
    EXPECT_EQ(none.positions(names), (std::vector<int>{-1, -1}));
    EXPECT_EQ(none.position("a"), -1);
    EXPECT_TRUE(none.isNull(0));
}

}  // namespace
}  // namespace orv
