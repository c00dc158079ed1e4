#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace orv {

// A report screen, asked of the selected tab's root by the tablet planner when the user picks a
// tab: the type of the report it shows. The report screens implement it.
class ReportTypeCarrying {
public:
    virtual ~ReportTypeCarrying() = default;
    virtual int64_t reportType() const = 0;
};

// Where the tablet planner reports a report opened from the reports tab (its type and the
// source "ReportsTab"), registered by the analytics library; until then nothing is reported.
class PlannerAnalytics {
public:
    using OpenReport = std::function<void(int64_t reportType, const std::string& source)>;

    static const OpenReport& openReport();
    static void setOpenReport(OpenReport report);
};

}  // namespace orv
