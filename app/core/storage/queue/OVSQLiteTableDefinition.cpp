/*
 * Keeps a table's columns in the order they were added and derives the name lists and the CREATE
 * TABLE text from them. Null columns are dropped on the way in, so the loops dereference the
 * pointers without a check. Nothing is cached: a column added later is in the next list or
 * statement asked for.
 */
#include "app/core/storage/queue/OVSQLiteTableDefinition.h"

#include <cstdio>

#include "app/core/foundation/text/OVStringUtils.h"
#include "app/core/storage/queue/OVSQLiteSQLFragments.h"

namespace orv {

OVSQLiteTableDefinition::OVSQLiteTableDefinition(std::string name) : name_(std::move(name)) {}

void OVSQLiteTableDefinition::addColumn(std::shared_ptr<OVSQLiteColumnDefinition> column) {
    if (column) {
        columnsStorage_.push_back(std::move(column));
    }
}

std::vector<std::string> OVSQLiteTableDefinition::columnNames() const {
    std::vector<std::string> names;
    for (const auto& column : columnsStorage_) {
        names.push_back(column->name());
    }
    return names;
}

std::vector<std::string> OVSQLiteTableDefinition::primaryKeyColumnNames() const {
    std::vector<std::string> names;
    for (const auto& column : columnsStorage_) {
        if (column->isPrimaryKey()) {
            names.push_back(column->name());
        }
    }
    return names;
}

std::vector<std::string> OVSQLiteTableDefinition::columnNamesWithoutPrimaryKeyColumns() const {
    std::vector<std::string> names;
    for (const auto& column : columnsStorage_) {
        if (!column->isPrimaryKey()) {
            names.push_back(column->name());
        }
    }
    return names;
}

std::shared_ptr<OVSQLiteColumnDefinition> OVSQLiteTableDefinition::columnNamed(
    const std::string& name) const {
    // Compares letter case too; the first match in column order wins.
    for (const auto& column : columnsStorage_) {
        if (column->name() == name) {
            return column;
        }
    }
    return nullptr;
}

std::optional<std::string> OVSQLiteTableDefinition::createTableIfNotExistsSql() const {
    if (columnsStorage_.empty()) {
        return std::nullopt;
    }
    // Every column ends with a comma, the last one too, because the key clause follows: `id` as
    // key and `v` give two column texts, then PRIMARY KEY ("id").
    std::string clauses;
    for (const auto& column : columnsStorage_) {
        clauses += column->sqlString() + ", ";
    }
    // The key's names are quoted like every other identifier, so that any
    // column name works here too.
    clauses +=
        "PRIMARY KEY (" + OVSQLiteSQLFragments::quotedIdentifiersSQL(primaryKeyColumnNames()) + ")";
    return "CREATE TABLE IF NOT EXISTS " + OVStringUtils::quotedIdentifier(name_) + " (" + clauses +
           ")";
}

std::string OVSQLiteTableDefinition::description() const {
    // The fixed text takes 27 characters, which leaves room for the pointer; snprintf would cut a
    // longer text and still terminate it.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "<OVSQLiteTableDefinition: %p>",
                  static_cast<const void*>(this));
    return buffer;
}

std::string OVSQLiteTableDefinition::debugDescription() const {
    std::string columns;
    for (const auto& column : columnsStorage_) {
        columns += (columns.empty() ? "" : ", ") + column->debugDescription();
    }
    return description() + " name: " + name_ + ", columns: (" + columns + ")";
}

}  // namespace orv
