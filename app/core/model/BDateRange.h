#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/foundation/Object.h"

namespace orv {

// A closed range of dates, first instant of the first day to last instant of the last day, and
// the named period types the user picks from (this month, last year, the last 30 days, the next
// 7 days, ...) for reports, registers, filters and backups. A value: made and used on one
// thread, never stored by itself; "today" and the current month and year are read from the
// clock at each call.
//
// Either date may be absent (the custom and all-time types have neither). An absent date
// compares as equal to any date: a range without dates contains every date, has no length,
// reads as no period type and equals no range, not even itself.
class BDateRange : public fnd::Object {
public:
    // The period types, as the report filter settings store them.
    enum PeriodType : int64_t {
        Custom = 0,
        ThisMonth = 1,
        LastMonth = 2,
        ThisYear = 3,
        LastYear = 4,
        Last7Days = 5,
        Last30Days = 6,
        Last90Days = 7,
        Next7Days = 8,
        Next30Days = 9,
        Next90Days = 10,
        RestOfThisMonth = 11,  // today to the month's end
        NextMonth = 12,
        RestOfThisYear = 13,  // today to the year's end
        NextYear = 14,
        AllDates = 15,
    };

    BDateRange() = default;
    BDateRange(std::optional<fnd::Date> startDate, std::optional<fnd::Date> endDate)
        : startDate_(startDate), endDate_(endDate) {}

    // From the start of the first date's day to the end (23:59:59) of the second date's day;
    // an absent date stays absent.
    static std::shared_ptr<BDateRange> dateRangeWithStartDate(std::optional<fnd::Date> startDate,
                                                              std::optional<fnd::Date> endDate);
    static std::shared_ptr<BDateRange> oneDayRangeWithDate(fnd::Date date);
    // The range of a period type now; both dates absent for Custom, AllDates and unknown types.
    static std::shared_ptr<BDateRange> dateRangeWithPeriodType(int64_t type);
    // The localised name of a period type; empty for an unknown type.
    static std::string periodTypeName(int64_t type);
    // The types offered for actual and for planned figures; custom (0) closes each list,
    // except on a tablet (fnd::Device).
    static std::vector<int64_t> factPeriodTypes();
    static std::vector<int64_t> planPeriodTypes();

    const std::optional<fnd::Date>& startDate() const { return startDate_; }
    void setStartDate(std::optional<fnd::Date> date) { startDate_ = date; }
    const std::optional<fnd::Date>& endDate() const { return endDate_; }
    void setEndDate(std::optional<fnd::Date> date) { endDate_ = date; }

    // A new range with the same dates.
    std::shared_ptr<BDateRange> copy() const { return std::make_shared<BDateRange>(*this); }

    // (end - start) in days, rounded to the nearest whole day (halves away from zero): a
    // one-day range has length 1. 0 when a date is absent.
    int64_t lengthInDays() const;
    // A new range with the earlier date first. A range with an absent date is copied as it is:
    // which side is open stays as given.
    std::shared_ptr<BDateRange> normalizedPeriod() const;
    // Whether the date lies within the normalized range, both ends included.
    bool containsDate(fnd::Date date) const;
    // The period type whose range equals this one now, 0 when none. The first test on the
    // start date that matches decides: a range from today to the day before the same date
    // next month reads as NextMonth (12).
    int64_t selectedPeriod() const;

    // Equal to another range with the same start and end instants (both present).
    bool isEqual(const fnd::Object& other) const override;
    size_t hash() const override;
    // "startDate = %@; endDate = %@".
    std::string description() const override;
    std::string className() const override { return "BDateRange"; }

private:
    std::optional<fnd::Date> startDate_;
    std::optional<fnd::Date> endDate_;
};

using BDateRangePtr = std::shared_ptr<BDateRange>;

}  // namespace orv
