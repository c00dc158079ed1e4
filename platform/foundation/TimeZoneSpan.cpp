/*
 * Finds the offset a zone keeps around a date and the changes that bound it, straight from ICU's
 * transition lookups. A zone that is not a BasicTimeZone, or an offset lookup that fails, gives
 * none.
 */
#include "platform/foundation/TimeZoneSpan.h"

#include <unicode/basictz.h>
#include <unicode/tztrans.h>

#include "platform/foundation/IcuBridge.h"

namespace fnd {

std::optional<TimeZoneSpan> timeZoneSpan(const TimeZone& zone, Date date) {
    const auto* basic = dynamic_cast<const icu::BasicTimeZone*>(&icu_bridge::zone(zone));
    if (!basic) {
        return std::nullopt;
    }
    const UDate at = icu_bridge::toUDate(date);
    int32_t raw = 0;
    int32_t dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    basic->getOffset(at, false, raw, dst, status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    TimeZoneSpan span;
    span.secondsFromGMT = (int64_t(raw) + dst) / 1000;
    icu::TimeZoneTransition transition;
    // A change at the date itself opens the span (`true`); the one that closes it must be strictly
    // later (`false`).
    if (basic->getPreviousTransition(at, true, transition)) {
        span.since = icu_bridge::fromUDate(transition.getTime());
    }
    if (basic->getNextTransition(at, false, transition)) {
        span.until = icu_bridge::fromUDate(transition.getTime());
    }
    return span;
}

}  // namespace fnd
