/*
 * Does calendar arithmetic on top of ICU: it splits dates into fields, builds dates from fields,
 * adds, subtracts and finds where a unit begins and ends. Impl keeps one ICU calendar as working
 * state, and an operation first puts its date or fields into it and then reads the result, so
 * operations must not overlap. The instance methods therefore hold mutex_, directly or through the
 * method they call. Those that depend on zone or locale first call refresh, which lets an
 * autoupdating calendar catch up with changed defaults. Unit ranges combine the rest: startOf uses
 * fields and build, nextStart uses add and startOf.
 */
#include "platform/foundation/Calendar.h"

#include <cmath>
#include <limits>

#include <unicode/calendar.h>

#include "platform/foundation/IcuBridge.h"

namespace fnd {

// The settings and the ICU calendar made from them. cal is null until rebuild has succeeded once,
// and the other methods use it without a check, so a new Impl has to be rebuilt first.
struct Calendar::Impl {
    std::string identifier;
    Locale locale;
    TimeZone zone;
    // Empty means the locale's own first day; otherwise 1 to 7, with Sunday as 1 as in ICU.
    std::optional<int64_t> firstWeekday;
    bool followsZone = false;
    bool followsLocale = false;
    // The numbers of the defaults last taken over; refresh compares them to see whether anything
    // changed.
    uint64_t zoneGeneration = 0;
    uint64_t localeGeneration = 0;
    std::unique_ptr<icu::Calendar> cal;

    Impl(std::string id, Locale loc, TimeZone tz)
        : identifier(std::move(id)), locale(std::move(loc)), zone(std::move(tz)) {}

    // Makes a fresh ICU calendar from the settings, needed when the locale changes because ICU
    // fixes it at creation. On failure the old cal stays in place.
    bool rebuild() {
        icu::Locale icuLocale = icu_bridge::locale(locale);
        UErrorCode status = U_ZERO_ERROR;
        // This keyword is how ICU is told which calendar system to create.
        icuLocale.setKeywordValue("calendar", identifier.c_str(), status);
        status = U_ZERO_ERROR;
        // ICU takes ownership of the zone it is given, hence the clone.
        std::unique_ptr<icu::Calendar> made(
            icu::Calendar::createInstance(icu_bridge::zone(zone).clone(), icuLocale, status));
        if (U_FAILURE(status) || !made)
            return false;
        // Lenient mode carries fields that are out of range into their neighbours. startOf relies
        // on this when a week begins in the previous month and the day falls to zero or below.
        made->setLenient(true);
        // When clocks jump from 2:00 to 3:00, a time of 2:30 becomes 3:30; when an hour occurs
        // twice, its first pass is meant.
        made->setSkippedWallTimeOption(UCAL_WALLTIME_LAST);
        made->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
        // A new ICU calendar starts with the locale's first weekday, so a chosen one must be set
        // again.
        if (firstWeekday)
            made->setFirstDayOfWeek(UCalendarDaysOfWeek(*firstWeekday));
        cal = std::move(made);
        return true;
    }

    // Brings a following calendar up to date with the process defaults.
    void refresh() {
        if (followsZone) {
            const uint64_t generation = TimeZone::defaultTimeZoneGeneration();
            if (generation != zoneGeneration) {
                // The number is read before the default it belongs to, so a later change shows as
                // a different number at the next call.
                zoneGeneration = generation;
                zone = TimeZone::defaultTimeZone();
                cal->setTimeZone(icu_bridge::zone(zone));
            }
        }
        if (followsLocale) {
            const uint64_t generation = Locale::currentLocaleGeneration();
            if (generation != localeGeneration) {
                localeGeneration = generation;
                locale = Locale::currentLocale();
                // Comes after the zone step, so the new calendar is made with the zone already
                // updated.
                rebuild();
            }
        }
    }

    bool setTime(Date date) {
        UErrorCode status = U_ZERO_ERROR;
        cal->setTime(icu_bridge::toUDate(date), status);
        return U_SUCCESS(status);
    }

