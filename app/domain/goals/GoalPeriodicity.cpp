/*
 * Cuts time into back-to-back goal periods, counted from the one that holds a goal's creation
 * date. The factory turns a periodicity into a calendar unit, a count and an anchor, and fixes the
 * first period from them. Lookups by date then turn the date into a period index, and the index
 * back into start and end dates. Only the first period is stored; later ones are computed on
 * request with the calendar OVCalendar returns at that moment.
 */
#include "app/domain/goals/GoalPeriodicity.h"

#include <cmath>
#include <mutex>
#include <string>

#include "app/core/foundation/dates/OVCalendar.h"
#include "app/core/foundation/log/OVLog.h"
#include "platform/foundation/Calendar.h"

namespace orv {
namespace {

// The step between periods (unit times units) is kept apart from the anchor, the calendar unit
// whose start opens the first period. They differ for a quarter, which steps by 3 months but is
// anchored to the calendar quarter.
struct PeriodRow {
    fnd::CalendarUnit unit;
    uint64_t units;
    fnd::CalendarUnit anchor;
};

PeriodRow rowFor(GoalPeriodicityType type) {
    switch (type) {
        case GoalPeriodicityTypeWeek:
            return {fnd::CalendarUnitWeekOfYear, 1, fnd::CalendarUnitWeekOfYear};
        case GoalPeriodicityTypeTwoWeeks:
            return {fnd::CalendarUnitWeekOfYear, 2, fnd::CalendarUnitWeekOfYear};
        case GoalPeriodicityTypeMonth:
            return {fnd::CalendarUnitMonth, 1, fnd::CalendarUnitMonth};
        case GoalPeriodicityTypeQuarter:
            return {fnd::CalendarUnitMonth, 3, fnd::CalendarUnitQuarter};
        case GoalPeriodicityTypeYear:
            return {fnd::CalendarUnitYear, 1, fnd::CalendarUnitYear};
    }
    // A value outside the enum is treated as monthly.
    return {fnd::CalendarUnitMonth, 1, fnd::CalendarUnitMonth};
}

// "2026-01-31 10:00:00 +0000", the form dates take in log lines.
std::string logDate(fnd::Date date) {
    // Floor, because a plain cast would round times before 1970 up to the next second.
    auto seconds = static_cast<time_t>(std::floor(date.timeIntervalSince1970()));
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &parts);
    return text;
}

// The end of a period that starts at `start`: `units` period units later, less one second.
fnd::Date periodEnd(const fnd::Calendar& calendar, fnd::CalendarUnit unit, uint64_t units,
                    fnd::Date start) {
    auto next = calendar.dateByAddingUnit(unit, static_cast<int64_t>(units), start);
    return next.value_or(start).addingTimeInterval(-1);
}

}  // namespace

std::unique_ptr<GoalPeriodicity> GoalPeriodicity::create(GoalPeriodicityType type,
                                                         fnd::Date creationDate) {
    const PeriodRow row = rowFor(type);
    auto calendar = OVCalendar::cachedCurrentCalendar();
    fnd::Date start;
    double length = 0;
    if (!calendar->rangeOfUnit(row.anchor, &start, &length, creationDate)) {
        OV_LOG_ERROR("GoalPeriodicity: Failed to calculate startDate of period with periodicity '" +
                     std::to_string(static_cast<uint64_t>(type)) + "' for date '" +
                     logDate(creationDate) + "'");
        return nullptr;
    }
    // A quarterly goal created on 15 February 2024 gets 1 January to 31 March, 23:59:59.
    GoalDateInterval first{start, periodEnd(*calendar, row.unit, row.units, start)};
    return std::make_unique<GoalPeriodicity>(row.unit, row.units, first);
}

// Counts from the first start in one calendar step: for quarters from 1 January, k = 2 adds 6
// months and gives 1 July to 30 September.
GoalDateInterval GoalPeriodicity::dateIntervalForPeriodAfterInitial(int64_t k) const {
    auto calendar = OVCalendar::cachedCurrentCalendar();
    const fnd::Date firstStart = initialDateInterval_.startDate;
    fnd::Date start =
        calendar
            ->dateByAddingUnit(periodUnit_, k * static_cast<int64_t>(numberOfUnits_), firstStart)
            .value_or(firstStart);
    return {start, periodEnd(*calendar, periodUnit_, numberOfUnits_, start)};
}

int64_t GoalPeriodicity::periodIndexForDate(fnd::Date date) const {
    auto calendar = OVCalendar::cachedCurrentCalendar();
    fnd::DateComponents difference =
        calendar->components(periodUnit_, initialDateInterval_.startDate, date);
    // The cast to unsigned needs a date not before the first start; both callers check that first.
    const auto whole = static_cast<uint64_t>(difference.value(periodUnit_).value_or(0));
    // Division drops the unfinished period: 20 August is 7 whole months after 1 January, and 7 / 3
    // gives index 2. A unit count of zero is taken as 1 to avoid dividing by zero.
    return static_cast<int64_t>(whole / (numberOfUnits_ == 0 ? 1 : numberOfUnits_));
}

std::optional<GoalDateInterval> GoalPeriodicity::dateIntervalForDate(fnd::Date date) const {
    if (initialDateInterval_.startDate > date) {
        return std::nullopt;
    }
    if (date <= initialDateInterval_.endDate) {
        return initialDateInterval_;
    }
    return dateIntervalForPeriodAfterInitial(periodIndexForDate(date));
}

std::optional<GoalDateInterval> GoalPeriodicity::previousDateIntervalForDate(fnd::Date date) const {
    if (initialDateInterval_.startDate > date || date <= initialDateInterval_.endDate) {
        return std::nullopt;
    }
    // For a monthly goal created on 10 January, 15 February has index 1, so index 0, January, is
    // returned.
    return dateIntervalForPeriodAfterInitial(periodIndexForDate(date) - 1);
}

}  // namespace orv
