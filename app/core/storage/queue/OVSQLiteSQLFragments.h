#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Result.h"

namespace orv {

// SQL fragments from lists of column names, shared by the query builders.
//
// Identifiers are written in double quotes (embedded quotes doubled), so any
// name is safe there. A named parameter is ":" followed by the name as given:
// only names that checkParameterNames() accepts can be written that way.
class OVSQLiteSQLFragments {
public:
    OVSQLiteSQLFragments() = delete;

    using Columns = std::vector<std::string>;

    // "?, ?, ?"
    static std::string questionMarksSQL(const Columns& columns);
    // ":a, :b"
    static std::string parametersSQL(const Columns& columns);
    // "\"a\", \"b\""
    static std::string quotedIdentifiersSQL(const Columns& columns);
    // "\"a\"=?, \"b\"=?" or "\"a\"=:a, \"b\"=:b"
    static std::string setsSQLUsingQuestionMarks(const Columns& columns, bool questionMarks);
    // "(\"a\"=? AND \"b\"=?)", or "" for no columns.
    static std::string andConditionSQLUsingQuestionMarks(const Columns& columns,
                                                         bool questionMarks);
    // "\"t\".\"a\", \"t\".\"b\"" with a non-empty table name, else "\"a\", \"b\"";
    // no columns select "*" (of the table when named).
    static std::string selectionSQLForTableName(const Columns& columns,
                                                const std::optional<std::string>& tableName);
    static std::string selectionSQL(const Columns& columns);

    // Succeeds when every name can follow ":" as a parameter name (letters,
    // digits, "_" and non-ASCII characters); anything else could end the
    // parameter early and put the rest of the name into the statement.
    static fnd::Status checkParameterNames(const Columns& columns);
    // "OR <resolution>" for one of ROLLBACK, ABORT, FAIL, IGNORE, REPLACE (any
    // letter case, written as given); "" for none; an error for anything else.
    static fnd::Result<std::string> conflictClauseSQL(const std::string& onConflict);
};

}  // namespace orv
