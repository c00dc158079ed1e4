#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Date.h"

namespace orv {

// Dates to text and back in the system's fixed forms, and the titles shown
// for days, months and ranges.
class OVDateTexts {
public:
    // The machine text "yyyy-MM-dd HH:mm:ss ZZ" in "en-US" and the platform's
    // default time zone, the form of every date written into text or logs.
    static std::string description(fnd::Date date);
    // The UTC day key "yyyyMMdd".
    static std::string GMTDateString(fnd::Date date);
    // Short date and medium time in the platform's current locale.
    static std::string toShortString(fnd::Date date);
    // Abbreviated month and day within the current year, else medium date.
    static std::string dateStringForTransactionsList(fnd::Date date);

    // A machine text (25, 27 or 28 characters) or an attachment time
    // ("yyyyMMdd_HHmmss"); none otherwise.
    static std::optional<fnd::Date> dateWithString(const std::string& text);
    // An OFX date; its form is chosen by the length of the text.
    static std::optional<fnd::Date> parseOfxDate(const std::string& text);
    // The strict OFX forms "yyyyMMdd", "yyyyMMddHHmmss" and "yyyyMMddHHmmss.SSS" (digits only,
    // years 1583 to 9999, every field within its range) worked out by arithmetic in the default
    // zone, giving the instant the formatter reads. None for any other text, and for a local
    // time within two days of a change of the zone's offset: the formatter decides those.
    static std::optional<fnd::Date> plainOfxDate(const std::string& text);
    // An OFX date, else the short date style of the formatter locale.
    static std::optional<fnd::Date> parseCsvDate(const std::string& text);

    static std::string calendarDateTitle(fnd::Date beginDate, fnd::Date endDate);
    static std::string calendarMonthTitle(fnd::Date date);
    // A range of days naming shared parts once ("March 05 - 12, 2024").
    static std::string stringOfRangeFromDate(fnd::Date fromDate, fnd::Date toDate);
};

}  // namespace orv
