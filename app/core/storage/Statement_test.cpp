/*
 * Checks the binding, reading and lifetime of Statement and its free functions against a real
 * SQLite connection. The tests prepare a handle, wrap it in a Statement, bind by 1-based parameter
 * position, step with sqlite3_step, and read by 0-based column position. Several queries return
 * typeof, length or a comparison of the parameter itself, so SQLite reports what was really bound.
 * The later tests cover statements that are finished, finalised, null or left behind by a closed
 * connection, and the release of a dropped statement's handle.
 */
#include "app/core/storage/Statement.h"

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "platform/foundation/Data.h"
#include "platform/foundation/Value.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

// Gives each test its own connection to a database file under the sandbox root. Tables are left to
// the tests; most queries here need none.
class StatementTest : public fnd::testing::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        connection = SQLiteConnection::openConnectionForWriteAtPath(root() / "db.sql");
        ASSERT_TRUE(connection);
    }
    StatementPtr prepare(const std::string& sql) {
        sqlite3_stmt* handle = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(connection->pDb(), sql.c_str(), -1, &handle, nullptr),
                  SQLITE_OK)
            << sql;
        return Statement::statemetWithSqliteStatement(handle, connection);
    }
    int step(const StatementPtr& statement) { return sqlite3_step(statement->statement()); }
    SQLiteConnectionPtr connection;
};

// Each parameter is returned with its typeof, because reading everything as text would hide the
// difference between an integer 5 and a text 5. The null is checked by type alone and the blob by
// type and length, which gives 16 columns for nine parameters. The last value shows that the null
// and the blob did not shift the positions after them.
TEST_F(StatementTest, BindValuesBindsEveryScalarByPosition) {
    auto statement = prepare(
        "SELECT typeof(?1), ?1, typeof(?2), ?2, typeof(?3), ?3, typeof(?4), "
        "?4, typeof(?5), ?5, typeof(?6), typeof(?7), ?7, typeof(?8), "
        "length(?8), ?9");
    const int64_t year2100 = 4102444800;  // beyond a 32-bit integer
    const std::vector<fnd::Value> values = {
        fnd::Value(5),
        fnd::Value(2.5),
        fnd::Value::integer(year2100),
        fnd::Value("text ä"),
        fnd::Value(true),
        fnd::Value(),
        fnd::Value(fnd::Date(1700000000.9)),
        fnd::Value(fnd::Data(std::vector<uint8_t>{1, 2, 3})),
        fnd::Value("after"),
    };
    EXPECT_EQ(statement->bindValues(values), SQLITE_OK);
    ASSERT_EQ(step(statement), SQLITE_ROW);
    const std::vector<std::string> expected = {
        "integer",    "5",      "real",    "2.5",  "integer", std::to_string(year2100),
        "text",       "text ä", "integer", "1",    "null",    "integer",
        "1700000000", "blob",   "3",       "after"};
    for (int column = 0; column < static_cast<int>(expected.size()); ++column) {
        EXPECT_EQ(statementColumnString(statement, column), expected[column]) << column;
    }
}

// A collection has no SQL form. Binding it must fail rather than leave its parameter at an
// earlier value: a reused statement would otherwise write the previous row's value.
TEST_F(StatementTest, BindValuesRefusesCollectionsAndBindsNothing) {
    // The empty array is listed as well, since it must be refused like a filled one and not pass
    // as a null or an empty text.
    const fnd::Value collections[] = {
        fnd::Value::array({1, 2}),
        fnd::Value::array({}),
        fnd::Value(fnd::Value::Dictionary{{"key", fnd::Value(1)}}),
    };
    for (const fnd::Value& collection : collections) {
        auto statement = prepare("SELECT ?1, ?2, ?3");
        // These first values are what a partly done second binding would disturb.
        ASSERT_EQ(statement->bindValues({fnd::Value("a"), fnd::Value("b"), fnd::Value("c")}),
                  SQLITE_OK);
        // The collection stands in the middle, with bindable values on both sides. Reading a, b, c
        // afterwards shows that even x, which comes before the refused value, was not bound.
        EXPECT_EQ(statement->bindValues({fnd::Value("x"), collection, fnd::Value("z")}),
                  SQLITE_MISMATCH);
        ASSERT_EQ(step(statement), SQLITE_ROW);
        EXPECT_EQ(statementColumnString(statement, 0), "a");
        EXPECT_EQ(statementColumnString(statement, 1), "b");
        EXPECT_EQ(statementColumnString(statement, 2), "c");
    }
}

