/*
 * Writes the UPDATE text from the query's settings. Every check comes before the first piece of
 * SQL, so a caller gets a whole statement or an error.
 */
#include "app/core/storage/queue/OVSQLiteUpdateQuery.h"

#include "app/core/foundation/text/OVStringUtils.h"
#include "app/core/storage/queue/OVSQLiteConnection.h"
#include "app/core/storage/queue/OVSQLiteSQLFragments.h"

namespace orv {

OVSQLiteUpdateQuery::OVSQLiteUpdateQuery(std::string tableName)
    : tableName_(std::move(tableName)) {}

fnd::Result<std::string> OVSQLiteUpdateQuery::sqlUsingQuestionMarks(bool questionMarks) const {
    if (conditionColumns_.empty() && !affectsAllRows_) {
        return OVSQLiteConnection::errorWithCode(
            21, "An UPDATE of " + OVStringUtils::quotedIdentifier(tableName_) +
                    " without conditions must be set to affect all rows");
    }
    auto conflict = OVSQLiteSQLFragments::conflictClauseSQL(onConflict_);
    if (!conflict) {
        return conflict.error();
    }
    // Named placeholders are made from column names, so the names must qualify as parameters; "?"
    // carries no name and skips this.
    if (!questionMarks) {
        for (const auto* columns : {&updatedColumns_, &conditionColumns_}) {
            if (auto checked = OVSQLiteSQLFragments::checkParameterNames(*columns); !checked) {
                return checked.error();
            }
        }
    }
    std::string sql = "UPDATE";
    // An empty clause is no error: it means no OR part.
    if (!conflict->empty()) {
        sql += " " + *conflict;
    }
    sql += " " + OVStringUtils::quotedIdentifier(tableName_);
    // Positional arguments follow the text: updated columns first, then conditions. Updating `a`
    // and `b` by `id` takes a, b, id.
    sql +=
        " SET " + OVSQLiteSQLFragments::setsSQLUsingQuestionMarks(updatedColumns_, questionMarks);
    if (!conditionColumns_.empty()) {
        sql += " WHERE " + OVSQLiteSQLFragments::andConditionSQLUsingQuestionMarks(
                               conditionColumns_, questionMarks);
    }
    return sql;
}

}  // namespace orv
