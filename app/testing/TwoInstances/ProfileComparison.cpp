/*
 * Compares the databases of two data folders, A and B, and tells in which rows, columns and
 * journal entries they disagree. `compare` pairs profiles with equal keys and `compareProfile`
 * pairs two given keys; both read the profile lists first and then pass each pair to
 * `compareProfileInto`. That method loads every journaled table of both sides into maps, walks the
 * union of their keys and columns, and finally checks the two `sync` journals against each other.
 * What cannot be read becomes an error, and an error makes the result unequal. The exceptions left
 * out of the checks are held in two lists, which `report` prints with their reasons.
 */
#include "app/testing/TwoInstances/ProfileComparison.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <optional>
#include <set>

#include "app/core/model/ModelClassTable.h"
#include "app/core/model/ModelClasses.h"

namespace orv::testing {
namespace {

namespace fs = std::filesystem;

// A database opened read-only (never made, never written, its journal files left alone).
class ReadOnlyDatabase {
public:
    explicit ReadOnlyDatabase(const fs::path& path) {
        if (!fs::is_regular_file(path) ||
            sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            // SQLite usually hands back a handle even when opening fails, so it has to be closed
            // here. When the file check already failed, `db_` is still null and closing null does
            // nothing. Resetting it to null keeps the destructor from closing the handle a second
            // time.
            sqlite3_close(db_);
            db_ = nullptr;
        }
    }
    ~ReadOnlyDatabase() { sqlite3_close(db_); }
    // The object owns its handle; a copy would close the same one twice.
    ReadOnlyDatabase(const ReadOnlyDatabase&) = delete;
    ReadOnlyDatabase& operator=(const ReadOnlyDatabase&) = delete;

    bool isOpen() const { return db_ != nullptr; }

    // The rows of `sql` with its one bound text (when given), each value as SQLite renders it
    // as text, "NULL" for NULL; none when the statement fails.
    std::optional<std::vector<std::vector<std::string>>> rows(
        const std::string& sql, const std::optional<std::string>& bound = std::nullopt) const {
        sqlite3_stmt* statement = nullptr;
        // A closed database ends here too, so callers may ask for rows without testing `isOpen`
        // first. After a failed prepare the statement is null, which finalize accepts.
        if (!db_ || sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            sqlite3_finalize(statement);
            return std::nullopt;
        }
        if (bound) {
            // Parameters count from 1. SQLITE_TRANSIENT makes SQLite take its own copy of the
            // text.
            sqlite3_bind_text(statement, 1, bound->c_str(), -1, SQLITE_TRANSIENT);
        }
        std::vector<std::vector<std::string>> result;
        int step;
        while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
            auto& row = result.emplace_back();
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                const auto* text = sqlite3_column_text(statement, i);
                // SQLite's text pointer holds only until the next step or finalize, so the value
                // is copied into the row at once.
                row.emplace_back(text ? reinterpret_cast<const char*>(text) : "NULL");
            }
        }
        sqlite3_finalize(statement);
        // The loop also ends on an error, such as a locked or damaged file. The rows read so far
        // are then dropped, because a partial table would look like rows missing on that side.
        if (step != SQLITE_DONE) {
            return std::nullopt;
        }
        return result;
    }

    bool hasTable(const std::string& table) const {
        const auto found =
            rows("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", table);
        return found && !found->empty();
    }

private:
    sqlite3* db_ = nullptr;
};

// A table's rows by key, each a map of column to value.
using TableRows = std::map<std::string, std::map<std::string, std::string>>;

// Every row of a journaled table. The table's name comes from the class table and is checked
// against the database's own before it goes into SQL. The key is the primary key's columns
// (joined by "|"), or the whole row for a table without one.
std::optional<TableRows> readTable(const ReadOnlyDatabase& db, const std::string& table) {
    // An absent table counts as an empty one, not as an error: absent on both sides it makes no
    // difference, absent on one side it makes each row of the other a finding.
    if (!db.hasTable(table)) {
        return TableRows{};
    }
    // `pk` is 0 for a column outside the primary key, otherwise its position in the key, from 1.
    // Ordering by `cid` gives the columns in the order SELECT * returns them, which lets the row
    // loop below pair names and values by index.
    const auto info = db.rows("SELECT name, pk FROM pragma_table_info(?) ORDER BY cid", table);
    if (!info) {
        return std::nullopt;
    }
    std::vector<std::string> columns;
    std::vector<std::pair<int, size_t>> keyColumns;  // position in the key, column index
    for (const auto& column : *info) {
        if (column[1] != "0") {
            keyColumns.emplace_back(std::stoi(column[1]), columns.size());
        }
        columns.push_back(column[0]);
    }
    // Puts the key's columns in key order, not in table order. With columns a, b and PRIMARY KEY
    // (b, a) the list starts as {2, 0}, {1, 1} and becomes {1, 1}, {2, 0}, so the key reads "b|a".
    std::sort(keyColumns.begin(), keyColumns.end());
    const auto all = db.rows("SELECT * FROM `" + table + "`");
    if (!all) {
        return std::nullopt;
    }
    TableRows rows;
    for (const auto& row : *all) {
        std::string key;
        // With the whole row as key, a changed value gives a different key: it shows as two
        // findings, one row missing on each side, and not as a differing column. Identical rows
        // fall together into one entry.
        if (keyColumns.empty()) {
            for (const auto& value : row) {
                key += (key.empty() ? "" : "|") + value;
            }
        } else {
            for (const auto& [position, index] : keyColumns) {
                key += (key.empty() ? "" : "|") + row[index];
            }
        }
        auto& values = rows[key];
        for (size_t i = 0; i < columns.size() && i < row.size(); ++i) {
            values[columns[i]] = row[i];
        }
    }
    return rows;
}

