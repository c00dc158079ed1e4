/*
 * Tests the layout comparison on databases made from the profile template and then altered with
 * SQL. The tests get these databases from templateDatabase, run the checks and hold the answers
 * against the expected sentences; the test that closes the file adds broken layout files, a file
 * that is no database and a null connection. The tables and indexes named in the cases come from
 * the application's own resources, so a change to the template or its layout files can call for a
 * change here.
 */
#include "app/core/storage/DatabaseLayout.h"

#include <sqlite3.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "app/core/storage/DatabaseTemplate.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// GoogleTest makes a new fixture object for each test, so the numbering of the files starts again
// with it. The caller owns the connection templateDatabase returns and has to close it.
class DatabaseLayoutTest : public fnd::testing::SandboxTest {
protected:
    // A database made from the profile template, changed by `sql`.
    sqlite3* templateDatabase(const std::string& sql) {
        // A new number gives each database its own file, so the changes of one case do not reach
        // the next.
        const fs::path path = root() / ("profile" + std::to_string(++count_) + ".sql");
        // EXPECT is used because the ASSERT macros return without a value, which a function
        // returning a pointer does not allow.
        EXPECT_TRUE(DatabaseTemplate::createDatabaseFromResource("database", path).ok());
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        char* error = nullptr;
        // sqlite3_exec runs statements separated by semicolons one after another, and an empty
        // text runs nothing and succeeds. That is how a case leaves the template unchanged.
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
            << (error ? error : "") << " in " << sql;
        // The message is SQLite's memory and is freed after it was printed; freeing null does
        // nothing.
        sqlite3_free(error);
        return db;
    }
    int count_ = 0;
};

TEST_F(DatabaseLayoutTest, TemplateMatchesAndEveryShortfallIsNamed) {
    std::shared_ptr<const DatabaseLayout> layout = DatabaseLayout::profileDatabase();
    // Without a readable layout the cases below would all get the same sentence, so the test stops
    // here.
    ASSERT_TRUE(layout->isReadable());
    EXPECT_GT(layout->tables().size(), 20u);
    // The number of indexes is exact: listing one more, or one fewer, in the indexes file has to
    // be followed here.
    EXPECT_EQ(layout->indexes().size(), 20u);

    struct Case {
        const char* name;
        std::string sql;
        const char* difference;  // none: the database matches
    };
    // The cases on columns rebuild users under another name and rename it. Dropping a table drops
    // its indexes as well, but the sentence is still about the table, since tables are compared
    // before indexes. The partial index written otherwise comes out as (transactionClassType = 1
    // OR transactionClassType = 2), the listed text, and without a direction it is ascending.
    const Case cases[] = {
        {"the template itself", "", nullptr},
        // Tables, columns after the listed ones and indexes that are not listed do no harm.
        {"more than listed",
         "CREATE TABLE extra (x); ALTER TABLE users ADD COLUMN nickname TEXT; "
         "CREATE INDEX extraIndex ON users (name)",
         nullptr},
        {"a missing table", "DROP TABLE goal_category", "the table goal_category is missing"},
        {"a missing column",
         "CREATE TABLE u2 (primaryKey TEXT, name TEXT, lastName TEXT); DROP TABLE users; "
         "ALTER TABLE u2 RENAME TO users",
         "the table users lacks the column isTransferedToOVS at position 4"},
        {"columns out of order",
         "CREATE TABLE u2 (primaryKey TEXT, lastName TEXT, name TEXT, isTransferedToOVS "
         "INTEGER); DROP TABLE users; ALTER TABLE u2 RENAME TO users",
         "the table users lacks the column name at position 2"},
        {"a missing index", "DROP INDEX orvaneIndex_transactions_importId_asc",
         "the index orvaneIndex_transactions_importId_asc on transactions is missing"},
        {"an index in the other direction",
         "DROP INDEX orvaneIndex_sync_systemDate_desc; CREATE INDEX "
         "orvaneIndex_sync_systemDate_desc ON sync (systemDate ASC)",
         "the index orvaneIndex_sync_systemDate_desc is not on systemDate DESC"},
        {"an index on another column",
         "DROP INDEX orvaneIndex_currency_key_asc; CREATE INDEX orvaneIndex_currency_key_asc "
         "ON currency (name ASC)",
         "the index orvaneIndex_currency_key_asc is not on key ASC"},
        // A partial index is compared by its condition, blanks and quoted names aside.
        {"a partial index written otherwise",
         "DROP INDEX orvaneIndex_transactions_planned_date_asc; CREATE INDEX "
         "orvaneIndex_transactions_planned_date_asc ON transactions (date) WHERE\n  ( "
         "`transactionClassType` = 1   OR \"transactionClassType\" = 2 )",
         nullptr},
        {"a partial index made of every row",
         "DROP INDEX orvaneIndex_transactions_planned_date_asc; CREATE INDEX "
         "orvaneIndex_transactions_planned_date_asc ON transactions (date ASC)",
         "the index orvaneIndex_transactions_planned_date_asc does not hold only the rows where "
         "(transactionClassType = 1 OR transactionClassType = 2)"},
        {"a partial index of other rows",
         "DROP INDEX orvaneIndex_transactions_planned_date_asc; CREATE INDEX "
         "orvaneIndex_transactions_planned_date_asc ON transactions (date ASC) WHERE "
         "transactionClassType = 1",
         "the index orvaneIndex_transactions_planned_date_asc does not hold only the rows where "
         "(transactionClassType = 1 OR transactionClassType = 2)"},
        {"an index of every row made partial",
         "DROP INDEX orvaneIndex_currency_key_asc; CREATE INDEX orvaneIndex_currency_key_asc "
         "ON currency (key ASC) WHERE isDefault = 1",
         "the index orvaneIndex_currency_key_asc holds only the rows where isDefault = 1"},
    };
    for (const Case& c : cases) {
        // Adds the name of the case to a failure's message, as the cases share the same lines.
        SCOPED_TRACE(c.name);
        sqlite3* db = templateDatabase(c.sql);
        std::optional<std::string> difference = layout->differenceIn(db);
        if (c.difference == nullptr) {
            EXPECT_EQ(difference, std::nullopt);
        } else {
            // An empty answer does not equal a text, so a difference that goes unnoticed fails
            // here too.
            EXPECT_EQ(difference, std::string(c.difference));
        }
        sqlite3_close(db);
    }
}

