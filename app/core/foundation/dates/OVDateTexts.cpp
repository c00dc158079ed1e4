#include "app/core/foundation/dates/OVDateTexts.h"

#include <algorithm>

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/core/foundation/dates/FormattersService.h"
#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/foundation/dates/OVDateFormatters.h"
#include "app/core/foundation/dates/OVDatePeriods.h"
#include "app/core/foundation/dates/OVLocale.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/TimeZone.h"
#include "platform/foundation/TimeZoneSpan.h"

namespace orv {
namespace {

using fnd::Date;

constexpr const char* kMachinePattern = "yyyy-MM-dd HH:mm:ss ZZ";
constexpr const char* kPlaces = "%@ - %@";

const fnd::Locale& machineTextLocale() {
    static const fnd::Locale locale("en-US");
    return locale;
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar (counted in 400-year eras
// from 0000-03-01, as the day key below works back).
int64_t daysOfCivilDate(int64_t year, int64_t month, int64_t day) {
    year -= month <= 2 ? 1 : 0;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

int64_t daysInMonth(int64_t year, int64_t month) {
    static constexpr int64_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// The offset spans of the default zone looked up last on this thread: statement dates come
// in runs of nearby days, so one span serves most of them.
struct ZoneSpanMemo {
    std::string zone;
    std::optional<fnd::TimeZoneSpan> span;
};

std::optional<fnd::TimeZoneSpan> spanOfDefaultZone(Date date) {
    thread_local ZoneSpanMemo memo;
    const fnd::TimeZone zone = fnd::TimeZone::defaultTimeZone();
    if (memo.zone != zone.name()) {
        memo.zone = zone.name();
        memo.span.reset();
    }
    if (!memo.span || !memo.span->contains(date)) {
        memo.span = fnd::timeZoneSpan(zone, date);
    }
    return memo.span;
}

// The UTC day key "yyyyMMdd" by arithmetic, for the days 1583-01-01 to 9999-12-31: there the
// formatter's calendar is Gregorian and the year has four digits. None elsewhere, where the
// formatter answers (Julian days before the reform, longer or negative years). The day is
// taken from the same milliseconds the formatter reads.
std::optional<std::string> gregorianDayKey(Date date) {
    constexpr double kFirstDay = -141349;  // 1583-01-01, in days since 1970-01-01
    constexpr double kLastDay = 2932896;   // 9999-12-31
    const double day = std::floor(date.timeIntervalSince1970() * 1000.0 / 86400000.0);
    if (!(day >= kFirstDay && day <= kLastDay)) {
        return std::nullopt;  // also NaN
    }
    // Civil date of a day number, counted in 400-year eras from 0000-03-01.
    const int64_t z = static_cast<int64_t>(day) + 719468;
    const int64_t era = z / 146097;  // z is positive in the range above
    const int64_t dayOfEra = z - era * 146097;
    const int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;  // 0 is March
    const int64_t dayOfMonth = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    const int64_t month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    // yyyyMMdd: the year has four digits in the range above.
    std::string text(8, '0');
    const auto put = [&text](size_t end, int64_t value, int digits) {
        for (int i = 1; i <= digits; ++i, value /= 10) {
            text[end - i] = static_cast<char>('0' + value % 10);
        }
    };
    put(4, year, 4);
    put(6, month, 2);
    put(8, dayOfMonth, 2);
    return text;
}

// Everything before the first "[" (an OFX zone in brackets is not used).
std::string withoutBracket(const std::string& text) {
    return text.substr(0, text.find('['));
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    if (from.empty())
        return text;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Fills the two "%@" places of `joiner` with the texts, in order. The texts are
// inserted as they stand, never read as a format.
std::string fillPlaces(std::string joiner, const std::string& first, const std::string& second) {
    size_t at = joiner.find("%@");
    if (at == std::string::npos)
        return joiner;
    joiner.replace(at, 2, first);
    at = joiner.find("%@", at + first.size());
    if (at != std::string::npos)
        joiner.replace(at, 2, second);
    return joiner;
}

}  // namespace

std::string OVDateTexts::description(Date date) {
    fnd::DateFormatter formatter;
    formatter.setLocale(machineTextLocale());
    formatter.setDateFormat(kMachinePattern);
    return formatter.stringFromDate(date);
}

std::string OVDateTexts::GMTDateString(Date date) {
    // Occurrence keys are made by the thousand: arithmetic where it gives the formatter's text.
    if (std::optional<std::string> key = gregorianDayKey(date)) {
        return std::move(*key);
    }
    return OVDateFormatters::utcDateFormatterDate()->stringFromDate(date);
}

std::string OVDateTexts::toShortString(Date date) {
    fnd::DateFormatter formatter;
    formatter.setLocale(fnd::Locale::currentLocale());
    formatter.setDateStyle(fnd::DateFormatterStyle::Short);
    formatter.setTimeStyle(fnd::DateFormatterStyle::Medium);
    return formatter.stringFromDate(date);
}

std::string OVDateTexts::dateStringForTransactionsList(Date date) {
    const Date now = Date::now();
    if (OVDatePeriods::periodContainDate(date, OVDateBounds::startOfYear(now),
                                         OVDateBounds::endOfYear(now))) {
        return OVDateFormatters::systemDateFormatterWithFormat("LLL d")->stringFromDate(date);
    }
    return OVDateFormatters::dateFormatterMediumDate()->stringFromDate(date);
}

std::optional<Date> OVDateTexts::dateWithString(const std::string& text) {
    if (text.size() == 15) {
        if (auto date = OVDateFormatters::attachmentFileDateFormatter()->dateFromString(text))
            return date;
    }
    fnd::DateFormatter formatter;
    formatter.setLocale(machineTextLocale());
    if (text.size() == 25 || text.size() == 27) {
        formatter.setDateFormat(kMachinePattern);
    } else if (text.size() == 28) {
        formatter.setDateFormat("yyyy-MM-dd hh:mm:ss a ZZ");
    } else {
        return std::nullopt;
    }
    return formatter.dateFromString(text);
}

std::optional<Date> OVDateTexts::plainOfxDate(const std::string& text) {
    const size_t length = text.size();
    if (length != 8 && length != 14 && length != 18) {
        return std::nullopt;
    }
    for (size_t i = 0; i < length; ++i) {
        const bool point = length == 18 && i == 14;
        if (point ? text[i] != '.' : (text[i] < '0' || text[i] > '9')) {
            return std::nullopt;
        }
    }
    const auto field = [&text](size_t at, size_t count) {
        int64_t value = 0;
        for (size_t i = at; i < at + count; ++i) {
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    const int64_t year = field(0, 4);
    const int64_t month = field(4, 2);
    const int64_t day = field(6, 2);
    const int64_t hour = length > 8 ? field(8, 2) : 0;
    const int64_t minute = length > 8 ? field(10, 2) : 0;
    const int64_t second = length > 8 ? field(12, 2) : 0;
    const int64_t millisecond = length == 18 ? field(15, 3) : 0;
    // Outside these the formatter's calendar is Julian, or it refuses the text.
    if (year < 1583 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > daysInMonth(year, month) || hour > 23 || minute > 59 || second > 59) {
        return std::nullopt;
    }
    const int64_t local =
        daysOfCivilDate(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    // The instant whose offset turns it into that local time: the offset of the local time
    // read as UTC first, then the offset of the instant that gives.
    auto span = spanOfDefaultZone(Date(static_cast<double>(local)));
    if (!span) {
        return std::nullopt;
    }
    int64_t instant = local - span->secondsFromGMT;
    if (!span->contains(Date(static_cast<double>(instant)))) {
        span = spanOfDefaultZone(Date(static_cast<double>(instant)));
        if (!span) {
            return std::nullopt;
        }
        instant = local - span->secondsFromGMT;
    }
    // Two days from every change of offset, no other instant of another offset (they differ
    // by less than two days) can have the same local time: the reading is the only one.
    constexpr int64_t kMargin = 2 * 86400;
    const double at = static_cast<double>(instant);
    if ((span->since && at - span->since->timeIntervalSince1970() < kMargin) ||
        (span->until && span->until->timeIntervalSince1970() - at < kMargin)) {
        return std::nullopt;
    }
    // As the formatter hands its milliseconds over.
    return Date(static_cast<double>(instant * 1000 + millisecond) / 1000.0);
}

std::optional<Date> OVDateTexts::parseOfxDate(const std::string& text) {
    const std::string digits = withoutBracket(text);
    const size_t length = digits.size();
    if (auto plain = plainOfxDate(digits)) {
        return plain;
    }
    std::string pattern;
    std::string input = digits;
    if (length == 8) {
        pattern = digits.find('.') != std::string::npos ? "yy.MM.dd" : "yyyyMMdd";
    } else if (length == 10) {
        pattern = "yyyy-MM-dd";
    } else if (length == 14) {
        pattern = "yyyyMMddHHmmss";
    } else if (length == 18) {
        pattern = "yyyyMMddHHmmss.SSS";
    } else if (length == 19) {
        pattern = "MM/dd/yyyy HH:mm:ss";
    } else if (length == 21 || length == 22) {
        pattern = "yyyyMMddHHmmss";
        input = digits.substr(0, 14) + digits.substr(length - 4, 3);
    } else if (length >= 23) {
        // The three characters before the last one hold a zone abbreviation.
        pattern = "yyyyMMddHHmmss.SSSzzz";
        input = digits.substr(0, 18) + digits.substr(length - 4, 3);
    } else {
        input.clear();
    }
    if (input.size() < 6)
        return std::nullopt;
    // Every form holds a numeric year, so a plain ASCII text without a digit is never a date:
    // said without the formatter, which is slow to refuse (every word of a statement line's
    // memo is tried).
    if (std::all_of(input.begin(), input.end(), [](char ch) {
            return static_cast<unsigned char>(ch) < 0x80 && (ch < '0' || ch > '9');
        })) {
        return std::nullopt;
    }
    return OVDateFormatters::ofxDateFormatterWithFormat(pattern)->dateFromString(input);
}

std::optional<Date> OVDateTexts::parseCsvDate(const std::string& text) {
    if (auto date = parseOfxDate(text))
        return date;
    const std::string rest = withoutBracket(text);
    if (rest.size() < 6 || rest.size() > 13)
        return std::nullopt;
    return OVDateFormatters::dateFormatterShortDate()->dateFromString(rest);
}

std::string OVDateTexts::calendarDateTitle(Date beginDate, Date endDate) {
    fnd::DateFormatter shortFormatter;
    shortFormatter.setDateStyle(fnd::DateFormatterStyle::Short);
    shortFormatter.setTimeStyle(fnd::DateFormatterStyle::None);
    if (shortFormatter.stringFromDate(beginDate) == shortFormatter.stringFromDate(endDate)) {
        fnd::DateFormatter mediumFormatter;
        mediumFormatter.setDateStyle(fnd::DateFormatterStyle::Medium);
        mediumFormatter.setTimeStyle(fnd::DateFormatterStyle::None);
        return mediumFormatter.stringFromDate(beginDate);
    }
    const auto formatters = FormattersService::shared();
    return formatters ? formatters->stringFromBeginDate(beginDate, endDate, 200.0) : std::string();
}

std::string OVDateTexts::calendarMonthTitle(Date date) {
    const auto c = fnd::Calendar::currentCalendar()->components(
        fnd::CalendarUnitYear | fnd::CalendarUnitMonth, date);
    std::vector<std::string> months;
    if (const auto formatters = FormattersService::shared()) {
        months = formatters->monthsArray();
    } else {
        fnd::DateFormatter formatter;
        formatter.setLocale(OVLocale::localeForFormatter());
        months = formatter.standaloneMonthSymbols();
    }
    const int64_t index = c.month.value_or(0) - 1;
    if (index < 0 || index >= int64_t(months.size()))
        return {};
    return months[size_t(index)] + ", " + std::to_string(c.year.value_or(0));
}

std::string OVDateTexts::stringOfRangeFromDate(Date fromDate, Date toDate) {
    const fnd::Locale locale = OVLocale::localeForFormatter();
    const auto patternOf = [&](const char* tmpl) {
        return fnd::DateFormatter::dateFormatFromTemplate(tmpl, 0, locale);
    };
    const std::string full = patternOf("dd MMMM yyyy");
    const auto write = [](const std::string& pattern, Date date) {
        return OVDateFormatters::dateFormatterWithFormat(pattern)->stringFromDate(date);
    };
    const uint64_t sameDay = fnd::CalendarUnitYear | fnd::CalendarUnitMonth | fnd::CalendarUnitDay;
    if (OVDateBounds::isEqualToDate(fromDate, toDate, sameDay))
        return write(full, fromDate);

    std::string joiner = kPlaces;
    std::string pattern = full;
    std::string shared;
    if (OVDateBounds::isEqualToDate(fromDate, toDate,
                                    fnd::CalendarUnitYear | fnd::CalendarUnitMonth)) {
        shared = patternOf("dd");
    } else if (OVDateBounds::isEqualToDate(fromDate, toDate, fnd::CalendarUnitYear)) {
        shared = patternOf("dd MMMM");
    }
    if (!shared.empty() && full.find(shared) != std::string::npos) {
        // The parts of the full pattern outside the shared one are written
        // once around the two places; "%@ - %@" holds no pattern letters.
        joiner = write(replaceAll(full, shared, kPlaces), fromDate);
        pattern = shared;
    }
    return fillPlaces(joiner, write(pattern, fromDate), write(pattern, toDate));
}

}  // namespace orv