// Table and column must both match, so a column of the same name in another table is still
// compared.
bool isLocalOnly(const std::string& table, const std::string& column) {
    const auto& local = ProfileComparison::localOnlyColumns();
    return std::any_of(local.begin(), local.end(), [&](const ProfileComparison::LocalColumn& each) {
        return table == each.table && column == each.column;
    });
}

// The profile keys of a data folder's profile list; none when it cannot be read.
std::optional<std::vector<std::string>> profileKeys(const fs::path& data) {
    // A list file that is not there yields none through `rows`, while a readable list without
    // profiles yields an empty vector; only the first is an error for the callers.
    ReadOnlyDatabase list(data / "Documents" / ".accounts.sql");
    // The order matters: `compare` runs std::set_difference and std::set_intersection over two of
    // these lists, and both need sorted ranges.
    const auto rows = list.rows("SELECT `primaryKey` FROM `account` ORDER BY `primaryKey`");
    if (!rows) {
        return std::nullopt;
    }
    std::vector<std::string> keys;
    for (const auto& row : *rows) {
        keys.push_back(row[0]);
    }
    return keys;
}

// A profile's folder is its key behind a dot: key "p1" gives Documents/.p1/database.sql.
fs::path profileDatabase(const fs::path& data, const std::string& key) {
    return data / "Documents" / ("." + key) / "database.sql";
}

// The journal of a profile: item → (table, date, source).
struct JournalEntry {
    std::string table;
    double date = 0;
    std::string source;
};
std::optional<std::map<std::string, JournalEntry>> readJournal(const ReadOnlyDatabase& db) {
    const auto rows = db.rows("SELECT `itemId`, `tableName`, `systemDate`, `sourceID` FROM `sync`");
    if (!rows) {
        return std::nullopt;
    }
    std::map<std::string, JournalEntry> journal;
    for (const auto& row : *rows) {
        // Dates become numbers so that they compare by size; as text, "9" would come after "10". A
        // NULL date arrives as "NULL", which strtod reads as 0, older than any positive date. If
        // an item occurs twice, the row read last stays.
        journal[row[0]] = {row[1], std::strtod(row[2].c_str(), nullptr), row[3]};
    }
    return journal;
}

// Looks in one direction only, for entries of `maker` that `other` lacks or holds with an earlier
// date, so the caller runs it twice with the sides swapped.
void findLost(const std::string& profile, const std::string& madeBy,
              const std::map<std::string, JournalEntry>& maker,
              const std::map<std::string, JournalEntry>& other,
              std::vector<ProfileComparison::LostEntry>& lost) {
    const auto& outside = ProfileComparison::itemsOutsideTheJournal();
    for (const auto& [item, entry] : maker) {
        const bool carriedElsewhere =
            std::any_of(outside.begin(), outside.end(), [&](const auto& each) {
                return entry.table == each.table && item == each.item;
            });
        // Only entries with the source "APP" are held against the other side; those of any other
        // source are passed over, whatever the other journal says.
        if (entry.source != "APP" || carriedElsewhere) {
            continue;
        }
        const auto there = other.find(item);
        if (there == other.end()) {
            // Equal or later dates on the other side are no loss. For an entry dated 200, the
            // other side's 150 is "older", while 200 or 250 adds nothing.
            lost.push_back({profile, madeBy, entry.table, item, "missing"});
        } else if (there->second.date < entry.date) {
            lost.push_back({profile, madeBy, entry.table, item, "older"});
        }
    }
}

}  // namespace