// No profile database has a trigger or a view, and at the template's version no table beyond
// the listed ones (SQLite's own aside): the first such object is named; indexes are no matter.
TEST_F(DatabaseLayoutTest, ForeignObjectsAreNamed) {
    std::shared_ptr<const DatabaseLayout> layout = DatabaseLayout::profileDatabase();
    // A null means that no foreign object is expected. A trigger or a view is named in both
    // columns because the flag concerns tables alone; the case with the table stash shows the two
    // answers differ. ANALYZE adds a table of SQLite's own, which has to pass even when tables are
    // looked at.
    const struct {
        const char* name;
        const char* sql;
        const char* foreign;          // with the tables
        const char* foreignObjects;   // triggers and views only
    } cases[] = {
        {"the template", "", nullptr, nullptr},
        {"SQLite's statistics and an index of its own",
         "CREATE TABLE t_before (x); DROP TABLE t_before; ANALYZE; CREATE INDEX extra ON "
         "payee (name)",
         nullptr, nullptr},
        {"a trigger",
         "CREATE TRIGGER keep AFTER INSERT ON payee BEGIN DELETE FROM payee; END",
         "the trigger keep is no part of a profile database",
         "the trigger keep is no part of a profile database"},
        {"a view", "CREATE VIEW seen AS SELECT 1", "the view seen is no part of a profile database",
         "the view seen is no part of a profile database"},
        {"a table", "CREATE TABLE stash (x)", "the table stash is no part of a profile database",
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sqlite3* db = templateDatabase(c.sql);
        // Both checks just read the schema, so they can share one database.
        const auto withTables = layout->foreignObjectIn(db, true);
        const auto objectsOnly = layout->foreignObjectIn(db, false);
        EXPECT_EQ(withTables, c.foreign ? std::optional<std::string>(c.foreign) : std::nullopt);
        EXPECT_EQ(objectsOnly,
                  c.foreignObjects ? std::optional<std::string>(c.foreignObjects) : std::nullopt);
        sqlite3_close(db);
    }
}

TEST_F(DatabaseLayoutTest, UnreadableLayoutOrDatabaseMatchesNothing) {
    const fs::path folder = root() / "layouts";
    fs::create_directories(folder);
    // An empty file can be opened but gives no table, unlike the name "absent" below, which has no
    // file at all.
    std::ofstream(folder / "empty-columns.txt") << "";
    // Two fields are one short of a table, a class and a column.
    std::ofstream(folder / "short-columns.txt") << "t Reader\n";
    std::ofstream(folder / "direction-columns.txt") << "t Reader a\n";
    // The columns file beside it is sound, so it is the word UP that makes the layout unreadable.
    std::ofstream(folder / "direction-indexes.txt") << "i t a UP\n";
    // WHERE without a condition, or a word where WHERE belongs.
    std::ofstream(folder / "condition-columns.txt") << "t Reader a\n";
    // WHERE is the fifth field here, and a partial index needs a sixth.
    std::ofstream(folder / "condition-indexes.txt") << "i t a ASC WHERE\n";
    std::ofstream(folder / "word-columns.txt") << "t Reader a\n";
    // This line has eight fields and no WHERE in fifth place, so it is neither a plain index nor a
    // partial one.
    std::ofstream(folder / "word-indexes.txt") << "i t a ASC WHEN a = 1\n";
    // The database is the unchanged template, so the sentence expected below can come from the
    // layout alone.
    sqlite3* db = templateDatabase("");
    for (const char* name : {"absent", "empty", "short", "direction", "condition", "word"}) {
        SCOPED_TRACE(name);
        DatabaseLayout layout = DatabaseLayout::read(folder, name);
        EXPECT_FALSE(layout.isReadable());
        EXPECT_EQ(layout.differenceIn(db), "the expected layout could not be read");
    }
    sqlite3_close(db);

    // A file that is no database cannot match.
    const fs::path garbage = root() / "garbage.sql";
    std::ofstream(garbage) << std::string(4096, 'x');
    sqlite3* unreadable = nullptr;
    // Opening succeeds because SQLite does not read the file's header until the first query, so
    // the failure shows up in differenceIn.
    ASSERT_EQ(sqlite3_open(garbage.c_str(), &unreadable), SQLITE_OK);
    std::optional<std::string> difference =
        DatabaseLayout::profileDatabase()->differenceIn(unreadable);
    ASSERT_TRUE(difference);
    // The beginning alone is compared, because SQLite's own message follows it.
    EXPECT_EQ(difference->rfind("the schema cannot be read", 0), 0u) << *difference;
    sqlite3_close(unreadable);
    // A null connection gets a sentence as well, instead of being passed on to SQLite.
    EXPECT_TRUE(DatabaseLayout::profileDatabase()->differenceIn(nullptr));
}

}  // namespace
}  // namespace orv
