/*
 * Moves a date along a repetition rule, converting the rule's unit and fetching the calendar once,
 * in the constructor.
 */
#include "app/model/PeriodicitySteps.h"

#include "app/foundation/dates/OVDatePeriods.h"
#include "app/model/Periodicity.h"
#include "platform/foundation/Calendar.h"

namespace orv {

PeriodicitySteps::PeriodicitySteps(const Periodicity& rule)
    : rule_(rule), unit_(Periodicity::convertPeriodicityType(rule.periodicityType())) {
    if (unit_ != 0) {
        calendar_ = fnd::Calendar::currentCalendar();
    }
}

PeriodicitySteps::~PeriodicitySteps() = default;

fnd::Date PeriodicitySteps::nextDate(fnd::Date date, int32_t count) const {
    if (unit_ == 0 || !calendar_) {
        return date;
    }
    // Each pass starts from the previous result: a convertCount() of 3 with `count` 1 makes three
    // one-unit steps, and 0 returns the date unchanged.
    for (int32_t i = 0; i < rule_.convertCount(); ++i) {
        date = OVDatePeriods::intelectualNextDate(*calendar_, date, unit_, count, false);
    }
    return date;
}

}  // namespace orv
