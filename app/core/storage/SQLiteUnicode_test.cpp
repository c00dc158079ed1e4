/*
 * Runs SQL text on real SQLite databases to check the ICU-backed functions and the NOCASE
 * collation, comparing the first column of the first row with an expected text. The fixture opens
 * a database under the sandbox root, and queryText turns NULL or no row into none and a failure
 * into an "error: " text, so one comparison covers values, NULLs and expected errors. No test
 * registers the functions on these connections itself; they must be in place once SQLiteConnection
 * has opened one.
 */
#include "app/core/storage/SQLiteUnicode.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "app/core/storage/SQLiteConnection.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

// The first column of the first row as text; none for NULL or no row; "error: ..." when SQLite
// fails.
std::optional<std::string> queryText(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    // A failed prepare leaves the statement null, so the early return has nothing to finalise.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        return "error: " + std::string(sqlite3_errmsg(db));
    }
    std::optional<std::string> result;
    // One step is enough: it runs a CREATE or INSERT to its end and brings a SELECT to its first
    // row.
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW) {
        if (const auto* text = sqlite3_column_text(statement, 0)) {
            // Copied here because the text belongs to the statement and is gone after the finalise
            // below.
            result = reinterpret_cast<const char*>(text);
        }
    } else if (rc != SQLITE_DONE) {
        // Failures at run time, such as a UNIQUE violation, arrive here and not at prepare.
        result = "error: " + std::string(sqlite3_errmsg(db));
    }
    sqlite3_finalize(statement);
    return result;
}

class SQLiteUnicodeTest : public fnd::testing::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        connection = SQLiteConnection::openConnectionForWriteAtPath(root() / "unicode.sql");
        // A fatal failure in SetUp keeps the test body from running, so query() can use the
        // connection unchecked.
        ASSERT_TRUE(connection);
    }
    std::optional<std::string> query(const std::string& sql) {
        return queryText(connection->pDb(), sql);
    }
    SQLiteConnectionPtr connection;
};

struct ExpressionCase {
    const char* sql;
    std::optional<std::string> expected;
};

TEST_F(SQLiteUnicodeTest, FunctionsAnswerUnicodeAwareResults) {
    // Rows worth tracing: '%a%a%a%a%a%' needs five letters and 'aaaa' has four. With ESCAPE 'ä'
    // the pattern 'xäy' means a literal "xy", so 'xÄy' fails. 'École' does not match 'e%' because
    // folding changes case but keeps the accent. 'b' sorts before 'Ä' because 'Ä' folds to U+00E4,
    // above U+0062.
    const ExpressionCase cases[] = {
        // LIKE: case-insensitive beyond ASCII, wildcards on code points, escapes.
        {"SELECT 'ÄBC' LIKE 'äb%'", "1"},
        {"SELECT 'äbc' LIKE 'ÄB_'", "1"},
        {"SELECT 'Ωmega' LIKE 'ω%A'", "1"},
        {"SELECT 'ñ' LIKE '_'", "1"},
        {"SELECT 'ñn' LIKE '_'", "0"},
        {"SELECT 'École' LIKE 'e%'", "0"},
        {"SELECT 'abc' LIKE '%%%c'", "1"},
        {"SELECT 'abcabd' LIKE '%ab_'", "1"},
        {"SELECT 'aaaa' LIKE '%a%a%a%a%a%'", "0"},
        {"SELECT '' LIKE '%'", "1"},
        {"SELECT '10%' LIKE '10!%' ESCAPE '!'", "1"},
        {"SELECT '100' LIKE '10!%' ESCAPE '!'", "0"},
        {"SELECT 'a_c' LIKE 'a!_c' ESCAPE '!'", "1"},
        {"SELECT 'abc' LIKE 'a!_c' ESCAPE '!'", "0"},
        {"SELECT 'a' LIKE 'a!' ESCAPE '!'", "0"},
        {"SELECT 'xÄy' LIKE 'xäy' ESCAPE 'ä'", "0"},
        {"SELECT 'a' LIKE 'a' ESCAPE 'ab'", "error: ESCAPE expression must be a single character"},
        {"SELECT NULL LIKE 'a'", std::nullopt},
        {"SELECT 'a' LIKE NULL", std::nullopt},
        {"SELECT 'a' LIKE 'a' ESCAPE NULL", std::nullopt},
        // Case mapping and folding.
        {"SELECT lower('ÀÉÎ ÕÜ')", "àéî õü"},
        {"SELECT upper('straße')", "STRASSE"},
        {"SELECT fold('Straße ΣΑΣ')", "strasse σασ"},
        {"SELECT title('hello wORLD élan')", "Hello World Élan"},
        {"SELECT unaccent('Crème Brûlée, Ångström')", "Creme Brulee, Angstrom"},
        {"SELECT unaccent('日本')", "日本"},
        {"SELECT lower(42)", "42"},
        {"SELECT lower(NULL)", std::nullopt},
        {"SELECT upper(NULL)", std::nullopt},
        {"SELECT fold(NULL)", std::nullopt},
        {"SELECT title(NULL)", std::nullopt},
        {"SELECT unaccent(NULL)", std::nullopt},
        // The NOCASE collation.
        {"SELECT 'Äpfel' = 'äPFEL' COLLATE NOCASE", "1"},
        {"SELECT 'Äpfel' = 'Apfel' COLLATE NOCASE", "0"},
        {"SELECT 'straße' = 'STRASSE' COLLATE NOCASE", "1"},
        {"SELECT 'b' < 'Ä' COLLATE NOCASE", "1"},
    };
    for (const ExpressionCase& c : cases) {
        EXPECT_EQ(query(c.sql), c.expected) << c.sql;
    }
    const auto version = query("SELECT unicode_version()");
    ASSERT_TRUE(version);
    // The number depends on the ICU data in use, so only its dotted form is checked.
    EXPECT_NE(version->find('.'), std::string::npos) << *version;
}

