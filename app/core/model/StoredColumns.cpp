/*
 * Turns a record class's field declarations into one fixed column list and uses it for both
 * writing and reading rows. The constructor gathers the stored fields, finds the key column,
 * appends the computed columns and builds the INSERT and UPDATE texts. Field list, readers, names,
 * bound values and row positions all share one index order, fields first and computed columns
 * after them, and most methods here depend on that. Mistakes in a declaration or in the values
 * given for a write stop the program with a message, while a column missing from a statement reads
 * as a neutral value.
 */
#include "app/core/model/StoredColumns.h"

#include "app/core/model/StoredColumnTraits.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace orv {
namespace stored_columns {

// The largest size_t, which no real index reaches. With no key column, a test such as i !=
// keyIndex_ therefore holds for every column.
constexpr size_t kNone = static_cast<size_t>(-1);

// Does not return, so callers go on without handling the failed case.
[[noreturn]] void fault(const std::string& table, const std::string& what) {
    std::fprintf(stderr, "Stored columns of \"%s\": %s\n", table.c_str(), what.c_str());
    std::abort();
}

std::string quoted(const std::string& column) {
    return "`" + column + "`";
}

// The fields of the class and its bases that have a column, less those the class leaves out.
std::vector<const ModelLevel::Field*> storedFields(const fnd::ClassInfo* info,
                                                   const std::string& table) {
    // Must come before facts() is read below, which would otherwise go through a null pointer.
    if (info == nullptr || info->extensionAs<ModelLevel>() == nullptr) {
        fault(table, "the record class is not declared (declareModelClass)");
    }
    const std::vector<std::string>& without =
        info->extensionAs<ModelLevel>()->facts().columnsWithout;
    std::vector<const ModelLevel::Field*> fields;
    for (const ModelLevel::Level& level : ModelLevel::levelsOf(info)) {
        for (const ModelLevel::Field* field : level.level->fields()) {
            // The left-out list is matched against the field's name, not its columnName(), which
            // may differ.
            if (field->decl.storedColumn &&
                std::find(without.begin(), without.end(), field->name) == without.end()) {
                fields.push_back(field);
            }
        }
    }
    return fields;
}

std::vector<std::string> columnNames(const std::vector<const ModelLevel::Field*>& fields,
                                     std::vector<std::string> computed, const std::string& table) {
    std::vector<std::string> names;
    for (const ModelLevel::Field* field : fields) {
        names.push_back(field->columnName());
    }
    names.insert(names.end(), std::make_move_iterator(computed.begin()),
                 std::make_move_iterator(computed.end()));
    // Each name is compared with those after it, so fields and computed columns are checked
    // against each other too: "a", "b", "a" stops at the first "a". Look-ups by name rely on this,
    // as a repeated name would only ever reach its last place.
    for (size_t i = 0; i < names.size(); ++i) {
        if (std::find(names.begin() + static_cast<std::ptrdiff_t>(i) + 1, names.end(), names[i]) !=
            names.end()) {
            fault(table, "column \"" + names[i] + "\" is declared twice");
        }
    }
    return names;
}

std::vector<ModelLevel::ColumnReader> readersOf(
    const std::vector<const ModelLevel::Field*>& fields) {
    std::vector<ModelLevel::ColumnReader> readers;
    readers.reserve(fields.size());
    for (const ModelLevel::Field* field : fields) {
        readers.push_back(field->readColumn);
    }
    return readers;
}

// The index found among the fields is also valid in the full name list and in the row values,
// because computed columns are added only after the fields.
size_t keyIndexOf(const std::vector<const ModelLevel::Field*>& fields, const std::string& table) {
    size_t key = kNone;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (!fields[i]->decl.rowKeyColumn) {
            continue;
        }
        if (key != kNone) {
            fault(table, "more than one key column");
        }
        key = i;
    }
    return key;
}

}  // namespace stored_columns

namespace sc = stored_columns;

