#pragma once

#include <cstdint>
#include <iosfwd>

namespace orv {

// The reports, each by the number it has always had: the filters' settings keys, the analytics'
// names and the help texts are chosen by it, so the values never change. None (0) is no report:
// a statement's value lists use it. 2 and 7 are never offered by the Reports tab.
enum class ReportType : int64_t {
    None = 0,
    IncomeExpense = 1,
    PlanFact = 2,
    AssetsLiabilities = 3,
    CashFlow = 4,
    FutureBalance = 5,
    Transactions = 6,
    PieChart = 7,
    NetWorth = 8,
    PlannedTransactions = 9,
    DebtBalance = 10,
};

// The number of a report type, for where it is written or compared as a number (analytics,
// tables indexed by it).
constexpr int64_t storedValue(ReportType type) {
    return static_cast<int64_t>(type);
}

// The report type of a number read back; a number of no report stays as it is.
constexpr ReportType reportTypeFromStored(int64_t value) {
    return static_cast<ReportType>(value);
}

// Prints the number (for test messages and logs).
std::ostream& operator<<(std::ostream& out, ReportType type);

}  // namespace orv
