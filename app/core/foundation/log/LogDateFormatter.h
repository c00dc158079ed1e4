#pragma once

#include <string>

#include "platform/foundation/Date.h"

namespace orv {

// Formats the timestamps of log lines as "yyyy-MM-dd HH:mm:ss.SSSSSSZZ" with
// the fixed (POSIX) locale in the current time zone, e.g.
// "2024-03-05 14:07:09.042133+0100", to the nearest microsecond.
class LogDateFormatter {
public:
    static constexpr const char* kDateFormat = "yyyy-MM-dd HH:mm:ss.SSSSSSZZ";
    static constexpr const char* kLocaleIdentifier = "en_US_POSIX";

    const char* dateFormat() const { return kDateFormat; }
    const char* localeIdentifier() const { return kLocaleIdentifier; }

    // Reads the current time zone on every call, so a change of zone while
    // the process runs shows in the next line.
    std::string stringFromDate(fnd::Date date) const;
};

}  // namespace orv
