#pragma once

#include <cstdint>
#include <optional>

#include "platform/foundation/Date.h"
#include "platform/foundation/DateComponents.h"

namespace orv {

// Bounds of calendar units and local/global dates, in the cached calendar
// (OVCalendar), whose locale sets the first weekday. The end of a unit is its
// last whole second. A global date is the instant at which a local wall-clock
// time occurs in GMT; budget periods and plan items keep their bounds so.
class OVDateBounds {
public:
    static fnd::Date today();
    static fnd::Date yesterday();
    static fnd::Date tomorrow();

    static fnd::Date startOfDay(fnd::Date date);
    static fnd::Date endOfDay(fnd::Date date);
    static fnd::Date startOfPreviousDay(fnd::Date date);
    static fnd::Date endOfPreviousDay(fnd::Date date);
    static fnd::Date startOfNextDay(fnd::Date date);
    static fnd::Date endOfNextDay(fnd::Date date);

    // 00:00 GMT of the date's local calendar day, and that GMT day's last
    // second; neighbouring global days are whole GMT days away.
    static fnd::Date startOfGlobalDay(fnd::Date date);
    static fnd::Date endOfGlobalDay(fnd::Date date);
    static fnd::Date startOfPreviousGlobalDay(fnd::Date date);
    static fnd::Date endOfPreviousGlobalDay(fnd::Date date);
    static fnd::Date startOfNextGlobalDay(fnd::Date date);
    static fnd::Date endOfNextGlobalDay(fnd::Date date);

    static fnd::Date startOfWeek(fnd::Date date);
    static fnd::Date endOfWeek(fnd::Date date);
    static fnd::Date startOfMonth(fnd::Date date);
    static fnd::Date endOfMonth(fnd::Date date);
    static fnd::Date startOfQuarter(fnd::Date date);
    static fnd::Date endOfQuarter(fnd::Date date);
    static fnd::Date startOfYear(fnd::Date date);
    static fnd::Date endOfYear(fnd::Date date);
    // Year, month, day, or week for weekday and week of year; the date itself
    // for any other unit.
    static fnd::Date startOfCalendarUnit(fnd::Date date, uint64_t unit);
    static fnd::Date endOfCalendarUnit(fnd::Date date, uint64_t unit);

    // Adds `value` of year, month, day, hour, minute or second (weeks for
    // weekday and week of year); any other unit gives the same instant.
    static fnd::Date dateByAddingCalendarUnit(fnd::Date date, uint64_t unit, int64_t value);
    // Year, day, week of year (for weekday and week of year), else month.
    static int64_t calendarComponents(const fnd::DateComponents& components, uint64_t unit);
    // Year, month, day, weekday and week of year (8732), whatever the unit.
    static uint64_t calendarUnitFor(uint64_t unit);
    static bool isEqualToDate(fnd::Date date, fnd::Date other, uint64_t units);
    // Year, month, day, hour, minute, second and zone.
    static fnd::DateComponents components(fnd::Date date);
    static fnd::DateComponents componentsForCalendarUnits(fnd::Date date, uint64_t units);
    // The day of `date` at the time of day of `other`.
    static fnd::Date dateWithTimeFromDate(fnd::Date date, fnd::Date other);

    // Local and global dates, in the application's default time zone.
    static fnd::Date toGlobalTime(fnd::Date date);
    static fnd::Date toLocalTime(fnd::Date date);

    // Period lengths of the budget editor.
    static fnd::Date endPeriodDate(fnd::Date startDate, uint64_t unit, int64_t length,
                                   std::optional<fnd::Date> oldEndDate);
    static fnd::Date startPeriodDate(fnd::Date date, uint64_t unit, int64_t length,
                                     fnd::Date oldStartDate);
};

}  // namespace orv
