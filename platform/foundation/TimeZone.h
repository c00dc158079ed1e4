#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Date.h"

namespace fnd {

// A geopolitical time zone (an IANA name such as "Europe/Berlin") or a fixed
// offset from GMT. A value type: copies share one immutable zone.
class TimeZone {
public:
    // "Europe/Berlin", "UTC", "GMT", "EST", "GMT+03:00"; none when unknown.
    static std::optional<TimeZone> timeZoneWithName(const std::string& name);
    // A zone without daylight saving at `seconds` east of GMT.
    static TimeZone timeZoneForSecondsFromGMT(int64_t seconds);
    static TimeZone gmt();
    static TimeZone utc();

    // The zone of the machine (TZ, /etc/localtime), read once.
    static TimeZone systemTimeZone();
    // The process's default zone: the system zone until one is set.
    static TimeZone defaultTimeZone();
    static void setDefaultTimeZone(const TimeZone& zone);
    // Back to the system zone.
    static void resetDefaultTimeZone();
    // Changes with every setDefaultTimeZone/resetDefaultTimeZone, so that
    // objects following the default zone notice a change cheaply.
    static uint64_t defaultTimeZoneGeneration();

    const std::string& name() const;
    int64_t secondsFromGMT(Date date) const;
    int64_t secondsFromGMT() const { return secondsFromGMT(Date::now()); }
    bool isDaylightSavingTime(Date date) const;

    // A stretch of time over which the zone's offset from GMT stays the same: from the last
    // change at or before a date to the first change after it, none on a side where the offset
    // never changes.
    struct OffsetPeriod {
        std::optional<Date> start;
        std::optional<Date> end;
        int64_t secondsFromGMT = 0;
    };
    // The stretch containing `date`; none when the zone cannot list its changes.
    std::optional<OffsetPeriod> offsetPeriodContaining(Date date) const;

    friend bool operator==(const TimeZone& a, const TimeZone& b) { return a.name() == b.name(); }

    struct Impl;
    const Impl& impl() const { return *impl_; }

private:
    explicit TimeZone(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
    std::shared_ptr<const Impl> impl_;
};

}  // namespace fnd
