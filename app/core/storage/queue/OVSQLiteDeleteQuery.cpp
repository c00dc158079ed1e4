/*
 * Builds the DELETE text for one table from column names; values stay placeholders to be bound
 * later. Both checks come before any text is put together, so a caller gets a whole statement or
 * an error.
 */
#include "app/core/storage/queue/OVSQLiteDeleteQuery.h"

#include "app/core/foundation/text/OVStringUtils.h"
#include "app/core/storage/queue/OVSQLiteConnection.h"
#include "app/core/storage/queue/OVSQLiteSQLFragments.h"

namespace orv {

OVSQLiteDeleteQuery::OVSQLiteDeleteQuery(std::string tableName)
    : tableName_(std::move(tableName)) {}

fnd::Result<std::string> OVSQLiteDeleteQuery::sqlUsingQuestionMarks(bool questionMarks) const {
    if (conditionColumns_.empty() && !affectsAllRows_) {
        return OVSQLiteConnection::errorWithCode(
            21, "A DELETE from " + OVStringUtils::quotedIdentifier(tableName_) +
                    " without conditions must be set to affect all rows");
    }
    // Only the named form puts column names outside quotes, as in :id, so only it limits their
    // characters.
    if (!questionMarks) {
        if (auto checked = OVSQLiteSQLFragments::checkParameterNames(conditionColumns_); !checked) {
            return checked.error();
        }
    }
    std::string sql = "DELETE FROM " + OVStringUtils::quotedIdentifier(tableName_);
    // Empty here only when affectsAllRows_ is set.
    if (!conditionColumns_.empty()) {
        sql += " WHERE " + OVSQLiteSQLFragments::andConditionSQLUsingQuestionMarks(
                               conditionColumns_, questionMarks);
    }
    return sql;
}

}  // namespace orv
