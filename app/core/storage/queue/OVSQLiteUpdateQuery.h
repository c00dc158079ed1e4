#pragma once

#include <string>
#include <vector>

#include "app/core/storage/queue/OVSQLiteTableConditionalQueryProtocol.h"

namespace orv {

// UPDATE [OR <onConflict>] "t" SET "a"=?, "b"=? [WHERE ("id"=?)].
//
// Without condition columns the statement changes every row, so it is built
// only when `affectsAllRows` is set; otherwise the text is an error.
class OVSQLiteUpdateQuery : public OVSQLiteTableConditionalQueryProtocol {
public:
    explicit OVSQLiteUpdateQuery(std::string tableName = {});

    fnd::Result<std::string> sqlUsingQuestionMarks(bool questionMarks) const override;

    const std::string& tableName() const override { return tableName_; }
    void setTableName(std::string tableName) override { tableName_ = std::move(tableName); }
    const std::vector<std::string>& conditionColumns() const override { return conditionColumns_; }
    void setConditionColumns(std::vector<std::string> columns) override {
        conditionColumns_ = std::move(columns);
    }
    const std::string& onConflict() const { return onConflict_; }
    void setOnConflict(std::string onConflict) { onConflict_ = std::move(onConflict); }
    const std::vector<std::string>& updatedColumns() const { return updatedColumns_; }
    void setUpdatedColumns(std::vector<std::string> columns) {
        updatedColumns_ = std::move(columns);
    }
    bool affectsAllRows() const { return affectsAllRows_; }
    void setAffectsAllRows(bool affectsAllRows) { affectsAllRows_ = affectsAllRows; }

private:
    std::string tableName_;
    std::vector<std::string> conditionColumns_;
    std::string onConflict_;
    std::vector<std::string> updatedColumns_;
    bool affectsAllRows_ = false;
};

}  // namespace orv
