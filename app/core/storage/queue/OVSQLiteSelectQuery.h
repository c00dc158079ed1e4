/*
 * Holds the settings of a SELECT and turns them into SQL text on request. Setters check nothing; a
 * name that cannot be a parameter shows up as an error when the text is built.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/core/storage/queue/OVSQLiteTableConditionalQueryProtocol.h"

namespace orv {

// SELECT [DISTINCT] <columns or *> FROM "t" [WHERE ("id"=?)] [LIMIT n].
class OVSQLiteSelectQuery : public OVSQLiteTableConditionalQueryProtocol {
public:
    explicit OVSQLiteSelectQuery(std::string tableName = {});

    // Can fail only with questionMarks false. The text is built anew on each call, so later
    // changes to the settings do not reach text already returned.
    fnd::Result<std::string> sqlUsingQuestionMarks(bool questionMarks) const override;

    const std::string& tableName() const override { return tableName_; }
    void setTableName(std::string tableName) override { tableName_ = std::move(tableName); }
    const std::vector<std::string>& conditionColumns() const override { return conditionColumns_; }
    // With question marks, the order given here is the order in which the values must be bound.
    void setConditionColumns(std::vector<std::string> columns) override {
        conditionColumns_ = std::move(columns);
    }
    bool isDistinct() const { return distinct_; }
    void setDistinct(bool distinct) { distinct_ = distinct; }
    // 0 (or less) for no limit.
    int32_t limit() const { return limit_; }
    void setLimit(int32_t limit) { limit_ = limit; }
    // None, like an empty list, selects "*".
    const std::optional<std::vector<std::string>>& selectionColumns() const {
        return selectionColumns_;
    }
    void setSelectionColumns(std::optional<std::vector<std::string>> columns) {
        selectionColumns_ = std::move(columns);
    }

private:
    bool distinct_ = false;
    int32_t limit_ = 0;
    std::string tableName_;
    std::vector<std::string> conditionColumns_;
    std::optional<std::vector<std::string>> selectionColumns_;
};

}  // namespace orv
