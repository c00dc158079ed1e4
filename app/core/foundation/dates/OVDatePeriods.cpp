/*
 * Does the calendar arithmetic for periods: their first and last days, steps forward and back,
 * reminder times, distances and the conversion of dates to and from seconds. Most functions break
 * a date into components, change some and build a date again; the component set they read decides
 * what survives, since parts left out fall back to their start. Steps come in two kinds, those
 * where an overlong day spills into the next month and those that clamp to the month's last day. A
 * build that fails yields the input date or the current time instead of an error.
 */
#include "app/core/foundation/dates/OVDatePeriods.h"

#include <charconv>
#include <cstdint>
#include <cmath>
#include <memory>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "platform/foundation/Calendar.h"

namespace orv {
namespace {

using fnd::Calendar;
using fnd::Date;
using fnd::DateComponents;

// Each set extends the one before. Rebuilding from the day set gives midnight, from the minute set
// drops the seconds, and from the second set drops only fractions.
constexpr uint64_t kDaySet = fnd::CalendarUnitYear | fnd::CalendarUnitMonth | fnd::CalendarUnitDay;
constexpr uint64_t kMinuteSet = kDaySet | fnd::CalendarUnitHour | fnd::CalendarUnitMinute;
constexpr uint64_t kSecondSet = kMinuteSet | fnd::CalendarUnitSecond;

// Reminder lead times by the reminder setting.
constexpr double kLeadTimes[] = {604800, 432000, 259200, 86400};

// Settings 0 to 3 stand for 7, 5, 3 and 1 days in seconds (604800 / 86400 = 7). For other values
// there is no lead time, and each caller decides what that means.
std::optional<double> leadTime(int64_t setting) {
    if (setting < 0 || setting > 3)
        return std::nullopt;
    return kLeadTimes[setting];
}

// Compares with single units, so a mask that combines several is unsupported.
bool isSupported(uint64_t unit) {
    return unit == fnd::CalendarUnitYear || unit == fnd::CalendarUnitMonth ||
           unit == fnd::CalendarUnitDay || unit == fnd::CalendarUnitWeekOfYear;
}

// Adds `amount` of `unit` to the components (a week is seven days).
void shiftComponents(DateComponents& c, uint64_t unit, int64_t amount) {
    // A component that wasn't read counts as 0. Results may leave the normal range, such as month
    // 13 or day 0; building the date carries them over.
    switch (unit) {
        case fnd::CalendarUnitYear:
            c.year = c.year.value_or(0) + amount;
            break;
        case fnd::CalendarUnitMonth:
            c.month = c.month.value_or(0) + amount;
            break;
        case fnd::CalendarUnitDay:
            c.day = c.day.value_or(0) + amount;
            break;
        case fnd::CalendarUnitWeekOfYear:
            c.day = c.day.value_or(0) + 7 * amount;
            break;
        default:
            break;
    }
}

// The named components of the date, shifted by `amount` units and built again
// (out-of-range values carry over); the date itself when that fails.
Date shifted(const Calendar& calendar, Date date, uint64_t set, uint64_t unit, int64_t amount) {
    if (!isSupported(unit))
        return date;
    // No clamping here: 31 January 2024 plus one month becomes 31 February, which is built as 2
    // March.
    DateComponents c = calendar.components(set, date);
    shiftComponents(c, unit, amount);
    return calendar.dateFromComponents(c).value_or(date);
}

Date build(const Calendar& calendar, const DateComponents& c, Date fallback) {
    return calendar.dateFromComponents(c).value_or(fallback);
}

int64_t monthOf(const Calendar& calendar, Date date) {
    return calendar.component(fnd::CalendarUnitMonth, date);
}

Date weekStart(const Calendar& calendar, Date date) {
    // Starts as the date itself, so the result is still defined if the calendar finds no week and
    // leaves it alone. Which weekday opens the week is up to the calendar.
    Date start = date;
    calendar.rangeOfUnit(fnd::CalendarUnitWeekOfYear, &start, nullptr, date);
    return start;
}

// The clamping month step: the day falls back to the last day of the target
// month when that month is shorter.
Date clampedMonthStep(const Calendar& calendar, Date date, int64_t count) {
    // Traced for 31 January 2024 plus one month: the target is month 2, but 31 February lands on 2
    // March. The source goes back to the 30th, giving 1 March, then to the 29th, giving 29
    // February. That month matches the first of the target month, so the loop ends.
    const DateComponents s = calendar.components(kSecondSet, date);
    const int64_t target = *s.month + count;
    DateComponents first = s;
    first.day = 1;
    // May be below 1 or above 12; building carries it into the neighbouring year. Day 1 exists in
    // every month, so this date shows the real target month.
    first.month = target;
    const auto f = calendar.dateFromComponents(first);
    DateComponents moved = s;
    moved.month = target;
    auto t = calendar.dateFromComponents(moved);
    auto w = calendar.dateFromComponents(s);
    if (!f || !t || !w)
        return date;
    // At most three rounds: no month is more than three days shorter.
    for (int round = 0; round < 4 && monthOf(calendar, *t) != monthOf(calendar, *f); ++round) {
        // The source date is moved back, not the overflowed target, so the time of day stays and
        // the target is derived afresh each round.
        DateComponents back = calendar.components(kSecondSet, *w);
        back.day = *back.day - 1;
        w = calendar.dateFromComponents(back);
        back.month = target;
        t = calendar.dateFromComponents(back);
        if (!w || !t)
            return date;
    }
    return *t;
}

}  // namespace

Date OVDatePeriods::today() {
    auto calendar = Calendar::currentCalendar();
    const Date now = Date::now();
    return build(*calendar, calendar->components(kDaySet, now), now);
}

Date OVDatePeriods::defaultDayBeginDate() {
    return today();
}

// The same midnight as the beginning: a one-day period starts and ends on that day.
Date OVDatePeriods::defaultDayEndDate() {
    return today();
}

Date OVDatePeriods::defaultWeekBeginDate() {
    return weekStart(*Calendar::currentCalendar(), Date::now());
}

Date OVDatePeriods::defaultWeekEndDate() {
    auto calendar = Calendar::currentCalendar();
    const Date begin = weekStart(*calendar, Date::now());
    DateComponents c = calendar->components(kDaySet, begin);
    // Day 7 after the beginning is the next week's first day, and the subtraction below returns to
    // this week's last. A week from 3 March gives the 10th, then the 9th.
    c.day = *c.day + 7;
    // Fixed seconds on purpose: across a daylight-saving change this lies an
    // hour off midnight.
    return build(*calendar, c, begin).addingTimeInterval(-86400);
}

Date OVDatePeriods::defaultMonthBeginDate() {
    auto calendar = Calendar::currentCalendar();
    const Date now = Date::now();
    // Without a day in the set, the build lands on the first of the month at midnight.
    return build(*calendar,
                 calendar->components(fnd::CalendarUnitYear | fnd::CalendarUnitMonth, now), now);
}

Date OVDatePeriods::defaultMonthEndDate() {
    // Inherits the hour rule of monthEndDate, so the result carries the current hour and isn't
    // midnight.
    return monthEndDate(Date::now());
}

Date OVDatePeriods::defaultYearBeginDate() {
    auto calendar = Calendar::currentCalendar();
    const Date now = Date::now();
    return build(*calendar, calendar->components(fnd::CalendarUnitYear, now), now);
}

Date OVDatePeriods::defaultYearEndDate() {
    auto calendar = Calendar::currentCalendar();
    const Date now = Date::now();
    DateComponents c = calendar->components(fnd::CalendarUnitYear, now);
    // 1 January of the next year, less one day of seconds, is 31 December.
    c.year = *c.year + 1;
    return build(*calendar, c, now).addingTimeInterval(-86400);
}

Date OVDatePeriods::defaultBeginDate(uint64_t unit) {
    switch (unit) {
        case fnd::CalendarUnitYear:
            return defaultYearBeginDate();
        case fnd::CalendarUnitMonth:
            return defaultMonthBeginDate();
        case fnd::CalendarUnitDay:
            return defaultDayBeginDate();
        case fnd::CalendarUnitWeekOfYear:
            return defaultWeekBeginDate();
        default:
            // For other units this is the current instant with its time of day, not a midnight.
            return Date::now();
    }
}

Date OVDatePeriods::monthEndDate(Date date) {
    auto calendar = Calendar::currentCalendar();
    DateComponents c = calendar->components(kDaySet | fnd::CalendarUnitHour, date);
    c.month = *c.month + 1;
    // Day 0 of the next month is the last day of this one, whatever its length: 10 March at 14:35
    // gives month 4, day 0, which is 31 March at 14:00. December works through month 13. The hour
    // is kept, minutes and seconds are dropped.
    c.day = 0;
    return build(*calendar, c, date);
}

// Cuts the date down by leaving out the components smaller than the unit. Weeks have no such set
// and go through weekStart; an unsupported unit returns the date with its time intact.
Date OVDatePeriods::beginPeriodDate(Date date, uint64_t unit) {
    auto calendar = Calendar::currentCalendar();
    switch (unit) {
        case fnd::CalendarUnitYear:
            return build(*calendar, calendar->components(fnd::CalendarUnitYear, date), date);
        case fnd::CalendarUnitMonth:
            return build(*calendar,
                         calendar->components(fnd::CalendarUnitYear | fnd::CalendarUnitMonth, date),
                         date);
        case fnd::CalendarUnitDay:
            return build(*calendar, calendar->components(kDaySet, date), date);
        case fnd::CalendarUnitWeekOfYear:
            return weekStart(*calendar, date);
        default:
            return date;
    }
}

// Reads the day set, so the result is a midnight, and a long day spills over: 31 January 2024
// leads to 2 March.
Date OVDatePeriods::nextPeriodDate(Date date, uint64_t unit) {
    return shifted(*Calendar::currentCalendar(), date, kDaySet, unit, 1);
}

Date OVDatePeriods::previuosPeriodDate(Date date, uint64_t unit) {
    return shifted(*Calendar::currentCalendar(), date, kDaySet, unit, -1);
}

Date OVDatePeriods::endPeriodDateFor(Date date, uint64_t unit) {
    auto calendar = Calendar::currentCalendar();
    if (unit == fnd::CalendarUnitDay)
        return build(*calendar, calendar->components(kMinuteSet, date), date);
    if (!isSupported(unit))
        return date;
    // The period runs from the date itself, not from the calendar month or year: 10 March at 14:35
    // with the month unit steps to 10 April, and one day back gives 9 April at 14:35.
    const Date next = shifted(*calendar, date, kMinuteSet, unit, 1);
    return prevDayDate(next);
}

// Keeps the time of day but doesn't clamp months; the overload with a count does. From 31 January
// 2024 this one reaches 2 March, the other with a count of 1 reaches 29 February.
Date OVDatePeriods::nextDate(Date date, uint64_t unit) {
    return shifted(*Calendar::currentCalendar(), date, kSecondSet, unit, 1);
}

Date OVDatePeriods::nextDate(Date date, uint64_t unit, int32_t count) {
    if (unit == fnd::CalendarUnitMonth)
        return dateByAddingMonths(date, count).value_or(date);
    return shifted(*Calendar::currentCalendar(), date, kSecondSet, unit, count);
}

Date OVDatePeriods::prevDate(Date date, uint64_t unit, int32_t count) {
    auto calendar = Calendar::currentCalendar();
    // Widened before the sign changes, because negating the smallest int32_t would overflow.
    if (unit == fnd::CalendarUnitMonth)
        return clampedMonthStep(*calendar, date, -int64_t(count));
    return shifted(*calendar, date, kSecondSet, unit, -int64_t(count));
}

std::optional<Date> OVDatePeriods::intelectualNextDate(std::optional<Date> date, uint64_t unit,
                                                       int32_t count, bool forBudget) {
    return intelectualNextDate(date, unit, count, std::nullopt, forBudget);
}

std::optional<Date> OVDatePeriods::intelectualNextDate(std::optional<Date> date, uint64_t unit,
                                                       int32_t count,
                                                       std::optional<fnd::TimeZone> timeZone,
                                                       bool forBudget) {
    if (!date)
        return std::nullopt;
    auto calendar = Calendar::currentCalendar();
    // Reading and building every component set in the given zone is the same
    // as working in a calendar of that zone.
    if (timeZone)
        calendar->setTimeZone(*timeZone);
    return intelectualNextDate(*calendar, *date, unit, count, forBudget);
}

Date OVDatePeriods::intelectualNextDate(const Calendar& calendar, Date d, uint64_t unit,
                                        int32_t count, bool forBudget) {
    return intelectualNextDate(calendar, d, stepComponents(calendar, d), unit, count, forBudget);
}

// Gives the components the overload below expects, so a caller can read them once and step the
// same date several times.
DateComponents OVDatePeriods::stepComponents(const Calendar& calendar, Date date) {
    return calendar.components(kSecondSet, date);
}

// `c` must be the components of `d` read with the same calendar: the first target is built from
// `c`, while the clamping loop goes back to `d`. Days and weeks are added without clamping; months
// and years step the source back until the target month fits. An unsupported unit or a failed
// build returns `d`.
Date OVDatePeriods::intelectualNextDate(const Calendar& calendar, Date d,
                                        const DateComponents& c, uint64_t unit, int32_t count,
                                        bool forBudget) {
    switch (unit) {
        case fnd::CalendarUnitDay:
        case fnd::CalendarUnitWeekOfYear: {
            DateComponents moved = c;
            shiftComponents(moved, unit, count);
            return build(calendar, moved, d);
        }
        case fnd::CalendarUnitMonth:
        case fnd::CalendarUnitYear:
            break;
        default:
            return d;
    }

    DateComponents moved = c;
    shiftComponents(moved, unit, count);
    auto t = calendar.dateFromComponents(moved);
    DateComponents first = moved;
    // The budget step keeps the day in the bound for months, so the bound
    // carries over like the target and no clamping happens; years always
    // compare against the first of the month.
    if (!forBudget || unit == fnd::CalendarUnitYear)
        first.day = 1;
    const auto f = calendar.dateFromComponents(first);
    auto w = dateWithTimeInterval(timeInterval(d));
    if (!t || !f || !w)
        return d;
    const int64_t boundMonth = monthOf(calendar, *f);
    // The target broken down once serves both the month check and the final build.
    DateComponents reached = calendar.components(kSecondSet, *t);
    // Greater-than is enough to spot a spill: only a move from December to January would lower the
    // month number, and December has 31 days, so no day can spill out of it.
    for (int round = 0; round < 4 && reached.month.value_or(0) > boundMonth; ++round) {
        DateComponents back = calendar.components(kSecondSet, *w);
        back.day = *back.day - 1;
        w = calendar.dateFromComponents(back);
        shiftComponents(back, unit, count);
        t = calendar.dateFromComponents(back);
        if (!w || !t)
            return d;
        reached = calendar.components(kSecondSet, *t);
    }
    return build(calendar, reached, d);
}

// Takes the start of the following period and goes to the end of the day before it. The budget
// flag means month steps aren't clamped here. The fallback only unwraps the optional, as the date
// is always given.
Date OVDatePeriods::planEndOfPeriodDate(Date date, uint64_t unit, int32_t count) {
    return OVDateBounds::endOfPreviousDay(
        intelectualNextDate(date, unit, count, true).value_or(date));
}

Date OVDatePeriods::prevDayDate(Date date) {
    // A calendar day rather than 86400 seconds, so the wall-clock time holds across a
    // daylight-saving change.
    return Calendar::currentCalendar()
        ->dateByAddingUnit(fnd::CalendarUnitDay, -1, date)
        .value_or(date);
}

// Returns midnight of the day reached; dateByAddingDaysWithSec is the one that keeps the time of
// day.
Date OVDatePeriods::dateByAddingDays(Date date, int32_t days) {
    return shifted(*Calendar::currentCalendar(), date, kDaySet, fnd::CalendarUnitDay, days);
}

Date OVDatePeriods::dateByAddingDaysWithSec(Date date, int32_t days) {
    return shifted(*Calendar::currentCalendar(), date, kSecondSet, fnd::CalendarUnitDay, days);
}

// Clamps to the last day of a shorter month; a negative count steps back.
std::optional<Date> OVDatePeriods::dateByAddingMonths(std::optional<Date> date, int32_t monts) {
    if (!date)
        return std::nullopt;
    return clampedMonthStep(*Calendar::currentCalendar(), *date, monts);
}

Date OVDatePeriods::calendarDate(Date date) {
    auto calendar = Calendar::currentCalendar();
    return build(*calendar, calendar->components(kDaySet, date), date);
}

std::optional<Date> OVDatePeriods::endDayDate(std::optional<Date> date) {
    if (!date)
        return std::nullopt;
    // Midnight of the next calendar day less one second. Adding the day through the calendar keeps
    // this right on days of 23 or 25 hours.
    return dateByAddingDays(calendarDate(*date), 1).addingTimeInterval(-1);
}

Date OVDatePeriods::dateByAddingSettingsDays(Date planDate) {
    const int64_t setting =
        OVUserDefaults::standardUserDefaults().integerForKey(OVUserDefaults::kNotifiedSettingsKey);
    // A setting without a lead time subtracts nothing. With setting 3, a plan for 10 March at
    // 09:30 is announced on 9 March at 09:30.
    const Date early = planDate.addingTimeInterval(-leadTime(setting).value_or(0));
    auto calendar = Calendar::currentCalendar();
    // The minute set drops the seconds, so the reminder falls on a full minute.
    DateComponents c = calendar->components(kMinuteSet, early);
    // The plan's wall-clock hour wins over a daylight-saving change in between.
    c.hour = calendar->components(kMinuteSet, planDate).hour;
    return build(*calendar, c, planDate);
}

Date OVDatePeriods::dateBySubtractionSettingsDays(Date date, int64_t notified) {
    const auto lead = leadTime(notified);
    // Adds the lead time, in fixed seconds and without the hour correction of
    // dateByAddingSettingsDays. An unknown setting leaves the date as it is.
    return lead ? date.addingTimeInterval(*lead) : date;
}

// Today's date with the time of day of `date`; dateFromCalendarDate does the reverse and puts the
// current time on the day of `date`.
Date OVDatePeriods::currentNotificationDate(Date date) {
    auto calendar = Calendar::currentCalendar();
    DateComponents c = calendar->components(kSecondSet, Date::now());
    const DateComponents time = calendar->components(kSecondSet, date);
    c.hour = time.hour;
    c.minute = time.minute;
    c.second = time.second;
    return build(*calendar, c, date);
}

Date OVDatePeriods::dateFromCalendarDate(Date date) {
    auto calendar = Calendar::currentCalendar();
    DateComponents c = calendar->components(kSecondSet, date);
    const DateComponents time = calendar->components(kSecondSet, Date::now());
    c.hour = time.hour;
    c.minute = time.minute;
    c.second = time.second;
    return build(*calendar, c, date);
}

bool OVDatePeriods::periodContainDate(Date date, Date beginDate, Date endDate) {
    // Both ends belong to the period; if the end lies before the beginning, no date is inside.
    return beginDate <= date && date <= endDate;
}

bool OVDatePeriods::intersectPeriod(Date beginPeriod, Date endPeriod, Date inBeginPeriod,
                                    Date inEndPeriod) {
    return periodContainDate(beginPeriod, inBeginPeriod, inEndPeriod) ||
           periodContainDate(endPeriod, inBeginPeriod, inEndPeriod);
}

// Like periodContainDate but in whole seconds: with an end at 100.2 s, a date at 100.9 s still
// counts as inside, since both are cut to 100.
bool OVDatePeriods::beetwenBeginDate(Date date, Date beginDate, Date endDate) {
    const double value = timeInterval(date);
    return timeInterval(beginDate) <= value && value <= timeInterval(endDate);
}

int32_t OVDatePeriods::daysCountBetweenDate(Date first, Date second) {
    // Counts elapsed blocks of 24 hours, cut towards zero: 36 hours give 1, and -36 hours give -1.
    const double days = std::trunc(second.timeIntervalSinceDate(first) / 86400.0);
    // Checked before the cast, because converting a double outside the int32_t range is undefined
    // behaviour.
    if (!std::isfinite(days) || std::fabs(days) > 2147483647.0)
        return 0;
    return int32_t(days);
}

// Counts calendar days, so noon to noon across a 23-hour day is 1, where daysCountBetweenDate
// gives 0.
int32_t OVDatePeriods::calendarDaysCountBetweenDate(Date first, Date second) {
    const auto difference =
        Calendar::currentCalendar()->components(fnd::CalendarUnitDay, first, second);
    const int64_t days = difference.day.value_or(0);
    if (days > INT32_MAX || days < INT32_MIN)
        return 0;
    return int32_t(days);
}

int32_t OVDatePeriods::monthsCountBetweenDate(Date first, std::optional<Date> second) {
    if (!second)
        return 1;
    const auto difference = Calendar::currentCalendar()->components(
        fnd::CalendarUnitMonth | fnd::CalendarUnitDay, first, *second);
    // Full months only; the days left over go to the day component and are ignored. From 10
    // January to 9 March this is 1.
    return int32_t(difference.month.value_or(0));
}

int32_t OVDatePeriods::calendarMonthsCountBetweenDate(Date first, Date second) {
    auto calendar = Calendar::currentCalendar();
    const DateComponents a = calendar->components(kSecondSet, first);
    const DateComponents b = calendar->components(kSecondSet, second);
    // Counts the calendar months touched, both ends included, whatever the day: November 2023 to
    // February 2024 is 12 - 9 + 1 = 4, and two dates in one month give 1.
    return int32_t((*b.year - *a.year) * 12 + (*b.month - *a.month) + 1);
}

double OVDatePeriods::timeInterval(std::optional<Date> date) {
    if (!date)
        return 0;
    // Rounds down, also before 1970: -0.5 becomes -1. A missing or non-finite date becomes 0, the
    // value dateWithTimeInterval reads as no date.
    const double seconds = std::floor(date->timeIntervalSince1970());
    return std::isfinite(seconds) ? seconds : 0;
}

std::optional<Date> OVDatePeriods::dateWithTimeInterval(double seconds) {
    if (seconds == 0 || !std::isfinite(seconds))
        return std::nullopt;
    return Date(std::floor(seconds));
}

std::optional<Date> OVDatePeriods::dateWithDoubleString(const std::string& text) {
    // Read like the platform's double value of a text: leading blanks skipped,
    // the longest decimal prefix taken, 0 when there is none.
    size_t begin = text.find_first_not_of(" \t\n\r");
    if (begin == std::string::npos)
        return std::nullopt;
    // from_chars accepts a minus sign but no plus, so the plus is skipped by hand.
    if (text[begin] == '+')
        ++begin;
    double value = 0;
    // The result code isn't needed: without a number or when out of range, `value` stays 0, and 0
    // as well as a parsed "inf" or "nan" ends as no date. " +86400.7x" is read as 86400.7 and cut
    // to 86400.
    std::from_chars(text.data() + begin, text.data() + text.size(), value);
    return dateWithTimeInterval(value);
}

std::string OVDatePeriods::doubleDescription(std::optional<Date> date) {
    const double value = timeInterval(date);
    char text[64];
    // Writes the shortest text that reads back to the same value, which may be in exponent form:
    // 1700000000 becomes "1.7e+09". A missing date gives "0", which dateWithDoubleString turns
    // back into no date.
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

}  // namespace orv
