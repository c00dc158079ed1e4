#pragma once

#include <cstdint>
#include <optional>

#include "platform/foundation/Date.h"
#include "platform/foundation/TimeZone.h"

namespace fnd {

// The stretch of time around one instant in which a zone keeps one offset from GMT: from the
// zone's last recorded change at or before the instant to its next change after it. An end is
// none when the zone records no change on that side (fixed offsets have neither). Every
// instant in [since, until) has `secondsFromGMT` as its offset.
struct TimeZoneSpan {
    int64_t secondsFromGMT = 0;
    std::optional<Date> since;
    std::optional<Date> until;

    bool contains(Date date) const {
        return (!since || *since <= date) && (!until || date < *until);
    }
};

// The span of `zone` around `date`; none when the zone cannot tell its changes.
std::optional<TimeZoneSpan> timeZoneSpan(const TimeZone& zone, Date date);

}  // namespace fnd
