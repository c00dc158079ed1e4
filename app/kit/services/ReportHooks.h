#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/core/settings/ReportType.h"

namespace ui {
class TableView;
}

namespace orv {

// What screens outside the reports ask of a report screen they hold. The report screens
// implement these; the asking screen casts to them and does without when the screen does not.

// The type of the report the screen shows (the tablet planner asks the selected tab's root).
class ReportTypeCarrying {
public:
    virtual ~ReportTypeCarrying() = default;
    virtual ReportType reportType() const = 0;
};

// The table of the report's rows (the accounts tab's header animates its bars into the assets
// report's first rows).
class ReportTableCarrying {
public:
    virtual ~ReportTableCarrying() = default;
    virtual std::shared_ptr<ui::TableView> reportRowsTableView() const = 0;
};

// Where a screen outside the reports says it opened a report (its type and a source:
// "ReportsTab" from the tablet planner, "BalanceTab" from the accounts tab's header), registered
// by the analytics library; until then nothing is reported.
class ReportAnalytics {
public:
    using OpenReport = std::function<void(ReportType reportType, const std::string& source)>;

    static const OpenReport& openReport();
    static void setOpenReport(OpenReport report);
    // Reports the opened report through the registered function, if any.
    static void reportOpened(ReportType reportType, const std::string& source);
};

}  // namespace orv
