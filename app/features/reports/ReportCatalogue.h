#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "app/core/settings/ReportType.h"

namespace orv {

// The report types the Reports tab offers, in the order of its list and of the tablet's type
// drop-down: income and expense, assets and liabilities, cash flow, future balance, debt
// balance, net worth, all transactions, planned transactions. Each has its title
// key, the segue the list performs (none for the debt balance, whose screen is made and pushed),
// the identifier its screen is registered under (the screen's class name), and the row's
// picture. PlanFact and PieChart are never offered.
class ReportCatalogue {
public:
    static constexpr int64_t kNotFound = std::numeric_limits<int64_t>::max();

    struct Entry {
        ReportType type;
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
    static std::vector<ReportType> reportList();
    static const Entry* entryForType(ReportType type);

    // The position of the type in the list; kNotFound for a type not offered.
    static int64_t indexOfReportType(ReportType type);
    // The localised title; "" for a type not offered.
    static std::string titleOfReportType(ReportType type);
    static std::optional<std::string> viewControllerIDForReportType(ReportType type);
    static std::optional<std::string> segueForReportType(ReportType type);
    static std::optional<std::string> pictureForReportType(ReportType type);
    // The type whose segue is `segue` (a screen serving several types is told it).
    static std::optional<ReportType> reportTypeForSegue(const std::string& segue);

    // The number of the help text ("ReportHelp<n>") of a report type: assets and liabilities 2,
    // cash flow 3, future balance 4, net worth 5, transactions 6, planned transactions 7, debt
    // balance 8, any other 1.
    static int64_t helpNumberForReportType(ReportType type);
};

}  // namespace orv
