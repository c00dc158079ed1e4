#pragma once

// What the profile-database migration steps share to lay out, extend and rebuild tables: column
// lists written once per layout, the CREATE and copy statements made from them, additions that
// pass over what exists, and the all-or-nothing rebuild.

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace orv {

class DatabaseUpdater;

namespace migration {

// The keys of the nine built-in transaction types, by identifier (0 expense, 1 income,
// 2 transfer, 3 asset purchase, 4 asset sale, 5 liability increase, 6 repayment, 7 opening
// balance, 8 balance adjustment).
inline constexpr const char* kTransactionTypeKeys[] = {
    "CEAFD00D-D319-4311-B405-A58CC28848D6", "24715B86-D04C-48E5-9D64-97C7281ECDF4",
    "544456D8-7DD7-4ED7-AB13-31FAB5A18E6E", "18FA1777-6B4C-497D-83FE-8AA32E54D470",
    "8DB21B3E-43BF-4A4F-9ECC-5345E3C50BAC", "09867C96-F234-4B34-8A3B-E907F087D318",
    "34B65126-F1C7-4093-B3A3-704AB4130CFC", "F3A0E5DC-2BED-11DE-A1C2-7DA455D89593",
    "F9EA3B78-2BED-11DE-829A-8CA455D89593",
};

// A column of a table layout: its name and its declaration ("TEXT DEFAULT ''").
struct Column {
    const char* name;
    const char* declaration;
};

// The `balance` table as step 37 makes it from the three account tables; later layouts extend
// it.
const std::vector<Column>& balanceColumns37();

// "CREATE TABLE `table` (`a` decl, `b` decl, ...)".
std::string createTableSQL(const std::string& table, const std::vector<Column>& columns);

// A later layout of a table: the columns of the earlier one, then the added ones.
std::vector<Column> extendedColumns(std::vector<Column> columns,
                                    std::initializer_list<Column> added);

// "`a`, `b`, ...".
std::string columnList(const std::vector<Column>& columns);

// "INSERT INTO table (columns) SELECT columns FROM source": a copy by column name.
std::string copySQL(const std::string& table, const std::string& source,
                    const std::vector<Column>& columns);

// The copy of a rebuild whose old table may lack some of the new columns: "INSERT INTO table
// (columns) SELECT expressions FROM source WHERE condition" over those of `columns` that the
// table has now (asked before the rebuild renames it to `source`); a column it lacks takes its
// default. A column named in `expressions` is filled with that SQL over the old row, the others
// with the old column itself. A column named in `renamed` (new name to old name) is filled
// from the old column of the other name, when the table has that one. `condition` may be
// empty; expressions and condition are the migration's own SQL, never input.
std::string copyPresentColumnsSQL(DatabaseUpdater& updater, const std::string& table,
                                  const std::string& source, const std::vector<Column>& columns,
                                  const std::map<std::string, std::string>& expressions = {},
                                  const std::string& condition = {},
                                  const std::map<std::string, std::string>& renamed = {});

void addColumnIfMissing(DatabaseUpdater& updater, const std::string& table,
                        const std::string& column, const std::string& declaration);

void createTableIfMissing(DatabaseUpdater& updater, const std::string& table,
                          const std::vector<Column>& columns);

// The CREATE statements of the table's own indexes.
std::vector<std::string> indexStatementsOfTable(DatabaseUpdater& updater,
                                                const std::string& table);

// An index on one column that a step makes for its own lookups of rows by that column (a
// statement per category or per budget item would scan the whole table otherwise), and drops
// before it ends: inside the step's savepoint, so a database at any version carries only the
// indexes of its layout. Made only when the table has the column. `name`, `table` and `column`
// are the migration's own, never input.
void createLookupIndex(DatabaseUpdater& updater, const std::string& name, const std::string& table,
                       const std::string& column);
void dropLookupIndex(DatabaseUpdater& updater, const std::string& name);

// Rebuilds `table` in a new layout: the old table is renamed to `temporary`, the new one
// created, the rows copied by `copyStatements` (which read `temporary`) and the old table
// dropped. All or nothing: when any of it fails the old table stays exactly as it was, so a
// failed copy never loses rows, and the step fails, since what comes after it expects the new
// layout. A missing table is simply created. The table's indexes, which SQLite drops with the
// old table, are made again on the new one where their columns remain. Answers false when the
// rebuild was undone (or the missing table could not be created).
bool rebuildTable(DatabaseUpdater& updater, const std::string& table, const std::string& temporary,
                  const std::vector<Column>& columns,
                  const std::vector<std::string>& copyStatements);

}  // namespace migration
}  // namespace orv
