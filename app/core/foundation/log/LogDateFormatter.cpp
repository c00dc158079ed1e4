#include "app/core/foundation/log/LogDateFormatter.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>

namespace orv {

std::string LogDateFormatter::stringFromDate(fnd::Date date) const {
    // Round to whole microseconds first so that a double just below a
    // microsecond boundary does not lose it, then split with floor division
    // (dates before 1970 have a negative count).
    const double totalMicros = std::round(date.timeIntervalSince1970() * 1e6);
    int64_t micros = static_cast<int64_t>(totalMicros);
    int64_t seconds = micros / 1'000'000;
    int64_t fraction = micros % 1'000'000;
    if (fraction < 0) {
        fraction += 1'000'000;
        seconds -= 1;
    }

    ::tzset();
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (::localtime_r(&time, &local) == nullptr) {
        return {};
    }
    const long offsetMinutes = local.tm_gmtoff / 60;
    const char sign = offsetMinutes < 0 ? '-' : '+';
    const long absoluteMinutes = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;

    char buffer[64];
    const int length =
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%06lld%c%02ld%02ld",
                      local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                      local.tm_min, local.tm_sec, static_cast<long long>(fraction), sign,
                      absoluteMinutes / 60, absoluteMinutes % 60);
    if (length <= 0) {
        return {};
    }
    return std::string(buffer, static_cast<size_t>(length));
}

}  // namespace orv
