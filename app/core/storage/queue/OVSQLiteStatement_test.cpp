/*
 * Runs prepared statements against a real SQLite file and checks binding by position and by name,
 * stepping, column reads, and what a statement answers once its connection is closed. The fixture
 * opens a new connection for every test; statements come from that connection, are bound while
 * being prepared, and must be stepped before their columns hold anything. Errors are checked on
 * the returned result, and for a broken constraint on the connection as well, which remembers the
 * last one.
 */
#include "app/core/storage/queue/OVSQLiteStatement.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "app/core/storage/queue/OVSQLiteConnection.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

// The number of SQLITE_RANGE. Both a wrong argument count and a name without a parameter are
// expected to carry it.
constexpr int64_t kRange = 25;

// Gives a test an open connection to a database file under the sandbox root, and a helper that
// prepares statements on it.
class OVSQLiteStatementTest : public fnd::testing::SandboxTest {
protected:
    // The base class goes first because the path is built from root(). A failed ASSERT here makes
    // GoogleTest skip the test body, so no test runs on a connection that did not open.
    void SetUp() override {
        SandboxTest::SetUp();
        connection = OVSQLiteConnection::newWithPath((root() / "statement.sqlite").string());
        ASSERT_TRUE(connection->openWithFlags(OVSQLiteConnection::kOpenReadWriteFlags));
    }

    // Answers null after recording a non-fatal failure, so the calling test runs on; a test that
    // wants to stop cleanly asserts the pointer first.
    std::shared_ptr<OVSQLiteStatement> prepared(const std::string& sql,
                                                const fnd::Value::Array& arguments = {}) {
        auto statement = connection->prepareSQL(sql, arguments);
        // The streamed part is evaluated only when the check fails, so error() is not asked of a
        // good result.
        EXPECT_TRUE(statement.ok()) << statement.error().localizedDescription();
        return statement.ok() ? *statement : nullptr;
    }

    std::shared_ptr<OVSQLiteConnection> connection;
};

