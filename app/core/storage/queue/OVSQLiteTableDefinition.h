#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/storage/queue/OVSQLiteColumnDefinition.h"

namespace orv {

// A table's name and its columns in order; gives the CREATE TABLE IF NOT
// EXISTS statement and the column lists the query builders take.
class OVSQLiteTableDefinition {
public:
    explicit OVSQLiteTableDefinition(std::string name);

    const std::string& name() const { return name_; }
    void addColumn(std::shared_ptr<OVSQLiteColumnDefinition> column);

    std::vector<std::shared_ptr<OVSQLiteColumnDefinition>> columns() const {
        return columnsStorage_;
    }
    std::vector<std::string> columnNames() const;
    std::vector<std::string> primaryKeyColumnNames() const;
    std::vector<std::string> columnNamesWithoutPrimaryKeyColumns() const;
    // The column of exactly this name, or none: the check for a column name
    // that comes from data before it goes into a statement.
    std::shared_ptr<OVSQLiteColumnDefinition> columnNamed(const std::string& name) const;

    // None for a table without columns. The PRIMARY KEY clause is always
    // written, so a table needs at least one primary-key column; without one
    // SQLite rejects the statement.
    std::optional<std::string> createTableIfNotExistsSql() const;
    std::string description() const;
    std::string debugDescription() const;

private:
    std::string name_;
    std::vector<std::shared_ptr<OVSQLiteColumnDefinition>> columnsStorage_;
};

}  // namespace orv