    // Also makes ICU work out the time from fields that were set one by one, which is how build
    // gets its date.
    std::optional<Date> time() {
        UErrorCode status = U_ZERO_ERROR;
        const UDate value = cal->getTime(status);
        if (U_FAILURE(status))
            return std::nullopt;
        return icu_bridge::fromUDate(value);
    }

    int32_t get(UCalendarDateFields field) {
        UErrorCode status = U_ZERO_ERROR;
        return cal->get(field, status);
    }

    // Units that were not asked for stay empty, and so does everything if ICU refuses the date.
    DateComponents fields(uint64_t units, Date date) {
        DateComponents c;
        if (!setTime(date))
            return c;
        if (units & CalendarUnitEra)
            c.era = get(UCAL_ERA);
        if (units & CalendarUnitYear)
            c.year = get(UCAL_YEAR);
        // ICU counts months from 0, DateComponents from 1.
        if (units & CalendarUnitMonth)
            c.month = get(UCAL_MONTH) + 1;
        if (units & CalendarUnitDay)
            c.day = get(UCAL_DATE);
        if (units & CalendarUnitHour)
            c.hour = get(UCAL_HOUR_OF_DAY);
        if (units & CalendarUnitMinute)
            c.minute = get(UCAL_MINUTE);
        if (units & CalendarUnitSecond)
            c.second = get(UCAL_SECOND);
        if (units & CalendarUnitNanosecond) {
            const double seconds = date.timeIntervalSince1970();
            // floor keeps the fraction positive before 1970: -0.25 gives 0.75, so 750,000,000.
            // Rounding can reach a full 1,000,000,000, which the remainder turns into 0.
            c.nanosecond =
                int64_t(std::llround((seconds - std::floor(seconds)) * 1e9)) % 1'000'000'000;
        }
        if (units & CalendarUnitWeekday)
            c.weekday = get(UCAL_DAY_OF_WEEK);
        if (units & CalendarUnitWeekdayOrdinal)
            c.weekdayOrdinal = get(UCAL_DAY_OF_WEEK_IN_MONTH);
        // May is month 4 in ICU, and 4 / 3 + 1 = 2.
        if (units & CalendarUnitQuarter)
            c.quarter = get(UCAL_MONTH) / 3 + 1;
        if (units & CalendarUnitWeekOfMonth)
            c.weekOfMonth = get(UCAL_WEEK_OF_MONTH);
        if (units & CalendarUnitWeekOfYear)
            c.weekOfYear = get(UCAL_WEEK_OF_YEAR);
        if (units & CalendarUnitYearForWeekOfYear)
            c.yearForWeekOfYear = get(UCAL_YEAR_WOY);
        if (units & CalendarUnitTimeZone)
            c.timeZone = zone;
        return c;
    }

    // Runs `body` with the ICU calendar switched to `other` when given.
    template <typename F>
    auto inZone(const std::optional<TimeZone>& other, F body) {
        if (!other || *other == zone)
            return body();
        cal->setTimeZone(icu_bridge::zone(*other));
        // The result is held so that the calendar's own zone is back before returning; otherwise
        // later operations would run in the borrowed one. body reports failure through its return
        // value.
        auto result = body();
        cal->setTimeZone(icu_bridge::zone(zone));
        return result;
    }

