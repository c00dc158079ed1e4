// Dates and times: the date formats a date column may be written in, worked out from one sample
// text and checked against the whole column, the choice among them, the time format of a time
// column, the reading of every date and time text of the file, and the reading of a line's
// date, time and amount texts.
//
// Positions are counted in UTF-16 units, as the date patterns the formatter reads are.

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <limits>
#include <map>
#include <set>
#include <tuple>

#include "app/core/foundation/dates/OVDateFormatters.h"
#include "app/core/foundation/dates/OVDateTexts.h"
#include "app/core/foundation/dates/OVLocale.h"
#include "app/core/foundation/log/OVLog.h"
#include "app/domain/import/csv/CsvFileParser.h"
#include "app/domain/import/csv/OVNumberParser.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/DateComponents.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/TimeZone.h"
#include "platform/foundation/UnicodeString.h"

namespace orv {

namespace csv_dates {

using U = std::u16string;
constexpr size_t npos = U::npos;

U u(std::string_view text) { return fnd::UnicodeString::utf16(text); }
std::string s8(const U& text) { return fnd::UnicodeString::utf8(text); }

bool has(const U& text, const U& part) { return text.find(part) != npos; }

// Counts without overlap, moving past each match. An empty part has to return 0 at once, because
// the search would find it at the same place again and the loop would not end.
size_t count(const U& text, const U& part) {
    if (part.empty()) {
        return 0;
    }
    size_t n = 0;
    for (size_t at = text.find(part); at != npos; at = text.find(part, at + part.size())) {
        ++n;
    }
    return n;
}

bool endsWith(const U& text, const U& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A blank is a tab or any character of the Unicode space separator class, so the no-break spaces
// that locales put into dates and times count as well. Line breaks do not; isTrimmed adds them.
bool isBlank(char16_t c) {
    return c == u'\t' || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

bool isTrimmed(char16_t c) { return isBlank(c) || c == u'\n' || c == u'\r'; }

U trim(const U& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && isTrimmed(text[begin])) {
        ++begin;
    }
    while (end > begin && isTrimmed(text[end - 1])) {
        --end;
    }
    return text.substr(begin, end - begin);
}

U lower(const U& text) { return u(fnd::UnicodeString::lowercase(s8(text))); }

U replaceAll(U text, const U& what, const U& with) {
    if (what.empty()) {
        return text;
    }
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // text is not replaced again.
    for (size_t at = text.find(what); at != npos; at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
    return text;
}

// Fills each "%@" in turn.
U fill(const U& tmpl, const std::vector<U>& values) {
    U out;
    size_t next = 0;
    for (size_t i = 0; i < tmpl.size(); ++i) {
        if (tmpl[i] == u'%' && i + 1 < tmpl.size() && tmpl[i + 1] == u'@') {
            // A placeholder with no value left is dropped from the result instead of being copied
            // as "%@".
            if (next < values.size()) {
                out += values[next];
            }
            ++next;
            ++i;
        } else {
            out += tmpl[i];
        }
    }
    return out;
}

// The integer a text starts with (blanks and a sign allowed before it), 0 without digits.
int64_t intValue(const U& text) {
    size_t i = 0;
    while (i < text.size() && isBlank(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    int64_t value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i] - u'0');
        // Stopping past 1000000000 keeps a long run of digits from overflowing. The number
        // returned is then cut short, but still far outside the ranges for a day, month or year,
        // so the checks refuse it.
        if (value > 1000000000) {
            break;
        }
    }
    return negative ? -value : value;
}

// Returns one part more than there are separators, with empty parts kept, so "2020. 12. 31." split
// at ". " gives "2020", "12" and "31.". The separator must not be empty, or the loop would not
// advance; both callers return early for an empty one.
std::vector<U> split(const U& text, const U& separator) {
    std::vector<U> parts;
    size_t from = 0;
    for (size_t at = text.find(separator); at != npos; at = text.find(separator, from)) {
        parts.push_back(text.substr(from, at - from));
        from = at + separator.size();
    }
    parts.push_back(text.substr(from));
    return parts;
}

const U kRtlSlash = u"\u200F/";
// The slash with its right-to-left mark stands before the plain slash, because a text with the
// former also contains the latter. Loops that stop at the first separator present would otherwise
// leave the mark inside the fields.
const std::vector<U> kDateSeparators = {u".", u"-", kRtlSlash, u"/"};
// The dot with a blank comes before the bare dot, so that "1. 12. 2020" splits into parts without
// leading blanks and the blank gets into the pattern.
const std::vector<U> kFallbackSeparators = {u"/", u". ", u".", u"-"};
const std::vector<U> kTimeSeparators = {u":", u"-", u"."};
const U kYearMark = u" г.";

// The era word of a date cut off: the text after it when it starts the text, else the text
// before it, trimmed. `atEnd` tells which.
bool cutEra(U& text, bool* atEnd) {
    for (const U& era : {U(u"K.o."), U(u"AD ")}) {
        const size_t at = text.find(era);
        if (at == npos) {
            continue;
        }
        if (at == 0) {
            text = trim(text.substr(era.size()));
        } else {
            text = trim(text.substr(0, at));
        }
        // The flag is written only when an era word was found, so the caller has to give it a
        // starting value. A null pointer is allowed for callers that only want the word gone.
        if (atEnd) {
            *atEnd = at != 0;
        }
        return true;
    }
    return false;
}

// A text that starts with a time ("10:30 31.12.2020") without it: the text after two
// characters past its last ":", without a "," and a blank that follow; other texts unchanged.
U withoutLeadingTime(const U& text) {
    const size_t c = text.rfind(u':');
    if (c == npos || c + 2 >= text.size()) {
        return text;
    }
    // For "10:30 31.12.2020" the last ":" is at 2, so the rest starts at 5 with the blank, which
    // is then dropped, leaving "31.12.2020". The check above guarantees two characters after the
    // colon, so the start is never past the end.
    U rest = text.substr(c + 3);
    if (!rest.empty() && rest.front() == u',') {
        rest.erase(0, 1);
    }
    if (!rest.empty() && isBlank(rest.front())) {
        rest.erase(0, 1);
    }
    return rest;
}

// Positions of a field of a format: the first occurrence of the token, none when absent.
size_t fieldAt(const U& format, const U& token) { return format.find(token); }

bool isAsciiDigits(const U& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

bool isLetters(const U& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char16_t c) {
        return u_isalpha(static_cast<UChar32>(c)) != 0;
    });
}

// The three fields a date text begins with, joined by one separator: digits, then digits or a
// month's name, then digits; whatever follows (a time) starts with a blank, "," or "T".
struct DateFields {
    U first;
    U middle;
    U last;
};

// Returns nothing unless all three fields have a valid shape. Ranges are not looked at here: which
// field is the year, month or day is not known yet, and threeFieldCandidates tests that for each
// order.
std::optional<DateFields> dateFields(const U& value, const U& separator) {
    const U text = trim(value);
    const size_t p1 = text.find(separator);
    if (separator.empty() || p1 == npos) {
        return std::nullopt;
    }
    const size_t p2 = text.find(separator, p1 + separator.size());
    if (p2 == npos) {
        return std::nullopt;
    }
    DateFields fields{text.substr(0, p1),
                      text.substr(p1 + separator.size(), p2 - p1 - separator.size()), U()};
    // The last field ends where its digits end, as no separator closes it. In "31.12.2020 10:30"
    // it is "2020" and the time is left out, which lets whole column texts be checked without
    // cutting their times first.
    size_t end = p2 + separator.size();
    while (end < text.size() && text[end] >= u'0' && text[end] <= u'9') {
        ++end;
    }
    fields.last = text.substr(p2 + separator.size(), end - p2 - separator.size());
    if (end < text.size() && !isTrimmed(text[end]) && text[end] != u',' && text[end] != u'T') {
        return std::nullopt;
    }
    // Up to four digits are allowed at both ends because the year may stand first or last. The
    // middle field is never a year, so digits there are limited to two.
    if (!isAsciiDigits(fields.first) || fields.first.size() > 4 || !isAsciiDigits(fields.last) ||
        fields.last.size() > 4) {
        return std::nullopt;
    }
    if (!(isAsciiDigits(fields.middle) && fields.middle.size() <= 2) && !isLetters(fields.middle)) {
        return std::nullopt;
    }
    return fields;
}

// A year field: two digits, or four within the years a statement can hold.
bool isYearField(const U& field) {
    // Any two characters pass, since dateFields has already made sure that the outer fields are
    // digits. Widths of one or three are refused as years.
    if (field.size() == 2) {
        return true;
    }
    const int64_t year = intValue(field);
    return field.size() == 4 && year >= 1970 && year <= 2050;
}

bool isDayField(const U& field) {
    const int64_t day = intValue(field);
    return field.size() <= 2 && day >= 1 && day <= 31;
}

bool isMonthField(const U& field) {
    const int64_t month = intValue(field);
    return field.size() <= 2 && month >= 1 && month <= 12;
}

// Tells whether a run of this pattern letter stands for digits. "M" and "MM" are month numbers,
// while three or more letters write a name, which can be told from neighbouring digits without a
// separator.
bool isNumericToken(char16_t letter, size_t count) {
    switch (letter) {
        case u'd':
        case u'y':
        case u'H':
        case u'h':
        case u'm':
        case u's':
        case u'S':
            return true;
        case u'M':
            return count <= 2;
        default:
            return false;
    }
}

}  // namespace csv_dates

using namespace csv_dates;

// Empty cells are left out, so an index in the result is not a row number. Callers therefore match
// results to rows by the text itself. A missing column gives an empty list.
std::vector<std::string> CsvFileParser::dataForColumnWithTypeWithoutHeader(int32_t type) {
    std::vector<std::string> texts;
    const int64_t column = columnForType(type);
    if (column == kNotFound || column < 0) {
        return texts;
    }
    auto all = fullDataForColumnAtIndex(column);
    const bool header = hasHeader();
    for (size_t i = header ? 1 : 0; i < all.size(); ++i) {
        if (!all[i].empty()) {
            texts.push_back(std::move(all[i]));
        }
    }
    return texts;
}

// The detection runs only while no format is chosen; later calls answer from the stored list and
// flag. If no candidate is found, no format gets chosen, the answer is false, and the next call
// detects again.
bool CsvFileParser::needSelectDateType() {
    if (!dateFormat_) {
        const auto texts = dataForColumnWithTypeWithoutHeader(3);
        parseDateFormat(texts);
        // The candidates that read every date of the file are the ones offered, when there
        // are such.
        std::vector<std::string> readingAll;
        for (const auto& candidate : dateFormatesArray_) {
            const auto dates = datesForFormat(candidate, texts);
            if (std::all_of(dates.begin(), dates.end(),
                            [](const auto& date) { return date.has_value(); })) {
                readingAll.push_back(candidate);
            }
        }
        if (!readingAll.empty()) {
            dateFormatesArray_ = readingAll;
        }
        // The choice is made after the list was narrowed, so a candidate that reads the whole
        // column is preferred over those that leave dates unread. If none reads it all, the full
        // list stays and the best of it is chosen.
        selectCurrentFormat();
        dateFormatReadsAll_ = !readingAll.empty();
    }
    // A date the chosen format leaves unread offers the step, so that another can be chosen.
    return dateFormatesArray_.size() > 1 || (dateFormat_ && !dateFormatReadsAll_);
}

// The flag is set while candidates are worked out, when the sample's month name was found in an
// English list. Formats must thus be detected before dates are read, or English month names would
// be looked for in the user's locale.
fnd::Locale CsvFileParser::dateReadingLocale() const {
    return userEnDateFormatter_ ? fnd::Locale("en_us") : OVLocale::localeForFormatter();
}

// The result has one entry for each text, in the same order, empty where the text could not be
// read. Callers pair the two lists by index and also judge the order of the rows from it.
std::vector<std::optional<fnd::Date>> CsvFileParser::datesForFormat(
    const std::string& format, const std::vector<std::string>& texts) const {
    fnd::DateFormatter formatter;
    formatter.setLocale(dateReadingLocale());
    formatter.setDateFormat(readingDateFormat(format));
    std::optional<fnd::DateFormatter> withoutSeconds;
    // A format with seconds gets a second formatter without them, for columns where some rows
    // leave the seconds out. With "dd.MM.yyyy HH:mm:ss" the second pattern is "dd.MM.yyyy HH:mm",
    // tried only after the full one failed.
    if (const size_t seconds = format.find("mm:ss"); seconds != std::string::npos) {
        std::string shorter = format;
        shorter.replace(seconds, 5, "mm");
        withoutSeconds.emplace();
        withoutSeconds->setLocale(formatter.locale());
        withoutSeconds->setDateFormat(readingDateFormat(shorter));
    }
    std::map<std::string, std::optional<fnd::Date>> read;
    std::vector<std::optional<fnd::Date>> dates;
    dates.reserve(texts.size());
    for (const auto& text : texts) {
        auto found = read.find(text);
        // Each distinct text is read once and its result kept, failures included. Columns often
        // repeat a date over many rows, and this method runs once for each candidate.
        if (found == read.end()) {
            auto date = formatter.dateFromString(text);
            if (!date && withoutSeconds) {
                date = withoutSeconds->dateFromString(text);
            }
            found = read.emplace(text, date).first;
        }
        dates.push_back(found->second);
    }
    return dates;
}

// The call is made for its effect: it fills and narrows the list that is returned. Its own answer
// is not needed here.
std::vector<std::string> CsvFileParser::detectDateFormats() {
    needSelectDateType();
    return dateFormatesArray_;
}

// Cuts the literal that ends the text and returns it in the form it needs in a pattern. "31 дек.
// 2020 г." becomes "31 дек. 2020" and the result is " 'г'.". At most one literal is cut, and
// without a match the text stays unchanged.
std::optional<std::string> CsvFileParser::searchTimeSeparator(std::string& text) const {
    // The locale's own word between date and time: its medium date pattern without the date
    // fields, commas and blanks ("'г'." in Russian).
    std::string medium = OVDateFormatters::dateFormatterMediumDate()->dateFormat();
    for (const char* drop : {"MMM", "d", "y", ",", " "}) {
        U rest = replaceAll(u(medium), u(drop), u"");
        medium = s8(rest);
    }
    // When nothing is left of the medium pattern, this is a single blank. A blank at the end of
    // the text is then cut and returned, so it still gets into the format.
    const U e1 = u" " + u(medium);
    const U e2 = e1 + u",";
    struct Literal {
        U match;
        U result;
    };
    // Each entry pairs what stands in the data with what goes into the pattern. Words are quoted
    // there, since bare letters would be taken for date fields. Order matters: " г.," must be
    // tried before " г." and before ",", or the shorter ending would match and leave the rest of
    // the word in the date.
    const std::vector<Literal> literals = {
        {u" г.,", u" 'г'.,"},
        {u" г.", u" 'г'."},
        {u"،", u"،"},
        {u" 'klo'", u" 'klo'"},
        {u" à", u" 'à'"},
        {u" klo", u" 'klo'"},
        {u" at", u" 'at'"},
        {u" 'at'", u" 'at'"},
        {replaceAll(e1, u"'", u""), e1},
        {replaceAll(e2, u"'", u""), e2},
        {u".", u"."},
        {u" ,", u" ,"},
        {u",", u","},
    };
    const U whole = u(text);
    for (const auto& literal : literals) {
        if (!literal.match.empty() && endsWith(whole, literal.match)) {
            text = s8(whole.substr(0, whole.size() - literal.match.size()));
            return s8(literal.result);
        }
    }
    return std::nullopt;
}

void CsvFileParser::parseDateFormat(const std::vector<std::string>& texts) {
    if (texts.empty()) {
        return;
    }
    // The middle text is the sample: of five texts the third, of two the second. The shape of the
    // format comes from this text alone; the other texts can only rule candidates out.
    U sample = u(texts.size() >= 2 ? texts[texts.size() / 2] : texts.front());
    bool eraAtEnd = false;
    const bool era = cutEra(sample, &eraAtEnd);

    std::string sampleText = s8(sample);
    // This is the literal at the very end of the sample. It is cut before anything is measured,
    // because the branches below depend on the length, and it is appended after the date and time
    // patterns.
    const std::optional<std::string> s1 = searchTimeSeparator(sampleText);
    sample = u(sampleText);

    std::vector<std::string> candidates;
    auto suffixed = [](std::vector<std::string> list, const std::optional<std::string>& end) {
        if (end && !end->empty()) {
            for (auto& item : list) {
                item += *end;
            }
        }
        return list;
    };

    // Up to eight characters are taken as a date alone and no time is looked for.
    if (sample.size() <= 8) {
        candidates = suffixed(parseDateFormatAtString(s8(sample), texts), s1);
    } else {
        sample = lower(sample);
        U datePart = sample;
        U timePart;
        bool hasTime = false;
        bool timeFirst = false;
        bool searchAgain = false;  // the split was tried and left a date part to look at
        U timeBefore;               // put before the time format
        U timeAfter;                // put after it
        std::vector<std::string> dateColumn = texts;
        const size_t t = sample.find(u':');
        // A split at `start`: the date before it, the time from it on.
        auto splitAt = [&](size_t start) {
            datePart = sample.substr(0, start);
            timePart = sample.substr(start);
            hasTime = true;
        };
        // Moves a single blank between date and time into the pattern. With a two-digit hour it
        // ends the date part. In "31.12.2020 9:05" the split two places before the colon leaves it
        // at the front of the time part, where parseTimeFormatAtString trims it off.
        auto blankBetween = [&]() {
            if (!datePart.empty() && isBlank(datePart.back())) {
                datePart.pop_back();
                timeBefore = u" ";
            } else if (!timePart.empty() && isBlank(timePart.front())) {
                timeBefore = u" ";
            }
        };
        if (t == npos) {
            const size_t d = count(sample, u".");
            size_t n = count(sample, u"-");
            U v = u"-";
            if (n == 0) {
                n = count(sample, u"/");
                v = u"/";
            }
            // Times written with dots. Several dots without dashes or slashes are read too (a
            // date and a time both written with dots), unless the text ends with its last dot
            // ("2020. 12. 31."): a dotted time has digits after it.
            const size_t lastDot = sample.rfind(u'.');
            const bool dottedTime = n >= 1 || (lastDot != npos && lastDot + 1 < sample.size());
            if ((d > 2 && dottedTime) || (d >= 1 && d <= 2 && n == 2)) {
                searchAgain = true;
                if (n >= 1) {
                    const size_t dot = sample.find(u'.');
                    const size_t sep = sample.find(v);
                    // The later of the two first positions lies in the time, when date and time
                    // use different separators. In "2020-12-31 10.30" the first dash is at 4 and
                    // the first dot at 13, so the split is at 11, where the hour starts.
                    const size_t p = std::max(dot == npos ? 0 : dot, sep == npos ? 0 : sep);
                    if (p >= 3) {
                        splitAt(p - 2);
                    }
                } else {
                    // Date and time are both dotted, so the hour is found backwards from the last
                    // dot. In "31.12.2020 10.30" that dot is at 13 and the blank at 10, so the
                    // time starts at 11. A one-digit hour has the blank one place nearer to the
                    // dot.
                    const size_t o = sample.rfind(u'.');
                    size_t start = npos;
                    if (o >= 2 && isBlank(sample[o - 2])) {
                        start = o - 1;
                    } else if (o >= 3 && isBlank(sample[o - 3])) {
                        start = o - 2;
                    } else if (o >= 3) {
                        // No blank is near the last dot, so the time has seconds and the dot
                        // before it follows the hour. In "31.12.2020 10.30.15" the last dot is at
                        // 16, the one before at 13, and the time starts at 11.
                        const size_t q = sample.rfind(u'.', o - 3);
                        if (q != npos && q >= 2) {
                            start = isBlank(sample[q - 2]) ? q - 1 : q - 2;
                        }
                    }
                    if (start != npos && start > 0) {
                        splitAt(start);
                    }
                }
                if (hasTime) {
                    blankBetween();
                }
            }
        } else if (t == 2) {
            // A colon at index 2 means that the text begins with its time. The last colon marks
            // where the time ends, whether or not it has seconds.
            const size_t c = sample.rfind(u':');
            if (c + 2 < sample.size()) {
                timeFirst = true;
                // The candidates are checked against the dates without their leading times,
                // else the field positions would be read inside the times.
                dateColumn.clear();
                for (const auto& text : texts) {
                    dateColumn.push_back(s8(withoutLeadingTime(u(text))));
                }
                searchAgain = true;
                // The time takes two characters after its last colon. "10:30:15, 31.12.2020" gives
                // "10:30:15", and the comma and blank move into the text put after the time
                // pattern, so the format becomes "HH:mm:ss, dd.MM.yyyy".
                timePart = sample.substr(0, c + 3);
                datePart = sample.substr(c + 3);
                hasTime = true;
                if (!datePart.empty() && datePart.front() == u',') {
                    datePart.erase(0, 1);
                    timeAfter += u",";
                }
                if (!datePart.empty() && isBlank(datePart.front())) {
                    datePart.erase(0, 1);
                    timeAfter += u" ";
                } else if (!timePart.empty() && isBlank(timePart.front())) {
                    timeBefore = u" ";
                }
            }
        } else {
            searchAgain = true;
            // The hour is taken to start two characters before the first colon. If it has only one
            // digit, the blank before it falls into the time part and blankBetween accounts for
            // it.
            if (t >= 2) {
                splitAt(t - 2);
                blankBetween();
            }
        }

        std::optional<std::string> timeFormat;
        if (hasTime) {
            timeFormat = parseTimeFormatAtString(s8(timePart));
            if (timeFormat) {
                *timeFormat = s8(timeBefore) + *timeFormat + s8(timeAfter);
            }
        }
        std::optional<std::string> s2;
        std::string dateText = s8(datePart);
        // The literal between date and time can only be seen once the time is cut off: in "31 dec
        // 2020 at 10:30" it is " at", which becomes " 'at'" behind the date pattern. It is not
        // looked for when the sample already had a closing literal.
        if (!s1 && searchAgain) {
            s2 = searchTimeSeparator(dateText);
        }
        candidates = suffixed(parseDateFormatAtString(dateText, dateColumn), s2);
        if (timeFormat) {
            for (auto& candidate : candidates) {
                // The time pattern goes on the side where the time stood. It already carries the
                // blank or comma that joined it to the date.
                candidate = timeFirst ? *timeFormat + candidate : candidate + *timeFormat;
            }
        }
        candidates = suffixed(std::move(candidates), s1);
    }

    if (era) {
        for (auto& candidate : candidates) {
            // The era word was cut before the sample was examined, so its pattern letters are put
            // back on the side it came from.
            candidate = eraAtEnd ? candidate + " G" : "GGGGG " + candidate;
        }
    }
    // The old list is replaced even when nothing was recognised, which leaves it empty. Only an
    // empty column, handled at the top, keeps the list as it was.
    dateFormatesArray_ = std::move(candidates);
}

// Finds a month name inside the text and builds patterns around its position. Nothing is checked
// against the column here; needSelectDateType does that when it reads the texts with each
// candidate.
std::vector<std::string> CsvFileParser::monthNameCandidates(const std::u16string& text,
                                                            bool shortDay) {
    std::vector<std::string> out;
    const U lowered = lower(text);
    struct NameList {
        std::vector<std::string> names;
        const char* token;
        bool english;
    };
    const std::vector<NameList> lists = {
        {dateFormatter_.shortMonthSymbols(), "MMM", false},
        {enDateFormatter_.shortMonthSymbols(), "MMM", true},
        {dateFormatter_.monthSymbols(), "MMMM", false},
        {enDateFormatter_.monthSymbols(), "MMMM", true},
    };
    size_t p = npos;
    size_t nameLength = 0;
    U token;
    // The first name found in any list decides the token and the position. The user's locale comes
    // before English for short names, then again for full names.
    for (const auto& list : lists) {
        for (const auto& name : list.names) {
            const U lowerName = lower(u(name));
            if (lowerName.empty()) {
                continue;
            }
            const size_t at = lowered.find(lowerName);
            if (at != npos) {
                p = at;
                nameLength = lowerName.size();
                token = u(list.token);
                if (list.english) {
                    // Later readings of the column then use the English locale, as
                    // dateReadingLocale looks at this flag.
                    userEnDateFormatter_ = true;
                }
                break;
            }
        }
        if (p != npos) {
            break;
        }
    }
    if (p == npos) {
        return out;
    }
    const bool comma = has(text, u",");
    const bool yearMark = has(text, kYearMark);
    auto adjusted = [&](const U& format) {
        return removeDateFormatSpaceIfNeed(s8(format), p, nameLength, s8(token), s8(text));
    };
    if (p > 0) {
        // Takes the text before the month without the character in front of it. For "31. dec 2020"
        // this is "31.", whose only dot is at its end, so "dd. MMM yyyy" is offered ahead of the
        // pattern without the dot.
        const U before = text.substr(0, p - 1);
        if (!before.empty() && before.back() == u'.' && before.find(u'.') == before.size() - 1) {
            out.push_back(s8(fill(u"dd. %@ yyyy", {token})));
        }
        U dayFirst;
        if (comma) {
            dayFirst = fill(u"dd %@, yyyy", {token});
        } else {
            // Ten characters are too few for a two-digit day, a three-letter month and a
            // four-digit year with blanks between them: "1 dec 2020" has exactly ten and gets "d
            // MMM yyyy". Only the last attempt in parseDateFormatAtString asks for this.
            const bool oneLetterDay = shortDay && text.size() <= 10;
            dayFirst = fill(oneLetterDay ? u"d %@ yyyy" : u"dd %@ yyyy", {token});
        }
        if (yearMark) {
            dayFirst += u" 'г'.";
        }
        out.push_back(adjusted(dayFirst));
        // A month that is not at the start may follow the day or the year, so both orders are
        // offered. The Russian year mark settles it, because it follows a year at the end.
        if (!yearMark) {
            out.push_back(adjusted(fill(comma ? u"yyyy, %@ dd" : u"yyyy %@ dd", {token})));
        }
    } else {
        U monthFirst = fill(comma ? u"%@ dd, yyyy" : u"%@ dd yyyy", {token});
        if (yearMark) {
            monthFirst += u"'г'.";
        }
        out.push_back(s8(monthFirst));
    }
    return out;
}

// Removes the blanks around the month from a pattern where the sample has none. For "31dec2020"
// the month is at 2 with length 3, both neighbours are digits, and "dd MMM yyyy" becomes
// "ddMMMyyyy".
std::string CsvFileParser::removeDateFormatSpaceIfNeed(const std::string& format,
                                                       uint64_t monthLocation,
                                                       uint64_t monthLength,
                                                       const std::string& monthFormat,
                                                       const std::string& dateString) {
    U out = u(format);
    const U text = u(dateString);
    const U month = u(monthFormat);
    if (monthLocation > 0 && monthLocation <= text.size() && !isBlank(text[monthLocation - 1])) {
        const size_t at = out.find(u" " + month);
        if (at != npos) {
            out.erase(at, 1);
        }
    }
    const uint64_t after = monthLocation + monthLength;
    if (after < text.size() && !isBlank(text[after])) {
        // The blank is removed only if it directly follows the month token. In "31 dec, 2020" the
        // neighbour is a comma, and "dd MMM, yyyy" has no such blank, so it stays as it is.
        const size_t at = out.find(month + u" ");
        if (at != npos) {
            out.erase(at + month.size(), 1);
        }
    }
    return s8(out);
}

std::string CsvFileParser::readingDateFormat(const std::string& format) {
    // The pattern's tokens: runs of one letter, quoted literals and other characters.
    const U pattern = u(format);
    struct Token {
        U text;
        bool letters = false;
    };
    std::vector<Token> tokens;
    for (size_t i = 0; i < pattern.size();) {
        const char16_t c = pattern[i];
        // A quoted literal is one token with its quotes, so letters inside it are not taken for
        // fields. Without a closing quote it runs to the end of the pattern.
        if (c == u'\'') {
            const size_t close = pattern.find(u'\'', i + 1);
            const size_t end = close == npos ? pattern.size() : close + 1;
            tokens.push_back({pattern.substr(i, end - i), false});
            i = end;
        } else if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) {
            size_t end = i;
            while (end < pattern.size() && pattern[end] == c) {
                ++end;
            }
            tokens.push_back({pattern.substr(i, end - i), true});
            i = end;
        } else {
            tokens.push_back({U(1, c), false});
            ++i;
        }
    }
    // Fields written next to each other without a literal between them are told apart by
    // their widths: such a pattern is read as written.
    for (size_t i = 1; i < tokens.size(); ++i) {
        // "yyyyMMdd" is returned unchanged, since with "yyMd" nothing would tell where in
        // "20201231" a field ends. "ddMMMyyyy" is still loosened: the month is a name and
        // separates the two numbers.
        if (tokens[i].letters && tokens[i - 1].letters &&
            isNumericToken(tokens[i].text[0], tokens[i].text.size()) &&
            isNumericToken(tokens[i - 1].text[0], tokens[i - 1].text.size())) {
            return format;
        }
    }
    U out;
    for (const Token& token : tokens) {
        if (token.letters && token.text == u"dd") {
            out += u"d";
        } else if (token.letters && token.text == u"MM") {
            out += u"M";
        } else if (token.letters && token.text == u"yyyy") {
            // "yy" reads two digits in the formatter's century and four digits as written.
            out += u"yy";
        } else {
            out += token.text;
        }
    }
    return s8(out);
}

