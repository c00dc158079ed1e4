/*
 * Builds the SQL text for laying out and copying tables from lists of columns, and runs schema
 * changes through the updater. Builders such as copySQL touch no database; copyPresentColumnsSQL
 * also only makes text but asks the updater which columns exist, so it has to run while the old
 * table still bears its name. Its text can then go to rebuildTable, which swaps the layout inside
 * a savepoint and puts the indexes back afterwards.
 */
#include "app/core/storage/MigrationTables.h"

#include <sqlite3.h>

#include "app/core/storage/DatabaseUpdater.h"
#include "app/core/storage/Statement.h"

namespace orv::migration {

const std::vector<Column>& balanceColumns37() {
    static const std::vector<Column> columns = {
        {"primaryKey", "TEXT PRIMARY KEY NOT NULL"},
        {"sum", "REAL NOT NULL DEFAULT 0"},
        {"description", "TEXT"},
        {"isDeleted", "INTEGER DEFAULT 0"},
        {"currencyKey", "TEXT DEFAULT ''"},
        {"indexNumber", "INTEGER DEFAULT 0"},
        {"balanceType", "INTEGER DEFAULT 0"},
        {"limitSum", "REAL NOT NULL DEFAULT 0.0"},
        {"name", "TEXT DEFAULT ''"},
        {"imageName", "TEXT DEFAULT ''"},
    };
    return columns;
}

std::string createTableSQL(const std::string& table, const std::vector<Column>& columns) {
    std::string sql = "CREATE TABLE `" + table + "` (";
    for (size_t i = 0; i < columns.size(); ++i) {
        sql += (i ? ", `" : "`") + std::string(columns[i].name) + "` " + columns[i].declaration;
    }
    return sql + ")";
}

// The list is taken by value, so extending balanceColumns37() leaves the shared static list as it
// was.
std::vector<Column> extendedColumns(std::vector<Column> columns,
                                    std::initializer_list<Column> added) {
    columns.insert(columns.end(), added.begin(), added.end());
    return columns;
}

std::string columnList(const std::vector<Column>& columns) {
    std::string list;
    for (size_t i = 0; i < columns.size(); ++i) {
        list += (i ? ", `" : "`") + std::string(columns[i].name) + "`";
    }
    return list;
}

std::string copySQL(const std::string& table, const std::string& source,
                    const std::vector<Column>& columns) {
    // One list serves both sides, so values land by name even where the two tables order their
    // columns differently.
    const std::string list = columnList(columns);
    return "INSERT INTO `" + table + "` (" + list + ") SELECT " + list + " FROM `" + source + "`";
}

std::string copyPresentColumnsSQL(DatabaseUpdater& updater, const std::string& table,
                                  const std::string& source, const std::vector<Column>& columns,
                                  const std::map<std::string, std::string>& expressions,
                                  const std::string& condition,
                                  const std::map<std::string, std::string>& renamed) {
    std::string names;
    std::string values;
    for (const Column& column : columns) {
        const auto rename = renamed.find(column.name);
        const std::string old = rename != renamed.end() ? rename->second : column.name;
        // Asked of the table under its present name, since source exists only once the rebuild has
        // renamed it. A column passed over here is left out of both lists, even if it has an
        // expression.
        if (!updater.existColumn(old, table)) {
            continue;
        }
        // Tested on the text so far, not on the loop index, since leading columns may be skipped.
        // With columns a, b, c, a table holding b and old, and c renamed from old, the lists
        // become b, c and b, old.
        const bool first = names.empty();
        names += (first ? "`" : ", `") + std::string(column.name) + "`";
        auto expression = expressions.find(column.name);
        values += (first ? "" : ", ") +
                  (expression != expressions.end() ? expression->second : "`" + old + "`");
    }
    std::string sql =
        "INSERT INTO `" + table + "` (" + names + ") SELECT " + values + " FROM `" + source + "`";
    return condition.empty() ? sql : sql + " WHERE " + condition;
}

void addColumnIfMissing(DatabaseUpdater& updater, const std::string& table,
                        const std::string& column, const std::string& declaration) {
    if (!updater.existColumn(column, table)) {
        updater.executeSQL("ALTER TABLE `" + table + "` ADD COLUMN `" + column + "` " +
                           declaration);
    }
}

void createTableIfMissing(DatabaseUpdater& updater, const std::string& table,
                          const std::vector<Column>& columns) {
    if (!updater.existTable(table)) {
        updater.executeSQL(createTableSQL(table, columns));
    }
}

void createLookupIndex(DatabaseUpdater& updater, const std::string& name, const std::string& table,
                       const std::string& column) {
    if (updater.existColumn(column, table)) {
        updater.executeSQL("CREATE INDEX IF NOT EXISTS `" + name + "` ON `" + table + "` (`" +
                           column + "`)");
    }
}

void dropLookupIndex(DatabaseUpdater& updater, const std::string& name) {
    updater.executeSQL("DROP INDEX IF EXISTS `" + name + "`");
}

std::vector<std::string> indexStatementsOfTable(DatabaseUpdater& updater,
                                                const std::string& table) {
    std::vector<std::string> statements;
    // Indexes SQLite makes itself for PRIMARY KEY and UNIQUE have a NULL sql; the new CREATE TABLE
    // brings those back on its own.
    StatementPtr select = updater.prepareStatement(
        "SELECT sql FROM sqlite_master WHERE type = 'index' AND tbl_name = ? AND sql IS NOT NULL");
    if (!select) {
        return statements;
    }
    statementBindText(select, 1, table.c_str(), -1);
    while (updater.sqlite_step(select) == SQLITE_ROW) {
        statements.push_back(statementColumnString(select, 0));
    }
    updater.sqlite_finalize(select);
    return statements;
}

bool rebuildTable(DatabaseUpdater& updater, const std::string& table, const std::string& temporary,
                  const std::vector<Column>& columns,
                  const std::vector<std::string>& copyStatements) {
    const std::string create = createTableSQL(table, columns);
    // With no old table there are no rows to keep, so the copy statements are not run.
    if (!updater.existTable(table)) {
        if (!updater.executeSQL(create)) {
            updater.failStep();
            return false;
        }
        return true;
    }
    // Read before the rename: afterwards the indexes belong to the temporary name and this query
    // would miss them.
    const std::vector<std::string> indexes = indexStatementsOfTable(updater, table);
    const std::string savepoint = "orv_rebuild_table";
    if (!updater.beginSavepoint(savepoint)) {
        updater.failStep();
        return false;
    }
    bool done = updater.executeSQL("ALTER TABLE `" + table + "` RENAME TO `" + temporary + "`") &&
                updater.executeSQL(create);
    for (const std::string& sql : copyStatements) {
        // After the first failure the rest are skipped, so the old table is dropped only when each
        // copy succeeded.
        done = done && updater.executeSQL(sql);
    }
    done = done && updater.executeSQL("DROP TABLE `" + temporary + "`");
    // Release is tried only after success; if the release itself fails, the rollback undoes the
    // rebuild as well.
    if (!done || !updater.releaseSavepoint(savepoint)) {
        updater.rollbackSavepoint(savepoint);
        updater.failStep();
        return false;
    }
    // The index names are free by now, since the old indexes went with the dropped table. The
    // results are not looked at, so an index that cannot be made on the new layout does not undo
    // the rebuild.
    for (const std::string& sql : indexes) {
        updater.executeSQL(sql);
    }
    return true;
}

}  // namespace orv::migration