    // Fields are read in the zone of the components, if they name one. A value that is too large
    // gives none.
    std::optional<Date> build(const DateComponents& c) {
        return inZone(c.timeZone, [&]() -> std::optional<Date> {
            const auto fits = [](const std::optional<int64_t>& v) {
                // Half the int32_t range, about 1.07 billion either way, so neither the casts
                // below nor the month minus 1 can overflow. Nanoseconds are left out, as they
                // never go to ICU.
                return !v || (*v >= std::numeric_limits<int32_t>::min() / 2 &&
                              *v <= std::numeric_limits<int32_t>::max() / 2);
            };
            for (const auto* v :
                 {&c.era, &c.year, &c.month, &c.day, &c.hour, &c.minute, &c.second, &c.weekday,
                  &c.weekdayOrdinal, &c.weekOfMonth, &c.weekOfYear, &c.yearForWeekOfYear}) {
                if (!fits(*v))
                    return std::nullopt;
            }
            // Removes what the previous operation left behind, which would otherwise fill the
            // fields not given here.
            cal->clear();
            if (c.era)
                cal->set(UCAL_ERA, int32_t(*c.era));
            if (c.year)
                cal->set(UCAL_YEAR, int32_t(*c.year));
            if (c.yearForWeekOfYear)
                cal->set(UCAL_YEAR_WOY, int32_t(*c.yearForWeekOfYear));
            if (c.month)
                cal->set(UCAL_MONTH, int32_t(*c.month - 1));
            if (c.weekOfYear)
                cal->set(UCAL_WEEK_OF_YEAR, int32_t(*c.weekOfYear));
            if (c.weekOfMonth)
                cal->set(UCAL_WEEK_OF_MONTH, int32_t(*c.weekOfMonth));
            if (c.weekdayOrdinal)
                cal->set(UCAL_DAY_OF_WEEK_IN_MONTH, int32_t(*c.weekdayOrdinal));
            if (c.weekday)
                cal->set(UCAL_DAY_OF_WEEK, int32_t(*c.weekday));
            // ICU settles conflicts in favour of the field set last, so a given day outweighs the
            // weekday and week fields above. Moving this up would change the result.
            if (c.day)
                cal->set(UCAL_DATE, int32_t(*c.day));
            // Missing time fields count as zero, so a plain date means midnight; startOf depends
            // on that.
            cal->set(UCAL_HOUR_OF_DAY, c.hour ? int32_t(*c.hour) : 0);
            cal->set(UCAL_MINUTE, c.minute ? int32_t(*c.minute) : 0);
            cal->set(UCAL_SECOND, c.second ? int32_t(*c.second) : 0);
            std::optional<Date> result = time();
            // ICU has no field for nanoseconds, so they are added to the finished date:
            // 250,000,000 adds 0.25 seconds.
            if (result && c.nanosecond)
                *result = result->addingTimeInterval(*c.nanosecond / 1e9);
            return result;
        });
    }

    std::optional<Date> add(const DateComponents& c, Date date) {
        return inZone(c.timeZone, [&]() -> std::optional<Date> {
            if (!setTime(date))
                return std::nullopt;
            // Fractions of a millisecond are kept aside: ICU works in whole ones.
            const double millis = icu_bridge::toUDate(date);
            const double fraction = millis - std::floor(millis);
            // Larger units come first, because ICU moves a day that the new month lacks back to
            // its last one: 31 January plus one month and one day is 28 February, then 1 March in
            // a common year. Weekdays are added as days.
            const std::pair<const std::optional<int64_t>*, UCalendarDateFields> order[] = {
                {&c.era, UCAL_ERA},
                {&c.year, UCAL_YEAR},
                {&c.month, UCAL_MONTH},
                {&c.weekOfYear, UCAL_WEEK_OF_YEAR},
                {&c.weekOfMonth, UCAL_WEEK_OF_MONTH},
                {&c.day, UCAL_DATE},
                {&c.weekday, UCAL_DATE},
                {&c.hour, UCAL_HOUR_OF_DAY},
                {&c.minute, UCAL_MINUTE},
                {&c.second, UCAL_SECOND},
            };
            for (const auto& [value, field] : order) {
                if (!*value || **value == 0)
                    continue;
                // ICU's add takes an int32_t; a larger amount is refused, as the cast would change
                // it.
                if (**value < std::numeric_limits<int32_t>::min() ||
                    **value > std::numeric_limits<int32_t>::max()) {
                    return std::nullopt;
                }
                UErrorCode status = U_ZERO_ERROR;
                cal->add(field, int32_t(**value), status);
                if (U_FAILURE(status))
                    return std::nullopt;
            }
            std::optional<Date> result = time();
            if (!result)
                return result;
            double extra = fraction / 1000.0;
            if (c.nanosecond)
                extra += *c.nanosecond / 1e9;
            return result->addingTimeInterval(extra);
        });
    }