// Works out field orders for a date like "1.2.2020" or "31-dec-20" from the values of the fields,
// not from their positions, so widths may differ between rows. It returns nothing if the sample
// has another shape, and the caller goes on with its other ways.
std::vector<std::string> CsvFileParser::threeFieldCandidates(
    const std::string& sampleText, const std::vector<std::string>& column) {
    const U sample = u(sampleText);
    std::optional<DateFields> fields;
    U separator;
    for (const auto& s : kDateSeparators) {
        // The sample is the date alone: nothing may follow its three fields.
        fields = dateFields(sample, s);
        if (fields && fields->first + s + fields->middle + s + fields->last == trim(sample)) {
            separator = s;
            break;
        }
        // Cleared so that fields from a rejected separator do not pass the test after the loop.
        fields.reset();
    }
    std::vector<std::string> out;
    if (!fields) {
        return out;
    }
    // A month written by name: the list of names it is in gives its token and the locale the
    // dates are read in.
    const bool named = isLetters(fields->middle);
    struct NameList {
        std::vector<std::string> names;
        const char* token;
        bool english;
    };
    std::vector<NameList> lists;
    U monthToken = u"MM";
    bool english = false;
    std::vector<U> monthNames;
    if (named) {
        lists = {
            {dateFormatter_.shortMonthSymbols(), "MMM", false},
            {enDateFormatter_.shortMonthSymbols(), "MMM", true},
            {dateFormatter_.monthSymbols(), "MMMM", false},
            {enDateFormatter_.monthSymbols(), "MMMM", true},
        };
        // The whole field must equal a name, unlike in monthNameCandidates, where a name may stand
        // anywhere in the text. Letters that match no list give no candidates.
        const U wanted = lower(fields->middle);
        for (const auto& list : lists) {
            for (const auto& name : list.names) {
                U lowerName = lower(u(name));
                // Short names may end with a dot ("janv."); the text may leave it out.
                if (!lowerName.empty() && lowerName.back() == u'.') {
                    lowerName.pop_back();
                }
                if (lowerName == wanted) {
                    monthToken = u(list.token);
                    english = list.english;
                    // The complete list is kept in the same lowercase form without dots, because
                    // the other rows hold other months and are checked against it.
                    for (const auto& each : list.names) {
                        U candidate = lower(u(each));
                        if (!candidate.empty() && candidate.back() == u'.') {
                            candidate.pop_back();
                        }
                        monthNames.push_back(candidate);
                    }
                    break;
                }
            }
            if (!monthNames.empty()) {
                break;
            }
        }
        if (monthNames.empty()) {
            return out;
        }
    }
    enum Field { kYear, kMonth, kDay };
    struct Order {
        Field first, middle, last;
    };
    std::vector<Order> orders;
    if (named) {
        // A month name is in the middle, so only the day and the year can change places.
        orders = {{kYear, kMonth, kDay}, {kDay, kMonth, kYear}};
    } else {
        // The place in this list matters later, as selectCurrentFormat settles a full tie in
        // favour of the earlier candidate.
        orders = {{kYear, kMonth, kDay},
                  {kYear, kDay, kMonth},
                  {kMonth, kDay, kYear},
                  {kDay, kMonth, kYear}};
    }
    auto fits = [&](Field field, const U& text) {
        switch (field) {
            case kYear:
                return isYearField(text);
            case kDay:
                return isDayField(text);
            case kMonth:
                if (!named) {
                    return isMonthField(text);
                }
                return std::find(monthNames.begin(), monthNames.end(), lower(text)) !=
                       monthNames.end();
        }
        return false;
    };
    // The column's texts without their era words, and the sample itself.
    std::set<U> distinct;
    for (const auto& value : column) {
        U text = u(value);
        cutEra(text, nullptr);
        distinct.insert(trim(text));
    }
    // The sample is checked too, so an order is kept only if it fits the sample itself, whatever
    // shape the column's texts have.
    distinct.insert(trim(sample));
    // Orders are ruled out by the rows together. "01.02.03" alone fits all four; a row "31.12.20"
    // removes those that would make 31 or 20 a month, which leaves "yy.MM.dd" and "dd.MM.yy".
    for (const Order& order : orders) {
        // Texts written another way entirely are left unread (and offer the date step); a
        // text of three fields that the order does not fit rules the order out.
        bool fitsAll = true;
        for (const auto& value : distinct) {
            const auto parts = dateFields(value, separator);
            if (parts && (!fits(order.first, parts->first) || !fits(order.middle, parts->middle) ||
                          !fits(order.last, parts->last))) {
                fitsAll = false;
                break;
            }
        }
        if (!fitsAll) {
            continue;
        }
        auto token = [&](Field field) -> U {
            switch (field) {
                case kYear:
                    // The year's width is taken from the sample. The year is only ever first or
                    // last, and isYearField has limited it to two or four digits, so anything that
                    // is not four is "yy".
                    return (field == order.first ? fields->first : fields->last).size() == 4
                               ? u"yyyy"
                               : u"yy";
                case kMonth:
                    return monthToken;
                case kDay:
                    return u"dd";
            }
            return U();
        };
        out.push_back(s8(token(order.first) + separator + token(order.middle) + separator +
                         token(order.last)));
    }
    // The switch to English waits until a candidate exists, so a failed attempt does not change
    // the locale the dates are read in.
    if (!out.empty() && english) {
        userEnDateFormatter_ = true;
    }
    return out;
}

