// Dates and times: the date formats a date column may be written in, worked out from one sample
// text and checked against the whole column, the choice among them, the time format of a time
// column and the reading of every date and time text of the file.
//
// Positions are counted in UTF-16 units, as the date patterns the formatter reads are.

#include <unicode/uchar.h>

#include <algorithm>

#include "app/foundation/dates/OVDateFormatters.h"
#include "app/foundation/dates/OVLocale.h"
#include "app/foundation/log/OVLog.h"
#include "app/import/csv/CsvFileParser.h"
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

// Counts occurrences that do not overlap. An empty part is answered first, because a search for it
// would succeed at the same place forever.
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
    // The size is compared first; otherwise the subtraction would wrap around for a text shorter
    // than the ending.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool isBlank(char16_t c) {
    // The Unicode space category covers the no-break spaces that locales put into dates, but not
    // the tab, which is a control character and is named separately.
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

// The search goes on behind the inserted text, so a replacement that contains the searched part is
// not replaced again. An empty search text would match everywhere and is returned unchanged.
U replaceAll(U text, const U& what, const U& with) {
    if (what.empty()) {
        return text;
    }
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
            // A placeholder without a value left disappears from the result, and surplus values
            // are ignored. With two dots, "yy%@MM%@dd" becomes "yy.MM.dd".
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
        // Stops the reading before a long row of digits can overflow; such a value is far outside
        // the ranges the callers accept anyway.
        if (value > 1000000000) {
            break;
        }
    }
    return negative ? -value : value;
}

// Returns at least one part, and neighbouring separators give empty parts. The separator must not
// be empty, or the loop would not move on; the callers in this file check that first.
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
// The slash with the right-to-left mark stands before the plain slash, because a text with the
// former contains the latter too and the branch for short dates stops at its first match.
const std::vector<U> kDateSeparators = {u".", u"-", kRtlSlash, u"/"};
// ". " is tried before ".": in "1. 2. 2020" both occur twice, and taking the bare dot would leave
// the blanks inside the parts.
const std::vector<U> kFallbackSeparators = {u"/", u". ", u".", u"-"};
const std::vector<U> kTimeSeparators = {u":", u"-", u"."};
const U kYearMark = u" г.";

// The era word of a date cut off: the text after it when it starts the text, else the text
// before it, trimmed. `atEnd` tells which.
bool cutEra(U& text, bool* atEnd) {
    // The comparison is case-sensitive, so the era has to be cut before the sample is put into
    // lower case.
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
    // Guarantees that three units from the colon on exist, so the cut below cannot start past the
    // end. For "10:30 31.12.2020" the colon is at 2, the rest starts at 5, and without its blank
    // it is "31.12.2020".
    if (c == npos || c + 2 >= text.size()) {
        return text;
    }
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

}  // namespace csv_dates

using namespace csv_dates;

// Collects the non-empty texts of a column, without the header row. As empty cells are dropped, an
// index into the result is not a row number; duplicates stay in.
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

// Detects the formats on first use and tells whether the user has a choice to make. A format that
// is already set skips the detection; when none was found, the next call tries again.
bool CsvFileParser::needSelectDateType() {
    if (!dateFormat_) {
        parseDateFormat(dataForColumnWithTypeWithoutHeader(3));
        selectCurrentFormat();
    }
    return dateFormatesArray_.size() > 1;
}

std::vector<std::string> CsvFileParser::detectDateFormats() {
    // Called for its effect of filling the candidate list; the answer is not needed here.
    needSelectDateType();
    return dateFormatesArray_;
}

