#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/DateFormatter.h"

namespace orv {

// Ready-made date formatters. The per-thread ones live in the calling
// thread's dictionary under fixed keys and are never handed to another
// thread; the process-wide ones are made once and shared (a formatter guards
// itself).
class OVDateFormatters {
public:
    using Formatter = std::shared_ptr<fnd::DateFormatter>;

    // Style formatters: their locale is set to the formatter locale on every call.
    static Formatter dateFormatterShortDateShortTime();
    static Formatter dateFormatterShortDate();
    static Formatter dateFormatterShortDateMediumTime();
    static Formatter dateFormatterShortTime();
    static Formatter dateFormatterMediumDateTime();
    static Formatter dateFormatterMediumDate();
    static Formatter dateFormatterMediumDateShortTime();
    static Formatter dateFormatterLongDateShortTime();
    static Formatter dateFormatterLongDateNoTime();

    // Template formatters: rebuilt only when the formatter locale changed.
    static Formatter dateFormatterOnlyMonth();
    static Formatter dateFormatterOnlyMonthShortAndYear();
    static Formatter dateFormatterOnlyMonthAndYear();
    static Formatter systemDateFormatterOnlyDay();
    static Formatter systemDateFormatterOnlyDayAndMonth();

    // One formatter per distinct pattern and thread, in the formatter locale.
    static Formatter dateFormatterWithFormat(const std::string& pattern);
    static Formatter systemDateFormatterWithFormat(const std::string& pattern);

    // Fixed "en-US" formatters in the default zone (UTC for the day key).
    // The caller of ofxDateFormatter sets its pattern.
    static Formatter ofxDateFormatter();
    // The same with `pattern` set: one per distinct pattern and thread, so readers that
    // alternate between patterns keep each one built.
    static Formatter ofxDateFormatterWithFormat(const std::string& pattern);
    static Formatter utcDateFormatterDate();
    static Formatter attachmentFileDateFormatter();

    // Short stand-alone weekday names in the formatter locale, Sunday first.
    static std::vector<std::string> shortWeekDaySymbolsCurrentLocale();

    // Process-wide formatters of the bank-data models.
    static Formatter plaidDateFormatter();
    static Formatter plaidDatetimeFormatter();
    static Formatter yyyyMMdd();
    static Formatter time();
};

}  // namespace orv