// Tries the field-by-field way first, then patterns chosen by the length of the text, then ever
// looser ones. Each later step runs only while nothing was found. A comma at the end is cut first,
// since it would upset the lengths, and is put back on every format returned.
std::vector<std::string> CsvFileParser::parseDateFormatAtString(
    const std::string& dateText, const std::vector<std::string>& column) {
    U text = u(dateText);
    bool trailingComma = false;
    if (!text.empty() && text.back() == u',') {
        text.pop_back();
        trailingComma = true;
    }
    // Three fields joined by one separator, each in any width: checked field by field.
    if (auto candidates = threeFieldCandidates(s8(text), column); !candidates.empty()) {
        if (trailingComma) {
            for (auto& format : candidates) {
                format += ",";
            }
        }
        return candidates;
    }
    const size_t length = text.size();
    const bool rtl = has(text, kRtlSlash);
    std::vector<std::string> out;
    // The check number picks the test: 1 splits the rows at the separator, 2 reads day and month
    // at their positions in the pattern, and 3 reads the year there as well.
    auto tryAdd = [&](const U& format, int check, const U& separator) {
        const std::string f = s8(format);
        bool ok = true;
        if (check == 1) {
            ok = checkDateFormat(f, column, s8(separator));
        } else if (check == 2) {
            ok = checkDateFormat(f, column, false, s8(separator));
        } else if (check == 3) {
            ok = checkDateFormat(f, column, true, s8(separator));
        }
        if (ok) {
            out.push_back(f);
        }
    };

    // A right-to-left mark adds one character to each separator, so these dates are longer than
    // they look: two-digit fields with two such slashes make 10 characters, and a four-digit year
    // makes 12, which the next branch takes.
    if (length == 7 || length == 8 || (rtl && length >= 4 && length <= 10)) {
        bool found = false;
        for (const auto& s : kDateSeparators) {
            if (!has(text, s)) {
                continue;
            }
            found = true;
            // With seven characters and two separators one field is a digit short, so positions in
            // the pattern do not hold and the rows are split instead.
            const int check = length == 7 ? 1 : 2;
            for (const U& tmpl : {U(u"yy%@MM%@dd"), U(u"yy%@dd%@MM"), U(u"MM%@dd%@yy"),
                                 U(u"dd%@MM%@yy")}) {
                tryAdd(fill(tmpl, {s, s}), check, s);
            }
            break;
        }
        if (!found) {
            // Without separators only the ranges tell the orders apart, so the year is checked
            // too. "20201231" passes as "yyyyMMdd"; "yyyyddMM" fails on month 31, and the patterns
            // with the year last fail on month 20 or year 1231.
            for (const U& format : {U(u"yyyyMMdd"), U(u"MMddyyyy"), U(u"yyyyddMM"), U(u"ddMMyyyy")}) {
                tryAdd(format, 3, u"");
            }
        }
    } else if (length == 10 || (rtl && length == 12)) {
        for (const auto& s : kDateSeparators) {
            if (!has(text, s)) {
                continue;
            }
            // A separator at index 4 means that a four-digit year comes first.
            if (text.find(s) == 4) {
                tryAdd(fill(u"yyyy%@MM%@dd", {s, s}), 3, s);
                tryAdd(fill(u"yyyy%@dd%@MM", {s, s}), 3, s);
            }
            // A separator that occurs once joins only day and month, with a blank before the year.
            // "12/31 2020" passes as "MM/dd yyyy", while "dd/MM yyyy" fails on month 31.
            if (count(text, s) != 1) {
                tryAdd(fill(u"MM%@dd%@yyyy", {s, s}), 2, s);
                tryAdd(fill(u"dd%@MM%@yyyy", {s, s}), 2, s);
            } else {
                tryAdd(fill(u"MM%@dd yyyy", {s}), 2, s);
                tryAdd(fill(u"dd%@MM yyyy", {s}), 2, s);
            }
        }
    } else if (length == 9) {
        const U lowered = lower(text);
        bool shortName = false;
        for (const auto& name : dateFormatter_.shortMonthSymbols()) {
            const U lowerName = lower(u(name));
            if (!lowerName.empty() && has(lowered, lowerName)) {
                shortName = true;
                break;
            }
        }
        if (shortName && has(text, u"-")) {
            tryAdd(u"yy-MMM-dd", 2, u"-");
            tryAdd(u"dd-MMM-yy", 2, u"-");
        }
    } else if (length >= 11) {
        out = monthNameCandidates(text, false);
    }

    // "2020. 12. 31." has exactly 13 characters. This pattern is tested by reading the sample
    // itself, not the column.
    if (out.empty() && length == 13) {
        fnd::DateFormatter dotted;
        dotted.setDateFormat("yyyy. MM. dd.");
        if (dotted.dateFromString(s8(text))) {
            out.push_back("yyyy. MM. dd.");
        }
    }
    // A separator found exactly twice gives three parts, so the rows can be split whatever the
    // length of the text.
    if (out.empty()) {
        for (const auto& s : kFallbackSeparators) {
            if (count(text, s) == 2) {
                out = parseDateFormatAtString(s8(text), column, s8(s));
                break;
            }
        }
    }
    // The last attempt looks for a month name in texts of any length and allows a one-digit day.
    if (out.empty()) {
        out = monthNameCandidates(text, true);
    }
    if (trailingComma) {
        for (auto& format : out) {
            format += ",";
        }
    }
    return out;
}