TEST_F(SQLiteUnicodeTest, DeterministicFunctionsServeIndexesAndCollationServesUniqueness) {
    ASSERT_EQ(query("CREATE TABLE t(name TEXT COLLATE NOCASE UNIQUE)"), std::nullopt);
    // Only deterministic functions are allowed in an index expression.
    EXPECT_EQ(query("CREATE INDEX byFold ON t(fold(name))"), std::nullopt);
    EXPECT_EQ(query("INSERT INTO t VALUES ('Äpfel')"), std::nullopt);
    // Both spellings fold to "äpfel", so the second one breaks the UNIQUE rule of the NOCASE
    // column.
    EXPECT_EQ(query("INSERT INTO t VALUES ('äPFEL')"),
              std::optional<std::string>("error: UNIQUE constraint failed: t.name"));
    EXPECT_EQ(query("INSERT INTO t VALUES ('Zebra'), ('éclair'), ('apple')"), std::nullopt);
    // The folded first letters decide the order: a (U+0061), z (U+007A), ä (U+00E4), é (U+00E9).
    EXPECT_EQ(query("SELECT group_concat(name, ',') FROM (SELECT name FROM t ORDER BY name)"),
              std::optional<std::string>("apple,Zebra,Äpfel,éclair"));
}

TEST_F(SQLiteUnicodeTest, CollationWorksOnUtf16Databases) {
    auto utf16 = SQLiteConnection::openConnectionForWriteAtPath(root() / "utf16.sql");
    ASSERT_TRUE(utf16);
    sqlite3* db = utf16->pDb();
    // The encoding can only be chosen before the database has content, so this must come before
    // CREATE TABLE.
    ASSERT_EQ(queryText(db, "PRAGMA encoding = 'UTF-16le'"), std::nullopt);
    ASSERT_EQ(queryText(db, "CREATE TABLE t(name TEXT COLLATE NOCASE)"), std::nullopt);
    EXPECT_EQ(queryText(db, "PRAGMA encoding"), std::optional<std::string>("UTF-16le"));
    ASSERT_EQ(queryText(db, "INSERT INTO t VALUES ('ÄBC'), ('äbc'), ('b')"), std::nullopt);
    EXPECT_EQ(queryText(db, "SELECT count(*) FROM t WHERE name = 'äBc'"),
              std::optional<std::string>("2"));
    EXPECT_EQ(queryText(db, "SELECT count(*) FROM t WHERE name LIKE 'äb%'"),
              std::optional<std::string>("2"));
}

TEST(SQLiteUnicodeRegistration, RejectsMissingHandle) {
    EXPECT_EQ(SQLiteUnicode::registerFunctions(nullptr), SQLITE_MISUSE);
}

}  // namespace
}  // namespace orv
