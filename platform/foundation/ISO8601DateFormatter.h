#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Date.h"
#include "platform/foundation/TimeZone.h"

namespace fnd {

// Writes and reads the ISO 8601 forms of a date. The default options give the
// internet date-time form "2024-03-10T11:05:09Z" in GMT; reading accepts "Z"
// or a numeric offset. Guards itself, so it may be shared between threads.
class ISO8601DateFormatter {
public:
    enum Options : uint64_t {
        WithYear = 1,
        WithMonth = 2,
        WithWeekOfYear = 4,
        WithDay = 16,
        WithTime = 32,
        WithTimeZone = 64,
        WithSpaceBetweenDateAndTime = 128,
        WithDashSeparatorInDate = 256,
        WithColonSeparatorInTime = 512,
        WithColonSeparatorInTimeZone = 1024,
        WithFractionalSeconds = 2048,
        WithFullDate = WithYear | WithMonth | WithDay | WithDashSeparatorInDate,
        WithFullTime =
            WithTime | WithColonSeparatorInTime | WithTimeZone | WithColonSeparatorInTimeZone,
        WithInternetDateTime = WithFullDate | WithFullTime,
    };

    ISO8601DateFormatter();
    ~ISO8601DateFormatter();
    ISO8601DateFormatter(const ISO8601DateFormatter&) = delete;
    ISO8601DateFormatter& operator=(const ISO8601DateFormatter&) = delete;

    uint64_t formatOptions() const;
    void setFormatOptions(uint64_t options);
    TimeZone timeZone() const;
    void setTimeZone(const TimeZone& zone);

    std::string stringFromDate(Date date) const;
    std::optional<Date> dateFromString(const std::string& text) const;

    struct Impl;

private:
    mutable std::mutex mutex_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace fnd
