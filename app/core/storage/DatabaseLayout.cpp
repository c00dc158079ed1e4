/*
 * Reads the tables and indexes a database should have from two text files, and compares an open
 * SQLite database with them. read() sets the readable flag as its last step, so a return before
 * that leaves a layout the checks refuse. The checks ask SQLite's catalogue through queryRows and
 * answer with a sentence for the first mismatch, or with nothing when they find none. differenceIn
 * runs tableDifferenceIn before it looks at an index, and leans on it for the tests of the flag
 * and the connection.
 */
#include "app/core/storage/DatabaseLayout.h"

#include <algorithm>

#include <sqlite3.h>

#include <cctype>
#include <fstream>
#include <sstream>

#include "platform/foundation/Bundle.h"

namespace orv {
namespace {

// The lines of a layout file split into their fields; none when the file cannot be read.
std::optional<std::vector<std::vector<std::string>>> readLines(const std::filesystem::path& path) {
    std::ifstream in(path);
    if (!in) {
        return std::nullopt;
    }
    std::vector<std::vector<std::string>> lines;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::vector<std::string> fields;
        for (std::string word; words >> word;) {
            fields.push_back(word);
        }
        // Blank lines are dropped here, so read() does not take one for a line with too few
        // fields.
        if (!fields.empty()) {
            lines.push_back(std::move(fields));
        }
    }
    return lines;
}

// Runs a query with one text bound to its parameter and collects the rows' first `columns`
// values as text; none when SQLite could not answer it.
std::optional<std::vector<std::vector<std::string>>> queryRows(sqlite3* db, const char* sql,
                                                               const std::string& value,
                                                               int columns) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return std::nullopt;
    }
    sqlite3_bind_text(statement, 1, value.c_str(), static_cast<int>(value.size()),
                      SQLITE_TRANSIENT);
    std::vector<std::vector<std::string>> rows;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int column = 0; column < columns; ++column) {
            // A NULL becomes an empty text. The catalogue's sql is NULL for an index SQLite makes
            // itself for a UNIQUE constraint, which then reads as an index without a condition.
            const unsigned char* text = sqlite3_column_text(statement, column);
            row.emplace_back(text != nullptr ? reinterpret_cast<const char*>(text) : "");
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(statement);
    // The loop ends on an error as well as after the last row; rows collected before an error are
    // dropped, so half an answer is not taken for the schema.
    if (rc != SQLITE_DONE) {
        return std::nullopt;
    }
    return rows;
}

// sqlite3_errmsg describes the latest call on the connection, so this has to run before another
// query on it.
std::string unreadableSchema(sqlite3* db) {
    return std::string("the schema cannot be read: ") + sqlite3_errmsg(db);
}

// A condition as compared: names without their quotes, blanks only where a word ends, none
// inside parentheses' edges.
std::string normalizedCondition(const std::string& text) {
    // For example, ( "a" = 1   OR "b" = 2 ) becomes (a = 1 OR b = 2). Letter case is kept and no
    // blanks are added, so a=1 and a = 1 stay different.
    std::string words;
    for (char c : text) {
        if (c == '`' || c == '"') {
            continue;
        }
        const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
        if (blank) {
            if (!words.empty() && words.back() != ' ' && words.back() != '(') {
                words += ' ';
            }
            continue;
        }
        // The blank was written before the parenthesis was seen, so it is taken back.
        if (c == ')' && !words.empty() && words.back() == ' ') {
            words.pop_back();
        }
        words += c;
    }
    if (!words.empty() && words.back() == ' ') {
        words.pop_back();
    }
    return words;
}

// The condition of the partial index its CREATE statement makes; empty for an index of every
// row. SQLite keeps the statement's text as it was written.
std::string conditionOfIndexStatement(const std::string& sql) {
    // The copy has the same length as the original, so a position found in it holds for both.
    std::string upper = sql;
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // The key columns are in the first parentheses; the condition follows them.
    const size_t columnsEnd = upper.find(')');
    // Starting after the columns keeps a column called "whereabouts" from being taken for the
    // keyword.
    const size_t where =
        columnsEnd == std::string::npos ? std::string::npos : upper.find("WHERE", columnsEnd);
    // Five is the length of WHERE. The condition is cut from the original text, not the upper-case
    // copy, to keep its letter case.
    return where == std::string::npos ? std::string() : normalizedCondition(sql.substr(where + 5));
}

}  // namespace

DatabaseLayout DatabaseLayout::read(const std::filesystem::path& folder, const std::string& name) {
    DatabaseLayout layout;
    auto tables = readLines(folder / (name + "-columns.txt"));
    if (!tables) {
        return layout;
    }
    for (const auto& fields : *tables) {
        // The table's name, the class that reads it, then its columns.
        if (fields.size() < 3) {
            // A table without a column is refused. Tables read before this line stay in the list,
            // but the layout is still marked unreadable.
            return layout;
        }
        layout.tables_.push_back({fields[0], {fields.begin() + 2, fields.end()}});
    }
    // The indexes file may be absent: the layout then lists no indexes and can still be readable.
    if (auto indexes = readLines(folder / (name + "-indexes.txt"))) {
        for (const auto& fields : *indexes) {
            // Name, table, column, direction; then nothing, or WHERE and a condition.
            const bool partial = fields.size() > 5 && fields[4] == "WHERE";
            // A plain line has exactly four fields and a partial one at least six, so the size
            // test comes first and makes fields[3] exist when it is read.
            if ((fields.size() != 4 && !partial) || (fields[3] != "ASC" && fields[3] != "DESC")) {
                layout.tables_.clear();
                return layout;
            }
            std::string condition;
            for (size_t i = 5; partial && i < fields.size(); ++i) {
                // The fields are joined by one blank. For a plain line the loop does not run, and
                // the condition stays empty.
                condition += (condition.empty() ? "" : " ") + fields[i];
            }
            layout.indexes_.push_back({fields[0], fields[1], fields[2], fields[3] == "DESC",
                                       normalizedCondition(condition)});
        }
    }
    // A columns file that is empty or holds just blank lines gives no tables, and so no readable
    // layout.
    layout.readable_ = !layout.tables_.empty();
    return layout;
}

