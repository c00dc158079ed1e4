/*
 * Compares the SQL text made by the fragment helpers, the query builders and the column and table
 * definitions with exact strings, then runs such text on a real SQLite file. The text tests need
 * no database. The last test passes the column lists of a table definition on to the builders, so
 * a disagreement over names or order shows up as a refused statement or a wrong value.
 */
#include <gtest/gtest.h>

#include "app/core/storage/queue/OVSQLiteColumnDefinition.h"
#include "app/core/storage/queue/OVSQLiteDatabase.h"
#include "app/core/storage/queue/OVSQLiteDeleteQuery.h"
#include "app/core/storage/queue/OVSQLiteInsertQuery.h"
#include "app/core/storage/queue/OVSQLiteSQLFragments.h"
#include "app/core/storage/queue/OVSQLiteSelectQuery.h"
#include "app/core/storage/queue/OVSQLiteTableDefinition.h"
#include "app/core/storage/queue/OVSQLiteUpdateQuery.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

using Columns = std::vector<std::string>;
using F = OVSQLiteSQLFragments;

// Empty lists are the cases to watch: placeholders and conditions become empty text, while a
// selection becomes * so that the SELECT stays valid. A double quote inside an identifier is
// doubled, and an empty table name drops the prefix instead of writing an empty quoted one.
TEST(OVSQLiteSQLFragmentsTest, BuildsFragmentsFromColumnLists) {
    struct Case {
        const char* name;
        std::string actual;
        std::string expected;
    };
    const Columns ab = {"a", "b"};
    // The helpers run while this table is being built; the loop below only compares finished
    // strings.
    const Case cases[] = {
        {"question marks", F::questionMarksSQL(ab), "?, ?"},
        {"question marks, none", F::questionMarksSQL({}), ""},
        {"parameters", F::parametersSQL(ab), ":a, :b"},
        {"quoted", F::quotedIdentifiersSQL({"a", "we\"ird"}), "\"a\", \"we\"\"ird\""},
        {"sets positional", F::setsSQLUsingQuestionMarks(ab, true), "\"a\"=?, \"b\"=?"},
        {"sets named", F::setsSQLUsingQuestionMarks(ab, false), "\"a\"=:a, \"b\"=:b"},
        {"condition, none", F::andConditionSQLUsingQuestionMarks({}, true), ""},
        {"condition, one", F::andConditionSQLUsingQuestionMarks({"c"}, true), "(\"c\"=?)"},
        {"condition, two named", F::andConditionSQLUsingQuestionMarks(ab, false),
         "(\"a\"=:a AND \"b\"=:b)"},
        {"selection", F::selectionSQL(ab), "\"a\", \"b\""},
        {"selection, none", F::selectionSQL({}), "*"},
        {"selection of table", F::selectionSQLForTableName(ab, "t"), "\"t\".\"a\", \"t\".\"b\""},
        {"selection of table, none", F::selectionSQLForTableName({}, "t"), "\"t\".*"},
        {"selection of empty table name", F::selectionSQLForTableName(ab, ""), "\"a\", \"b\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.actual, c.expected) << c.name;
    }
}

TEST(OVSQLiteSQLFragmentsTest, AcceptsOnlyPlainParameterNamesAndKnownConflictResolutions) {
    // The last name begins with the two UTF-8 bytes of a non-ASCII letter, so letters outside
    // ASCII are allowed. The n after \xA4 is not a hex digit and therefore ends the escape.
    EXPECT_TRUE(F::checkParameterNames({"id", "record_Name2", "\xC3\xA4nderung"}).ok());
    for (const char* name : {"", "a b", "x) OR 1=1 --", "a-b", "a\"b", "a:b"}) {
        SCOPED_TRACE(name);
        // The valid "id" comes first, so the check has to look past the first name to find the bad
        // one.
        EXPECT_FALSE(F::checkParameterNames({"id", name}).ok());
    }
    // "?" matches none of the expected texts, so an error cannot pass for a result. An empty
    // resolution is a success that adds no clause.
    EXPECT_EQ(F::conflictClauseSQL("").valueOr("?"), "");
    EXPECT_EQ(F::conflictClauseSQL("REPLACE").valueOr("?"), "OR REPLACE");
    // Known words are matched without regard to case but written as given.
    EXPECT_EQ(F::conflictClauseSQL("ignore").valueOr("?"), "OR ignore");
    EXPECT_FALSE(F::conflictClauseSQL("REPLACE INTO x; --").ok());
}

TEST(OVSQLiteQueryBuildersTest, WriteTheSameTextForTheSameShape) {
    OVSQLiteInsertQuery insert("object");
    insert.setInsertedColumns({"a", "b"});
    insert.setOnConflict("REPLACE");

    OVSQLiteInsertQuery plainInsert("object");
    plainInsert.setInsertedColumns({"a"});

    OVSQLiteUpdateQuery update("object");
    update.setUpdatedColumns({"a", "b"});
    update.setConditionColumns({"id"});

    OVSQLiteUpdateQuery updateOr("object");
    updateOr.setUpdatedColumns({"a"});
    // With the one updated column this makes three question marks. They are bound in text order:
    // a, then id, then zone.
    updateOr.setConditionColumns({"id", "zone"});
    updateOr.setOnConflict("IGNORE");

    OVSQLiteDeleteQuery deletion("object");
    deletion.setConditionColumns({"id"});

    // One query never sets its columns and the other sets an empty list; both must select *.
    OVSQLiteSelectQuery selectAll("t");
    OVSQLiteSelectQuery selectEmptyList("t");
    selectEmptyList.setSelectionColumns(Columns{});
    OVSQLiteSelectQuery select("t");
    select.setDistinct(true);
    select.setSelectionColumns(Columns{"a", "b"});
    select.setConditionColumns({"c"});
    // The limit is written into the text as a number, not as a placeholder, so it reads the same
    // in both forms.
    select.setLimit(10);
    OVSQLiteSelectQuery negativeLimit("t");
    // A negative limit means no limit, and the clause is left out.
    negativeLimit.setLimit(-1);

    struct Case {
        const char* name;
        // Refers to the builders above through their common base, so one loop covers the four
        // kinds of query; the builders must outlive the table.
        const OVSQLiteTableQueryProtocol& query;
        std::string positional;
        std::string named;
    };
    const Case cases[] = {
        {"insert", insert, "INSERT OR REPLACE INTO \"object\" (\"a\", \"b\") VALUES (?, ?)",
         "INSERT OR REPLACE INTO \"object\" (\"a\", \"b\") VALUES (:a, :b)"},
        {"insert without conflict", plainInsert, "INSERT INTO \"object\" (\"a\") VALUES (?)",
         "INSERT INTO \"object\" (\"a\") VALUES (:a)"},
        {"update", update, "UPDATE \"object\" SET \"a\"=?, \"b\"=? WHERE (\"id\"=?)",
         "UPDATE \"object\" SET \"a\"=:a, \"b\"=:b WHERE (\"id\"=:id)"},
        {"update or ignore", updateOr,
         "UPDATE OR IGNORE \"object\" SET \"a\"=? WHERE (\"id\"=? AND \"zone\"=?)",
         "UPDATE OR IGNORE \"object\" SET \"a\"=:a WHERE (\"id\"=:id AND \"zone\"=:zone)"},
        {"delete", deletion, "DELETE FROM \"object\" WHERE (\"id\"=?)",
         "DELETE FROM \"object\" WHERE (\"id\"=:id)"},
        {"select all", selectAll, "SELECT * FROM \"t\"", "SELECT * FROM \"t\""},
        {"select empty list", selectEmptyList, "SELECT * FROM \"t\"", "SELECT * FROM \"t\""},
        {"select", select, "SELECT DISTINCT \"a\", \"b\" FROM \"t\" WHERE (\"c\"=?) LIMIT 10",
         "SELECT DISTINCT \"a\", \"b\" FROM \"t\" WHERE (\"c\"=:c) LIMIT 10"},
        {"negative limit", negativeLimit, "SELECT * FROM \"t\"", "SELECT * FROM \"t\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.query.sqlUsingQuestionMarks(true).valueOr("error"), c.positional);
        EXPECT_EQ(c.query.sqlUsingQuestionMarks(false).valueOr("error"), c.named);
        // sql() has to give the same text as the form with named parameters.
        EXPECT_EQ(c.query.sql().valueOr("error"), c.named);
    }
}

// Without conditions, DELETE and UPDATE are errors until affectsAllRows is set, so a forgotten
// condition cannot change a whole table. Once it is set, the text simply has no WHERE.
TEST(OVSQLiteQueryBuildersTest, ChangesOfEveryRowMustBeAskedFor) {
    OVSQLiteDeleteQuery deletion("t");
    OVSQLiteUpdateQuery update("t");
    update.setUpdatedColumns({"a"});
    EXPECT_FALSE(deletion.sqlUsingQuestionMarks(true).ok());
    EXPECT_FALSE(update.sqlUsingQuestionMarks(true).ok());

    deletion.setAffectsAllRows(true);
    update.setAffectsAllRows(true);
    EXPECT_EQ(deletion.sqlUsingQuestionMarks(true).valueOr(""), "DELETE FROM \"t\"");
    EXPECT_EQ(update.sql().valueOr(""), "UPDATE \"t\" SET \"a\"=:a");
}

TEST(OVSQLiteQueryBuildersTest, RefusesNamesThatCannotBeParametersAndUnknownConflicts) {
    OVSQLiteInsertQuery insert("t");
    // As a named parameter the second name would stand unquoted after a colon and end the value
    // list early, so the named form has to refuse it.
    insert.setInsertedColumns({"id", "x) OR 1=1 --"});
    EXPECT_FALSE(insert.sql().ok());
    // Positional placeholders only quote the name, which is always safe.
    EXPECT_EQ(insert.sqlUsingQuestionMarks(true).valueOr(""),
              "INSERT INTO \"t\" (\"id\", \"x) OR 1=1 --\") VALUES (?, ?)");

    OVSQLiteSelectQuery select("t");
    // Condition columns become parameters too, so a space in one is refused just as in an inserted
    // column.
    select.setConditionColumns({"a b"});
    EXPECT_FALSE(select.sql().ok());

    OVSQLiteUpdateQuery update("t");
    update.setUpdatedColumns({"a"});
    update.setConditionColumns({"id"});
    // The columns and the condition are valid, so only the conflict text can cause the error. It
    // is refused even with question marks, because it would stand unquoted in both forms.
    update.setOnConflict("REPLACE; DROP TABLE t");
    EXPECT_FALSE(update.sqlUsingQuestionMarks(true).ok());
}

TEST(OVSQLiteColumnDefinitionTest, WritesTheColumnClause) {
    using Def = OVSQLiteColumnDefinition;
    struct Case {
        std::shared_ptr<Def> column;
        std::string sql;
    };
    // Attributes 5 give NOT NULL without UNIQUE, and the primary key it also sets is left to the
    // table's own clause. Default values are copied as they are, so a text default needs its own
    // quotes, as in 'x'. Type 4 has no type name and leaves just the quoted column name.
    const Case cases[] = {
        {std::make_shared<Def>("name", OVSQLiteColumnTypeText), "\"name\" TEXT"},
        {std::make_shared<Def>("id", OVSQLiteColumnTypeText)->withAttributes(5),
         "\"id\" TEXT NOT NULL"},
        {std::make_shared<Def>("n", OVSQLiteColumnTypeInteger)
             ->withAttributes(OVSQLiteColumnAttributeNotNull | OVSQLiteColumnAttributeUnique)
             ->withDefaultValue("0"),
         "\"n\" INTEGER NOT NULL UNIQUE DEFAULT 0"},
        {std::make_shared<Def>("r", OVSQLiteColumnTypeDouble)->withDefaultValue("'x'"),
         "\"r\" DOUBLE DEFAULT 'x'"},
        {std::make_shared<Def>("b", OVSQLiteColumnTypeBlob), "\"b\" BLOB"},
        {std::make_shared<Def>("u", 4), "\"u\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.column->sqlString(), c.sql);
        // The description must hold the very same clause between braces, so the two cannot drift
        // apart.
        EXPECT_NE(c.column->debugDescription().find("{ " + c.sql + " }"), std::string::npos);
    }

    // A second call replaces the flags of the first.
    auto column = std::make_shared<Def>("k", OVSQLiteColumnTypeText)->withAttributes(7);
    // 7 switches on the three flags together.
    EXPECT_TRUE(column->isNotNull() && column->isUnique() && column->isPrimaryKey());
    // Changes the column in place, so the returned pointer can be ignored. Were the flags added to
    // the earlier 7, the two EXPECT_FALSE checks below would fail.
    column->withAttributes(OVSQLiteColumnAttributeUnique);
    EXPECT_FALSE(column->isNotNull());
    EXPECT_TRUE(column->isUnique());
    EXPECT_FALSE(column->isPrimaryKey());
}

TEST(OVSQLiteTableDefinitionTest, ListsColumnsAndWritesTheCreateStatement) {
    OVSQLiteTableDefinition device("device");
    // A table without columns has no valid CREATE statement, so there is no text at all; callers
    // must check before they dereference it.
    EXPECT_EQ(device.createTableIfNotExistsSql(), std::nullopt);
    device.addColumn(std::make_shared<OVSQLiteColumnDefinition>("id", OVSQLiteColumnTypeText)
                         ->withAttributes(5));
    device.addColumn(std::make_shared<OVSQLiteColumnDefinition>("name", OVSQLiteColumnTypeText));
    // Primary key alone does not bring NOT NULL with it: in the text expected below, zone has only
    // its type, while id has both.
    device.addColumn(std::make_shared<OVSQLiteColumnDefinition>("zone", OVSQLiteColumnTypeInteger)
                         ->withAttributes(OVSQLiteColumnAttributePrimaryKey));

    EXPECT_EQ(device.name(), "device");
    EXPECT_EQ(device.columns().size(), 3u);
    EXPECT_EQ(device.columnNames(), (Columns{"id", "name", "zone"}));
    // Key columns keep the order in which they were added, which is also their order in the
    // PRIMARY KEY clause.
    EXPECT_EQ(device.primaryKeyColumnNames(), (Columns{"id", "zone"}));
    EXPECT_EQ(device.columnNamesWithoutPrimaryKeyColumns(), (Columns{"name"}));
    EXPECT_NE(device.columnNamed("name"), nullptr);
    // Looking up a column is case-sensitive, although SQLite itself ignores the case of ASCII
    // letters in column names.
    EXPECT_EQ(device.columnNamed("Name"), nullptr);
    // The key is written once at the end of the table, as a column-level PRIMARY KEY could not
    // span id and zone.
    EXPECT_EQ(device.createTableIfNotExistsSql(),
              "CREATE TABLE IF NOT EXISTS \"device\" (\"id\" TEXT NOT NULL, \"name\" TEXT, "
              "\"zone\" INTEGER, PRIMARY KEY (\"id\", \"zone\"))");
    EXPECT_NE(device.debugDescription().find(" name: device, columns: ("), std::string::npos);
}

// Adds nothing to the sandbox; it only gives these tests a suite name and a directory for the
// file.
class OVSQLiteQueriesOnADatabaseTest : public fnd::testing::SandboxTest {};

// Follows three rows through the built statements: a, b and c are inserted, b is updated, a is
// deleted, b is read back, and the two that remain are counted and cleared.
TEST_F(OVSQLiteQueriesOnADatabaseTest, BuiltStatementsRunAgainstSQLite) {
    auto opened = OVSQLiteDatabase::openReadWriteDatabaseAtPath((root() / "q.sqlite").string());
    ASSERT_TRUE(opened.ok());
    auto database = *opened;

    OVSQLiteTableDefinition table("record");
    table.addColumn(std::make_shared<OVSQLiteColumnDefinition>("id", OVSQLiteColumnTypeText)
                        ->withAttributes(5));
    table.addColumn(std::make_shared<OVSQLiteColumnDefinition>("count", OVSQLiteColumnTypeInteger)
                        ->withAttributes(OVSQLiteColumnAttributeNotNull)
                        ->withDefaultValue("0"));
    table.addColumn(std::make_shared<OVSQLiteColumnDefinition>("note", OVSQLiteColumnTypeText));

    // Has a column but no key, so a CREATE text is still produced; the refusal comes only when
    // SQLite is given it.
    OVSQLiteTableDefinition keyless("keyless");
    keyless.addColumn(std::make_shared<OVSQLiteColumnDefinition>("a", OVSQLiteColumnTypeText));

    // Assertions in this block end the block only, which is enough because nothing follows it in
    // the test.
    database->performInDatabase([&](OVSQLiteConnection& connection) {
        ASSERT_TRUE(connection.executeSQL(*table.createTableIfNotExistsSql()));
        // Running it again changes nothing.
        ASSERT_TRUE(connection.executeSQL(*table.createTableIfNotExistsSql()));
        EXPECT_EQ(connection.columnNamesOfTable("record"), table.columnNames());
        // Without a primary-key column the statement is refused.
        EXPECT_FALSE(connection.executeSQL(*keyless.createTableIfNotExistsSql()).ok());

        OVSQLiteInsertQuery insert(table.name());
        insert.setInsertedColumns(table.columnNames());
        insert.setOnConflict("REPLACE");
        for (const char* id : {"a", "b", "c"}) {
            ASSERT_TRUE(connection.executeSQL(
                *insert.sql(), fnd::Value::Dictionary{{"id", id}, {"count", 1}, {"note", "n"}}));
        }

        OVSQLiteUpdateQuery update(table.name());
        update.setUpdatedColumns(table.columnNamesWithoutPrimaryKeyColumns());
        update.setConditionColumns(table.primaryKeyColumnNames());
        // The values follow the order of the question marks, SET before WHERE: count gets 5, note
        // gets "changed", and "b" picks the row by id.
        ASSERT_TRUE(connection.executeSQL(*update.sqlUsingQuestionMarks(true),
                                          fnd::Value::Array{5, "changed", "b"}));
        // One change proves that the condition held the update to row b.
        EXPECT_EQ(connection.changesCount(), 1);

        OVSQLiteDeleteQuery deletion(table.name());
        deletion.setConditionColumns({"id"});
        ASSERT_TRUE(connection.executeSQL(*deletion.sql(), fnd::Value::Dictionary{{"id", "a"}}));

        OVSQLiteSelectQuery select(table.name());
        select.setSelectionColumns(Columns{"count", "note"});
        select.setConditionColumns({"id"});
        select.setLimit(1);
        // The parameter is bound by its bare name, "id", without the colon it has in the text.
        auto statement = connection.prepareSQL(*select.sql(), fnd::Value::Dictionary{{"id", "b"}});
        ASSERT_TRUE(statement.ok());
        ASSERT_TRUE((*statement)->next());
        EXPECT_EQ((*statement)->intForColumn("count"), 5);
        EXPECT_EQ((*statement)->stringForColumn("note"), "changed");
        (*statement)->reset();

        OVSQLiteSelectQuery count(table.name());
        count.setSelectionColumns(Columns{"id"});
        auto all = connection.prepareSQL(*count.sql());
        ASSERT_TRUE(all.ok());
        int rows = 0;
        // An error ends the loop just as the last row does, and would show as too low a count
        // below.
        while ((*all)->nextHasRow().valueOr(false)) {
            ++rows;
        }
        // Three rows inserted less the deleted a leaves b and c.
        EXPECT_EQ(rows, 2);
        (*all)->reset();

        OVSQLiteDeleteQuery clear(table.name());
        clear.setAffectsAllRows(true);
        ASSERT_TRUE(connection.executeSQL(*clear.sql(), fnd::Value::Dictionary{}));
        // Counts the rows of the last statement only: the two that were left.
        EXPECT_EQ(connection.changesCount(), 2);
    });
}

}  // namespace
}  // namespace orv
