#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace orv {

// The report types the Reports tab offers, in the order of its list and of the tablet's type
// drop-down: 1 income and expense, 3 assets and liabilities, 4 cash flow, 5 future balance,
// 10 debt balance, 8 net worth, 6 all transactions, 9 planned transactions. Each has its title
// key, the segue the list performs (none for the debt balance, whose screen is made and pushed),
// the identifier its screen is registered under (the screen's class name), and the row's
// picture. Types 2 and 7 are never offered.
class ReportCatalogue {
public:
    static constexpr int64_t kNotFound = std::numeric_limits<int64_t>::max();

    struct Entry {
        int64_t type;
        const char* titleKey;
        // Empty: the screen is made by identifier and pushed.
        const char* segue;
        const char* identifier;
        // Empty: no picture; else a template picture of the bundle.
        const char* picture;
        // The screen serves several types and is told its own after it is made.
        bool setsReportType;
    };

    ReportCatalogue() = delete;

    static const std::vector<Entry>& entries();
    // The offered types in order.
    static std::vector<int64_t> reportList();
    static const Entry* entryForType(int64_t type);

    // The position of the type in the list; kNotFound for a type not offered.
    static int64_t indexOfReportType(int64_t type);
    // The localised title; "" for a type not offered.
    static std::string titleOfReportType(int64_t type);
    static std::optional<std::string> viewControllerIDForReportType(int64_t type);
    static std::optional<std::string> segueForReportType(int64_t type);
    static std::optional<std::string> pictureForReportType(int64_t type);
    // The type whose segue is `segue` (a screen serving several types is told it).
    static std::optional<int64_t> reportTypeForSegue(const std::string& segue);

    // The number of the help text ("ReportHelp<n>") of a report type: 3 → 2, 4 → 3, 5 → 4,
    // 6 → 6, 7 → 1, 8 → 5, 9 → 7, 10 → 8, any other → 1.
    static int64_t helpNumberForReportType(int64_t type);
};

}  // namespace orv
