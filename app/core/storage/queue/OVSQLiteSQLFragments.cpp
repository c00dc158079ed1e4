/*
 * Turns lists of column names into pieces of SQL text by handing joined() a separator and a
 * function that writes one column. Identifiers are quoted on the way, but a named parameter is the
 * raw name after a colon, so a caller has to pass its names through checkParameterNames() before
 * it asks for that form. No state is kept between calls.
 */
#include "app/core/storage/queue/OVSQLiteSQLFragments.h"

#include <algorithm>
#include <array>
#include <functional>
#include <string_view>

#include "app/core/foundation/text/OVStringUtils.h"
#include "app/core/storage/queue/OVSQLiteConnection.h"

namespace orv {
namespace {

// The separator goes in front of every element but the first, so an empty list gives empty text
// and a single column gives no separator.
std::string joined(const OVSQLiteSQLFragments::Columns& columns, std::string_view separator,
                   const std::function<std::string(const std::string&)>& transform) {
    std::string text;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (i > 0) {
            text += separator;
        }
        text += transform(columns[i]);
    }
    return text;
}

// For the column id this gives "id"=? or "id"=:id. Only the left side is quoted.
std::string assignment(const std::string& column, bool questionMarks) {
    return OVStringUtils::quotedIdentifier(column) + "=" + (questionMarks ? "?" : ":" + column);
}

bool isParameterName(std::string_view name) {
    // all_of() is true for an empty range, so without this test a bare ":" would pass as a
    // parameter.
    if (name.empty()) {
        return false;
    }
    // In order-1 the "-" is refused: ":order-1" would be read as the parameter :order minus 1.
    return std::all_of(name.begin(), name.end(), [](char c) {
        // Plain char may be signed, and a UTF-8 byte such as 0xC3 would then be negative and fail
        // the comparison with 0x80.
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x80 || byte == '_' || (byte >= '0' && byte <= '9') ||
               (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
    });
}

std::string uppercasedAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

// SQLite result code of a misused interface.
constexpr int64_t kMisuse = 21;

}  // namespace

// Only the number of columns matters here, so values must be bound in the order of the list.
std::string OVSQLiteSQLFragments::questionMarksSQL(const Columns& columns) {
    return joined(columns, ", ", [](const std::string&) { return std::string("?"); });
}

std::string OVSQLiteSQLFragments::parametersSQL(const Columns& columns) {
    return joined(columns, ", ", [](const std::string& column) { return ":" + column; });
}

std::string OVSQLiteSQLFragments::quotedIdentifiersSQL(const Columns& columns) {
    return joined(columns, ", ", [](const std::string& column) {
        return OVStringUtils::quotedIdentifier(column);
    });
}

std::string OVSQLiteSQLFragments::setsSQLUsingQuestionMarks(const Columns& columns,
                                                            bool questionMarks) {
    return joined(columns, ", ", [questionMarks](const std::string& column) {
        return assignment(column, questionMarks);
    });
}

std::string OVSQLiteSQLFragments::andConditionSQLUsingQuestionMarks(const Columns& columns,
                                                                    bool questionMarks) {
    // Without this, no columns would give "()", which is not a valid condition. The caller has to
    // leave out WHERE as well.
    if (columns.empty()) {
        return "";
    }
    return "(" +
           joined(columns, " AND ",
                  [questionMarks](const std::string& column) {
                      return assignment(column, questionMarks);
                  }) +
           ")";
}

std::string OVSQLiteSQLFragments::selectionSQLForTableName(
    const Columns& columns, const std::optional<std::string>& tableName) {
    // An empty table name counts as none; quoting it would put an empty identifier before each
    // column.
    const std::string prefix =
        tableName && !tableName->empty() ? OVStringUtils::quotedIdentifier(*tableName) + "." : "";
    if (columns.empty()) {
        return prefix + "*";
    }
    return joined(columns, ", ", [&prefix](const std::string& column) {
        return prefix + OVStringUtils::quotedIdentifier(column);
    });
}

std::string OVSQLiteSQLFragments::selectionSQL(const Columns& columns) {
    return selectionSQLForTableName(columns, std::nullopt);
}

fnd::Status OVSQLiteSQLFragments::checkParameterNames(const Columns& columns) {
    for (const std::string& column : columns) {
        if (!isParameterName(column)) {
            return OVSQLiteConnection::errorWithCode(
                kMisuse, "The column name '" + column + "' cannot be a parameter name");
        }
    }
    return fnd::Status::success();
}

// The word enters the statement unquoted, so only the five listed ones are let through. The
// comparison uses an uppercased copy: "replace" matches REPLACE and returns "OR replace".
fnd::Result<std::string> OVSQLiteSQLFragments::conflictClauseSQL(const std::string& onConflict) {
    if (onConflict.empty()) {
        return std::string();
    }
    static constexpr std::array<std::string_view, 5> kResolutions = {"ROLLBACK", "ABORT", "FAIL",
                                                                     "IGNORE", "REPLACE"};
    const std::string resolution = uppercasedAscii(onConflict);
    if (std::find(kResolutions.begin(), kResolutions.end(), resolution) == kResolutions.end()) {
        return OVSQLiteConnection::errorWithCode(
            kMisuse, "'" + onConflict + "' is not a conflict resolution");
    }
    return "OR " + onConflict;
}

}  // namespace orv
