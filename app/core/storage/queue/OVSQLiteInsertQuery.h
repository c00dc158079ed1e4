#pragma once

#include <string>
#include <vector>

#include "app/core/storage/queue/OVSQLiteTableQueryProtocol.h"

namespace orv {

// INSERT [OR <onConflict>] INTO "t" ("a", "b") VALUES (?, ?) or (:a, :b).
class OVSQLiteInsertQuery : public OVSQLiteTableQueryProtocol {
public:
    explicit OVSQLiteInsertQuery(std::string tableName = {});

    fnd::Result<std::string> sqlUsingQuestionMarks(bool questionMarks) const override;

    const std::string& tableName() const override { return tableName_; }
    void setTableName(std::string tableName) override { tableName_ = std::move(tableName); }
    // A conflict resolution such as "REPLACE"; empty for none.
    const std::string& onConflict() const { return onConflict_; }
    void setOnConflict(std::string onConflict) { onConflict_ = std::move(onConflict); }
    const std::vector<std::string>& insertedColumns() const { return insertedColumns_; }
    void setInsertedColumns(std::vector<std::string> columns) {
        insertedColumns_ = std::move(columns);
    }

private:
    std::string tableName_;
    std::string onConflict_;
    std::vector<std::string> insertedColumns_;
};

}  // namespace orv
