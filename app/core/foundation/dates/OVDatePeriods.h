#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Date.h"
#include "platform/foundation/DateComponents.h"
#include "platform/foundation/TimeZone.h"

namespace fnd {
class Calendar;
}

namespace orv {

// Period arithmetic of budgets, plans, recurring transactions and reminders.
// Units are the platform's calendar-unit bits; year, month, day and week of
// year are supported, any other unit gives back the date it was given. Every
// call not given a calendar asks for the platform's current calendar afresh,
// so a change of zone or locale applies to the next call. None, for the operations that take an
// optional date, is the absent date.
class OVDatePeriods {
public:
    // Defaults of the current period (now is Date::now()).
    static fnd::Date today();
    static fnd::Date defaultDayBeginDate();
    static fnd::Date defaultDayEndDate();
    static fnd::Date defaultWeekBeginDate();
    static fnd::Date defaultWeekEndDate();
    static fnd::Date defaultMonthBeginDate();
    static fnd::Date defaultMonthEndDate();
    static fnd::Date defaultYearBeginDate();
    static fnd::Date defaultYearEndDate();
    static fnd::Date defaultBeginDate(uint64_t unit);
    // The last day of the date's month at the date's hour (minutes 0).
    static fnd::Date monthEndDate(fnd::Date date);

    // Period bounds and steps. Only the month steps of nextDate with a count
    // and prevDate clamp the day to the month's end; the others carry over.
    static fnd::Date beginPeriodDate(fnd::Date date, uint64_t unit);
    static fnd::Date nextPeriodDate(fnd::Date date, uint64_t unit);
    static fnd::Date previuosPeriodDate(fnd::Date date, uint64_t unit);
    static fnd::Date endPeriodDateFor(fnd::Date date, uint64_t unit);
    static fnd::Date nextDate(fnd::Date date, uint64_t unit);
    static fnd::Date nextDate(fnd::Date date, uint64_t unit, int32_t count);
    static fnd::Date prevDate(fnd::Date date, uint64_t unit, int32_t count);

    // The step of budgets and plans: `count` units later. Months clamp to the
    // target month's end without the budget flag and carry over with it.
    static std::optional<fnd::Date> intelectualNextDate(std::optional<fnd::Date> date,
                                                        uint64_t unit, int32_t count,
                                                        bool forBudget);
    static std::optional<fnd::Date> intelectualNextDate(std::optional<fnd::Date> date,
                                                        uint64_t unit, int32_t count,
                                                        std::optional<fnd::TimeZone> timeZone,
                                                        bool forBudget);
    // The same step in the calendar given, for callers that take many steps in one calendar
    // (making a calendar costs far more than one step in it).
    static fnd::Date intelectualNextDate(const fnd::Calendar& calendar, fnd::Date date,
                                         uint64_t unit, int32_t count, bool forBudget);
    // The same step from the broken-down date stepComponents(calendar, date) gave, for callers
    // that step many times from one date (each step is counted from a series' first date): the
    // decomposition is the costliest part of a step after the builds it needs.
    static fnd::DateComponents stepComponents(const fnd::Calendar& calendar, fnd::Date date);
    static fnd::Date intelectualNextDate(const fnd::Calendar& calendar, fnd::Date date,
                                         const fnd::DateComponents& components, uint64_t unit,
                                         int32_t count, bool forBudget);

    // The last moment of a budget or plan period that begins at `date` and spans `count` units:
    // the end of the day before intelectualNextDate with the budget flag.
    static fnd::Date planEndOfPeriodDate(fnd::Date date, uint64_t unit, int32_t count);

    // Days and months.
    static fnd::Date prevDayDate(fnd::Date date);
    static fnd::Date dateByAddingDays(fnd::Date date, int32_t days);
    static fnd::Date dateByAddingDaysWithSec(fnd::Date date, int32_t days);
    static std::optional<fnd::Date> dateByAddingMonths(std::optional<fnd::Date> date,
                                                       int32_t monts);
    static fnd::Date calendarDate(fnd::Date date);
    static std::optional<fnd::Date> endDayDate(std::optional<fnd::Date> date);

    // Reminders ("notifiedSettings" 0 to 3: 7, 5, 3 or 1 day of lead time).
    static fnd::Date dateByAddingSettingsDays(fnd::Date planDate);
    static fnd::Date dateBySubtractionSettingsDays(fnd::Date date, int64_t notified);
    static fnd::Date currentNotificationDate(fnd::Date date);
    static fnd::Date dateFromCalendarDate(fnd::Date date);

    // Comparisons and counts.
    static bool periodContainDate(fnd::Date date, fnd::Date beginDate, fnd::Date endDate);
    static bool intersectPeriod(fnd::Date beginPeriod, fnd::Date endPeriod, fnd::Date inBeginPeriod,
                                fnd::Date inEndPeriod);
    // Compares whole seconds.
    static bool beetwenBeginDate(fnd::Date date, fnd::Date beginDate, fnd::Date endDate);
    // Whole 86,400-second spans from `first` to `second`, truncated toward zero.
    static int32_t daysCountBetweenDate(fnd::Date first, fnd::Date second);
    // Whole calendar days from `first` to `second` with the time of day kept: the largest n
    // for which `first` plus n calendar days (dateByAddingDaysWithSec) is not after `second`,
    // truncated toward zero when `second` is earlier. Unlike daysCountBetweenDate, a day made
    // shorter or longer by a daylight-saving change counts as one day.
    static int32_t calendarDaysCountBetweenDate(fnd::Date first, fnd::Date second);
    static int32_t monthsCountBetweenDate(fnd::Date first, std::optional<fnd::Date> second);
    static int32_t calendarMonthsCountBetweenDate(fnd::Date first, fnd::Date second);

    // The stored form: whole seconds since 1970, rounded down; 0 is none.
    static double timeInterval(std::optional<fnd::Date> date);
    static std::optional<fnd::Date> dateWithTimeInterval(double seconds);
    static std::optional<fnd::Date> dateWithDoubleString(const std::string& text);
    static std::string doubleDescription(std::optional<fnd::Date> date);
};

}  // namespace orv