// Works from the number of digits in each part. "1. 12. 2020" split at ". " has its four digits
// last, so "dd. MM. yyyy" and "MM. dd. yyyy" are tried, and both stay unless a row of the column
// rules one out.
std::vector<std::string> CsvFileParser::parseDateFormatAtString(
    const std::string& dateText, const std::vector<std::string>& column,
    const std::string& separatorText) {
    std::vector<std::string> out;
    const U s = u(separatorText);
    if (s.empty()) {
        return out;
    }
    const auto parts = split(u(dateText), s);
    if (parts.size() < 3) {
        return out;
    }
    for (size_t i = 0; i < 3; ++i) {
        // Each of the first three parts must start with a number other than zero, which refuses
        // month names and fields such as "00".
        if (parts[i].empty() || intValue(parts[i]) == 0) {
            return out;
        }
    }
    const bool firstLong = parts[0].size() == 4;
    const bool thirdLong = parts[2].size() == 4;
    const U y = firstLong || thirdLong ? u"yyyy" : u"yy";
    const bool shortYear = y == u"yy";
    auto tryAdd = [&](const U& tmpl, const std::vector<U>& values) {
        const std::string format = s8(fill(tmpl, values));
        if (checkDateFormat(format, column, separatorText)) {
            out.push_back(format);
        }
    };
    // With no four-digit part the year could be at either end, so all four orders are tried. A
    // four-digit first part allows only the orders with the year first, even if the third part has
    // four digits too.
    if (shortYear || firstLong) {
        tryAdd(u"%@%@dd%@MM", {y, s, s});
        tryAdd(u"%@%@MM%@dd", {y, s, s});
    }
    if (shortYear || (thirdLong && !firstLong)) {
        tryAdd(u"dd%@MM%@%@", {s, s, y});
        tryAdd(u"MM%@dd%@%@", {s, s, y});
    }
    return out;
}