std::shared_ptr<const DatabaseLayout> DatabaseLayout::profileDatabase() {
    // The static is initialized once, even with several threads calling. A failed read is kept too
    // and is not tried again while the program runs.
    static const std::shared_ptr<const DatabaseLayout> layout = std::make_shared<DatabaseLayout>(
        read(fnd::Bundle::mainBundle().bundlePath() / "schema", "database"));
    return layout;
}

std::optional<std::string> DatabaseLayout::tableDifferenceIn(sqlite3* db) const {
    if (!readable_) {
        return std::string("the expected layout could not be read");
    }
    if (db == nullptr) {
        return std::string("the database is not open");
    }
    for (const Table& table : tables_) {
        auto columns = queryRows(db, "SELECT name FROM pragma_table_info(?)", table.name, 1);
        if (!columns) {
            return unreadableSchema(db);
        }
        if (columns->empty()) {
            return "the table " + table.name + " is missing";
        }
        for (size_t i = 0; i < table.columns.size(); ++i) {
            // The size test comes first, so a table with fewer columns than listed is not read
            // past its end. Columns beyond the listed ones are not reached.
            if (i >= columns->size() || (*columns)[i][0] != table.columns[i]) {
                return "the table " + table.name + " lacks the column " + table.columns[i] +
                       " at position " + std::to_string(i + 1);
            }
        }
    }
    return std::nullopt;
}

std::optional<std::string> DatabaseLayout::foreignObjectIn(sqlite3* db, bool tablesToo) const {
    if (!readable_) {
        return std::string("the expected layout could not be read");
    }
    if (db == nullptr) {
        return std::string("the database is not open");
    }
    // Tables, views and triggers: every object but the indexes.
    auto objects = queryRows(db,
                             "SELECT type, name FROM sqlite_master WHERE type <> ?1 ORDER BY rowid",
                             "index", 2);
    if (!objects) {
        return unreadableSchema(db);
    }
    // The rows come in rowid order, so of several foreign objects the one earliest in the
    // catalogue is named.
    for (const auto& object : *objects) {
        const std::string& type = object[0];
        const std::string& name = object[1];
        if (type != "table") {
            return "the " + type + " " + name + " is no part of a profile database";
        }
        // rfind with position 0 tests for a prefix. SQLite reserves such names for itself, for
        // example sqlite_stat1, which ANALYZE makes.
        if (!tablesToo || name.rfind("sqlite_", 0) == 0) {
            continue;
        }
        const bool listed = std::any_of(tables_.begin(), tables_.end(),
                                        [&](const Table& table) { return table.name == name; });
        if (!listed) {
            return "the table " + name + " is no part of a profile database";
        }
    }
    return std::nullopt;
}

std::optional<std::string> DatabaseLayout::differenceIn(sqlite3* db) const {
    // This also covers an unreadable layout and a null connection, so the loop below needs no
    // tests of its own for them.
    if (auto tables = tableDifferenceIn(db)) {
        return tables;
    }
    for (const Index& index : indexes_) {
        auto owner = queryRows(
            db, "SELECT tbl_name, sql FROM sqlite_master WHERE type = 'index' AND name = ?",
            index.name, 2);
        if (!owner) {
            return unreadableSchema(db);
        }
        // An index of the right name on another table counts as missing.
        if (owner->empty() || (*owner)[0][0] != index.table) {
            return "the index " + index.name + " on " + index.table + " is missing";
        }
        const std::string condition = conditionOfIndexStatement((*owner)[0][1]);
        // Both sides went through normalizedCondition, so the texts can be compared as they are.
        // Outer parentheses count: (a = 1) does not match a = 1.
        if (condition != index.where) {
            return "the index " + index.name +
                   (index.where.empty() ? " holds only the rows where " + condition
                                        : " does not hold only the rows where " + index.where);
        }
        auto key = queryRows(db,
                             "SELECT name, \"desc\" FROM pragma_index_xinfo(?) WHERE key = 1 "
                             "ORDER BY seqno LIMIT 1",
                             index.name, 2);
        if (!key) {
            return unreadableSchema(db);
        }
        // queryRows gives text, so the direction is compared with "1". An index on an expression
        // has a NULL name, read as empty, and fails here.
        if (key->empty() || (*key)[0][0] != index.column ||
            ((*key)[0][1] == "1") != index.descending) {
            return "the index " + index.name + " is not on " + index.column +
                   (index.descending ? " DESC" : " ASC");
        }
    }
    return std::nullopt;
}

}  // namespace orv
