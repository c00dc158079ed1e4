#pragma once

// Dates as the oldest profile databases stored them: texts written by the date description,
// "yyyy-MM-dd HH:mm:ss ZZ" (25 characters), or in the 12-hour form "yyyy-MM-dd hh:mm:ss a ZZ"
// (28 characters). The migrations turn them into whole seconds since 1970 in SQL, with no
// statement per row.

#include <string>

namespace orv::migration {

// The text of an SQL expression over the date-text column `column` giving its instant as whole
// seconds since 1970-01-01 00:00:00 UTC: the clock time of the first 19 characters, read in
// the offset the text ends with. In the 12-hour form the AM/PM marker counts (12 AM is
// midnight, 12 PM noon). A text of any other length gives NULL; with `allowNull`, an empty or
// NULL column gives 0 instead. `column` is a column name of the migration's own, never input.
std::string queryConvertDateToDouble(const std::string& column, bool allowNull);

}  // namespace orv::migration
