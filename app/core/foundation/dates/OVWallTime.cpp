#include "app/core/foundation/dates/OVWallTime.h"

#include <cmath>
#include <limits>
#include <utility>

#include "platform/foundation/Calendar.h"

namespace orv {
namespace {

// The years answered: the Gregorian calendar's rules hold throughout (a platform calendar
// counts earlier dates by older rules), and four-digit years keep every sum far from overflow.
constexpr int64_t kFirstYear = 1600;
constexpr int64_t kLastYear = 9999;
// Larger inputs would carry beyond kLastYear anyway; the bound keeps the sums exact.
constexpr int64_t kLargestField = int64_t(1) << 40;

int64_t floorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Days from 1970-01-01 to the date (proleptic Gregorian, month 1 to 12).
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
    y -= m <= 2 ? 1 : 0;
    const int64_t era = floorDiv(y, 400);
    const int64_t yearOfEra = y - era * 400;
    const int64_t dayOfYear = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

void civilFromDays(int64_t days, int64_t& y, int64_t& m, int64_t& d) {
    days += 719468;
    const int64_t era = floorDiv(days, 146097);
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t mp = (5 * dayOfYear + 2) / 153;
    d = dayOfYear - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = yearOfEra + era * 400 + (m <= 2 ? 1 : 0);
}

// Whole seconds from 1970-01-01 00:00 of the wall-clock time, carried over.
std::optional<int64_t> wallSeconds(const OVWallTime::Fields& f) {
    for (const int64_t v : {f.year, f.month, f.day, f.hour, f.minute, f.second}) {
        if (v > kLargestField || v < -kLargestField) {
            return std::nullopt;
        }
    }
    const int64_t monthIndex = f.month - 1;
    const int64_t year = f.year + floorDiv(monthIndex, 12);
    if (year < kFirstYear - 1 || year > kLastYear + 1) {
        return std::nullopt;
    }
    const int64_t month = monthIndex - floorDiv(monthIndex, 12) * 12 + 1;
    const int64_t days = daysFromCivil(year, month, 1) + f.day - 1;
    return days * 86400 + f.hour * 3600 + f.minute * 60 + f.second;
}

std::optional<OVWallTime::Fields> fieldsOfWall(int64_t wall) {
    OVWallTime::Fields f;
    const int64_t days = floorDiv(wall, 86400);
    const int64_t inDay = wall - days * 86400;
    civilFromDays(days, f.year, f.month, f.day);
    if (f.year < kFirstYear || f.year > kLastYear) {
        return std::nullopt;
    }
    f.hour = inDay / 3600;
    f.minute = inDay / 60 % 60;
    f.second = inDay % 60;
    return f;
}

int64_t wholeSeconds(fnd::Date date) {
    return static_cast<int64_t>(std::floor(date.timeIntervalSince1970()));
}

}  // namespace

OVWallTime::OVWallTime(fnd::TimeZone zone) : zone_(std::move(zone)) {}

std::optional<OVWallTime> OVWallTime::forCalendar(const fnd::Calendar& calendar) {
    if (calendar.calendarIdentifier() != "gregorian") {
        return std::nullopt;
    }
    // A zone that cannot list its clock changes leaves every answer none (stretchAt).
    return OVWallTime(calendar.timeZone());
}

std::optional<OVWallTime::Fields> OVWallTime::normalized(const Fields& fields) {
    const std::optional<int64_t> wall = wallSeconds(fields);
    return wall ? fieldsOfWall(*wall) : std::nullopt;
}

OVWallTime::KeptStretches& OVWallTime::kept() const {
    // A zone's clock changes never change while the program runs, so what one object learnt of
    // a zone holds for the next.
    thread_local KeptStretches stretches;
    if (stretches.zone != zone_.name()) {
        stretches.zone = zone_.name();
        stretches.stretches.clear();
        stretches.nextSlot = 0;
    }
    return stretches;
}

const OVWallTime::Stretch* OVWallTime::stretchAt(int64_t instant) {
    KeptStretches& kept = this->kept();
    for (const Stretch& stretch : kept.stretches) {
        if (stretch.start <= instant && instant < stretch.end) {
            return &stretch;
        }
    }
    const auto period = zone_.offsetPeriodContaining(fnd::Date(static_cast<double>(instant)));
    if (!period) {
        return nullptr;
    }
    Stretch stretch;
    stretch.start =
        period->start ? wholeSeconds(*period->start) : std::numeric_limits<int64_t>::min();
    stretch.end = period->end ? wholeSeconds(*period->end) : std::numeric_limits<int64_t>::max();
    stretch.offset = period->secondsFromGMT;
    // A handful covers the series of a list: the stretches of their first dates and of the
    // window their steps reach.
    constexpr size_t kKept = 8;
    if (kept.stretches.size() < kKept) {
        kept.stretches.reserve(kKept);
        kept.stretches.push_back(stretch);
        return &kept.stretches.back();
    }
    Stretch& slot = kept.stretches[kept.nextSlot];
    kept.nextSlot = (kept.nextSlot + 1) % kKept;
    slot = stretch;
    return &slot;
}

std::optional<int64_t> OVWallTime::clearInstant(const Stretch& stretch, int64_t wall) const {
    const int64_t instant = wall - stretch.offset;
    if (instant >= stretch.start + kClearance && instant < stretch.end - kClearance) {
        return instant;
    }
    return std::nullopt;
}

std::optional<OVWallTime::Fields> OVWallTime::fieldsOf(int64_t instant) {
    const Stretch* stretch = stretchAt(instant);
    if (stretch == nullptr) {
        return std::nullopt;
    }
    return fieldsOfWall(instant + stretch->offset);
}

std::optional<int64_t> OVWallTime::instantOf(const Fields& fields) {
    const std::optional<int64_t> wall = wallSeconds(fields);
    if (!wall || !fieldsOfWall(*wall)) {
        return std::nullopt;
    }
    for (const Stretch& stretch : kept().stretches) {
        if (const auto instant = clearInstant(stretch, *wall)) {
            return instant;
        }
    }
    // Not in a stretch kept: the offset at the wall-clock time read as GMT is at most a change
    // away from the right one, and the stretch it points at names the next guess.
    int64_t guess = *wall - zone_.secondsFromGMT(fnd::Date(static_cast<double>(*wall)));
    for (int round = 0; round < 2; ++round) {
        const Stretch* stretch = stretchAt(guess);
        if (stretch == nullptr) {
            return std::nullopt;
        }
        if (const auto instant = clearInstant(*stretch, *wall)) {
            return instant;
        }
        guess = *wall - stretch->offset;
    }
    return std::nullopt;
}

}  // namespace orv