TEST_F(StatementTest, StringsBindAsTextAndNullColumnsReadNeutral) {
    // The first two columns tell null from empty text: an absent string is bound as empty text, so
    // IS NULL gives 0 and the comparison gives 1. The cast to BLOB makes length count bytes, as
    // SQLite's length of a text stops at the first zero character; the third string must give 3,
    // not 1.
    auto statement = prepare("SELECT ?1 IS NULL, ?1 = '', ?2, NULL, length(CAST(?3 AS BLOB))");
    statementBindString(statement, 1, std::nullopt);
    statementBindStringSynchronized(statement, 2, std::string("ÄBC"));
    statementBindString(statement, 3, std::string("a\0b", 3));
    ASSERT_EQ(step(statement), SQLITE_ROW);
    EXPECT_EQ(statementColumnInt(statement, 0), 0);
    EXPECT_EQ(statementColumnInt(statement, 1), 1);
    EXPECT_EQ(statementColumnString(statement, 2), "ÄBC");
    EXPECT_STREQ(statementColumnText(statement, 2), "ÄBC");
    EXPECT_EQ(statementColumnString(statement, 3), "");
    // The pointer form keeps a NULL column apart from an empty text, which the string form above
    // does not.
    EXPECT_EQ(statementColumnText(statement, 3), nullptr);
    EXPECT_EQ(statementColumnInt(statement, 4), 3);
}

// A key list written for `json_each` reads back as the same texts in the same order, whatever
// characters they hold.
TEST_F(StatementTest, AJsonTextArrayReadsBackAsItsTextsInOrder) {
    // Covers an empty text, the characters JSON must escape (quote, backslash and control
    // characters), multi-byte UTF-8, and a text that itself looks like a JSON array and must stay
    // one element.
    const std::vector<std::string> texts = {
        "A1B2-C3", "", "quote \" and \\ backslash", "tab\tnew\nline\x01\x1f", "Ä€😀", "[1,2]"};
    // For an array the key of json_each is the element's index, so ordering by it restores the
    // list's order.
    auto statement = prepare("SELECT value FROM json_each(?1) ORDER BY key");
    ASSERT_EQ(statement->bindValues({fnd::Value(jsonTextArray(texts))}), SQLITE_OK);
    std::vector<std::string> read;
    while (step(statement) == SQLITE_ROW) read.push_back(statementColumnString(statement, 0));
    EXPECT_EQ(read, texts);
    EXPECT_EQ(jsonTextArray({}), "[]");
}

TEST_F(StatementTest, ReadRowReadsEveryColumnOfTheCurrentRow) {
    // The first text holds a zero byte in its middle, so reading it whole needs the column's byte
    // length. The fifth column is text read as an integer, and each of the two rows has a NULL in
    // a different text column.
    auto statement = prepare(
        "SELECT CAST(X'610062' AS TEXT), NULL, 4102444800, 2.5, '7', 'x' UNION ALL SELECT "
        "'second', 'n', 1, 0.5, '8', NULL");
    struct Read {
        std::string text, null;
        int64_t wide;
        double real;
        int32_t number;
        std::string last;
    };
    std::vector<Read> reads;
    std::vector<bool> lockedElsewhere;
    while (step(statement) == SQLITE_ROW) {
        statementReadRow(statement, [&](const StatementRow& row) {
            reads.push_back({row.string(0), row.string(1), row.int64(2), row.real(3), row.int32(4),
                             row.string(5)});
            // The connection stays locked while the row is read: another thread cannot take it.
            std::thread other([&] {
                // The attempt must come from another thread: on the thread that holds the lock,
                // try_lock would succeed for a recursive mutex and be undefined for a plain one.
                // Despite the list's name, the value pushed tells whether the lock was taken, so
                // false means it was still held.
                const bool taken = connection->mutex().try_lock();
                if (taken) {
                    connection->mutex().unlock();
                }
                lockedElsewhere.push_back(taken);
            });
            // Joining inside the callback makes the attempt finish while the row is still being
            // read, and lets the list be filled without a lock of its own.
            other.join();
        });
    }
    EXPECT_EQ(lockedElsewhere, (std::vector<bool>{false, false}));
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[0].text, std::string("a\0b", 3));
    EXPECT_EQ(reads[0].null, "");
    EXPECT_EQ(reads[0].wide, 4102444800);
    EXPECT_EQ(reads[0].real, 2.5);
    EXPECT_EQ(reads[0].number, 7);
    EXPECT_EQ(reads[0].last, "x");
    EXPECT_EQ(reads[1].text, "second");
    EXPECT_EQ(reads[1].null, "n");
    EXPECT_EQ(reads[1].last, "");
}

// Dates are stored as whole seconds, and 4102444800 is above 2147483647, the largest 32-bit value,
// so a narrower bind or read would change it.
TEST_F(StatementTest, DatesRoundTripBeyond2038) {
    ASSERT_EQ(
        sqlite3_exec(connection->pDb(), "CREATE TABLE t(d INTEGER)", nullptr, nullptr, nullptr),
        SQLITE_OK);
    auto insert = prepare("INSERT INTO t VALUES (?1), (?2), (?3)");
    EXPECT_EQ(statementBindDate(insert, 1, fnd::Date(4102444800.75)), SQLITE_OK);
    // Rounding goes towards minus infinity: -1.5 becomes -2, where cutting off the fraction would
    // give -1.
    EXPECT_EQ(statementBindDate(insert, 2, fnd::Date(-1.5)), SQLITE_OK);  // rounded down
    EXPECT_EQ(statementBindDate(insert, 3, std::nullopt), SQLITE_OK);
    ASSERT_EQ(step(insert), SQLITE_DONE);

    auto select = prepare("SELECT d FROM t ORDER BY rowid");
    const std::vector<std::optional<fnd::Date>> expected = {fnd::Date(4102444800.0),
                                                            fnd::Date(-2.0), std::nullopt};
    for (const auto& date : expected) {
        ASSERT_EQ(step(select), SQLITE_ROW);
        EXPECT_EQ(statementColumnDate(select, 0), date);
    }
    // The statement still stands on the third row, whose NULL reads as 0 through the integer
    // function, while the date function above tells it apart as no date.
    EXPECT_EQ(statementColumnInt64(select, 0), 0);
}

