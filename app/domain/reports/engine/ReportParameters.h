#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/core/model/TransactionFilter.h"
#include "app/core/settings/ReportGrouping.h"
#include "app/domain/reports/engine/ReportCondition.h"
#include "platform/foundation/Date.h"

namespace orv {

class ReportFilterSettings;

// The parameters a report computation runs with, read from the profile's settings at its start
// and never cached: the period, the filter lists (records whose stored keys no longer resolve
// are left out, an absent list is no restriction), the cleared state and the grouping.
struct ReportParameters {
    std::optional<fnd::Date> beginDate;
    std::optional<fnd::Date> endDate;
    ReportConditionLists lists;
    // 0 every transaction, 1 cleared only, any other value uncleared only.
    int64_t clearedType = 0;
    // By category only, or first by payee, class or user.
    ReportGrouping group = ReportGrouping::Category;

    // The income and expense, transactions and export reports: the saved report period (an
    // unset period type counts as this month and is stored so; a custom period without its
    // dates is this month too), the report filters and the grouping (user grouping reads as by
    // category, stored so, while the profile is not shared).
    static ReportParameters fromSettings(ReportFilterSettings& settings);
    // The planned-transactions report: its own filters, no user filter, and its period (an
    // unset type counts as the next 30 days), never starting before today and never ending
    // before tonight, as `now` sees today.
    // The export's filters over the saved report period: the export lists and cleared state
    // in place of the report's, the report's grouping.
    static ReportParameters exportFromSettings(ReportFilterSettings& settings);
    static ReportParameters plannedFromSettings(ReportFilterSettings& settings, fnd::Date now);

    // The transaction logic's filter of these parameters over the class types.
    TransactionFilter filter(const std::vector<int32_t>& classTypes, bool showSystem) const;
};

}  // namespace orv