// Checks day and month by splitting each row, so fields may have any width. The pattern needs
// "dd", "MM" and "yy"; a four-digit year is found through its first two letters.
bool CsvFileParser::checkDateFormat(const std::string& formatText,
                                    const std::vector<std::string>& column,
                                    const std::string& separatorText) {
    const U format = u(formatText);
    const size_t day = fieldAt(format, u"dd");
    const size_t month = fieldAt(format, u"MM");
    const size_t year = fieldAt(format, u"yy");
    if (day == npos || month == npos || year == npos) {
        return false;
    }
    // The order of the three fields gives the index of each part.
    auto index = [&](size_t at) {
        // The index of a part is the number of fields that start before it in the pattern. In
        // "dd.MM.yyyy" the fields start at 0, 3 and 6, so the day is part 0 and the month part 1.
        return static_cast<size_t>((at > day) + (at > month) + (at > year));
    };
    const size_t dayIndex = index(day);
    const size_t monthIndex = index(month);
    const U s = u(separatorText);
    if (s.empty()) {
        return false;
    }
    for (const auto& value : column) {
        const auto parts = split(u(value), s);
        // Rows written another way say nothing about the order of the fields, so they are passed
        // over and do not rule the pattern out.
        if (parts.size() < 3) {
            continue;
        }
        // Only the first two characters count, because the last part may have a time after the
        // day, as in "31 10:30".
        const int64_t d = intValue(parts[dayIndex].substr(0, 2));
        const int64_t m = intValue(parts[monthIndex].substr(0, 2));
        if (d < 1 || d > 31 || m < 1 || m > 12) {
            return false;
        }
    }
    return true;
}