// An entry here silences every value difference in its column, but a row missing on one side is
// still reported. The reason is part of the report's text, so it should read well there.
const std::vector<ProfileComparison::LocalColumn>& ProfileComparison::localOnlyColumns() {
    static const std::vector<LocalColumn> columns = {
        {"balance", "sum",
         "written with the account's row but never read: each device recounts an account's figure "
         "from its transactions, so a stored one lags behind on whichever device wrote it last"},
        {"currency", "isFavorite",
         "no channel carries a currency's favourite mark (currency rows travel in no journal "
         "entry): the currency list marks a new default a favourite, a device that takes the "
         "default from the iCloud profile record makes it the default alone"},
    };
    return columns;
}

// These items are exempt from the lost-entry check alone; the rows of their tables are compared
// like all others.
const std::vector<ProfileComparison::ItemOutsideTheJournal>&
ProfileComparison::itemsOutsideTheJournal() {
    static const std::vector<ItemOutsideTheJournal> items = {
        {"currency", "DEFAULT_SYNC_CURRENCY_ID",
         "the default currency travels in the iCloud profile record, and the device that takes it "
         "from there sets it without a journal entry of its own"},
    };
    return items;
}

ProfileComparison ProfileComparison::compare(const fs::path& dataA, const fs::path& dataB) {
    // Comes before any comparison because `compareProfileInto` takes its tables from the class
    // table.
    registerModelClasses();
    ProfileComparison result;
    const auto keysA = profileKeys(dataA);
    const auto keysB = profileKeys(dataB);
    // Returning here keeps an unreadable list from being taken for an empty one, which would show
    // all of the other side's profiles as its own alone.
    if (!keysA || !keysB) {
        result.errors.push_back(std::string("the profile list of ") + (!keysA ? "A" : "B") +
                                " cannot be read");
        return result;
    }
    // With p1, p2 in A and p2, p3 in B, p1 is only in A, p3 only in B, and p2 alone goes on to be
    // compared.
    std::set_difference(keysA->begin(), keysA->end(), keysB->begin(), keysB->end(),
                        std::back_inserter(result.profilesOnlyInA));
    std::set_difference(keysB->begin(), keysB->end(), keysA->begin(), keysA->end(),
                        std::back_inserter(result.profilesOnlyInB));
    std::vector<std::string> shared;
    std::set_intersection(keysA->begin(), keysA->end(), keysB->begin(), keysB->end(),
                          std::back_inserter(shared));

    for (const auto& profile : shared) {
        compareProfileInto(result, dataA, profile, dataB, profile);
    }
    return result;
}

// Serves a profile that may have a different key on each side. The two user ids stand in for blank
// `userId` values and mark which author rows may be absent.
ProfileComparison ProfileComparison::compareProfile(const fs::path& dataA, const std::string& keyA,
                                                    const fs::path& dataB, const std::string& keyB,
                                                    const std::string& userOfA,
                                                    const std::string& userOfB) {
    registerModelClasses();
    ProfileComparison result;
    const auto keysA = profileKeys(dataA);
    const auto keysB = profileKeys(dataB);
    if (!keysA || !keysB) {
        result.errors.push_back(std::string("the profile list of ") + (!keysA ? "A" : "B") +
                                " cannot be read");
        return result;
    }
    const bool onA = std::find(keysA->begin(), keysA->end(), keyA) != keysA->end();
    const bool onB = std::find(keysB->begin(), keysB->end(), keyB) != keysB->end();
    // A key absent on A is filed under B and the reverse. If both are absent, both lists get an
    // entry, so the result cannot pass as equal.
    if (!onA) result.profilesOnlyInB.push_back(keyB);
    if (!onB) result.profilesOnlyInA.push_back(keyA);
    if (onA && onB) compareProfileInto(result, dataA, keyA, dataB, keyB, userOfA, userOfB);
    return result;
}