// Binds must leave the statement alone, reads must give empty or zero values, and finalising must
// succeed, whichever way the statement went out of use.
TEST_F(StatementTest, EveryFunctionIsANoOpOnFinishedNullAndClosedStatements) {
    auto finished = prepare("SELECT 7, 'x'");
    finished->setFinished(true);
    auto closed = prepare("SELECT 7, 'x'");
    auto finalized = prepare("SELECT 7, 'x'");
    EXPECT_EQ(statementFinalize(finalized), SQLITE_OK);
    EXPECT_EQ(finalized->statement(), nullptr);
    // Stepping to a row before the close means that column values did exist, so the neutral reads
    // below are due to the statement's state.
    ASSERT_EQ(step(closed), SQLITE_ROW);

    struct Case {
        const char* name;
        StatementPtr statement;
        int bindResult;
    };
    // Only the null pointer reports misuse; the other statements answer SQLITE_OK although nothing
    // is bound.
    const Case cases[] = {{"finished", finished, SQLITE_OK},
                          {"finalised", finalized, SQLITE_OK},
                          {"null", nullptr, SQLITE_MISUSE},
                          {"closed", closed, SQLITE_OK}};
    // Closing succeeds with statements still prepared, and it has to come before the loop for the
    // closed case to be one.
    ASSERT_TRUE(connection->closeWithError());
    for (const Case& c : cases) {
        EXPECT_EQ(statementBindInt(c.statement, 1, 1), c.bindResult) << c.name;
        EXPECT_EQ(statementBindInt64(c.statement, 1, 1), c.bindResult) << c.name;
        EXPECT_EQ(statementBindDouble(c.statement, 1, 1.0), c.bindResult) << c.name;
        EXPECT_EQ(statementBindText(c.statement, 1, "a", -1), c.bindResult) << c.name;
        EXPECT_EQ(statementBindNull(c.statement, 1), c.bindResult) << c.name;
        statementBindString(c.statement, 1, std::string("a"));
        statementBindStringSynchronized(c.statement, 1, std::string("a"));
        EXPECT_EQ(statementColumnString(c.statement, 1), "") << c.name;
        EXPECT_EQ(statementColumnText(c.statement, 1), nullptr) << c.name;
        EXPECT_EQ(statementColumnInt(c.statement, 0), 0) << c.name;
        EXPECT_EQ(statementColumnInt64(c.statement, 0), 0) << c.name;
        EXPECT_EQ(statementColumnDouble(c.statement, 0), 0.0) << c.name;
        int rowReads = 0;
        statementReadRow(c.statement, [&](const StatementRow& row) {
            ++rowReads;
            EXPECT_EQ(row.int32(0), 0) << c.name;
            EXPECT_EQ(row.int64(0), 0) << c.name;
            EXPECT_EQ(row.real(0), 0.0) << c.name;
            EXPECT_EQ(row.string(1), "") << c.name;
        });
        // The callback runs once even without a usable statement, so code that fills its result
        // inside it still gets neutral values.
        EXPECT_EQ(rowReads, 1) << c.name;
        // Finalising is repeatable: the finalised case passes through it a second time here, and
        // null is accepted too.
        EXPECT_EQ(statementFinalize(c.statement), SQLITE_OK) << c.name;
        if (c.statement) {
            EXPECT_TRUE(c.statement->finished()) << c.name;
        }
    }
}

// The flag can be set and cleared while the connection is open, but it is not the only source: a
// statement without handle and connection is finished from the start, and closing the connection
// finishes one whose flag was just cleared.
TEST_F(StatementTest, FinishedFollowsTheFlagAndTheConnection) {
    auto statement = prepare("SELECT 1");
    EXPECT_FALSE(statement->finished());
    statement->setFinished(true);
    EXPECT_TRUE(statement->finished());
    statement->setFinished(false);
    EXPECT_FALSE(statement->finished());
    EXPECT_TRUE(Statement::statemetWithSqliteStatement(nullptr, nullptr)->finished());
    ASSERT_TRUE(connection->closeWithError());
    EXPECT_TRUE(statement->finished());
    EXPECT_FALSE(statement->isBusy());
}

// The inner block holds the only pointer to the statement, so leaving it destroys the statement
// without an explicit finalise.
TEST_F(StatementTest, DroppingAnUnfinalisedStatementReleasesItsHandle) {
    { auto statement = prepare("SELECT 1"); }
    // Given a null statement, SQLite answers the connection's first prepared statement, so null
    // here means that none is left.
    EXPECT_EQ(sqlite3_next_stmt(connection->pDb(), nullptr), nullptr);
}

}  // namespace
}  // namespace orv
