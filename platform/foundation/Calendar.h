#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Date.h"
#include "platform/foundation/DateComponents.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/TimeZone.h"

namespace fnd {

// A calendar in a time zone and locale. Building a date from components
// carries over out-of-range values (day 0 is the last day of the previous
// month, 30 February of a common year is 2 March); adding days, months or
// years keeps the wall-clock time across daylight-saving changes. A wall-clock
// time skipped by a change resolves to the same offset after it (02:30 on a
// spring-forward day becomes 03:30); one that occurs twice resolves to its
// first occurrence.
//
// Every operation is guarded by the calendar's own mutex, so one calendar may
// be shared between threads.
class Calendar {
public:
    // A new calendar of the current locale's kind, in the current locale and
    // the default time zone at the time of the call.
    static std::shared_ptr<Calendar> currentCalendar();
    // Like currentCalendar, but it keeps following the default time zone and
    // the current locale until its own zone or locale is set.
    static std::shared_ptr<Calendar> autoupdatingCurrentCalendar();
    // "gregorian", "japanese", ...; none for an unknown identifier.
    static std::shared_ptr<Calendar> calendarWithIdentifier(const std::string& identifier);

    ~Calendar();
    Calendar(const Calendar&) = delete;
    Calendar& operator=(const Calendar&) = delete;

    std::string calendarIdentifier() const;
    Locale locale() const;
    void setLocale(const Locale& locale);
    TimeZone timeZone() const;
    void setTimeZone(const TimeZone& zone);
    // 1 = Sunday. Comes from the locale until set; setting 0 returns to the
    // locale's.
    int64_t firstWeekday() const;
    void setFirstWeekday(int64_t weekday);

    // The fields of `units` (a mask) of the date in the calendar's zone;
    // CalendarUnitTimeZone adds the zone.
    DateComponents components(uint64_t units, Date date) const;
    int64_t component(CalendarUnit unit, Date date) const;
    // None when the fields lie beyond the calendar's range.
    std::optional<Date> dateFromComponents(const DateComponents& components) const;
    // Adds the given fields, largest first; a zone in `components` makes the
    // addition run in that zone.
    std::optional<Date> dateByAddingComponents(const DateComponents& components, Date date) const;
    std::optional<Date> dateByAddingUnit(CalendarUnit unit, int64_t value, Date date) const;
    // The difference from `from` to `to` in the units asked for, largest unit
    // first, each in whole units (weeks are counted for week of year or
    // week of month; weekday is not a difference unit).
    DateComponents components(uint64_t units, Date from, Date to) const;
    // Start and length of the day, week (by firstWeekday), month, quarter,
    // year, hour, minute or second containing `date`; false for other units.
    bool rangeOfUnit(CalendarUnit unit, Date* start, double* interval, Date date) const;
    Date startOfDayForDate(Date date) const;

    struct Impl;

private:
    explicit Calendar(std::unique_ptr<Impl> impl);
    mutable std::mutex mutex_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace fnd
