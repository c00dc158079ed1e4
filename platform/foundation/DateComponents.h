#pragma once

#include <cstdint>
#include <optional>

#include "platform/foundation/TimeZone.h"

namespace fnd {

// The platform's calendar-unit bit values; several are combined into a mask.
enum CalendarUnit : uint64_t {
    CalendarUnitEra = 2,
    CalendarUnitYear = 4,
    CalendarUnitMonth = 8,
    CalendarUnitDay = 16,
    CalendarUnitHour = 32,
    CalendarUnitMinute = 64,
    CalendarUnitSecond = 128,
    CalendarUnitWeekday = 512,
    CalendarUnitWeekdayOrdinal = 1024,
    CalendarUnitQuarter = 2048,
    CalendarUnitWeekOfMonth = 4096,
    CalendarUnitWeekOfYear = 8192,
    CalendarUnitYearForWeekOfYear = 16384,
    CalendarUnitNanosecond = 32768,
    CalendarUnitTimeZone = 1u << 21,
};

// A date split into calendar fields, or an amount of each field to add.
// Fields not given stay empty. Values may lie outside their usual range: a
// calendar carries them over when it builds a date (day 0, month 13).
struct DateComponents {
    std::optional<int64_t> era;
    std::optional<int64_t> year;
    std::optional<int64_t> month;  // 1 = January
    std::optional<int64_t> day;
    std::optional<int64_t> hour;
    std::optional<int64_t> minute;
    std::optional<int64_t> second;
    std::optional<int64_t> nanosecond;
    std::optional<int64_t> weekday;  // 1 = Sunday
    std::optional<int64_t> weekdayOrdinal;
    std::optional<int64_t> quarter;
    std::optional<int64_t> weekOfMonth;
    std::optional<int64_t> weekOfYear;
    std::optional<int64_t> yearForWeekOfYear;
    // When set, a calendar builds the date in this zone instead of its own.
    std::optional<TimeZone> timeZone;

    // The field of one unit (none for a unit without a field).
    std::optional<int64_t> value(CalendarUnit unit) const {
        auto* field = const_cast<DateComponents*>(this)->fieldFor(unit);
        return field ? *field : std::nullopt;
    }
    void setValue(int64_t value, CalendarUnit unit) {
        if (auto* field = fieldFor(unit))
            *field = value;
    }

private:
    std::optional<int64_t>* fieldFor(CalendarUnit unit) {
        switch (unit) {
            case CalendarUnitEra:
                return &era;
            case CalendarUnitYear:
                return &year;
            case CalendarUnitMonth:
                return &month;
            case CalendarUnitDay:
                return &day;
            case CalendarUnitHour:
                return &hour;
            case CalendarUnitMinute:
                return &minute;
            case CalendarUnitSecond:
                return &second;
            case CalendarUnitNanosecond:
                return &nanosecond;
            case CalendarUnitWeekday:
                return &weekday;
            case CalendarUnitWeekdayOrdinal:
                return &weekdayOrdinal;
            case CalendarUnitQuarter:
                return &quarter;
            case CalendarUnitWeekOfMonth:
                return &weekOfMonth;
            case CalendarUnitWeekOfYear:
                return &weekOfYear;
            case CalendarUnitYearForWeekOfYear:
                return &yearForWeekOfYear;
            default:
                return nullptr;
        }
    }
};

}  // namespace fnd
