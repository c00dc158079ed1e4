#include "app/core/model/PeriodicitySteps.h"

#include <cmath>
#include <limits>

#include "app/core/foundation/dates/OVDatePeriods.h"
#include "app/core/model/Periodicity.h"
#include "platform/foundation/Calendar.h"

namespace orv {

namespace {

// The mean length of a calendar unit in the Gregorian calendar (400 years of 146,097 days).
double meanUnitSeconds(uint64_t unit) {
    constexpr double kDay = 86400;
    constexpr double kYear = 146097.0 / 400 * kDay;
    switch (unit) {
        case fnd::CalendarUnitDay:
            return kDay;
        case fnd::CalendarUnitWeekOfYear:
            return 7 * kDay;
        case fnd::CalendarUnitMonth:
            return kYear / 12;
        case fnd::CalendarUnitYear:
            return kYear;
        default:
            return 0;
    }
}

}  // namespace

PeriodicitySteps::PeriodicitySteps(const Periodicity& rule) : PeriodicitySteps(rule, nullptr) {}

PeriodicitySteps::PeriodicitySteps(const Periodicity& rule,
                                   std::shared_ptr<fnd::Calendar> calendar)
    : rule_(rule), unit_(Periodicity::convertPeriodicityType(rule.periodicityType())) {
    if (unit_ != 0) {
        calendar_ = calendar ? std::move(calendar) : fnd::Calendar::currentCalendar();
        wallTime_ = OVWallTime::forCalendar(*calendar_);
    }
}

PeriodicitySteps::~PeriodicitySteps() = default;

fnd::Date PeriodicitySteps::nextDate(fnd::Date date, int32_t count) const {
    if (unit_ == 0 || !calendar_) {
        return date;
    }
    if (const std::optional<fnd::Date> reached = wallClockNextDate(date, count)) {
        return *reached;
    }
    // The first round starts from the caller's date (the series' first date, the same for every
    // step); later rounds from the round before.
    if (decomposed_ != date) {
        components_ = OVDatePeriods::stepComponents(*calendar_, date);
        decomposed_ = date;
    }
    date = OVDatePeriods::intelectualNextDate(*calendar_, date, components_, unit_, count, false);
    for (int32_t i = 1; i < rule_.convertCount(); ++i) {
        date = OVDatePeriods::intelectualNextDate(*calendar_, date, unit_, count, false);
    }
    return date;
}

// The calendar's step (OVDatePeriods::intelectualNextDate without the budget flag) takes the
// date's fields, moves them and builds the date again, clamping a month step to the target
// month's end by moving the day back one at a time. Every date it builds or breaks down on the
// way is built or broken down here by OVWallTime, which answers only where a calendar has no
// choice, so the result is the calendar's; anything else goes to the calendar.
std::optional<fnd::Date> PeriodicitySteps::wallClockNextDate(fnd::Date date, int32_t count) const {
    if (!wallTime_ || count <= 0) {
        return std::nullopt;
    }
    const double seconds = date.timeIntervalSince1970();
    // A calendar breaks a date down to whole seconds, rounding down.
    constexpr double kFarthest = 1e12;
    if (!(seconds > -kFarthest && seconds < kFarthest)) {
        return std::nullopt;
    }
    const auto base = static_cast<int64_t>(std::floor(seconds));
    if (wallBase_ != base) {
        wallBaseFields_ = wallTime_->fieldsOf(base);
        wallBase_ = base;
    }
    if (!wallBaseFields_) {
        return std::nullopt;
    }
    OVWallTime::Fields fields = *wallBaseFields_;
    int64_t instant = base;
    for (int32_t round = 0; round < rule_.convertCount(); ++round) {
        if (unit_ == fnd::CalendarUnitMonth || unit_ == fnd::CalendarUnitYear) {
            const std::optional<int64_t> reached = wallClockMonthRound(fields, instant, count);
            if (!reached) {
                return std::nullopt;
            }
            instant = *reached;
            continue;
        }
        fields.day += (unit_ == fnd::CalendarUnitWeekOfYear ? 7 : 1) * int64_t(count);
        const std::optional<int64_t> reached = wallTime_->instantOf(fields);
        const std::optional<OVWallTime::Fields> carried = OVWallTime::normalized(fields);
        if (!reached || !carried) {
            return std::nullopt;
        }
        fields = *carried;
        instant = *reached;
    }
    return fnd::Date(static_cast<double>(instant));
}

std::optional<int64_t> PeriodicitySteps::wallClockMonthRound(OVWallTime::Fields& from,
                                                             int64_t instant, int32_t count) const {
    // The calendar's step gives a date at 0 (the stored form of no date) back unmoved.
    if (instant == 0) {
        return std::nullopt;
    }
    const auto shifted = [&](OVWallTime::Fields fields) {
        (unit_ == fnd::CalendarUnitMonth ? fields.month : fields.year) += count;
        return fields;
    };
    const OVWallTime::Fields moved = shifted(from);
    OVWallTime::Fields first = moved;
    first.day = 1;
    std::optional<int64_t> target = wallTime_->instantOf(moved);
    std::optional<OVWallTime::Fields> reached = OVWallTime::normalized(moved);
    const std::optional<OVWallTime::Fields> bound = OVWallTime::normalized(first);
    if (!target || !reached || !bound || !wallTime_->instantOf(first)) {
        return std::nullopt;
    }
    // A day past the target month's end carried the date into the next month: the day moves
    // back until it fits (at most three days), from the starting date's day before each time.
    OVWallTime::Fields day = from;
    for (int round = 0; round < 4 && reached->month > bound->month; ++round) {
        OVWallTime::Fields back = day;
        back.day -= 1;
        const std::optional<OVWallTime::Fields> dayBefore = OVWallTime::normalized(back);
        if (!dayBefore || !wallTime_->instantOf(back)) {
            return std::nullopt;
        }
        day = *dayBefore;
        target = wallTime_->instantOf(shifted(back));
        reached = OVWallTime::normalized(shifted(back));
        if (!target || !reached) {
            return std::nullopt;
        }
    }
    from = *reached;
    return target;
}

fnd::Date PeriodicitySteps::stepDate(fnd::Date base, int32_t number) const {
    return number == 0 ? base : nextDate(base, number);
}

std::optional<PeriodicitySteps::Step> PeriodicitySteps::firstStepFrom(fnd::Date base,
                                                                      fnd::Date limit) const {
    if (unit_ == 0 || !calendar_) {
        return std::nullopt;
    }
    if (!(base < limit)) {
        return Step{0, base};
    }
    // A step is within a few days of its mean place (month ends clamp, daylight saving moves
    // an hour), so the mean count is the step or one of its neighbours.
    const double stride = meanUnitSeconds(unit_) * rule_.convertCount();
    const double span = limit.timeIntervalSince1970() - base.timeIntervalSince1970();
    const double estimate = std::floor(span / stride);
    constexpr int32_t kFarthest = std::numeric_limits<int32_t>::max() / 2;
    int32_t number = estimate <= 0 ? 0 : estimate < kFarthest ? static_cast<int32_t>(estimate)
                                                              : kFarthest;
    fnd::Date date = stepDate(base, number);
    // Overshot: back while the step before is not before `limit` either.
    while (number > 0 && !(date < limit)) {
        const fnd::Date before = stepDate(base, number - 1);
        if (before < limit) {
            return before < date ? std::optional<Step>(Step{number, date}) : std::nullopt;
        }
        --number;
        date = before;
    }
    // On to the first step not before `limit`.
    while (date < limit) {
        const fnd::Date next = nextDate(base, number + 1);
        if (next <= date || number == std::numeric_limits<int32_t>::max() - 1) {
            return std::nullopt;
        }
        ++number;
        date = next;
    }
    return Step{number, date};
}

}  // namespace orv
