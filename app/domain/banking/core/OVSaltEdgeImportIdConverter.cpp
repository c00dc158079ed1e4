/*
 * Moves the seconds count at the start of an import id to a UTC midnight. Both the test for need
 * and the conversion go through the same scan, so an id without a readable number needs no
 * conversion and comes back unchanged. The local zone matters only for two ambiguous times of day.
 */
#include "app/domain/banking/core/OVSaltEdgeImportIdConverter.h"

#include <charconv>
#include <memory>
#include <string_view>

#include "app/core/foundation/dates/OVTimeZone.h"

namespace orv {
namespace {

constexpr int64_t kSecondsPerDay = 86400;

// Seconds since the UTC midnight that starts the day of `seconds` (0 to 86399).
int64_t secondsOfDay(int64_t seconds) {
    // The remainder takes the sign of the dividend: -7200 gives -7200, which becomes 79200, 22:00
    // of the day before.
    const int64_t rest = seconds % kSecondsPerDay;
    return rest < 0 ? rest + kSecondsPerDay : rest;
}

}  // namespace

OVSaltEdgeImportIdConverter::OVSaltEdgeImportIdConverter()
    : OVSaltEdgeImportIdConverter(OVTimeZone::customDefaultTimeZone()) {}

OVSaltEdgeImportIdConverter::OVSaltEdgeImportIdConverter(fnd::TimeZone localTimeZone)
    : localTimeZone_(std::move(localTimeZone)) {}

void OVSaltEdgeImportIdConverter::registerForMigrations() {
    // The default zone is read when the factory runs, not at registration.
    OnlineImportIdConverter::setFactory(
        [] { return std::make_shared<OVSaltEdgeImportIdConverter>(); });
}

std::optional<int64_t> OVSaltEdgeImportIdConverter::scanTimeIntervalFromImportId(
    const std::string& importId, size_t* prefixLength) const {
    const size_t separator = importId.find('_');
    if (separator == std::string::npos) {
        return std::nullopt;
    }
    size_t start = 0;
    while (start < separator &&
           std::string_view(" \t\n\r\v\f").find(importId[start]) != std::string_view::npos) {
        ++start;
    }
    if (start < separator && importId[start] == '+') {
        ++start;  // from_chars takes a minus sign only
        if (start < separator && importId[start] == '-') {
            return std::nullopt;
        }
    }
    int64_t value = 0;
    const char* first = importId.data() + start;
    const char* last = importId.data() + separator;
    // Parsing stops at the first non-digit, so "42x" reads as 42; a number too large for 64 bits
    // is reported as an error.
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end == first) {
        return std::nullopt;
    }
    // Written on success only; after a failed scan the caller's value is unchanged.
    if (prefixLength != nullptr) {
        *prefixLength = separator;
    }
    return value;
}

bool OVSaltEdgeImportIdConverter::needsConvertImportId(const std::string& importId) const {
    const std::optional<int64_t> seconds = scanTimeIntervalFromImportId(importId);
    if (!seconds) {
        return false;
    }
    // Hour and minute only: 00:00:59 counts as midnight.
    return secondsOfDay(*seconds) / 60 != 0;
}

std::string OVSaltEdgeImportIdConverter::convertImportId(const std::string& importId) const {
    size_t prefixLength = 0;
    const std::optional<int64_t> seconds = scanTimeIntervalFromImportId(importId, &prefixLength);
    if (!seconds) {
        return importId;
    }
    const int64_t ofDay = secondsOfDay(*seconds);
    const int64_t hour = ofDay / 3600;
    const int64_t minute = ofDay % 3600 / 60;
    bool nextDay;
    // 10:00 UTC is midnight both at UTC-10 and, for the next day, at UTC+14 (50400 seconds). 11:00
    // is the same for UTC-11 and UTC+13 (46800).
    if (hour == 10 && minute == 0) {
        nextDay = localTimeZone_.secondsFromGMT(fnd::Date(static_cast<double>(*seconds))) == 50400;
    } else if (hour == 11 && minute == 0) {
        nextDay = localTimeZone_.secondsFromGMT(fnd::Date(static_cast<double>(*seconds))) == 46800;
    } else {
        nextDay = hour >= 10;
    }
    // Hour and minute go to 0; the seconds of the minute stay as they were.
    const int64_t converted = *seconds - ofDay + (nextDay ? kSecondsPerDay : 0) + ofDay % 60;
    // For 22:00, 1614895200 - 79200 + 86400 gives 1614902400. The rest of the id is kept from the
    // "_" on.
    return std::to_string(converted) + importId.substr(prefixLength);
}

}  // namespace orv