// Members are initialised in the order the class declares them, and that order matters: table_
// comes first because the checks name it in their messages, and fields_ comes before the readers,
// key index and names made from it.
StoredColumns::StoredColumns(const fnd::ClassInfo* info, std::string table,
                             std::vector<std::string> computed,
                             std::function<std::vector<fnd::Value>(const fnd::Object&)> values)
    : table_(std::move(table)),
      fields_(sc::storedFields(info, table_)),
      readers_(sc::readersOf(fields_)),
      keyIndex_(sc::keyIndexOf(fields_, table_)),
      names_(sc::columnNames(fields_, std::move(computed), table_)),
      computedValues_(std::move(values)) {
    // More names than fields means that there are computed columns, and these need a function to
    // supply their values.
    if (names_.names().size() > fields_.size() && !computedValues_) {
        sc::fault(table_, "computed columns without their values");
    }
    std::string columns;
    std::string marks;
    std::string assignments;
    for (size_t i = 0; i < names().size(); ++i) {
        columns += (i == 0 ? "" : ", ") + sc::quoted(names()[i]);
        marks += i == 0 ? "?" : ", ?";
        // The key is left out of SET and goes into WHERE. For columns id (the key), a and b, the
        // marks are "?, ?, ?" and the assignments "`a` = ?, `b` = ?". The comma depends on the
        // text so far, not on i, because the key may be the first column.
        if (i != keyIndex_) {
            assignments += (assignments.empty() ? "" : ", ") + sc::quoted(names()[i]) + " = ?";
        }
    }
    insertSql_ = "INSERT INTO " + sc::quoted(table_) + " (" + columns + ") VALUES (" + marks + ")";
    // Without a key column the UPDATE text stays empty, and updateValues stops the program.
    if (keyIndex_ != sc::kNone) {
        updateSql_ = "UPDATE " + sc::quoted(table_) + " SET " + assignments + " WHERE " +
                     sc::quoted(names()[keyIndex_]) + " = ?";
    }
}

const std::string& StoredColumns::keyColumn() const {
    // Static, so that the reference returned for a missing key column stays valid after the call.
    static const std::string none;
    return keyIndex_ == sc::kNone ? none : names()[keyIndex_];
}

size_t StoredColumns::indexOf(std::string_view column) const {
    // From the end: the columns looked up by name are mostly the computed ones, which come last.
    const std::vector<std::string>& all = names();
    for (size_t i = all.size(); i > 0; --i) {
        if (all[i - 1] == column) {
            return i - 1;
        }
    }
    return sc::kNone;
}

std::vector<fnd::Value> StoredColumns::rowValues(const fnd::Object& record,
                                                 const Overrides& given) const {
    std::vector<fnd::Value> values;
    values.reserve(names().size());
    for (const ModelLevel::Field* field : fields_) {
        values.push_back(field->columnValue(record));
    }
    if (computedValues_) {
        std::vector<fnd::Value> computed = computedValues_(record);
        // One value too few or too many would shift the values against the marks of the statement,
        // so the counts must match exactly.
        if (computed.size() != names().size() - fields_.size()) {
            sc::fault(table_, "the computed values do not match the computed columns");
        }
        values.insert(values.end(), std::make_move_iterator(computed.begin()),
                      std::make_move_iterator(computed.end()));
    }
    // Applied last, so a given value replaces a field's or a computed one. If a column is given
    // twice, the later value stays.
    for (const auto& [column, value] : given) {
        const size_t index = indexOf(column);
        if (index == sc::kNone) {
            sc::fault(table_, "no column \"" + column + "\" to give a value for");
        }
        values[index] = value;
    }
    return values;
}

std::vector<fnd::Value> StoredColumns::insertValues(const fnd::Object& record,
                                                    const Overrides& given) const {
    return rowValues(record, given);
}

