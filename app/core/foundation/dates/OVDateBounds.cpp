/*
 * Works out the first and last instants of days, weeks, months, quarters and years, and shifts
 * dates between local and global time. Most methods find the start of a unit, step one calendar
 * unit forward and take off a second, so clock changes and month lengths are left to the calendar.
 * Global days are stepped in GMT instead. The budget period methods at the end combine these
 * bounds with a count of whole units between two dates.
 */
#include "app/core/foundation/dates/OVDateBounds.h"

#include <cmath>

#include "app/core/foundation/dates/OVCalendar.h"
#include "app/core/foundation/dates/OVDatePeriods.h"
#include "app/core/foundation/dates/OVTimeZone.h"

namespace orv {
namespace {

using fnd::Date;
using fnd::DateComponents;

// The calendar splits a difference over all the units asked for, larger ones first, so each field
// holds only the remainder. With weeks in the mask, 1 to 20 March is 2 weeks and 5 days, and the
// day field reads 5, not 19.
constexpr uint64_t kDifferenceMask = fnd::CalendarUnitYear | fnd::CalendarUnitMonth |
                                     fnd::CalendarUnitDay | fnd::CalendarUnitWeekday |
                                     fnd::CalendarUnitWeekOfYear;

std::shared_ptr<fnd::Calendar> calendar() {
    return OVCalendar::cachedCurrentCalendar();
}

bool isWeek(uint64_t unit) {
    return unit == fnd::CalendarUnitWeekday || unit == fnd::CalendarUnitWeekOfYear;
}

Date addDays(Date date, int64_t days) {
    return OVDateBounds::dateByAddingCalendarUnit(date, fnd::CalendarUnitDay, days);
}

// Whole days added in GMT, so that a global day stays a GMT day whatever the
// local zone's daylight-saving changes.
Date addGlobalDays(Date date, int64_t days) {
    DateComponents c;
    c.day = days;
    // Without this the day would be counted in the local zone: in Berlin, 31 March 2024 00:00 GMT
    // plus one local day is 23:00 GMT of the same date, because that day has 23 hours.
    c.timeZone = fnd::TimeZone::gmt();
    return calendar()->dateByAddingComponents(c, date).value_or(date);
}

Date startOf(uint64_t unit, Date date) {
    // Seeded with the date itself, so a range lookup that fails and writes nothing gives the date
    // back.
    Date start = date;
    calendar()->rangeOfUnit(fnd::CalendarUnit(unit), &start, nullptr, date);
    return start;
}

Date built(const DateComponents& c, Date fallback) {
    return calendar()->dateFromComponents(c).value_or(fallback);
}

}  // namespace

Date OVDateBounds::today() {
    return OVDatePeriods::today();
}

Date OVDateBounds::yesterday() {
    return addDays(today(), -1);
}

Date OVDateBounds::tomorrow() {
    return addDays(today(), 1);
}

Date OVDateBounds::startOfDay(Date date) {
    return startOf(fnd::CalendarUnitDay, date);
}

Date OVDateBounds::endOfDay(Date date) {
    // The next midnight comes from the calendar, not from adding 86400 seconds, so days of 23 or
    // 25 hours still end at 23:59:59.
    return addDays(startOfDay(date), 1).addingTimeInterval(-1);
}

Date OVDateBounds::startOfPreviousDay(Date date) {
    return addDays(startOfDay(date), -1);
}

Date OVDateBounds::endOfPreviousDay(Date date) {
    return endOfDay(startOfPreviousDay(date));
}

Date OVDateBounds::startOfNextDay(Date date) {
    return addDays(startOfDay(date), 1);
}

Date OVDateBounds::endOfNextDay(Date date) {
    return addDays(endOfDay(date), 1);
}

Date OVDateBounds::startOfGlobalDay(Date date) {
    const auto current = calendar();
    if (current->calendarIdentifier() == "gregorian") {
        // A Gregorian calendar day is the zone's local day: its GMT midnight is the local time
        // rounded down to whole days, with none of the calendar's field arithmetic (bank
        // imports date every loaded transaction through here).
        const double local =
            date.timeIntervalSince1970() + static_cast<double>(current->timeZone().secondsFromGMT(date));
        // For 01:30 on 10 March in Moscow (UTC+3), the instant is 22:30 GMT on 9 March; adding
        // 10800 seconds and rounding down gives 00:00 GMT on 10 March. floor, unlike truncation,
        // also rounds down before 1970: -1 becomes -86400, the start of 31 December 1969.
        return Date(std::floor(local / 86400.0) * 86400.0);
    }
    // Other calendars have their local fields read first and rebuilt as midnight in GMT.
    DateComponents c = current->components(
        fnd::CalendarUnitYear | fnd::CalendarUnitMonth | fnd::CalendarUnitDay, date);
    c.timeZone = fnd::TimeZone::gmt();
    return current->dateFromComponents(c).value_or(date);
}

Date OVDateBounds::endOfGlobalDay(Date date) {
    return addGlobalDays(startOfGlobalDay(date), 1).addingTimeInterval(-1);
}

Date OVDateBounds::startOfPreviousGlobalDay(Date date) {
    return addGlobalDays(startOfGlobalDay(date), -1);
}

Date OVDateBounds::endOfPreviousGlobalDay(Date date) {
    return endOfGlobalDay(startOfPreviousGlobalDay(date));
}

Date OVDateBounds::startOfNextGlobalDay(Date date) {
    return addGlobalDays(startOfGlobalDay(date), 1);
}

Date OVDateBounds::endOfNextGlobalDay(Date date) {
    return addGlobalDays(endOfGlobalDay(date), 1);
}

Date OVDateBounds::startOfWeek(Date date) {
    return startOf(fnd::CalendarUnitWeekOfYear, date);
}

Date OVDateBounds::endOfWeek(Date date) {
    Date start = date;
    // The measured length is used because a week with a clock change is not 604800 seconds long;
    // when the clocks go back it is 608400.
    double length = 0;
    if (!calendar()->rangeOfUnit(fnd::CalendarUnitWeekOfYear, &start, &length, date))
        return date;
    return start.addingTimeInterval(length - 1);
}

Date OVDateBounds::startOfMonth(Date date) {
    // Only year and month are passed on, so the calendar fills in the first day at midnight.
    return built(calendar()->components(fnd::CalendarUnitYear | fnd::CalendarUnitMonth, date),
                 date);
}

Date OVDateBounds::endOfMonth(Date date) {
    // Stepping from the first of the month avoids day clamping: 1 February 2024 becomes 1 March,
    // and one second less is 29 February 23:59:59.
    return dateByAddingCalendarUnit(startOfMonth(date), fnd::CalendarUnitMonth, 1)
        .addingTimeInterval(-1);
}

Date OVDateBounds::startOfQuarter(Date date) {
    const int64_t month = components(date).month.value_or(1);
    // The integer division drops the months already passed in the quarter: May gives (5 - 1) / 3 *
    // 3 = 3 months after January, which is April; December gives 9, which is October.
    return dateByAddingCalendarUnit(startOfYear(date), fnd::CalendarUnitMonth, (month - 1) / 3 * 3);
}

Date OVDateBounds::endOfQuarter(Date date) {
    return dateByAddingCalendarUnit(startOfQuarter(date), fnd::CalendarUnitMonth, 3)
        .addingTimeInterval(-1);
}

Date OVDateBounds::startOfYear(Date date) {
    return built(calendar()->components(fnd::CalendarUnitYear, date), date);
}

Date OVDateBounds::endOfYear(Date date) {
    return dateByAddingCalendarUnit(startOfYear(date), fnd::CalendarUnitYear, 1)
        .addingTimeInterval(-1);
}

Date OVDateBounds::startOfCalendarUnit(Date date, uint64_t unit) {
    if (unit == fnd::CalendarUnitYear)
        return startOfYear(date);
    if (unit == fnd::CalendarUnitMonth)
        return startOfMonth(date);
    if (unit == fnd::CalendarUnitDay)
        return startOfDay(date);
    if (isWeek(unit))
        return startOfWeek(date);
    return date;
}

Date OVDateBounds::endOfCalendarUnit(Date date, uint64_t unit) {
    if (unit == fnd::CalendarUnitYear)
        return endOfYear(date);
    if (unit == fnd::CalendarUnitMonth)
        return endOfMonth(date);
    if (unit == fnd::CalendarUnitDay)
        return endOfDay(date);
    if (isWeek(unit))
        return endOfWeek(date);
    return date;
}

Date OVDateBounds::dateByAddingCalendarUnit(Date date, uint64_t unit, int64_t value) {
    DateComponents c;
    // The whole value is matched, so a mask of several units falls to the default, which adds
    // nothing.
    switch (unit) {
        case fnd::CalendarUnitYear:
        case fnd::CalendarUnitMonth:
        case fnd::CalendarUnitDay:
        case fnd::CalendarUnitHour:
        case fnd::CalendarUnitMinute:
        case fnd::CalendarUnitSecond:
            c.setValue(value, fnd::CalendarUnit(unit));
            break;
        case fnd::CalendarUnitWeekday:
        case fnd::CalendarUnitWeekOfYear:
            c.weekOfYear = value;
            break;
        default:
            break;
    }
    return calendar()->dateByAddingComponents(c, date).value_or(date);
}

int64_t OVDateBounds::calendarComponents(const DateComponents& components, uint64_t unit) {
    if (unit == fnd::CalendarUnitYear)
        return components.year.value_or(0);
    if (unit == fnd::CalendarUnitDay)
        return components.day.value_or(0);
    // Weekday reads the week count to match dateByAddingCalendarUnit, which adds weeks for it; a
    // count read here can be added back there in the same unit.
    if (isWeek(unit))
        return components.weekOfYear.value_or(0);
    return components.month.value_or(0);
}

uint64_t OVDateBounds::calendarUnitFor(uint64_t /*unit*/) {
    return kDifferenceMask;
}

bool OVDateBounds::isEqualToDate(Date date, Date other, uint64_t units) {
    auto cal = calendar();
    const DateComponents a = cal->components(units, date);
    const DateComponents b = cal->components(units, other);
    // Visits each requested bit from the lowest up. If the top bit is set, the shift ends in 0,
    // and the test for 0 stops the loop. With no units the loop does not run and any two dates are
    // equal.
    for (uint64_t bit = 1; bit != 0 && bit <= units; bit <<= 1) {
        if (!(units & bit))
            continue;
        if (a.value(fnd::CalendarUnit(bit)) != b.value(fnd::CalendarUnit(bit)))
            return false;
    }
    return true;
}

DateComponents OVDateBounds::components(Date date) {
    return calendar()->components(fnd::CalendarUnitYear | fnd::CalendarUnitMonth |
                                      fnd::CalendarUnitDay | fnd::CalendarUnitHour |
                                      fnd::CalendarUnitMinute | fnd::CalendarUnitSecond |
                                      fnd::CalendarUnitTimeZone,
                                  date);
}

DateComponents OVDateBounds::componentsForCalendarUnits(Date date, uint64_t units) {
    return calendar()->components(units, date);
}

Date OVDateBounds::dateWithTimeFromDate(Date date, Date other) {
    auto cal = calendar();
    DateComponents c = cal->components(
        fnd::CalendarUnitYear | fnd::CalendarUnitMonth | fnd::CalendarUnitDay, date);
    const DateComponents time =
        cal->components(fnd::CalendarUnitHour | fnd::CalendarUnitMinute | fnd::CalendarUnitSecond |
                            fnd::CalendarUnitTimeZone,
                        other);
    c.hour = time.hour;
    c.minute = time.minute;
    c.second = time.second;
    // The hour, minute and second were read in this zone, so they are rebuilt in it too.
    c.timeZone = time.timeZone;
    return built(c, date);
}

Date OVDateBounds::toGlobalTime(Date date) {
    const fnd::TimeZone zone = OVTimeZone::customDefaultTimeZone();
    return date.addingTimeInterval(double(zone.secondsFromGMT(date)));
}

Date OVDateBounds::toLocalTime(Date date) {
    const fnd::TimeZone zone = OVTimeZone::customDefaultTimeZone();
    // Berlin, global 01:30 on 31 March 2024: the offset at that instant is already 7200, giving
    // 23:30 GMT the day before, where the offset is 3600. Adding the difference of 3600 gives
    // 00:30 GMT, which is 01:30 local time.
    const int64_t before = zone.secondsFromGMT(date);
    Date local = date.addingTimeInterval(-double(before));
    const int64_t after = zone.secondsFromGMT(local);
    // A daylight-saving change between the two instants moves the result to
    // the offset in force at the local time.
    if (before != after)
        local = local.addingTimeInterval(double(before - after));
    return local;
}

Date OVDateBounds::endPeriodDate(Date startDate, uint64_t unit, int64_t length,
                                 std::optional<Date> oldEndDate) {
    // A new period ends the day before the next would start: 1 March plus one month is 1 April, so
    // the end is 31 March 23:59:59.
    if (!oldEndDate)
        return endOfPreviousDay(dateByAddingCalendarUnit(startDate, unit, length));
    const DateComponents difference =
        calendar()->components(kDifferenceMask, startDate, *oldEndDate);
    const int64_t units = calendarComponents(difference, unit);
    // The old end moves on by the old span times the length: 1 January to 31 March 23:59:59 holds
    // 2 whole months, so length 1 gives 31 May 23:59:59. A span shorter than one unit counts 0 and
    // leaves the end where it was.
    return dateByAddingCalendarUnit(*oldEndDate, unit, length * units);
}

Date OVDateBounds::startPeriodDate(Date date, uint64_t unit, int64_t length, Date oldStartDate) {
    const Date rounded(std::floor(date.timeIntervalSince1970()));
    const DateComponents difference =
        calendar()->components(kDifferenceMask, oldStartDate, rounded);
    int64_t units = calendarComponents(difference, unit);
    // A span of less than one unit still steps back one whole length.
    if (units < 2)
        units = 1;
    Date start = dateByAddingCalendarUnit(rounded, unit, -(length * units));
    // For 31 March 23:59:59 and one month, the step back gives 29 February, and this makes it 28
    // February 00:00. Day and week periods skip this and keep their time of day.
    if (unit == fnd::CalendarUnitMonth || unit == fnd::CalendarUnitYear)
        start = startOfDay(addDays(start, -1));
    // A date on the last second of its unit marks a period aligned to calendar units, so the start
    // is aligned as well: 28 February becomes 1 February.
    if (date == endOfCalendarUnit(date, unit))
        start = startOfCalendarUnit(start, unit);
    return start;
}

}  // namespace orv
