#pragma once

// Dates the pickers' tests are written in: Berlin wall-clock time, the zone
// the tests set as the default.

#include <cstdint>

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/TimeZone.h"

namespace orv::testing {

inline fnd::Date berlinTime(int64_t year, int64_t month, int64_t day, int64_t hour = 0,
                            int64_t minute = 0) {
    auto calendar = fnd::Calendar::calendarWithIdentifier("gregorian");
    calendar->setTimeZone(*fnd::TimeZone::timeZoneWithName("Europe/Berlin"));
    fnd::DateComponents fields;
    fields.year = year;
    fields.month = month;
    fields.day = day;
    fields.hour = hour;
    fields.minute = minute;
    return *calendar->dateFromComponents(fields);
}

}  // namespace orv::testing