// Checks the rows at the positions the fields have in the pattern, with dateComponentWithString
// making up for a small shift. The year is looked at only on request, and then it must lie from
// 1970 to 2050.
bool CsvFileParser::checkDateFormat(const std::string& formatText,
                                    const std::vector<std::string>& column, bool checkYear,
                                    const std::string& separator) {
    const U format = u(formatText);
    const size_t day = fieldAt(format, u"dd");
    const size_t month = fieldAt(format, u"MM");
    const size_t year = fieldAt(format, u"yyyy");
    if (day == npos || month == npos || (checkYear && year == npos)) {
        return false;
    }
    const bool monthName = has(format, u"MMM");
    for (const auto& value : column) {
        U text = u(value);
        cutEra(text, nullptr);
        text = trim(text);
        // A row too short to hold the fields is passed over, as it cannot speak for or against the
        // pattern.
        if (text.size() < day + 2 || text.size() < month + 2 ||
            (checkYear && text.size() < year + 4)) {
            continue;
        }
        const std::string trimmed = s8(text);
        const int64_t d = intValue(u(dateComponentWithString(trimmed, day, 2, separator)));
        if (d < 1 || d > 31) {
            return false;
        }
        if (checkYear) {
            const int64_t y = intValue(u(dateComponentWithString(trimmed, year, 4, separator)));
            if (y < 1970 || y > 2050) {
                return false;
            }
        }
        const int64_t m = intValue(u(dateComponentWithString(trimmed, month, 2, separator)));
        // A month name has no digits and reads as 0, so it always ends up here. For a pattern with
        // "MMM" this accepts the pattern; for a numeric month it rules it out.
        if (m < 1 || m > 12) {
            return monthName;
        }
    }
    return true;
}

// Cuts a field at its expected position and corrects for a neighbouring field that is a digit
// short. In "1.12.2020" the month of "dd.MM.yyyy" is expected at 3, which gives "2."; the
// separator inside it moves the cut back by one, to "12". A cut past the end gives an empty text,
// which reads as 0.
std::string CsvFileParser::dateComponentWithString(const std::string& textValue, uint64_t location,
                                                   uint64_t length,
                                                   const std::string& separatorText) {
    const U text = u(textValue);
    if (text.empty() || location + length > text.size()) {
        return {};
    }
    U part = text.substr(location, length);
    const U s = u(separatorText);
    if (s.empty()) {
        return s8(part);
    }
    const size_t at = part.find(s);
    if (at == npos) {
        return s8(part);
    }
    if (at != 0) {
        const uint64_t moved = location >= s.size() ? location - s.size() : 0;
        part = text.substr(moved, length);
    } else {
        // The cut started on the separator itself, so the field begins right behind it.
        const uint64_t moved = location + s.size();
        part = moved < text.size() ? text.substr(moved, length) : U();
    }
    return s8(part);
}