// Cuts a known joining word or mark off the end of the text and returns it as it must be written
// in a date pattern. The caller's text is shortened, and the result has to be appended to the
// format again, or the pattern would no longer fit the column.
std::optional<std::string> CsvFileParser::searchTimeSeparator(std::string& text) const {
    // The locale's own word between date and time: its medium date pattern without the date
    // fields, commas and blanks ("'г'." in Russian).
    std::string medium = OVDateFormatters::dateFormatterMediumDate()->dateFormat();
    for (const char* drop : {"MMM", "d", "y", ",", " "}) {
        U rest = replaceAll(u(medium), u(drop), u"");
        medium = s8(rest);
    }
    const U e1 = u" " + u(medium);
    const U e2 = e1 + u",";
    struct Literal {
        U match;
        U result;
    };
    // Each entry pairs the ending seen in the text with its pattern form, where letters need
    // quotes so as not to be read as fields. The first match wins, so longer endings precede the
    // ones they contain: " г.," before " г.", and the bare dot and comma near the end.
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
            // For example "dec 31, 2020 at" leaves "dec 31, 2020" and answers " 'at'".
            return s8(literal.result);
        }
    }
    return std::nullopt;
}

// Works out the candidate formats in steps: take one sample, cut off the era and a closing word,
// separate date and time, find formats for the date part, then put the pieces back in reverse
// order. The result replaces the candidate list; an empty column leaves it untouched.
void CsvFileParser::parseDateFormat(const std::vector<std::string>& texts) {
    if (texts.empty()) {
        return;
    }
    // The middle text speaks for the column: of five texts it is the one at index 2. The others
    // come in later, when the formats are checked.
    U sample = u(texts.size() >= 2 ? texts[texts.size() / 2] : texts.front());
    bool eraAtEnd = false;
    const bool era = cutEra(sample, &eraAtEnd);

    std::string sampleText = s8(sample);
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

    // Up to eight units hold a date alone, such as "31.12.20", so no time is looked for.
    if (sample.size() <= 8) {
        candidates = suffixed(parseDateFormatAtString(s8(sample), texts), s1);
    } else {
        // Month names and the am and pm marks are compared in lower case.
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
        auto blankBetween = [&]() {
            // Moves the blank between the two parts into the time pattern. In "31.12.2020 9:30"
            // the colon is at 12 and the split at 10, so the blank lands before the 9; with a
            // two-digit hour it ends the date part instead. Either way the pattern gets a single
            // blank.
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
            // Times written with dots. Several dots without dashes or slashes are read too
            // (a date and a time both written with dots).
            if (d > 2 || (d >= 1 && d <= 2 && n == 2)) {
                searchAgain = true;
                if (n >= 1) {
                    const size_t dot = sample.find(u'.');
                    const size_t sep = sample.find(v);
                    // The kind of mark that first appears later in the text belongs to the time.
                    // In "2020-12-31 10.30" the dash is at 4 and the dot at 13, so the time begins
                    // two units before the dot, at 11.
                    const size_t p = std::max(dot == npos ? 0 : dot, sep == npos ? 0 : sep);
                    if (p >= 3) {
                        splitAt(p - 2);
                    }
                } else {
                    // With dots alone the last one is the guide. In "31.12.2020 10.30" it is at 13
                    // and a blank lies three units before it, so the time starts at 11; a blank
                    // two units before it means a one-digit hour.
                    const size_t o = sample.rfind(u'.');
                    size_t start = npos;
                    if (o >= 2 && isBlank(sample[o - 2])) {
                        start = o - 1;
                    } else if (o >= 3 && isBlank(sample[o - 3])) {
                        start = o - 2;
                    } else if (o >= 3) {
                        // No blank near the last dot means that it stands before seconds. In
                        // "31.12.2020 10.30.15" the dot before it, at 13, closes the hour, and the
                        // time again starts at 11.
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
            // A colon at index 2 means that the text begins with the time. The last colon is used
            // for the end, so that "10:30:15" stays in one piece.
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
                timePart = sample.substr(0, c + 3);
                datePart = sample.substr(c + 3);
                hasTime = true;
                // The comma and the blank after the time move into its pattern: "10:30,
                // 31.12.2020" ends up as "HH:mm, " in front of the date format.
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
            // The time starts two units before the first colon; with a colon nearer to the start
            // there is no room for that and the text stays unsplit.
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
        // A joining word in front of the time becomes visible only after the split, so the date
        // part is searched once more unless the end of the whole sample has already given one.
        if (!s1 && searchAgain) {
            s2 = searchTimeSeparator(dateText);
        }
        // The joining word goes back on before the time is added. "dec 31, 2020 at 10:30" becomes
        // "MMM dd, yyyy", then gets " 'at'", then " HH:mm".
        candidates = suffixed(parseDateFormatAtString(dateText, dateColumn), s2);
        if (timeFormat) {
            for (auto& candidate : candidates) {
                candidate = timeFirst ? *timeFormat + candidate : candidate + *timeFormat;
            }
        }
        // This ending was cut off the whole sample, so it belongs behind the date and the time.
        candidates = suffixed(std::move(candidates), s1);
    }

    if (era) {
        for (auto& candidate : candidates) {
            // Added last, since the era was removed first and the checks read the field positions
            // without it.
            candidate = eraAtEnd ? candidate + " G" : "GGGGG " + candidate;
        }
    }
    dateFormatesArray_ = std::move(candidates);
}

// Builds formats for a date with a written month from the position of the name. The candidates
// follow from the sample alone; this method does not check them against the column.
std::vector<std::string> CsvFileParser::monthNameCandidates(const std::u16string& text,
                                                            bool shortDay) {
    std::vector<std::string> out;
    const U lowered = lower(text);
    struct NameList {
        std::vector<std::string> names;
        const char* token;
        bool english;
    };
    // The order decides which name wins: short names before full ones, and the user's language
    // before English for each.
    const std::vector<NameList> lists = {
        {dateFormatter_.shortMonthSymbols(), "MMM", false},
        {enDateFormatter_.shortMonthSymbols(), "MMM", true},
        {dateFormatter_.monthSymbols(), "MMMM", false},
        {enDateFormatter_.monthSymbols(), "MMMM", true},
    };
    size_t p = npos;
    size_t nameLength = 0;
    U token;
    for (const auto& list : lists) {
        for (const auto& name : list.names) {
            const U lowerName = lower(u(name));
            if (lowerName.empty()) {
                // An empty name would be found at position 0 of any text.
                continue;
            }
            const size_t at = lowered.find(lowerName);
            if (at != npos) {
                p = at;
                nameLength = lowerName.size();
                token = u(list.token);
                if (list.english) {
                    // Remembered for parseDateAndTime, which then reads the column with an English
                    // locale; the user's locale might not know the month names.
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
        // Leaves out the unit directly before the name, usually a blank. For "31. dec 2020" this
        // gives "31.", whose single dot at the end adds the candidate "dd. MMM yyyy" to those
        // below.
        const U before = text.substr(0, p - 1);
        if (!before.empty() && before.back() == u'.' && before.find(u'.') == before.size() - 1) {
            out.push_back(s8(fill(u"dd. %@ yyyy", {token})));
        }
        U dayFirst;
        if (comma) {
            dayFirst = fill(u"dd %@, yyyy", {token});
        } else {
            // Ten units are the length of "1 dec 2020", so a one-digit day is assumed there; "31
            // dec 2020" has eleven.
            const bool oneLetterDay = shortDay && text.size() <= 10;
            dayFirst = fill(oneLetterDay ? u"d %@ yyyy" : u"dd %@ yyyy", {token});
        }
        if (yearMark) {
            dayFirst += u" 'г'.";
        }
        out.push_back(adjusted(dayFirst));
        if (!yearMark) {
            // A name in the middle also fits a text that starts with the year, so both orders are
            // offered. With the year mark at hand, only the day-first form is.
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

// The templates put blanks around the month; this removes those the sample does not have. With "dd
// MMM yyyy" and "31dec 2020", the month is at 2 with a digit before it, so the result is "ddMMM
// yyyy"; the blank after the name is there and stays.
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
        const size_t at = out.find(month + u" ");
        if (at != npos) {
            out.erase(at + month.size(), 1);
        }
    }
    return s8(out);
}

// Chooses the formats by the length of the date text and keeps those that hold for the column.
// When the branch for the length finds nothing, more general attempts follow: a split at a
// separator that occurs twice, then month names with a one-digit day.
std::vector<std::string> CsvFileParser::parseDateFormatAtString(
    const std::string& dateText, const std::vector<std::string>& column) {
    U text = u(dateText);
    bool trailingComma = false;
    if (!text.empty() && text.back() == u',') {
        text.pop_back();
        trailingComma = true;
    }
    const size_t length = text.size();
    const bool rtl = has(text, kRtlSlash);
    std::vector<std::string> out;
    // The number selects the check: 1 splits the texts at the separator, 2 reads the fields at the
    // positions the format gives them, and 3 does the same and tests the year as well.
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

    if (length == 7 || length == 8 || (rtl && length >= 4 && length <= 10)) {
        bool found = false;
        for (const auto& s : kDateSeparators) {
            if (!has(text, s)) {
                continue;
            }
            found = true;
            // Seven units mean that one field has a single digit and shifts the others, so the
            // parts are split instead of read at fixed positions.
            const int check = length == 7 ? 1 : 2;
            // More than one order can survive. "31.12.20" alone passes as "yy.MM.dd" and as
            // "dd.MM.yy", while the other two would need a month 20 or 31.
            for (const U& tmpl : {U(u"yy%@MM%@dd"), U(u"yy%@dd%@MM"), U(u"MM%@dd%@yy"),
                                 U(u"dd%@MM%@yy")}) {
                tryAdd(fill(tmpl, {s, s}), check, s);
            }
            break;
        }
        if (!found) {
            // Eight digits without a separator rely on the ranges, the year's included: "20201231"
            // passes as "yyyyMMdd" only, as the other orders would give a month of 20 or 31.
            for (const U& format : {U(u"yyyyMMdd"), U(u"MMddyyyy"), U(u"yyyyddMM"), U(u"ddMMyyyy")}) {
                tryAdd(format, 3, u"");
            }
        }
    } else if (length == 10 || (rtl && length == 12)) {
        for (const auto& s : kDateSeparators) {
            if (!has(text, s)) {
                continue;
            }
            // A separator at index 4 shows a leading four-digit year. "2020-12-31" keeps
            // "yyyy-MM-dd"; with day and month swapped the month would be 31.
            if (text.find(s) == 4) {
                tryAdd(fill(u"yyyy%@MM%@dd", {s, s}), 3, s);
                tryAdd(fill(u"yyyy%@dd%@MM", {s, s}), 3, s);
            }
            if (count(text, s) != 1) {
                tryAdd(fill(u"MM%@dd%@yyyy", {s, s}), 2, s);
                tryAdd(fill(u"dd%@MM%@yyyy", {s, s}), 2, s);
            } else {
                // A single separator means that a blank stands before the year, as in "31.12
                // 2020".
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
        // For dates such as "31-dec-20". Two-digit numbers stand on both sides of the name, so
        // year first and day first are both tried.
        if (shortName && has(text, u"-")) {
            tryAdd(u"yy-MMM-dd", 2, u"-");
            tryAdd(u"dd-MMM-yy", 2, u"-");
        }
    } else if (length >= 11) {
        out = monthNameCandidates(text, false);
    }

    if (out.empty() && length == 13) {
        fnd::DateFormatter dotted;
        dotted.setDateFormat("yyyy. MM. dd.");
        if (dotted.dateFromString(s8(text))) {
            out.push_back("yyyy. MM. dd.");
        }
    }
    if (out.empty()) {
        for (const auto& s : kFallbackSeparators) {
            // Catches dates of uneven width: "1/12/2020" has nine units and no month name, and
            // goes on to the variant that works on the split parts.
            if (count(text, s) == 2) {
                out = parseDateFormatAtString(s8(text), column, s8(s));
                break;
            }
        }
    }
    if (out.empty()) {
        out = monthNameCandidates(text, true);
    }
    if (trailingComma) {
        // The comma was removed so that the length rules above fit; the formats need it back to
        // match the texts.
        for (auto& format : out) {
            format += ",";
        }
    }
    return out;
}

// Builds the formats from the three parts around a separator. A part that is empty or does not
// start with a number other than zero ends the attempt, which also rules out month names.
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
        if (parts[i].empty() || intValue(parts[i]) == 0) {
            return out;
        }
    }
    const bool firstLong = parts[0].size() == 4;
    const bool thirdLong = parts[2].size() == 4;
    // A part of four units is taken for the year and fixes its place. Without one the year is
    // written with two digits and may stand first or last, so all four orders are tried.
    const U y = firstLong || thirdLong ? u"yyyy" : u"yy";
    const bool shortYear = y == u"yy";
    auto tryAdd = [&](const U& tmpl, const std::vector<U>& values) {
        const std::string format = s8(fill(tmpl, values));
        if (checkDateFormat(format, column, separatorText)) {
            out.push_back(format);
        }
    };
    if (shortYear || firstLong) {
        tryAdd(u"%@%@dd%@MM", {y, s, s});
        tryAdd(u"%@%@MM%@dd", {y, s, s});
    }
    // For "1/12/2020" the long third part leaves the two year-last orders, and both pass, as 1 and
    // 12 can each be day or month. "31/1/2020" keeps only "dd/MM/yyyy".
    if (shortYear || (thirdLong && !firstLong)) {
        tryAdd(u"dd%@MM%@%@", {s, s, y});
        tryAdd(u"MM%@dd%@%@", {s, s, y});
    }
    return out;
}

// Checks a format against the column by splitting each text, so the width of the fields does not
// matter. Day and month must be in range; the year is not tested.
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
        // Counts how many fields start before the given one. In "dd/MM/yyyy" the fields are at 0,
        // 3 and 6, so the month has index 1 and is read from the second part.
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
        if (parts.size() < 3) {
            // A text without three parts says nothing about the order of the fields and does not
            // reject the format.
            continue;
        }
        // Two units are enough for a day or month and keep out whatever follows in the same part,
        // such as a time.
        const int64_t d = intValue(parts[dayIndex].substr(0, 2));
        const int64_t m = intValue(parts[monthIndex].substr(0, 2));
        if (d < 1 || d > 31 || m < 1 || m > 12) {
            return false;
        }
    }
    return true;
}

// Checks a format by reading each text at the positions of the format's own fields, so it suits
// texts of fixed width. A day, month or tested year out of range rejects the format.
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
        // The formats under test do not contain the era yet, so it has to go from the text too, or
        // the positions would not agree.
        cutEra(text, nullptr);
        text = trim(text);
        // A text too short for the fields is passed over, not counted against the format.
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
            // The range tells a year from other digits: "31122020" read with the year first would
            // give 3112.
            if (y < 1970 || y > 2050) {
                return false;
            }
        }
        const int64_t m = intValue(u(dateComponentWithString(trimmed, month, 2, separator)));
        if (m < 1 || m > 12) {
            // A written month reads as 0 here, so a format with a month name is accepted at this
            // point, while a numeric one is rejected.
            return monthName;
        }
    }
    return true;
}

// Reads a field and corrects for a neighbour with one digit less. For the month at 3 in
// "1/12/2020" the window holds "2/"; as the separator is not at its start, the window moves back
// by one and gives "12". A separator at the start moves it forward instead.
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
        // A field at the very beginning has nothing before it, so the window stays at 0 and does
        // not wrap around.
        const uint64_t moved = location >= s.size() ? location - s.size() : 0;
        part = text.substr(moved, length);
    } else {
        const uint64_t moved = location + s.size();
        part = moved < text.size() ? text.substr(moved, length) : U();
    }
    return s8(part);
}

// Compares the places of day, month and year and ignores the separators, unless they move a field:
// "dd.MM.yyyy" equals "dd/MM/yyyy" but not "MM/dd/yyyy".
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

// Picks the preset among the candidates. With several, the first one whose field order agrees with
// the calendar's locale wins, and without such a one the first in the list.
void CsvFileParser::selectCurrentFormat() {
    if (dateFormatesArray_.empty()) {
        dateFormat_.reset();
        return;
    }
    if (dateFormatesArray_.size() == 1) {
        dateFormat_ = dateFormatesArray_.front();
        return;
    }
    const fnd::Locale locale = fnd::Calendar::currentCalendar()->locale();
    for (const auto& candidate : dateFormatesArray_) {
        // The template call returns the same fields in the order the locale prefers, so a
        // candidate that comes back with its fields in place is already in local order.
        const std::string local = fnd::DateFormatter::dateFormatFromTemplate(candidate, 0, locale);
        if (isEqualsFormats(candidate, local)) {
            dateFormat_ = candidate;
            return;
        }
    }
    dateFormat_ = dateFormatesArray_.front();
}

void CsvFileParser::parseTimeFormat(const std::vector<std::string>& texts) {
    if (texts.empty()) {
        timeFormat_.reset();
        return;
    }
    timeFormat_ = parseTimeFormatAtString(texts.size() >= 2 ? texts[texts.size() / 2]
                                                            : texts.front());
}

// Derives the time pattern from the first separator that occurs in the text. It also sets the
// 24-hour flag that parseDateAndTime reads later, so a call has an effect beyond its result.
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
        // The place of the separator gives the digits of the hour: "9:05 pm" leads to "h:mm a",
        // and "10:30:15" to "HH:mm:ss".
        U format = q == 1 ? u"h" : u"hh";
        if (count(text, x) >= 2) {
            format += x + u"mm" + x + u"ss";
        } else {
            const size_t n = text.size();
            // Recognises seconds behind a dot. In "10:30.15" the separator is at 2 and the length
            // is 8, so the unit at 5 is looked at; it is the dot, and the pattern becomes
            // "hh:mm.ss" before the hour letter is settled.
            const bool seconds = n >= q + 2 + 3 && n >= q + 1 && text[n - q - 1] == u'.';
            format += x + (seconds ? u"mm.ss" : u"mm");
        }
        if (twelveHour) {
            format += u" a";
        } else {
            use24hTimeFormat_ = true;
            // Without am or pm the hours run to 23, which needs the capital letter; minutes and
            // seconds contain no h and stay as they are.
            format = replaceAll(format, u"h", u"H");
        }
        return s8(format);
    }
    return std::nullopt;
}

