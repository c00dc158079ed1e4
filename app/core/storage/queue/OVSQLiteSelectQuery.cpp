/*
 * Assembles the SELECT text clause by clause from the stored settings, leaving out the clauses
 * that are not set.
 */
#include "app/core/storage/queue/OVSQLiteSelectQuery.h"

#include "app/core/foundation/text/OVStringUtils.h"
#include "app/core/storage/queue/OVSQLiteSQLFragments.h"

namespace orv {

OVSQLiteSelectQuery::OVSQLiteSelectQuery(std::string tableName)
    : tableName_(std::move(tableName)) {}

fnd::Result<std::string> OVSQLiteSelectQuery::sqlUsingQuestionMarks(bool questionMarks) const {
    if (!questionMarks) {
        // Needed only for named parameters, the one place where a column name is written unquoted.
        if (auto checked = OVSQLiteSQLFragments::checkParameterNames(conditionColumns_); !checked) {
            return checked.error();
        }
    }
    std::string sql = distinct_ ? "SELECT DISTINCT " : "SELECT ";
    sql += selectionColumns_ ? OVSQLiteSQLFragments::selectionSQL(*selectionColumns_) : "*";
    sql += " FROM " + OVStringUtils::quotedIdentifier(tableName_);
    // The condition text is empty for no columns, so WHERE must go with it.
    if (!conditionColumns_.empty()) {
        sql += " WHERE " + OVSQLiteSQLFragments::andConditionSQLUsingQuestionMarks(
                               conditionColumns_, questionMarks);
    }
    // Zero and negative limits add no clause.
    if (limit_ > 0) {
        sql += " LIMIT " + std::to_string(limit_);
    }
    return sql;
}

}  // namespace orv
