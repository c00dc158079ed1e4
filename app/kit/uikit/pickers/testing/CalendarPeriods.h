#pragma once

// The periods the pickers' test program registers, standing for the
// application's calendar of periods (which lives above the kit): the ranges
// of the types the tests offer, read from the clock in the default zone, and
// the shipped names of the types.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/foundation/dates/OVDatePeriods.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/kit/uikit/pickers/DatePeriodSource.h"

namespace orv::testing {

class CalendarPeriods final : public DatePeriodSource {
public:
    // From the start of the first date's day to the end of the second's.
    Bounds rangeWithStartDate(std::optional<fnd::Date> startDate,
                              std::optional<fnd::Date> endDate) const override {
        return {startDate ? std::optional(OVDateBounds::startOfDay(*startDate)) : std::nullopt,
                endDate ? std::optional(OVDateBounds::endOfDay(*endDate)) : std::nullopt};
    }
    // This month (1), this year (3) and the last 7, 30 and 90 days (5, 6, 7, today included);
    // no range for any other type (custom and all dates have none).
    Bounds rangeWithPeriodType(int64_t type) const override {
        const fnd::Date today = OVDateBounds::today();
        switch (type) {
            case 1:
                return rangeWithStartDate(OVDatePeriods::defaultMonthBeginDate(),
                                          OVDatePeriods::defaultMonthEndDate());
            case 3:
                return rangeWithStartDate(OVDatePeriods::defaultYearBeginDate(),
                                          OVDatePeriods::defaultYearEndDate());
            case 5:
            case 6:
            case 7: {
                const int32_t back = type == 5 ? 6 : type == 6 ? 29 : 89;
                return rangeWithStartDate(OVDatePeriods::dateByAddingDays(today, -back), today);
            }
            default:
                return {};
        }
    }
    std::string periodTypeName(int64_t type) const override {
        static const char* const kKeys[] = {
            "CustomPeriodTitle", "PeriodThisMonth", "PeriodLastMonth",  "PeriodThisYear",
            "PeriodLastYear",    "PeriodLast7Days", "PeriodLast30Days", "PeriodLast90Days",
        };
        if (type == 15) {
            return localizedText("FiltrTypeAllTitle");
        }
        return type >= 0 && type < 8 ? localizedText(kKeys[type]) : std::string();
    }
    std::vector<int64_t> factPeriodTypes() const override { return {5, 6, 7, 1, 2, 3, 4, 0}; }
};

}  // namespace orv::testing