    // fieldDifference moves the calendar towards the target by the amount it returns, so each
    // smaller unit counts only what is left, and the order from large to small must stay. From 15
    // January to 20 March, months and days give 2 and 5; days alone give 64 in a common year.
    DateComponents difference(uint64_t units, Date from, Date to) {
        DateComponents c;
        if (!setTime(from))
            return c;
        const UDate target = icu_bridge::toUDate(to);
        const auto diff = [&](UCalendarDateFields field) -> int64_t {
            UErrorCode status = U_ZERO_ERROR;
            const int32_t n = cal->fieldDifference(target, field, status);
            // A unit that ICU cannot count is reported as 0.
            return U_SUCCESS(status) ? n : 0;
        };
        if (units & CalendarUnitEra)
            c.era = diff(UCAL_ERA);
        if (units & CalendarUnitYear)
            c.year = diff(UCAL_YEAR);
        if (units & CalendarUnitMonth)
            c.month = diff(UCAL_MONTH);
        if (units & CalendarUnitWeekOfYear)
            c.weekOfYear = diff(UCAL_WEEK_OF_YEAR);
        if (units & CalendarUnitWeekOfMonth)
            c.weekOfMonth = diff(UCAL_WEEK_OF_MONTH);
        if (units & CalendarUnitDay)
            c.day = diff(UCAL_DATE);
        if (units & CalendarUnitHour)
            c.hour = diff(UCAL_HOUR_OF_DAY);
        if (units & CalendarUnitMinute)
            c.minute = diff(UCAL_MINUTE);
        if (units & CalendarUnitSecond)
            c.second = diff(UCAL_SECOND);
        if (units & CalendarUnitNanosecond) {
            // The point the steps above have reached; the remaining gap to the target goes into
            // nanoseconds.
            const auto reached = time();
            c.nanosecond =
                reached
                    ? int64_t(std::llround(
                          (to.timeIntervalSince1970() - reached->timeIntervalSince1970()) * 1e9))
                    : 0;
        }
        return c;
    }

    // Takes the fields down to the wanted unit, sets smaller ones to their first value and lets
    // build fill the time with zeros. Units without a case give none.
    std::optional<Date> startOf(CalendarUnit unit, Date date) {
        // The era belongs to it, since a year before year 1 would otherwise be rebuilt in the
        // wrong era.
        const uint64_t day =
            CalendarUnitEra | CalendarUnitYear | CalendarUnitMonth | CalendarUnitDay;
        DateComponents c;
        switch (unit) {
            case CalendarUnitSecond:
                // Whole seconds need no calendar; floor also goes backwards in time before 1970.
                return Date(std::floor(date.timeIntervalSince1970()));
            case CalendarUnitMinute:
                c = fields(day | CalendarUnitHour | CalendarUnitMinute, date);
                break;
            case CalendarUnitHour:
                c = fields(day | CalendarUnitHour, date);
                break;
            case CalendarUnitDay:
            case CalendarUnitWeekday:
                c = fields(day, date);
                break;
            case CalendarUnitWeekOfYear:
            case CalendarUnitWeekOfMonth: {
                c = fields(day | CalendarUnitWeekday, date);
                // The line below counts the days back to the first day of the week: Wednesday (4)
                // with Monday (2) first gives (4 - 2 + 7) % 7 = 2, Sunday (1) gives 6. Adding 7
                // keeps the remainder from going negative.
                const int64_t first = int64_t(cal->getFirstDayOfWeek());
                *c.day -= (*c.weekday - first + 7) % 7;
                // The old weekday no longer fits the day moved to; the day alone places the date.
                c.weekday.reset();
                break;
            }
            case CalendarUnitMonth:
                c = fields(day, date);
                c.day = 1;
                break;
            case CalendarUnitQuarter:
                c = fields(day, date);
                // The integer division rounds down to the quarter: August gives (8 - 1) / 3 * 3 +
                // 1 = 7, so July.
                c.month = (*c.month - 1) / 3 * 3 + 1;
                c.day = 1;
                break;
            case CalendarUnitYear:
                c = fields(day, date);
                c.month = 1;
                c.day = 1;
                break;
            default:
                return std::nullopt;
        }
        return build(c);
    }

