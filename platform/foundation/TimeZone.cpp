/*
 * Wraps ICU zones in immutable, shared values and answers offset questions from them. Each way of
 * making a zone ends in `makeImpl`, which takes over the ICU object and keeps its id as the name
 * by which zones compare. The default zone is process-wide state behind a mutex, with an atomic
 * counter beside it that callers can poll without the lock. ICU works in milliseconds, so offsets
 * are divided by 1000 on the way out.
 */
#include "platform/foundation/TimeZone.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <unicode/basictz.h>
#include <unicode/simpletz.h>
#include <unicode/tztrans.h>

#include "platform/foundation/IcuBridge.h"

namespace fnd {
namespace {

std::shared_ptr<const TimeZone::Impl> makeImpl(std::unique_ptr<icu::TimeZone> zone) {
    auto impl = std::make_shared<TimeZone::Impl>();
    // The id is read before the move below, which leaves `zone` null.
    icu::UnicodeString id;
    zone->getID(id);
    impl->name = icu_bridge::toUtf8(id);
    impl->zone = std::move(zone);
    return impl;
}

struct DefaultZone {
    std::mutex mutex;
    std::optional<TimeZone> zone;
    std::atomic<uint64_t> generation{1};
};

DefaultZone& defaultZone() {
    static DefaultZone state;
    return state;
}

}  // namespace

std::optional<TimeZone> TimeZone::timeZoneWithName(const std::string& name) {
    if (name.empty())
        return std::nullopt;
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(icu_bridge::toUnicode(name)));
    // ICU answers an unknown name with its "Etc/Unknown" zone.
    if (!zone || *zone == icu::TimeZone::getUnknown())
        return std::nullopt;
    return TimeZone(makeImpl(std::move(zone)));
}

TimeZone TimeZone::timeZoneForSecondsFromGMT(int64_t seconds) {
    // Worked on the magnitude so that the sign is written once: -12600 gives 3 hours and 12600 /
    // 60 % 60 = 30 minutes, hence "GMT-03:30".
    const int64_t absolute = seconds < 0 ? -seconds : seconds;
    char id[32];
    std::snprintf(id, sizeof id, "GMT%c%02d:%02d", seconds < 0 ? '-' : '+', int(absolute / 3600),
                  int(absolute / 60 % 60));
    // The offset goes to ICU as int32 milliseconds, so `seconds` must stay within about
    // ±2,147,483.
    std::unique_ptr<icu::TimeZone> zone(
        new icu::SimpleTimeZone(int32_t(seconds * 1000), icu_bridge::toUnicode(id)));
    return TimeZone(makeImpl(std::move(zone)));
}

TimeZone TimeZone::gmt() {
    static const TimeZone zone = *timeZoneWithName("GMT");
    return zone;
}

TimeZone TimeZone::utc() {
    static const TimeZone zone = *timeZoneWithName("UTC");
    return zone;
}

TimeZone TimeZone::systemTimeZone() {
    static const TimeZone zone = [] {
        std::unique_ptr<icu::TimeZone> host(icu::TimeZone::detectHostTimeZone());
        if (!host || *host == icu::TimeZone::getUnknown())
            return gmt();
        return TimeZone(makeImpl(std::move(host)));
    }();
    return zone;
}

TimeZone TimeZone::defaultTimeZone() {
    auto& state = defaultZone();
    std::lock_guard lock(state.mutex);
    return state.zone ? *state.zone : systemTimeZone();
}

void TimeZone::setDefaultTimeZone(const TimeZone& zone) {
    auto& state = defaultZone();
    std::lock_guard lock(state.mutex);
    state.zone = zone;
    // Raised under the lock: a caller that sees the new number and then asks for the zone finds
    // the new one, or a later one.
    ++state.generation;
}

void TimeZone::resetDefaultTimeZone() {
    auto& state = defaultZone();
    std::lock_guard lock(state.mutex);
    state.zone.reset();
    ++state.generation;
}

uint64_t TimeZone::defaultTimeZoneGeneration() {
    return defaultZone().generation.load();
}

const std::string& TimeZone::name() const {
    return impl_->name;
}

int64_t TimeZone::secondsFromGMT(Date date) const {
    int32_t raw = 0;
    int32_t dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    // `false` says the date is in UTC, not local wall time. The standard and daylight parts come
    // apart: Berlin in July gives 3600000 + 3600000 ms, so 7200 seconds.
    impl_->zone->getOffset(icu_bridge::toUDate(date), false, raw, dst, status);
    if (U_FAILURE(status))
        return 0;
    return (int64_t(raw) + dst) / 1000;
}

bool TimeZone::isDaylightSavingTime(Date date) const {
    int32_t raw = 0;
    int32_t dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    impl_->zone->getOffset(icu_bridge::toUDate(date), false, raw, dst, status);
    return U_SUCCESS(status) && dst != 0;
}

std::optional<TimeZone::OffsetPeriod> TimeZone::offsetPeriodContaining(Date date) const {
    const auto* zone = dynamic_cast<const icu::BasicTimeZone*>(impl_->zone.get());
    if (zone == nullptr)
        return std::nullopt;
    const UDate at = icu_bridge::toUDate(date);
    OffsetPeriod period;
    period.secondsFromGMT = secondsFromGMT(date);
    icu::TimeZoneTransition transition;
    // `true` includes a change exactly at the date and `false` below excludes it, so such a change
    // starts this period and does not also end it.
    if (zone->getPreviousTransition(at, true, transition))
        period.start = icu_bridge::fromUDate(transition.getTime());
    if (zone->getNextTransition(at, false, transition))
        period.end = icu_bridge::fromUDate(transition.getTime());
    return period;
}

}  // namespace fnd
