#pragma once

#include <string>

#include "platform/foundation/Result.h"

namespace orv {

// A statement on one table, written as SQL text for OVSQLiteConnection.
//
// The same table, columns and options always give the same text, so the
// connection's statement cache reuses the prepared statement. The text holds
// placeholders, never values: positional "?" or named ":<column>".
class OVSQLiteTableQueryProtocol {
public:
    virtual ~OVSQLiteTableQueryProtocol() = default;

    // The statement with "?" placeholders when `questionMarks`, else with
    // named ones; an error when the query's settings cannot make a safe
    // statement.
    virtual fnd::Result<std::string> sqlUsingQuestionMarks(bool questionMarks) const = 0;
    fnd::Result<std::string> sql() const { return sqlUsingQuestionMarks(false); }

    virtual const std::string& tableName() const = 0;
    virtual void setTableName(std::string tableName) = 0;
};

}  // namespace orv