    // Expects a start from startOf and moves on by one unit. The step goes through calendar
    // fields, so a day with a clock change comes out as 23 or 25 hours where the zone shifts by
    // one.
    std::optional<Date> nextStart(CalendarUnit unit, Date start) {
        DateComponents step;
        switch (unit) {
            case CalendarUnitSecond:
                return start.addingTimeInterval(1);
            case CalendarUnitMinute:
                step.minute = 1;
                break;
            case CalendarUnitHour:
                step.hour = 1;
                break;
            case CalendarUnitDay:
            case CalendarUnitWeekday:
                step.day = 1;
                break;
            case CalendarUnitWeekOfYear:
            case CalendarUnitWeekOfMonth:
                step.day = 7;
                break;
            case CalendarUnitMonth:
                step.month = 1;
                break;
            case CalendarUnitQuarter:
                step.month = 3;
                break;
            case CalendarUnitYear:
                step.year = 1;
                break;
            default:
                return std::nullopt;
        }
        const auto next = add(step, start);
        if (!next)
            return next;
        // A start that was moved by a skipped midnight moves back to the
        // unit's true start in the following unit.
        if (unit == CalendarUnitSecond || unit == CalendarUnitMinute || unit == CalendarUnitHour)
            return next;
        return startOf(unit, *next);
    }
};

Calendar::Calendar(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here because deleting impl_ needs the complete Impl.
Calendar::~Calendar() = default;

// A snapshot: later changes of the default zone or locale do not reach it.
std::shared_ptr<Calendar> Calendar::currentCalendar() {
    const Locale locale = Locale::currentLocale();
    auto impl =
        std::make_unique<Impl>(locale.calendarIdentifier(), locale, TimeZone::defaultTimeZone());
    // If ICU cannot make the locale's own calendar, the Gregorian one takes its place.
    if (!impl->rebuild()) {
        impl->identifier = "gregorian";
        impl->rebuild();
    }
    return std::shared_ptr<Calendar>(new Calendar(std::move(impl)));
}

std::shared_ptr<Calendar> Calendar::autoupdatingCurrentCalendar() {
    auto calendar = currentCalendar();
    auto& impl = *calendar->impl_;
    impl.followsZone = true;
    impl.followsLocale = true;
    // Both numbers are stored before the defaults are read again below, so refresh has a starting
    // point that is no newer than the settings.
    impl.zoneGeneration = TimeZone::defaultTimeZoneGeneration();
    impl.localeGeneration = Locale::currentLocaleGeneration();
    // The defaults may have changed between reading them and the generations.
    impl.zone = TimeZone::defaultTimeZone();
    impl.locale = Locale::currentLocale();
    impl.rebuild();
    return calendar;
}

std::shared_ptr<Calendar> Calendar::calendarWithIdentifier(const std::string& identifier) {
    auto impl =
        std::make_unique<Impl>(identifier, Locale::currentLocale(), TimeZone::defaultTimeZone());
    // ICU may answer an unknown identifier with another calendar instead of an error, so the type
    // it made is compared with the one asked for. The test of rebuild must come first, as cal is
    // null when it fails.
    if (!impl->rebuild() || impl->cal->getType() != identifier)
        return nullptr;
    return std::shared_ptr<Calendar>(new Calendar(std::move(impl)));
}

// Needs no refresh: following the locale replaces the locale but keeps the identifier.
std::string Calendar::calendarIdentifier() const {
    std::lock_guard lock(mutex_);
    return impl_->identifier;
}

Locale Calendar::locale() const {
    std::lock_guard lock(mutex_);
    impl_->refresh();
    return impl_->locale;
}

void Calendar::setLocale(const Locale& locale) {
    std::lock_guard lock(mutex_);
    impl_->refresh();
    // Ends the following even if the locale is the same as before, so it has to come before the
    // early return.
    impl_->followsLocale = false;
    if (impl_->locale == locale)
        return;
    impl_->locale = locale;
    impl_->rebuild();
}

TimeZone Calendar::timeZone() const {
    std::lock_guard lock(mutex_);
    impl_->refresh();
    return impl_->zone;
}

void Calendar::setTimeZone(const TimeZone& zone) {
    std::lock_guard lock(mutex_);
    // Takes over a changed locale first; after that the zone is fixed and no longer follows the
    // default.
    impl_->refresh();
    impl_->followsZone = false;
    impl_->zone = zone;
    impl_->cal->setTimeZone(icu_bridge::zone(zone));
}

int64_t Calendar::firstWeekday() const {
    std::lock_guard lock(mutex_);
    impl_->refresh();
    // Asks ICU and not the stored setting, so the locale's own first day is returned when none was
    // chosen.
    return int64_t(impl_->cal->getFirstDayOfWeek());
}

void Calendar::setFirstWeekday(int64_t weekday) {
    // Numbers outside 0 to 7 are ignored; 0 withdraws an earlier choice.
    if (weekday < 0 || weekday > 7)
        return;
    std::lock_guard lock(mutex_);
    impl_->refresh();
    if (weekday == 0) {
        impl_->firstWeekday.reset();
        // Only a new ICU calendar brings back the locale's first weekday.
        impl_->rebuild();
        return;
    }
    impl_->firstWeekday = weekday;
    impl_->cal->setFirstDayOfWeek(UCalendarDaysOfWeek(weekday));
}

DateComponents Calendar::components(uint64_t units, Date date) const {
    std::lock_guard lock(mutex_);
    impl_->refresh();
    return impl_->fields(units, date);
}

int64_t Calendar::component(CalendarUnit unit, Date date) const {
    // Takes no lock here, since components does. A unit without a value gives 0.
    return components(unit, date).value(unit).value_or(0);
}

std::optional<Date> Calendar::dateFromComponents(const DateComponents& components) const {
    std::lock_guard lock(mutex_);
    impl_->refresh();
    return impl_->build(components);
}

std::optional<Date> Calendar::dateByAddingComponents(const DateComponents& components,
                                                     Date date) const {
    std::lock_guard lock(mutex_);
    impl_->refresh();
    return impl_->add(components, date);
}

std::optional<Date> Calendar::dateByAddingUnit(CalendarUnit unit, int64_t value, Date date) const {
    DateComponents c;
    // Adding weekdays means adding days, so the amount is stored as days.
    if (unit == CalendarUnitWeekday)
        unit = CalendarUnitDay;
    c.setValue(value, unit);
    return dateByAddingComponents(c, date);
}

// The amounts are negative when `to` lies before `from`.
DateComponents Calendar::components(uint64_t units, Date from, Date to) const {
    std::lock_guard lock(mutex_);
    impl_->refresh();
    return impl_->difference(units, from, to);
}

// Either pointer may be null. Both are written only once start and end are known, so a failure
// leaves them as they were.
bool Calendar::rangeOfUnit(CalendarUnit unit, Date* start, double* interval, Date date) const {
    std::lock_guard lock(mutex_);
    impl_->refresh();
    const auto begin = impl_->startOf(unit, date);
    if (!begin)
        return false;
    const auto end = impl_->nextStart(unit, *begin);
    if (!end)
        return false;
    if (start)
        *start = *begin;
    // Real elapsed seconds: a day of 23 hours gives 82,800.
    if (interval)
        *interval = end->timeIntervalSinceDate(*begin);
    return true;
}

Date Calendar::startOfDayForDate(Date date) const {
    // Remains the result if no range is found, because rangeOfUnit then does not write to it.
    Date start = date;
    rangeOfUnit(CalendarUnitDay, &start, nullptr, date);
    return start;
}

}  // namespace fnd
