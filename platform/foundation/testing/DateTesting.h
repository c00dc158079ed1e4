#pragma once

#include <memory>
#include <string>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/TimeZone.h"

namespace fnd::testing {

// Seconds since 1970 of a UTC wall-clock time in the proleptic Gregorian
// calendar, computed without any calendar library so that tests have an
// independent reference.
constexpr double utcSeconds(int year, int month, int day, int hour = 0, int minute = 0,
                            int second = 0) {
    const int y = year - (month <= 2 ? 1 : 0);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const long long days = (long long)era * 146097 + doe - 719468;
    return double(days * 86400 + hour * 3600 + minute * 60 + second);
}

inline Date utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    return Date(utcSeconds(year, month, day, hour, minute, second));
}

// A wall-clock time at a fixed offset east of GMT, in hours.
inline Date atOffset(double offsetHours, int year, int month, int day, int hour = 0, int minute = 0,
                     int second = 0) {
    return Date(utcSeconds(year, month, day, hour, minute, second) - offsetHours * 3600);
}

// Fixes the default time zone, the current locale and "now" for one test and
// restores the process defaults when it ends.
class DateEnvironment {
public:
    DateEnvironment(const std::string& zone, const std::string& locale,
                    Date now = utc(2024, 3, 10, 12))
        : clock_(std::make_shared<ManualClock>(now)) {
        setZone(zone);
        setLocale(locale);
        Clock::install(clock_);
    }
    ~DateEnvironment() {
        Clock::install(nullptr);
        TimeZone::resetDefaultTimeZone();
        Locale::resetCurrentLocale();
    }
    DateEnvironment(const DateEnvironment&) = delete;
    DateEnvironment& operator=(const DateEnvironment&) = delete;

    void setZone(const std::string& zone) {
        TimeZone::setDefaultTimeZone(*TimeZone::timeZoneWithName(zone));
    }
    void setLocale(const std::string& locale) { Locale::setCurrentLocale(Locale(locale)); }
    void setNow(Date now) { clock_->setNow(now); }

private:
    std::shared_ptr<ManualClock> clock_;
};

}  // namespace fnd::testing
