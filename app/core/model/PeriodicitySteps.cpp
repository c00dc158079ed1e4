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
    }
}

PeriodicitySteps::~PeriodicitySteps() = default;

fnd::Date PeriodicitySteps::nextDate(fnd::Date date, int32_t count) const {
    if (unit_ == 0 || !calendar_) {
        return date;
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