// Reads the date and time texts into dictionaries keyed by the exact cell text, using the formats
// chosen before. A text that cannot be read gets no entry, so a lookup has to expect a miss.
void CsvFileParser::parseDateAndTime() {
    parsedDateDictionary_.clear();
    if (dateFormat_) {
        OV_LOG_INFO("CsvFileParser: Select date format: '" + *dateFormat_ + "'.");
        fnd::DateFormatter formatter;
        formatter.setLocale(userEnDateFormatter_ ? fnd::Locale("en_us")
                                                 : OVLocale::localeForFormatter());
        formatter.setDateFormat(*dateFormat_);
        std::optional<fnd::DateFormatter> withoutSeconds;
        const size_t seconds = dateFormat_->find("mm:ss");
        // Prepares a second formatter for columns that mix times with and without seconds:
        // "dd.MM.yyyy HH:mm:ss" also gets "dd.MM.yyyy HH:mm". It is asked only after the full
        // format has failed.
        if (seconds != std::string::npos) {
            std::string shorter = *dateFormat_;
            shorter.replace(seconds, 5, "mm");
            withoutSeconds.emplace();
            withoutSeconds->setLocale(formatter.locale());
            withoutSeconds->setDateFormat(shorter);
        }
        for (const auto& text : dataForColumnWithTypeWithoutHeader(3)) {
            // A date that repeats in many rows is parsed once.
            if (parsedDateDictionary_.count(text)) {
                continue;
            }
            auto date = formatter.dateFromString(text);
            if (!date && withoutSeconds) {
                date = withoutSeconds->dateFromString(text);
            }
            if (date) {
                parsedDateDictionary_[text] = *date;
            }
        }
    }
    if (timeFormat_) {
        OV_LOG_INFO("CsvFileParser: Select time format: '" + *timeFormat_ + "'.");
        fnd::DateFormatter formatter;
        formatter.setDateStyle(fnd::DateFormatterStyle::None);
        // The locale follows the flag from the format detection: the English one knows the AM and
        // PM marks, the Russian one counts 24 hours.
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
            // Stores the time of day as seconds since midnight and drops the date the formatter
            // supplies: "10:30" gives 10 * 3600 + 30 * 60 = 37800.
            parsedTimeDictionary_[text] = static_cast<double>(hour * 3600 + minute * 60 + second);
        }
    }
}

}  // namespace orv