std::vector<fnd::Value> StoredColumns::updateValues(const fnd::Object& record,
                                                    const Overrides& given) const {
    if (keyIndex_ == sc::kNone) {
        sc::fault(table_, "an update needs a key column (keyColumn())");
    }
    std::vector<fnd::Value> values = rowValues(record, given);
    // The key moves to the end to meet the WHERE mark. With id as the key, the values (7, x, y)
    // for (id, a, b) become (x, y, 7). A key value given as an override therefore selects the row
    // to update and does not rename it.
    fnd::Value key = std::move(values[keyIndex_]);
    values.erase(values.begin() + static_cast<std::ptrdiff_t>(keyIndex_));
    values.push_back(std::move(key));
    return values;
}

void StoredColumns::read(fnd::Object& record, const StatementRow& row) const {
    const std::vector<int>& positions = row.positions(names_);
    // Positions cover every name, but the loop ends with the readers, so computed columns are left
    // for the logic to read.
    for (size_t i = 0; i < readers_.size(); ++i) {
        readers_[i].read(readers_[i], record, row, positions[i]);
    }
}

void StoredColumns::readAllButKey(fnd::Object& record, const StatementRow& row) const {
    const std::vector<int>& positions = row.positions(names_);
    for (size_t i = 0; i < readers_.size(); ++i) {
        // Without a key column nothing is skipped, and this reads the same columns as read().
        if (i != keyIndex_) {
            readers_[i].read(readers_[i], record, row, positions[i]);
        }
    }
}

void StoredColumns::read(fnd::Object& record, const StatementPtr& statement) const {
    const std::vector<int> positions = statementColumnPositions(statement, names_);
    for (size_t i = 0; i < fields_.size(); ++i) {
        fields_[i]->readColumnAlone(record, statement, positions[i]);
    }
}

int StoredColumns::position(const StatementRow& row, std::string_view column) const {
    const size_t index = indexOf(column);
    // A name outside this list and a listed column that the statement lacks both give -1.
    return index == sc::kNone ? -1 : row.positions(names_)[index];
}

int StoredColumns::position(const StatementPtr& statement, std::string_view column) const {
    const size_t index = indexOf(column);
    return index == sc::kNone ? -1 : statementColumnPositions(statement, names_)[index];
}

std::string StoredColumns::key(const StatementRow& row) const {
    return keyIndex_ == sc::kNone ? std::string() : row.string(row.positions(names_)[keyIndex_]);
}

std::string StoredColumns::key(const StatementPtr& statement) const {
    std::string found;
    // The start value set above is what comes back if the callback does not run; the readers below
    // work the same way.
    statementReadRow(statement, [&](const StatementRow& row) { found = key(row); });
    return found;
}

std::string StoredColumns::text(const StatementPtr& statement, std::string_view column) const {
    std::string found;
    statementReadRow(statement,
                     [&](const StatementRow& row) { found = row.string(position(row, column)); });
    return found;
}

int32_t StoredColumns::int32(const StatementPtr& statement, std::string_view column) const {
    int32_t found = 0;
    statementReadRow(statement,
                     [&](const StatementRow& row) { found = row.int32(position(row, column)); });
    return found;
}

double StoredColumns::real(const StatementPtr& statement, std::string_view column) const {
    double found = 0;
    statementReadRow(statement,
                     [&](const StatementRow& row) { found = row.real(position(row, column)); });
    return found;
}

std::optional<fnd::Date> StoredColumns::date(const StatementPtr& statement,
                                             std::string_view column) const {
    std::optional<fnd::Date> found;
    statementReadRow(statement, [&](const StatementRow& row) {
        found =
            StoredColumnTraits<std::optional<fnd::Date>>::read(row, position(row, column), false);
    });
    return found;
}

bool StoredColumns::isNull(const StatementPtr& statement, std::string_view column) const {
    // Starts as true, so a row that is not read counts as NULL.
    bool found = true;
    statementReadRow(statement,
                     [&](const StatementRow& row) { found = row.isNull(position(row, column)); });
    return found;
}

}  // namespace orv
