#pragma once

#include <string>
#include <vector>

#include "app/core/storage/queue/OVSQLiteTableConditionalQueryProtocol.h"

namespace orv {

// DELETE FROM "t" [WHERE ("id"=?)].
//
// Without condition columns the statement removes every row, so it is built
// only when `affectsAllRows` is set; otherwise the text is an error.
class OVSQLiteDeleteQuery : public OVSQLiteTableConditionalQueryProtocol {
public:
    explicit OVSQLiteDeleteQuery(std::string tableName = {});

    fnd::Result<std::string> sqlUsingQuestionMarks(bool questionMarks) const override;

    const std::string& tableName() const override { return tableName_; }
    void setTableName(std::string tableName) override { tableName_ = std::move(tableName); }
    const std::vector<std::string>& conditionColumns() const override { return conditionColumns_; }
    void setConditionColumns(std::vector<std::string> columns) override {
        conditionColumns_ = std::move(columns);
    }
    bool affectsAllRows() const { return affectsAllRows_; }
    void setAffectsAllRows(bool affectsAllRows) { affectsAllRows_ = affectsAllRows; }

private:
    std::string tableName_;
    std::vector<std::string> conditionColumns_;
    bool affectsAllRows_ = false;
};

}  // namespace orv