// Adds its findings to `result` and keeps those already there. An unreadable table is noted and
// the next one is tried, while a database that cannot be opened or an unreadable journal ends the
// profile.
void ProfileComparison::compareProfileInto(ProfileComparison& result, const fs::path& dataA,
                                           const std::string& keyA, const fs::path& dataB,
                                           const std::string& keyB, const std::string& userOfA,
                                           const std::string& userOfB) {
    // Findings name the profile by A's key.
    const std::string& profile = keyA;
    std::vector<std::string> tables;
    for (const auto& className : ModelClassTable::journaledClassNames()) {
        tables.push_back(ModelClassTable::tableName(className));
    }
    {
        ReadOnlyDatabase a(profileDatabase(dataA, keyA));
        ReadOnlyDatabase b(profileDatabase(dataB, keyB));
        if (!a.isOpen() || !b.isOpen()) {
            result.errors.push_back("the database of profile " + profile + " on " +
                                    (!a.isOpen() ? "A" : "B") + " cannot be opened");
            return;
        }
        for (const auto& table : tables) {
            const auto rowsA = readTable(a, table);
            const auto rowsB = readTable(b, table);
            if (!rowsA || !rowsB) {
                result.errors.push_back("the table " + table + " of profile " + profile +
                                        " cannot be read");
                continue;
            }
            // The union of both sides' keys, so that a row held by just one side is visited too.
            // The set also gives the findings a fixed order.
            std::set<std::string> keys;
            for (const auto& [key, row] : *rowsA) {
                keys.insert(key);
            }
            for (const auto& [key, row] : *rowsB) {
                keys.insert(key);
            }
            for (const auto& key : keys) {
                const auto inA = rowsA->find(key);
                const auto inB = rowsB->find(key);
                if (inA == rowsA->end() || inB == rowsB->end()) {
                    const bool onA = inA != rowsA->end();
                    // The author rows of a shared profile: a device keeps none of its own user.
                    if (table == "users" && !key.empty() && key == (onA ? userOfB : userOfA)) {
                        // With user u1 on A and u2 on B, row u2 only in A and row u1 only in B are
                        // both expected and skipped; row u1 only in A is still a finding. The test
                        // for an empty key keeps a blank user id from excusing a row with a blank
                        // key.
                        continue;
                    }
                    // The empty column name marks a finding about the whole row; `report` then
                    // leaves the column out.
                    result.differences[table].push_back({profile, key, "",
                                                         onA ? "present" : "missing",
                                                         onA ? "missing" : "present"});
                    continue;
                }
                // Columns are united as well, since the two databases may differ in their columns.
                // One that a side lacks shows as "(no column)" and counts as a difference.
                std::set<std::string> columns;
                for (const auto& [column, value] : inA->second) {
                    columns.insert(column);
                }
                for (const auto& [column, value] : inB->second) {
                    columns.insert(column);
                }
                for (const auto& column : columns) {
                    if (isLocalOnly(table, column)) {
                        continue;
                    }
                    const auto valueA = inA->second.find(column);
                    const auto valueB = inB->second.find(column);
                    std::string shownA =
                        valueA == inA->second.end() ? "(no column)" : valueA->second;
                    std::string shownB =
                        valueB == inB->second.end() ? "(no column)" : valueB->second;
                    // A blank `userId` stands for the device's own user, so it is filled in before
                    // comparing. With user u1 on A, a blank there equals "u1" on B, but two blanks
                    // differ when the users do. NULL arrives as "NULL" and is not filled in.
                    if (column == "userId") {
                        if (shownA.empty()) shownA = userOfA;
                        if (shownB.empty()) shownB = userOfB;
                    }
                    if (shownA != shownB) {
                        // A table gets its entry in `differences` only with a finding, which is
                        // why `equal` can simply test whether the map is empty.
                        result.differences[table].push_back({profile, key, column, shownA, shownB});
                    }
                }
            }
        }
        const auto journalA = readJournal(a);
        const auto journalB = readJournal(b);
        if (!journalA || !journalB) {
            result.errors.push_back("the journal of profile " + profile + " cannot be read");
            return;
        }
        // Run once for each side as the maker, since either may have entries that never reached
        // the other.
        findLost(profile, "A", *journalA, *journalB, result.lostEntries);
        findLost(profile, "B", *journalB, *journalA, result.lostEntries);
    }
}

bool ProfileComparison::equal() const {
    return profilesOnlyInA.empty() && profilesOnlyInB.empty() && differences.empty() &&
           lostEntries.empty() && errors.empty();
}

std::string ProfileComparison::report() const {
    std::string text;
    for (const auto& error : errors) {
        text += "error: " + error + "\n";
    }
    for (const auto& key : profilesOnlyInA) {
        text += "profile " + key + " only in A\n";
    }
    for (const auto& key : profilesOnlyInB) {
        text += "profile " + key + " only in B\n";
    }
    // A differing value reads like "currency c1 name: A x, B y (profile p1)", a missing row like
    // "currency c1: A present, B missing (profile p1)".
    for (const auto& [table, found] : differences) {
        for (const auto& each : found) {
            text += table + " " + each.key + (each.column.empty() ? "" : " " + each.column) +
                    ": A " + each.a + ", B " + each.b + " (profile " + each.profile + ")\n";
        }
    }
    for (const auto& entry : lostEntries) {
        text += "lost: " + entry.table + " " + entry.item + " made by " + entry.madeBy + ", " +
                entry.how + " on the other (profile " + entry.profile + ")\n";
    }
    // Both lists of exceptions are printed even when nothing differs, so the reader of a report
    // sees what the comparison did not cover.
    text += "left out as each device's own:";
    for (const auto& local : localOnlyColumns()) {
        text += std::string(" ") + local.table + "." + local.column + " (" + local.reason + ");";
    }
    text += "\nnever lost, carried outside the journal:";
    for (const auto& item : itemsOutsideTheJournal()) {
        text += std::string(" ") + item.table + " " + item.item + " (" + item.reason + ");";
    }
    return text + "\n";
}

}  // namespace orv::testing
