#pragma once

#include <cstdint>
#include <iosfwd>

namespace orv {

// How the income and expense report groups its rows, by the number the settings store it under
// ("ReportsGroup"). User grouping exists only while the profile is shared.
enum class ReportGrouping : int64_t {
    Category = 0,
    Payee = 1,
    Class = 2,
    User = 3,
};

// The number the settings store a grouping under.
constexpr int64_t storedValue(ReportGrouping grouping) {
    return static_cast<int64_t>(grouping);
}

// The grouping of a stored number; a number of no grouping stays as it is (the report then
// groups by nothing but the category).
constexpr ReportGrouping reportGroupingFromStored(int64_t value) {
    return static_cast<ReportGrouping>(value);
}

// Prints the number (for test messages and logs).
std::ostream& operator<<(std::ostream& out, ReportGrouping grouping);

}  // namespace orv