// Compares only where day, month and year start, so "dd.MM.yyyy" and "dd/MM/yy" count as equal. A
// field absent from both is no difference.
bool CsvFileParser::isEqualsFormats(const std::string& format1, const std::string& format2) {
    if (format1 == format2) {
        return true;
    }
    const U a = u(format1);
    const U b = u(format2);
    for (const U& token : {U(u"dd"), U(u"MM"), U(u"yy")}) {
        if (a.find(token) != b.find(token)) {
            return false;
        }
    }
    return true;
}

// Needs the list of candidates to be filled. No candidates clear the choice, and a single one is
// taken without reading the column.
void CsvFileParser::selectCurrentFormat() {
    if (dateFormatesArray_.empty()) {
        dateFormat_.reset();
        return;
    }
    if (dateFormatesArray_.size() == 1) {
        dateFormat_ = dateFormatesArray_.front();
        return;
    }
    // The file's own evidence first: the candidate whose dates are all read, none after the
    // file was made, lie closest together and follow the rows' order; then the locale's order
    // of day, month and year; then the first.
    const auto texts = dataForColumnWithTypeWithoutHeader(3);
    std::optional<double> madeAt;
    // If the file's time cannot be read, the limit stays unset and no date counts as lying in the
    // future, so the other measures decide.
    std::error_code error;
    const auto written = std::filesystem::last_write_time(filePath_, error);
    if (!error) {
        madeAt = std::chrono::duration<double>(
                     std::chrono::file_clock::to_sys(written).time_since_epoch())
                     .count();
    }
    const fnd::Locale locale = fnd::Calendar::currentCalendar()->locale();
    const std::string localeOrder = fnd::DateFormatter::dateFormatFromTemplate("yMd", 0, locale);
    using Score = std::tuple<size_t, size_t, double, size_t, int, size_t>;
    std::optional<Score> best;
    for (size_t index = 0; index < dateFormatesArray_.size(); ++index) {
        const std::string& candidate = dateFormatesArray_[index];
        const auto dates = datesForFormat(candidate, texts);
        size_t unread = 0;
        size_t future = 0;
        double earliest = std::numeric_limits<double>::infinity();
        double latest = -std::numeric_limits<double>::infinity();
        std::optional<double> previous;
        size_t rising = 0;
        size_t falling = 0;
        for (const auto& date : dates) {
            if (!date) {
                ++unread;
                continue;
            }
            const double at = date->timeIntervalSince1970();
            // A day of slack for the zones between the bank and the file's clock.
            if (madeAt && at > *madeAt + 86400) {
                ++future;
            }
            earliest = std::min(earliest, at);
            latest = std::max(latest, at);
            // Equal neighbours count as neither rising nor falling, and unread dates are skipped.
            // The smaller of the two counts is used below, so a column sorted in either direction
            // scores 0.
            if (previous) {
                rising += at > *previous ? 1 : 0;
                falling += at < *previous ? 1 : 0;
            }
            previous = at;
        }
        // With no date read, both ends are still infinite, so the spread is set to 0; such a
        // candidate has already lost on its unread count if another one reads more.
        const double spread = latest >= earliest ? latest - earliest : 0;
        const std::string local = fnd::DateFormatter::dateFormatFromTemplate(candidate, 0, locale);
        // Having the fields at the very positions the locale uses counts 4, more than the 3 that
        // matching order can add.
        const int localeMatch =
            (isEqualsFormats(candidate, local) ? 4 : 0) + sameFieldOrder(candidate, localeOrder);
        // Compared from left to right, smaller is better, and a later value counts only when all
        // before it are equal. The locale match is negated because more is better there. The
        // spread separates 01.02., 02.02. and 03.02.2021: with the day first they span 2 days,
        // with the month first 59.
        const Score score{unread, future, spread, std::min(rising, falling), -localeMatch, index};
        if (!best || score < *best) {
            best = score;
        }
    }
    dateFormat_ = dateFormatesArray_[std::get<5>(*best)];
}

int CsvFileParser::sameFieldOrder(const std::string& format, const std::string& localeFormat) {
    // The rank of day, month and year in each: how many of the three stand in the same place.
    auto ranks = [](const std::string& text) {
        // A missing letter has the largest possible position and so ranks last. Against "M/d/y",
        // the pattern "dd.MM.yyyy" shares only the place of the year and gets 1.
        std::array<size_t, 3> at{text.find('d'), text.find('M'), text.find('y')};
        std::array<int, 3> rank{};
        for (size_t i = 0; i < 3; ++i) {
            for (size_t k = 0; k < 3; ++k) {
                rank[i] += at[k] < at[i] ? 1 : 0;
            }
        }
        return rank;
    };
    const auto mine = ranks(format);
    const auto theirs = ranks(localeFormat);
    int same = 0;
    for (size_t i = 0; i < 3; ++i) {
        same += mine[i] == theirs[i] ? 1 : 0;
    }
    return same;
}

// Takes the middle text as the sample, like parseDateFormat, and clears the format if the column
// is empty. The other texts are not checked; those that do not fit are skipped in
// parseDateAndTime.
void CsvFileParser::parseTimeFormat(const std::vector<std::string>& texts) {
    if (texts.empty()) {
        timeFormat_.reset();
        return;
    }
    timeFormat_ = parseTimeFormatAtString(texts.size() >= 2 ? texts[texts.size() / 2]
                                                            : texts.front());
}

// Builds the pattern from the first separator of the list that occurs and from its position. "9:05
// pm" has it at 1 and an am/pm mark, which gives "h:mm a". A text without any of the separators
// gives no format.
std::optional<std::string> CsvFileParser::parseTimeFormatAtString(const std::string& value) {
    if (value.empty()) {
        return std::nullopt;
    }
    const U text = trim(lower(u(value)));
    const bool twelveHour = has(text, u"pm") || has(text, u"am");
    for (const auto& x : kTimeSeparators) {
        const size_t q = text.find(x);
        if (q == npos) {
            continue;
        }
        U format = q == 1 ? u"h" : u"hh";
        if (count(text, x) >= 2) {
            format += x + u"mm" + x + u"ss";
        } else {
            const size_t n = text.size();
            // Recognises seconds set off by a dot after a single separator. "10:30.15" has its
            // colon at 2 and eight characters, so the character at 5 is tested; it is the dot, and
            // the format is "HH:mm.ss".
            const bool seconds = n >= q + 2 + 3 && n >= q + 1 && text[n - q - 1] == u'.';
            format += x + (seconds ? u"mm.ss" : u"mm");
        }
        if (twelveHour) {
            format += u" a";
        } else {
            // Remembered for parseDateAndTime, which picks the locale for reading the time column
            // by it.
            use24hTimeFormat_ = true;
            format = replaceAll(format, u"h", u"H");
        }
        return s8(format);
    }
    return std::nullopt;
}

