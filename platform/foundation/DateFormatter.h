#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/TimeZone.h"

namespace fnd {

enum class DateFormatterStyle : int64_t { None = 0, Short = 1, Medium = 2, Long = 3, Full = 4 };

// Writes and parses dates with Unicode date patterns ("yyyy-MM-dd HH:mm"),
// with the locale's patterns for date and time styles, or with the locale's
// best pattern for a template ("yMMM"). Characters that are not pattern
// letters are written as they stand. Parsing gives none unless the whole
// text fits the pattern. Until set, the locale is the current locale and the
// zone the default time zone at the time of each use.
//
// Each formatter guards itself, so one formatter may be used from several
// threads.
class DateFormatter {
public:
    DateFormatter();
    ~DateFormatter();
    DateFormatter(const DateFormatter&) = delete;
    DateFormatter& operator=(const DateFormatter&) = delete;

    // The pattern in effect (the locale's pattern when styles are used).
    std::string dateFormat() const;
    void setDateFormat(const std::string& pattern);
    DateFormatterStyle dateStyle() const;
    void setDateStyle(DateFormatterStyle style);
    DateFormatterStyle timeStyle() const;
    void setTimeStyle(DateFormatterStyle style);
    // Sets the pattern to the current locale's best pattern for `tmpl`.
    void setLocalizedDateFormatFromTemplate(const std::string& tmpl);

    Locale locale() const;
    void setLocale(const Locale& locale);
    TimeZone timeZone() const;
    void setTimeZone(const TimeZone& zone);

    std::string stringFromDate(Date date) const;
    std::optional<Date> dateFromString(const std::string& text) const;

    std::vector<std::string> monthSymbols() const;
    std::vector<std::string> shortMonthSymbols() const;
    std::vector<std::string> standaloneMonthSymbols() const;
    std::vector<std::string> shortStandaloneMonthSymbols() const;
    // Weekday lists begin with Sunday.
    std::vector<std::string> weekdaySymbols() const;
    std::vector<std::string> shortWeekdaySymbols() const;
    std::vector<std::string> standaloneWeekdaySymbols() const;
    std::vector<std::string> shortStandaloneWeekdaySymbols() const;

    // The locale's best pattern for the fields of `tmpl` (options: 0).
    static std::string dateFormatFromTemplate(const std::string& tmpl, uint64_t options,
                                              const Locale& locale);
    // The date in the given styles, the current locale and the default zone.
    static std::string localizedStringFromDate(Date date, DateFormatterStyle dateStyle,
                                               DateFormatterStyle timeStyle);

    struct Impl;

private:
    mutable std::mutex mutex_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace fnd
