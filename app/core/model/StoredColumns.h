#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/core/model/ModelLevel.h"
#include "app/core/storage/Statement.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"

namespace orv {

// The row of a record class in its table, made from the class's field declarations
// (FieldDeclaration::column): the column list, the INSERT and UPDATE statements, the values
// they bind (in the statements' order, every value bound) and the reading of a row by column
// name. A logic makes one for its class once and keeps it.
//
// Columns that no field holds, or whose value the logic works out (a record looked up by its
// key, a figure the logic computes), are the logic's own: it names them as computed columns,
// gives their values for writing and reads them by name itself.
class StoredColumns {
public:
    // Columns the logic reads itself, and a function giving their values in the order of the
    // names (the values of an update; an insert may give others, see Overrides).
    template <typename T>
    struct Computed {
        std::vector<std::string> names;
        std::function<std::vector<fnd::Value>(const T&)> values;
    };
    // Values given for one write in place of the ones the record gives, by column name.
    using Overrides = std::vector<std::pair<std::string, fnd::Value>>;

    // The columns of T's declared fields in declaration order (its bases' first), less the
    // inherited ones T's declaration leaves out (ModelClassFacts::columnsWithout), then the
    // computed ones. T must be declared (declareModelClass); stops the program otherwise.
    template <typename T>
    static StoredColumns of(std::string table, Computed<T> computed = {}) {
        std::function<std::vector<fnd::Value>(const fnd::Object&)> values;
        if (computed.values) {
            values = [made = std::move(computed.values)](const fnd::Object& record) {
                return made(static_cast<const T&>(record));
            };
        }
        return StoredColumns(fnd::ClassRegistry::shared().classOf<T>(), std::move(table),
                             std::move(computed.names), std::move(values));
    }

    // The columns of the declared fields of a class known by its registration alone.
    static StoredColumns of(const fnd::ClassInfo& info, std::string table) {
        return StoredColumns(&info, std::move(table), {}, {});
    }

    const std::string& table() const { return table_; }
    // Every column: the fields' ones, then the computed ones.
    const std::vector<std::string>& names() const { return names_.names(); }
    // The column that names the row (FieldDeclaration::keyColumn); empty when none.
    const std::string& keyColumn() const;

    // "INSERT INTO `table` (`a`, `b`, ...) VALUES (?, ?, ...)" over every column.
    const std::string& insertSql() const { return insertSql_; }
    // "UPDATE `table` SET `b` = ?, ... WHERE `key` = ?": every column but the key.
    const std::string& updateSql() const { return updateSql_; }
    // The values of the record's row in the order of insertSql / updateSql.
    std::vector<fnd::Value> insertValues(const fnd::Object& record,
                                         const Overrides& given = {}) const;
    std::vector<fnd::Value> updateValues(const fnd::Object& record,
                                         const Overrides& given = {}) const;

    // Reads every field column of the statement's current row into the record, each column
    // found by its name (a column the statement does not answer reads as NULL). Inside
    // statementReadRow, where the caller holds the connection lock throughout:
    void read(fnd::Object& record, const StatementRow& row) const;
    // With the statement functions, one hold of the lock a column, the fields set outside it:
    void read(fnd::Object& record, const StatementPtr& statement) const;
    // Inside statementReadRow, every field column but the key, into a record whose key the
    // caller has set from the row (a record made for a row after a look-up by its key).
    void readAllButKey(fnd::Object& record, const StatementRow& row) const;

    // Where a column of this list is in the row, -1 when the statement does not answer it.
    int position(const StatementRow& row, std::string_view column) const;
    int position(const StatementPtr& statement, std::string_view column) const;
    // The key column's text ("" when the statement does not answer it).
    std::string key(const StatementRow& row) const;
    std::string key(const StatementPtr& statement) const;

    // A column of the statement's current row by name, for the columns a logic reads itself;
    // each with one hold of the connection lock, neutral for a column the statement lacks.
    std::string text(const StatementPtr& statement, std::string_view column) const;
    int32_t int32(const StatementPtr& statement, std::string_view column) const;
    double real(const StatementPtr& statement, std::string_view column) const;
    // Whole seconds, 0 for none.
    std::optional<fnd::Date> date(const StatementPtr& statement, std::string_view column) const;
    bool isNull(const StatementPtr& statement, std::string_view column) const;

private:
    StoredColumns(const fnd::ClassInfo* info, std::string table, std::vector<std::string> computed,
                  std::function<std::vector<fnd::Value>(const fnd::Object&)> computedValues);

    size_t indexOf(std::string_view column) const;
    std::vector<fnd::Value> rowValues(const fnd::Object& record, const Overrides& given) const;

    std::string table_;
    // The stored fields, in the order of the first names, and their row readers side by side.
    std::vector<const ModelLevel::Field*> fields_;
    std::vector<ModelLevel::ColumnReader> readers_;
    size_t keyIndex_;
    ColumnNames names_;
    std::function<std::vector<fnd::Value>(const fnd::Object&)> computedValues_;
    std::string insertSql_;
    std::string updateSql_;
};

}  // namespace orv
