/*
 * Builds the INSERT text for one table, with placeholders instead of values. The conflict word
 * and, for named parameters, the column names are checked before any text is written.
 */
#include "app/core/storage/queue/OVSQLiteInsertQuery.h"

#include "app/core/foundation/text/OVStringUtils.h"
#include "app/core/storage/queue/OVSQLiteSQLFragments.h"

namespace orv {

OVSQLiteInsertQuery::OVSQLiteInsertQuery(std::string tableName)
    : tableName_(std::move(tableName)) {}

fnd::Result<std::string> OVSQLiteInsertQuery::sqlUsingQuestionMarks(bool questionMarks) const {
    // Checked in both forms, because the word enters the statement unquoted.
    auto conflict = OVSQLiteSQLFragments::conflictClauseSQL(onConflict_);
    if (!conflict) {
        return conflict.error();
    }
    if (!questionMarks) {
        if (auto checked = OVSQLiteSQLFragments::checkParameterNames(insertedColumns_); !checked) {
            return checked.error();
        }
    }
    std::string sql = "INSERT";
    if (!conflict->empty()) {
        sql += " " + *conflict;
    }
    sql += " INTO " + OVStringUtils::quotedIdentifier(tableName_);
    sql += " (" + OVSQLiteSQLFragments::quotedIdentifiersSQL(insertedColumns_) + ")";
    // Placeholders come from the same list as the columns, so their number and order match.
    sql += " VALUES (" +
           (questionMarks ? OVSQLiteSQLFragments::questionMarksSQL(insertedColumns_)
                          : OVSQLiteSQLFragments::parametersSQL(insertedColumns_)) +
           ")";
    return sql;
}

}  // namespace orv