// Binds one value to both parameters: typeof() shows the storage class SQLite gave it, and the
// second column shows what comes back.
TEST_F(OVSQLiteStatementTest, BindsEachKindOfValueAndReadsItBack) {
    // The zero in the middle shows that the blob's length is counted and does not end at a zero
    // byte.
    const uint8_t bytes[] = {1, 0, 255};
    struct Case {
        const char* name;
        fnd::Value bound;
        const char* storedType;
        fnd::Value readBack;
    };
    // 1 << 40 is too large for 32 bits, so a narrowed bind would show. UINT64_MAX has all 64 bits
    // set, which read as a signed number is -1. The date -0.5 must give -1, where cutting off the
    // fraction would give 0.
    const Case cases[] = {
        {"null", fnd::Value(), "null", fnd::Value()},
        {"bool", fnd::Value(true), "integer", fnd::Value::integer(1)},
        {"int32", fnd::Value(-7), "integer", fnd::Value::integer(-7)},
        {"int64", fnd::Value::integer(int64_t{1} << 40), "integer",
         fnd::Value::integer(int64_t{1} << 40)},
        // A 32-bit unsigned value must not wrap to a negative 32-bit one.
        {"uint32 max", fnd::Value(4294967295u), "integer", fnd::Value::integer(4294967295LL)},
        {"uint64 max keeps its bits", fnd::Value::unsignedInteger(UINT64_MAX), "integer",
         fnd::Value::integer(-1)},
        {"double", fnd::Value(2.5), "real", fnd::Value(2.5)},
        {"text", fnd::Value("h\xC3\xA9llo"), "text", fnd::Value("h\xC3\xA9llo")},
        {"empty text", fnd::Value(""), "text", fnd::Value("")},
        {"blob", fnd::Value(fnd::Data(bytes, 3)), "blob", fnd::Value(fnd::Data(bytes, 3))},
        // Empty data is an empty blob, not NULL; an empty blob reads as none.
        {"empty blob", fnd::Value(fnd::Data()), "blob", fnd::Value()},
        // Dates are whole seconds in 64 bits: past 2038 and rounded down.
        {"date after 2038", fnd::Value(fnd::Date(4102444800.75)), "integer",
         fnd::Value::integer(4102444800)},
        {"date before 1970", fnd::Value(fnd::Date(-0.5)), "integer", fnd::Value::integer(-1)},
        {"array as its description", fnd::Value::array({1}), "text",
         fnd::Value(fnd::Value::array({1}).description())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto statement = prepared("SELECT typeof(?), ?", {c.bound, c.bound});
        ASSERT_TRUE(statement);
        auto row = statement->nextHasRow();
        ASSERT_TRUE(row.ok());
        EXPECT_TRUE(*row);
        EXPECT_EQ(statement->stringForColumnIndex(0), c.storedType);
        EXPECT_EQ(statement->objectForColumnIndex(1), c.readBack);
        // Reads through the subscript operator too, and compares the kind on its own, whatever
        // equality does between kinds of value.
        EXPECT_EQ((*statement)[1].type(), c.readBack.type());
        statement->reset();
    }
}

// One statement takes the four lists in turn. "Too few" follows a successful bind of two values,
// so what was bound earlier must not fill the gap.
TEST_F(OVSQLiteStatementTest, PositionalBindingNeedsAnArgumentForEveryParameter) {
    struct Case {
        const char* name;
        // No list at all is a case of its own, apart from a list that is too short.
        std::optional<fnd::Value::Array> arguments;
        bool succeeds;
    };
    const Case cases[] = {
        {"exact", fnd::Value::Array{1, 2}, true},
        {"extra arguments are ignored", fnd::Value::Array{1, 2, 3}, true},
        {"too few", fnd::Value::Array{1}, false},
        {"none", std::nullopt, false},
    };
    // Preparing binds as well, so two zeros are given to get a statement; bindArguments then works
    // on it in the loop.
    auto statement = prepared("SELECT ?, ?", {0, 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto status = statement->bindArguments(c.arguments);
        EXPECT_EQ(status.ok(), c.succeeds);
        if (!status.ok()) {
            EXPECT_EQ(status.error().domain, kOVSQLiteConnectionErrorDomain);
            EXPECT_EQ(status.error().code, kRange);
            EXPECT_EQ(status.error().localizedDescription(),
                      "The bind count is not correct for the # of variables");
        }
        statement->reset();
    }
}

// The dictionary is bound during preparation, so a mismatch is expected as a failed result in
// place of a statement.
TEST_F(OVSQLiteStatementTest, NamedBindingMatchesAnyPrefixAndLetterCase) {
    struct Case {
        const char* name;
        const char* sql;
        fnd::Value::Dictionary parameters;
        std::optional<std::string> failure;  // the error text, none for success
    };
    // Mismatches fail in both directions: key `b` without a parameter is named in the error, while
    // a parameter left over gives the count error. SQLite counts `:a` used twice as one parameter,
    // so one key is enough, but `SELECT :a, ?` has two.
    const Case cases[] = {
        {"prefixes and cases",
         "SELECT :NAME, @Other, $third",
         {{"name", 1}, {"OTHER", 2}, {"Third", 3}},
         std::nullopt},
        {"one parameter used twice", "SELECT :a, :a + 1", {{"a", 1}}, std::nullopt},
        {"key without parameter",
         "SELECT :a",
         {{"a", 1}, {"b", 2}},
         "Could not find index for 'b'"},
        {"parameter without key",
         "SELECT :a, :b",
         {{"a", 1}},
         "The bind count is not correct for the # of variables"},
        {"an unnamed parameter cannot be bound by name",
         "SELECT :a, ?",
         {{"a", 1}},
         "The bind count is not correct for the # of variables"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto statement = connection->prepareSQL(c.sql, c.parameters);
        // Stops on a wrong outcome, since the lines below read error() or the statement according
        // to it.
        ASSERT_EQ(statement.ok(), !c.failure);
        if (c.failure) {
            EXPECT_EQ(statement.error().code, kRange);
            EXPECT_EQ(statement.error().localizedDescription(), *c.failure);
            continue;
        }
        ASSERT_TRUE((*statement)->next());
        // Both succeeding cases bind 1 to the first column.
        EXPECT_EQ((*statement)->longLongForColumnIndex(0), 1);
        (*statement)->reset();
    }
}

TEST_F(OVSQLiteStatementTest, SteppingReportsRowsDoneAndFailures) {
    ASSERT_TRUE(connection->executeSQL("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)"));
    ASSERT_TRUE(connection->executeSQL("INSERT INTO t VALUES (1, 'a'), (2, 'b')"));

    auto select = prepared("SELECT v FROM t ORDER BY id");
    std::vector<std::string> values;
    // Two rows take three steps: two with a row and one that succeeds without, which ends the
    // loop. A failure would be a result that is not ok.
    for (;;) {
        auto row = select->nextHasRow();
        ASSERT_TRUE(row.ok());
        if (!*row) {
            break;
        }
        values.push_back(select->stringForColumnIndex(0).value_or(""));
    }
    EXPECT_EQ(values, (std::vector<std::string>{"a", "b"}));
    // Stepping past the end is still success without a row.
    EXPECT_TRUE(select->nextWithError().ok());
    select->reset();

    // Key 1 is taken. Preparing and binding still succeed; the constraint is checked when the
    // statement is stepped.
    auto insert = prepared("INSERT INTO t VALUES (?, ?)", {1, "again"});
    auto failed = insert->nextHasRow();
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().code, 19);  // constraint
    EXPECT_NE(failed.error().localizedDescription().find("UNIQUE"), std::string::npos);
    EXPECT_TRUE(connection->hadError());
    EXPECT_EQ(connection->lastError().code, 19);
    insert->reset();
}

TEST_F(OVSQLiteStatementTest, ColumnsAreFoundByNameInAnyCaseAndOutOfRangeGivesNothing) {
    // `Mixed` has a capital to tell lookup, which ignores case, from the reported name, which
    // keeps it. `gone` is NULL, to set beside a column that does not exist.
    ASSERT_TRUE(connection->executeSQL(
        "CREATE TABLE t (Mixed TEXT, n INTEGER, r DOUBLE, b BLOB, gone TEXT)"));
    ASSERT_TRUE(connection->executeSQL("INSERT INTO t VALUES ('x', 3, 1.5, x'00ff', NULL)"));
    auto statement = prepared("SELECT * FROM t");

    // Before the first step there is no row to read.
    EXPECT_EQ(statement->resultDictionary(), std::nullopt);
    EXPECT_TRUE(statement->objectForColumnIndex(0).isNull());

    ASSERT_TRUE(statement->next());
    EXPECT_EQ(statement->columnIndexForName("MIXED"), 0);
    EXPECT_EQ(statement->columnIndexForName("missing"), -1);
    EXPECT_EQ(statement->stringForColumn("mixed"), "x");
    EXPECT_EQ(statement->intForColumn("N"), 3);
    // The stored value is 3: a number other than zero reads as true.
    EXPECT_TRUE(statement->boolForColumn("n"));
    EXPECT_DOUBLE_EQ(statement->doubleForColumn("r"), 1.5);
    const uint8_t bytes[] = {0, 255};
    EXPECT_EQ(statement->dataForColumn("b"), fnd::Data(bytes, 2));
    EXPECT_TRUE(statement->isNullAtColumn("gone"));
    EXPECT_EQ(statement->stringForColumn("gone"), std::nullopt);
    EXPECT_TRUE(statement->objectForColumn("missing").isNull());
    EXPECT_EQ((*statement)["n"], fnd::Value::integer(3));

    // Five columns have indexes 0 to 4, so 5 is the first one past the end. -1 is also the answer
    // for an unknown name, so a failed lookup can be passed on as an index.
    for (int index : {-1, 5, 100}) {
        SCOPED_TRACE(index);
        EXPECT_TRUE(statement->objectForColumnIndex(index).isNull());
        EXPECT_TRUE(statement->isNullAtColumnIndex(index));
        EXPECT_EQ(statement->longLongForColumnIndex(index), 0);
        EXPECT_EQ(statement->stringForColumnIndex(index), std::nullopt);
        EXPECT_EQ(statement->columnNameForIndex(index), std::nullopt);
    }
    EXPECT_EQ(statement->columnNameForIndex(0), "Mixed");

    // Names as reported; NULL columns left out.
    const auto row = statement->resultDictionary();
    ASSERT_TRUE(row);
    // Five columns less the NULL one.
    EXPECT_EQ(row->size(), 4u);
    EXPECT_EQ(row->at("Mixed"), fnd::Value("x"));
    EXPECT_EQ(row->count("gone"), 0u);
    statement->reset();

    auto insert = prepared("INSERT INTO t (n) VALUES (1)");
    // True here means that the INSERT ran to its end; the missing dictionary shows that it gave no
    // row.
    ASSERT_TRUE(insert->next());
    EXPECT_EQ(insert->resultDictionary(), std::nullopt);
    insert->reset();
}

TEST_F(OVSQLiteStatementTest, AClosedStatementIsAHarmlessNoOp) {
    auto statement = prepared("SELECT 1");
    // Leaves the statement on a row, so the close meets it in the middle of a read.
    ASSERT_TRUE(statement->next());
    // Closing the connection finalises statements still in the caller's hands.
    connection->close();
    EXPECT_EQ(statement->pStmt(), nullptr);
    EXPECT_EQ(statement->query(), std::nullopt);
    auto step = statement->nextHasRow();
    ASSERT_FALSE(step.ok());
    EXPECT_EQ(step.error().code, 21);
    EXPECT_EQ(step.error().localizedDescription(), "dbHandle does not exist");
    EXPECT_FALSE(statement->bindObject(1, 1).ok());
    EXPECT_TRUE(statement->objectForColumnIndex(0).isNull());
    EXPECT_EQ(statement->columnIndexForName("1"), -1);
    EXPECT_EQ(statement->resultDictionary(), std::nullopt);
    // Both calls come after the connection has already finalised the statement and must do nothing
    // more.
    statement->reset();
    statement->close();
    EXPECT_FALSE(statement->inUse());
}

TEST_F(OVSQLiteStatementTest, DescriptionNamesHitsAndQuery) {
    auto statement = prepared("SELECT 42");
    // The first preparation already counts as one hit, before any step.
    EXPECT_NE(statement->description().find("1 hit(s) for query SELECT 42"), std::string::npos);
    statement->reset();
}

}  // namespace
}  // namespace orv
