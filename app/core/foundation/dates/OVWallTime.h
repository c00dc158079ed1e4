#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/TimeZone.h"

namespace fnd {
class Calendar;
}

namespace orv {

// Wall-clock times of one zone in the Gregorian calendar, worked out with plain day arithmetic
// instead of a platform calendar. It answers only where the answer cannot depend on how a
// calendar settles a clock change: a wall-clock time lying well inside a stretch of one offset
// has exactly one instant, the same in every calendar of the zone. Near a change, and outside the
// years it knows, it answers none, and the caller asks the calendar. One object serves one
// thread. Each thread keeps the few stretches of one offset it was last asked about, for the
// zone it was last asked about, so that objects made one after another (a series each) share
// them.
class OVWallTime {
public:
    // Broken-down wall-clock time in whole seconds, month 1 = January. Values out of range
    // carry over when an instant is worked out (day 31 of a 30-day month is the 1st of the next,
    // month 13 is January of the next year), as a lenient calendar builds them.
    struct Fields {
        int64_t year = 0;
        int64_t month = 1;
        int64_t day = 1;
        int64_t hour = 0;
        int64_t minute = 0;
        int64_t second = 0;
    };

    explicit OVWallTime(fnd::TimeZone zone);
    // For stepping in `calendar`, in its zone at the time of the call: none unless it is a
    // Gregorian calendar (other calendars count months and years their own way).
    static std::optional<OVWallTime> forCalendar(const fnd::Calendar& calendar);

    // The fields of an instant given in whole seconds since 1970.
    std::optional<Fields> fieldsOf(int64_t instant);
    // The one instant of the wall-clock time (carried over first); none when a clock change of
    // the zone lies within kClearance of it.
    std::optional<int64_t> instantOf(const Fields& fields);

    // The fields with every value carried into its range.
    static std::optional<Fields> normalized(const Fields& fields);

    // Farther from every clock change than the largest change there has been (a day), so a
    // time this clear can be neither skipped nor repeated.
    static constexpr int64_t kClearance = 2 * 86400;

private:
    // A stretch of one offset: instants in [start, end) read `offset` seconds ahead of GMT.
    struct Stretch {
        int64_t start = 0;
        int64_t end = 0;
        int64_t offset = 0;
    };
    struct KeptStretches {
        std::string zone;
        std::vector<Stretch> stretches;
        size_t nextSlot = 0;
    };
    // The calling thread's stretches, emptied when they belong to another zone.
    KeptStretches& kept() const;
    const Stretch* stretchAt(int64_t instant);
    std::optional<int64_t> clearInstant(const Stretch& stretch, int64_t wall) const;

    fnd::TimeZone zone_;
};

}  // namespace orv