// Reads every date and time text once and keeps the results by text, for the lookups below. The
// formats must have been chosen before; a part without a format is skipped.
void CsvFileParser::parseDateAndTime() {
    parsedDateDictionary_.clear();
    if (dateFormat_) {
        OV_LOG_INFO("CsvFileParser: Select date format: '" + *dateFormat_ + "'.");
        const auto texts = dataForColumnWithTypeWithoutHeader(3);
        const auto dates = datesForFormat(*dateFormat_, texts);
        for (size_t i = 0; i < texts.size() && i < dates.size(); ++i) {
            // Unread texts are not stored, which sends dateForString to its second way of reading
            // them.
            if (dates[i]) {
                parsedDateDictionary_.emplace(texts[i], *dates[i]);
            }
        }
    }
    if (timeFormat_) {
        OV_LOG_INFO("CsvFileParser: Select time format: '" + *timeFormat_ + "'.");
        fnd::DateFormatter formatter;
        formatter.setDateStyle(fnd::DateFormatterStyle::None);
        // Twelve-hour texts are read in English because of their "am" and "pm"; the other locale
        // has a 24-hour clock.
        formatter.setLocale(fnd::Locale(use24hTimeFormat_ ? "ru_RU" : "en_us"));
        formatter.setDateFormat(*timeFormat_);
        const auto calendar = fnd::Calendar::currentCalendar();
        for (const auto& text : dataForColumnWithTypeWithoutHeader(11)) {
            if (parsedTimeDictionary_.count(text)) {
                continue;
            }
            const auto time = formatter.dateFromString(text);
            if (!time) {
                continue;
            }
            const auto hour = calendar->component(fnd::CalendarUnitHour, *time);
            const auto minute = calendar->component(fnd::CalendarUnitMinute, *time);
            const auto second = calendar->component(fnd::CalendarUnitSecond, *time);
            // Only the time of day is kept, as seconds since midnight, so the day the formatter
            // attached to it does not matter. "10:30" becomes 37800.
            parsedTimeDictionary_[text] = static_cast<double>(hour * 3600 + minute * 60 + second);
        }
    }
}

// Texts outside the dictionary get one more try as an OFX date, so an empty result means that
// neither way could read the text.
std::optional<fnd::Date> CsvFileParser::dateForString(const std::string& text) const {
    const auto found = parsedDateDictionary_.find(text);
    if (found != parsedDateDictionary_.end()) {
        return found->second;
    }
    return OVDateTexts::parseOfxDate(text);
}

// An unreadable text gives the current moment. Code that has to notice such dates must call
// dateForString instead.
fnd::Date CsvFileParser::parseDateString(const std::string& text) const {
    if (auto date = dateForString(text)) {
        return *date;
    }
    return fnd::Date::now();
}

// An unread or unknown text gives 0, the same as midnight.
double CsvFileParser::parseTimeString(const std::string& text) const {
    const auto found = parsedTimeDictionary_.find(text);
    return found != parsedTimeDictionary_.end() ? found->second : 0;
}

// Gathers the distinct amount texts of all amount columns and hands them to the number parser in
// one call. The results are kept by text, so equal texts in different columns share one value.
void CsvFileParser::parseAmount() {
    std::vector<std::string> texts;
    std::set<std::string> seen;
    for (int32_t type : {2, 12, 14, 15}) {
        for (auto& text : dataForColumnWithTypeWithoutHeader(type)) {
            if (seen.insert(text).second) {
                texts.push_back(std::move(text));
            }
        }
    }
    parsedAmounts_.clear();
    OVNumberParser parser(OVNumberParserConfiguration::initWithDefaultSeparatorsAndPreferredLocale(
        OVLocale::localeForFormatter().localeIdentifier()));
    const auto numbers = parser.parseAmountFromStrings(texts);
    unreadAmounts_.clear();
    for (size_t i = 0; i < texts.size() && i < numbers.size(); ++i) {
        parsedAmounts_[texts[i]] = numbers[i];
        // Whether an amount counts as unread is judged from its text alone, not from the number
        // the parser returned, which is stored in either case.
        if (amountNotRead(texts[i])) {
            unreadAmounts_.insert(texts[i]);
        }
    }
}

// True for a text without a single digit, the empty text included. Digits of other scripts count
// as digits.
bool CsvFileParser::amountStringUnread(const std::string& text) {
    for (char32_t c : fnd::UnicodeString::codePoints(text)) {
        if (u_isdigit(static_cast<UChar32>(c))) {
            return false;
        }
    }
    return true;
}

// Strips signs, blanks and currencies from both ends and then looks at what is left. "-1 234,50
// EUR" loses the minus in front and the code and blank behind, and "1 234,50" passes. In "12 abc
// 5" nothing can be stripped, and the letters make it unread.
bool CsvFileParser::amountNotRead(const std::string& text) const {
    const std::u32string points = fnd::UnicodeString::codePoints(text);
    auto isBlankPoint = [](char32_t c) { return u_isblank(static_cast<UChar32>(c)) != 0; };
    auto isSign = [](char32_t c) {
        return c == U'-' || c == U'+' || c == 0x2212 || c == U'(' || c == U')';
    };
    auto isGroupingOrDecimal = [&](char32_t c) {
        return c == U',' || c == U'.' || c == U'\'' || c == 0x2019 || c == 0xA0 || c == 0x202F ||
               isBlankPoint(c);
    };
    auto isDigit = [](char32_t c) { return u_isdigit(static_cast<UChar32>(c)) != 0; };
    // A currency written before or after the number: a symbol of the list (a lone Latin letter
    // is too easily part of something else), or a code of three capital letters.
    auto currencyAt = [&](size_t at, bool atEnd) -> size_t {
        for (const std::u32string& wanted : amountCurrencySymbols_) {
            if (wanted.size() > points.size()) {
                continue;
            }
            // At the end of the text, the position is that of the last character, so the symbol
            // has to start its own length before that. The result is the number of characters to
            // strip, 0 for no currency.
            const size_t from = atEnd ? at + 1 - std::min(at + 1, wanted.size()) : at;
            if (atEnd && at + 1 < wanted.size()) {
                continue;
            }
            if (points.compare(from, wanted.size(), wanted) == 0) {
                return wanted.size();
            }
        }
        auto capital = [&](size_t i) {
            return i < points.size() && points[i] >= U'A' && points[i] <= U'Z';
        };
        // With fewer than three characters up to this one there is no room for a code, and the
        // start is set to the text's end so that the next test fails.
        const size_t from = atEnd ? (at >= 2 ? at - 2 : points.size()) : at;
        if (from + 3 <= points.size() && capital(from) && capital(from + 1) && capital(from + 2)) {
            // Letters on either side mean that the three capitals are part of a longer word: "EUR"
            // is taken as a code, but not within "EURO".
            const bool alone =
                (from == 0 || !u_isalpha(static_cast<UChar32>(points[from - 1]))) &&
                (from + 3 == points.size() || !u_isalpha(static_cast<UChar32>(points[from + 3])));
            if (alone) {
                return 3;
            }
        }
        return 0;
    };
    size_t begin = 0;
    size_t end = points.size();
    // One loop handles signs, blanks and currencies together, so they may come in any order, as in
    // "-$ 5" and "$ -5".
    while (begin < end) {
        if (isBlankPoint(points[begin]) || isSign(points[begin])) {
            ++begin;
        } else if (const size_t length = currencyAt(begin, false);
                   length > 0 && begin + length <= end) {
            begin += length;
        } else {
            break;
        }
    }
    while (end > begin) {
        if (isBlankPoint(points[end - 1]) || isSign(points[end - 1])) {
            --end;
        } else if (const size_t length = currencyAt(end - 1, true);
                   length > 0 && end - begin >= length) {
            // The test on the remaining length keeps the end from moving in front of the
            // beginning, which the loops and the check below rely on.
            end -= length;
        } else {
            break;
        }
    }
    // What is left is the number: digits with the marks between them, and nothing else.
    if (begin == end || !isDigit(points[begin])) {
        // Covers texts with nothing left after stripping, such as a lone currency, and numbers
        // that begin with a mark, such as ".50".
        return true;
    }
    for (size_t i = begin; i < end; ++i) {
        if (!isDigit(points[i]) && !isGroupingOrDecimal(points[i])) {
            return true;
        }
    }
    return false;
}

}  // namespace orv
