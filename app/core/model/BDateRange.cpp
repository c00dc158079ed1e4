/*
 * Turns period types into ranges of dates and recognises those types again from the dates alone.
 * dateRangeWithPeriodType picks a first and a last day and hands them to dateRangeWithStartDate,
 * which stretches them to whole days. selectedPeriod goes the other way: it works out the
 * candidate periods afresh from the clock and compares them with the stored dates in whole
 * seconds. A range keeps no type, so one built yesterday as the last 7 days no longer reads as
 * that today. Stored dates may be in reverse order; containsDate puts them in order first, while
 * lengthInDays, isEqual and selectedPeriod take them as they are.
 */
#include "app/core/model/BDateRange.h"

#include <cmath>
#include <functional>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/foundation/dates/OVDatePeriods.h"
#include "app/core/foundation/dates/OVDateTexts.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Device.h"

namespace orv {
namespace date_range {

using fnd::Date;

constexpr uint64_t kDay = fnd::CalendarUnitDay;
constexpr uint64_t kMonth = fnd::CalendarUnitMonth;
constexpr uint64_t kYear = fnd::CalendarUnitYear;

// The localisation keys of the period types, by type.
constexpr const char* kPeriodTypeKeys[] = {
    "CustomPeriodTitle", "PeriodThisMonth",  "PeriodLastMonth",  "PeriodThisYear",
    "PeriodLastYear",    "PeriodLast7Days",  "PeriodLast30Days", "PeriodLast90Days",
    "PeriodNext7Days",   "PeriodNext30Days", "PeriodNext90Days", "PeriodThisMonth",
    "PeriodNextMonth",   "PeriodThisYear",   "PeriodNextYear",   "FiltrTypeAllTitle",
};

// Comparisons are on whole seconds since 1970.
double seconds(Date date) {
    return OVDatePeriods::timeInterval(date);
}
double startSeconds(Date date) {
    return seconds(OVDateBounds::startOfDay(date));
}
double endSeconds(Date date) {
    return seconds(OVDateBounds::endOfDay(date));
}

// The first day of the period that starts at `begin` is `begin`; its last day:
Date lastDayOfPeriod(Date begin, uint64_t unit) {
    // `begin` need not be the first of a month: with kMonth, 1 February 2024 gives 29 February and
    // 15 March gives 14 April.
    return OVDatePeriods::endPeriodDateFor(begin, unit);
}

Date startOfLastMonth() {
    // Steps back from the first of this month, not from today, so the day of the month plays no
    // part: on 15 March 2024 the result is 1 February.
    return OVDatePeriods::previuosPeriodDate(OVDatePeriods::defaultMonthBeginDate(), kMonth);
}
Date startOfLastYear() {
    return OVDatePeriods::previuosPeriodDate(OVDatePeriods::defaultYearBeginDate(), kYear);
}
Date startOfNextMonth() {
    // The day after this month's last day, which holds for months of any length: on 31 January
    // 2024 it is 1 February.
    return OVDatePeriods::nextPeriodDate(OVDatePeriods::defaultMonthEndDate(), kDay);
}
Date startOfNextYear() {
    return OVDatePeriods::nextPeriodDate(OVDatePeriods::defaultYearEndDate(), kDay);
}

// The type of a range starting with the first instant of today (several types may).
int64_t typeStartingToday(Date start, double end) {
    // The order settles ties. From 15 April both 29 days ahead and the last day of a month-long
    // period fall on 14 May, and Next30Days wins because it is tried before NextMonth. The offsets
    // are one less than the names say, since today counts as the first day.
    int64_t type = BDateRange::Custom;
    if (end == endSeconds(OVDatePeriods::dateByAddingDays(start, 6))) {
        type = BDateRange::Next7Days;
    } else if (end == endSeconds(OVDatePeriods::dateByAddingDays(start, 29))) {
        type = BDateRange::Next30Days;
    } else if (end == endSeconds(OVDatePeriods::dateByAddingDays(start, 89))) {
        type = BDateRange::Next90Days;
    } else if (end == endSeconds(OVDatePeriods::defaultMonthEndDate())) {
        type = BDateRange::RestOfThisMonth;
    } else if (end == endSeconds(OVDatePeriods::defaultYearEndDate())) {
        type = BDateRange::RestOfThisYear;
    } else if (end == endSeconds(lastDayOfPeriod(start, kMonth))) {
        type = BDateRange::NextMonth;
    }
    // The year test overrides whatever the chain found. On 1 January the rest of this year would
    // pass it as well, but selectedPeriod has answered ThisYear before it gets here.
    return end == endSeconds(lastDayOfPeriod(start, kYear)) ? BDateRange::NextYear : type;
}

// The type of a range ending with the last instant of today.
int64_t typeEndingToday(Date end, double start) {
    const Date endDay = OVDateBounds::startOfDay(end);
    // Today is one of the seven days, hence -6: with an end on 15 March 2024 the start must be 9
    // March.
    if (start == startSeconds(OVDatePeriods::dateByAddingDays(endDay, -6))) {
        return BDateRange::Last7Days;
    }
    if (start == startSeconds(OVDatePeriods::dateByAddingDays(endDay, -29))) {
        return BDateRange::Last30Days;
    }
    if (start == startSeconds(OVDatePeriods::dateByAddingDays(endDay, -89))) {
        return BDateRange::Last90Days;
    }
    // Custom means "no match" to selectedPeriod, which then goes on with its later tests.
    return BDateRange::Custom;
}

}  // namespace date_range

namespace dr = date_range;

std::shared_ptr<BDateRange> BDateRange::dateRangeWithStartDate(std::optional<fnd::Date> startDate,
                                                               std::optional<fnd::Date> endDate) {
    // The dates are widened but not swapped, so whole days are covered only when startDate is the
    // earlier one. 3 May 10:15 to 5 May 8:00 becomes 3 May 0:00 to 5 May 23:59:59.
    if (startDate) {
        startDate = OVDateBounds::startOfDay(*startDate);
    }
    if (endDate) {
        endDate = OVDateBounds::endOfDay(*endDate);
    }
    return std::make_shared<BDateRange>(startDate, endDate);
}

std::shared_ptr<BDateRange> BDateRange::oneDayRangeWithDate(fnd::Date date) {
    return dateRangeWithStartDate(date, date);
}

std::shared_ptr<BDateRange> BDateRange::dateRangeWithPeriodType(int64_t type) {
    // The cases below only have to find the right days; the time of day is settled by
    // dateRangeWithStartDate at the end.
    const fnd::Date today = OVDateBounds::today();
    const auto daysFromToday = [&](int32_t days) {
        return OVDatePeriods::dateByAddingDays(today, days);
    };
    fnd::Date start;
    fnd::Date end;
    switch (type) {
        case ThisMonth:
            start = OVDatePeriods::defaultMonthBeginDate();
            end = OVDatePeriods::defaultMonthEndDate();
            break;
        case LastMonth:
            start = dr::startOfLastMonth();
            end = dr::lastDayOfPeriod(start, dr::kMonth);
            break;
        case ThisYear:
            start = OVDatePeriods::defaultYearBeginDate();
            end = OVDatePeriods::defaultYearEndDate();
            break;
        case LastYear:
            start = dr::startOfLastYear();
            end = dr::lastDayOfPeriod(start, dr::kYear);
            break;
        case Last7Days:
        case Last30Days:
        case Last90Days:
            // Must stay in step with the offsets in typeEndingToday, or the range would not read
            // back as its own type. The same holds for the Next cases and typeStartingToday.
            start = daysFromToday(type == Last7Days ? -6 : type == Last30Days ? -29 : -89);
            end = today;
            break;
        case Next7Days:
        case Next30Days:
        case Next90Days:
            start = today;
            end = daysFromToday(type == Next7Days ? 6 : type == Next30Days ? 29 : 89);
            break;
        case RestOfThisMonth:
            start = today;
            end = OVDatePeriods::defaultMonthEndDate();
            break;
        case NextMonth:
            start = dr::startOfNextMonth();
            // Measured from the start just found, so the length is that of the coming month: 1
            // February 2024 gives 29 February.
            end = dr::lastDayOfPeriod(start, dr::kMonth);
            break;
        case RestOfThisYear:
            start = today;
            end = OVDatePeriods::defaultYearEndDate();
            break;
        case NextYear:
            start = dr::startOfNextYear();
            end = dr::lastDayOfPeriod(start, dr::kYear);
            break;
        default:
            return std::make_shared<BDateRange>();
    }
    return dateRangeWithStartDate(start, end);
}

std::string BDateRange::periodTypeName(int64_t type) {
    // Guards the array index below. The key table is read by position, so a new type needs its key
    // at the same place and a new upper bound here.
    if (type < Custom || type > AllDates) {
        return {};
    }
    return localizedText(dr::kPeriodTypeKeys[type]);
}

std::vector<int64_t> BDateRange::factPeriodTypes() {
    std::vector<int64_t> types = {Last7Days, Last30Days, Last90Days, ThisMonth,
                                  LastMonth, ThisYear,   LastYear};
    if (!fnd::Device::isPad()) {
        types.push_back(Custom);
    }
    return types;
}

std::vector<int64_t> BDateRange::planPeriodTypes() {
    std::vector<int64_t> types = {Next7Days, Next30Days,     Next90Days, RestOfThisMonth,
                                  NextMonth, RestOfThisYear, NextYear};
    if (!fnd::Device::isPad()) {
        types.push_back(Custom);
    }
    return types;
}

int64_t BDateRange::lengthInDays() const {
    if (!startDate_ || !endDate_) {
        return 0;
    }
    // Rounding makes up for the missing last second and for clock changes: one day is 86399 s, or
    // 0.99999 days, and a 23-hour day is 82799 s, or 0.958 days; both give 1. A reversed range
    // gives a negative length.
    return int64_t(std::round(endDate_->timeIntervalSinceDate(*startDate_) / 86400.0));
}

std::shared_ptr<BDateRange> BDateRange::normalizedPeriod() const {
    if (startDate_ && endDate_ && *endDate_ < *startDate_) {
        return std::make_shared<BDateRange>(endDate_, startDate_);
    }
    // A copy even when nothing is swapped, so the caller can change the result without touching
    // this range.
    return copy();
}

bool BDateRange::containsDate(fnd::Date date) const {
    const auto normalized = normalizedPeriod();
    // An absent date sets no limit on its side: with only an end of 10 March 2024, a day in 1999
    // is inside and 11 March 2024 is not.
    const bool afterStart = !normalized->startDate_ || *normalized->startDate_ <= date;
    const bool beforeEnd = !normalized->endDate_ || date <= *normalized->endDate_;
    return afterStart && beforeEnd;
}

int64_t BDateRange::selectedPeriod() const {
    // A range made for AllDates has no dates either, so it reads as Custom: the two cannot be told
    // apart from the range.
    if (!startDate_ || !endDate_) {
        return Custom;
    }
    const double start = dr::seconds(*startDate_);
    const double end = dr::seconds(*endDate_);
    // The tests in order of priority. A test whose start date matches but whose end date does
    // not passes on to the later ones, so that every type's own range reads back as that type.
    if (start == dr::startSeconds(OVDatePeriods::defaultMonthBeginDate()) &&
        end == dr::endSeconds(OVDatePeriods::defaultMonthEndDate())) {
        // Being first, this wins when two types cover the same days: on 30 April the last 30 days
        // are 1 to 30 April and read as ThisMonth.
        return ThisMonth;
    }
    if (start == dr::startSeconds(dr::startOfLastMonth()) &&
        end == dr::endSeconds(dr::lastDayOfPeriod(*startDate_, dr::kMonth))) {
        return LastMonth;
    }
    if (start == dr::startSeconds(OVDatePeriods::defaultYearBeginDate()) &&
        end == dr::endSeconds(OVDatePeriods::defaultYearEndDate())) {
        return ThisYear;
    }
    if (start == dr::startSeconds(dr::startOfLastYear()) &&
        end == dr::endSeconds(dr::lastDayOfPeriod(*startDate_, dr::kYear))) {
        return LastYear;
    }
    const fnd::Date today = OVDateBounds::today();
    if (end == dr::endSeconds(today)) {
        // No match must not end the search. A range of today alone fails here, yet on the last day
        // of a month typeStartingToday reads it as RestOfThisMonth.
        if (const int64_t type = dr::typeEndingToday(*endDate_, start); type != Custom) {
            return type;
        }
    }
    if (start == dr::startSeconds(today)) {
        if (const int64_t type = dr::typeStartingToday(*startDate_, end); type != Custom) {
            return type;
        }
    }
    if (start == dr::startSeconds(dr::startOfNextMonth()) &&
        end == dr::endSeconds(dr::lastDayOfPeriod(*startDate_, dr::kMonth))) {
        return NextMonth;
    }
    if (start == dr::startSeconds(dr::startOfNextYear()) &&
        end == dr::endSeconds(dr::lastDayOfPeriod(*startDate_, dr::kYear))) {
        return NextYear;
    }
    return Custom;
}

bool BDateRange::isEqual(const fnd::Object& other) const {
    const auto* range = dynamic_cast<const BDateRange*>(&other);
    // Checking this range's own dates is enough, as an absent date in the other cannot equal a
    // present one. The instants are compared as stored, not through the whole seconds that
    // selectedPeriod uses.
    return range != nullptr && startDate_ && endDate_ && range->startDate_ == startDate_ &&
           range->endDate_ == endDate_;
}

size_t BDateRange::hash() const {
    const auto secondsOf = [](const std::optional<fnd::Date>& date) {
        return date ? date->timeIntervalSince1970() : 0.0;
    };
    // The factor makes start and end count differently. An absent date hashes like 1970, which is
    // harmless because isEqual decides. The setters change the hash, so a range must not be
    // altered while it is a key in a hashed container.
    return std::hash<double>{}(secondsOf(startDate_)) * 31 +
           std::hash<double>{}(secondsOf(endDate_));
}

std::string BDateRange::description() const {
    const auto text = [](const std::optional<fnd::Date>& date) {
        return date ? OVDateTexts::description(*date) : std::string("(null)");
    };
    return "startDate = " + text(startDate_) + "; endDate = " + text(endDate_);
}

}  // namespace orv
