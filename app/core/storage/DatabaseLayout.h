#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace orv {

// The tables and indexes a database of one template must carry, as listed in the layout files
// beside the templates ("schema/<name>-columns.txt" and "schema/<name>-indexes.txt" among the
// application's resources).
//
// The columns file holds one table a line: its name, the class that reads its rows, then its
// columns in stored order. The indexes file holds one index a line: name, table, column and
// direction (ASC or DESC), and for a partial index the word WHERE followed by its condition (the
// rest of the line). Fields are separated by blanks.
class DatabaseLayout {
public:
    struct Table {
        std::string name;
        std::vector<std::string> columns;
    };
    struct Index {
        std::string name;
        std::string table;
        std::string column;
        bool descending = false;
        // The condition of a partial index (the rows it holds); empty for an index of every row.
        std::string where;
    };

    // Reads "<name>-columns.txt" and, when present, "<name>-indexes.txt" from `folder`. When the
    // columns file cannot be read (or lists nothing) the layout is unreadable, and no database
    // matches it.
    static DatabaseLayout read(const std::filesystem::path& folder, const std::string& name);
    // The layout of a profile database ("database"), read from the application's resources
    // once.
    static std::shared_ptr<const DatabaseLayout> profileDatabase();

    bool isReadable() const { return readable_; }
    const std::vector<Table>& tables() const { return tables_; }
    const std::vector<Index>& indexes() const { return indexes_; }

    // The first way the database falls short of the layout, as a sentence for the log; none
    // when it matches. A listed table must exist and its columns must begin with the listed
    // ones in their order (rows are read by position, so a column out of place is a mismatch;
    // columns after the listed ones are not read and do no harm). A listed index must exist on
    // its table, keyed first by its column in its direction, and hold the rows of its condition:
    // a partial index with that condition (blanks and quoting of names aside) where one is
    // listed, an index of every row where none is. Tables and indexes that are not listed are
    // not looked at.
    std::optional<std::string> differenceIn(sqlite3* db) const;
    // The same for the tables and their columns alone, indexes not looked at.
    std::optional<std::string> tableDifferenceIn(sqlite3* db) const;
    // The first object of the database that no layout of a profile database has, as a sentence
    // for the log; none when there is none. No layout has a trigger or a view, so any is
    // foreign; with `tablesToo`, so is a table not listed here (SQLite's own "sqlite_" tables
    // aside). Indexes are not looked at.
    std::optional<std::string> foreignObjectIn(sqlite3* db, bool tablesToo) const;

private:
    bool readable_ = false;
    std::vector<Table> tables_;
    std::vector<Index> indexes_;
};

}  // namespace orv
