/*
 * Makes the texts a profile shows for dates and date ranges, and rewrites amount texts of unknown
 * notation with the decimal separator of the current locale. A range without a given period gets
 * the closest name that fits it, a day, a month or a year, and otherwise both dates; the available
 * width chooses between long and short forms. These texts change the style of one shared date
 * formatter, so the public methods lock it before they call styledDate or yearText, which take no
 * lock themselves. Single dates use the formatters of OVDateFormatters instead. The number
 * formatter has a lock of its own.
 */
#include "app/core/model/Formatters.h"

#include <algorithm>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/foundation/dates/OVDateFormatters.h"
#include "app/core/foundation/dates/OVDatePeriods.h"
#include "app/core/foundation/dates/OVLocale.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/storage/DatabaseProvider.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/Font.h"
#include "platform/foundation/TextMeasurer.h"

namespace orv {
namespace profile_texts {

using fnd::Date;
using Style = fnd::DateFormatterStyle;

// In calendar order: nameOfMonth takes month 1 from the first place.
constexpr const char* kMonthKeys[] = {
    "JanuaryTitle",   "FebruaryTitle", "MarchTitle",    "AprilTitle",
    "MayTitle",       "JuneTitle",     "JulyTitle",     "AugustTitle",
    "SeptemberTitle", "OctoberTitle",  "NovemberTitle", "DecemberTitle",
};

// The year text steps the end back 20 days, so that an end on 31 December 23:59:59 (or a day
// pushed over the year end by a zone change) still names its own year.
constexpr double kYearTextStepBack = 1728000;

// The suffix is added to the key and not to the name: with "Short", May is looked up as
// "MayTitleShort".
std::vector<std::string> localizedMonths(const char* suffix) {
    std::vector<std::string> months;
    months.reserve(12);
    for (const char* key : kMonthKeys) {
        months.push_back(localizedText(std::string(key) + suffix));
    }
    return months;
}

// The widths given to the range texts are compared with this one, which is measured in the system
// font, whatever font the text is drawn in later.
double widthOf(const std::string& text) {
    return fnd::TextMeasurer::shared()->widthOfString(text, fnd::Font::systemFont());
}

// The year and the month (1 to 12) of a date in the current calendar.
std::pair<int64_t, int64_t> yearAndMonth(Date date) {
    const auto c = fnd::Calendar::currentCalendar()->components(
        fnd::CalendarUnitYear | fnd::CalendarUnitMonth, date);
    // A part that the calendar does not give becomes 0, and nameOfMonth answers month 0 with an
    // empty name.
    return {c.year.value_or(0), c.month.value_or(0)};
}

// Answers a month outside the list with an empty name and does not read past its end.
std::string nameOfMonth(const std::vector<std::string>& names, int64_t month) {
    return month >= 1 && month <= int64_t(names.size()) ? names[size_t(month - 1)] : std::string();
}

std::string monthAndYear(const std::vector<std::string>& names, Date date) {
    const auto [year, month] = yearAndMonth(date);
    return nameOfMonth(names, month) + " " + std::to_string(year);
}

// A text of the calling thread's formatter; empty when formatting fails.
std::string formatted(const std::shared_ptr<fnd::DateFormatter>& formatter, Date date) {
    try {
        return formatter->stringFromDate(date);
    } catch (...) {
        return {};
    }
}

bool sameSeconds(Date a, Date b) {
    return OVDatePeriods::timeInterval(a) == OVDatePeriods::timeInterval(b);
}

// MARK: Amount texts

const fnd::CharacterSet& blanks() {
    static const fnd::CharacterSet set = fnd::CharacterSet::whitespaceCharacterSet();
    return set;
}

const fnd::CharacterSet& blanksAndLineBreaks() {
    static const fnd::CharacterSet set = fnd::CharacterSet::whitespaceAndNewlineCharacterSet();
    return set;
}

bool contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

size_t occurrences(const std::string& text, char c) {
    return size_t(std::count(text.begin(), text.end(), c));
}

// The search goes on at the place of the erased part, since the next match may have moved there:
// "1,,2" becomes "12". The part must not be empty, because an empty one is found again at the same
// place and the loop would not end.
std::string removing(std::string text, std::string_view part) {
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at)) {
        text.erase(at, part.size());
    }
    return text;
}

std::string replacing(std::string text, char separator, const std::string& decimal) {
    if (decimal == std::string(1, separator)) {
        return text;
    }
    // Goes on behind the inserted text, so that a decimal separator which itself contains the
    // character is not replaced again.
    for (size_t at = text.find(separator); at != std::string::npos;
         at = text.find(separator, at + decimal.size())) {
        text.replace(at, 1, decimal);
    }
    return text;
}

// Both separators made the decimal separator: "," first, then ".".
std::string bothToDecimal(const std::string& text, const std::string& decimal) {
    return replacing(replacing(text, ',', decimal), '.', decimal);
}

// The number of characters after the byte position `at` (a one-byte separator).
size_t charactersAfter(const std::string& text, size_t at) {
    size_t count = 0;
    for (size_t i = at + 1; i < text.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted: after the
        // comma of "5,00€" there are 3 characters in 5 bytes.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            ++count;
        }
    }
    return count;
}

// The signs are removed so that they do not count as digits after the separator: in "(1,50)" the
// rest "50)" would have three characters and look like a group of thousands.
std::string withoutSigns(const std::string& text) {
    return blanksAndLineBreaks().trimming(removing(removing(removing(text, "("), ")"), "-"));
}

// Whether another text of the column shows `separator` as a decimal separator; none when it
// does not tell.
std::optional<bool> showsDecimalSeparator(const std::string& other, char separator) {
    const std::string text = withoutSigns(other);
    const size_t at = text.rfind(separator);
    // Three characters may be a group of thousands, so "1,234" tells nothing, while "12,5" goes on
    // to the next check.
    if (at == std::string::npos || charactersAfter(text, at) == 3) {
        return std::nullopt;
    }
    const char otherSeparator = separator == '.' ? ',' : '.';
    const size_t next = text.find(otherSeparator, at + 1);
    // Exactly three characters up to the other separator are a group: the comma in "1,234.50" is
    // not a decimal one.
    if (next != std::string::npos && next - at - 1 == 3) {
        return std::nullopt;
    }
    // The answer is true or none but never false, which is why formatDoubleString only tests
    // whether there is one.
    return true;
}

}  // namespace profile_texts

namespace pt = profile_texts;

Formatters::Formatters() : dateFormatter_(std::make_unique<fnd::DateFormatter>()) {
    // formatDoubleString puts the negative prefix in front of amounts, so the prefix must not
    // bring a currency symbol with it.
    numberFormatter_.setCurrencySymbol("");
}

// Null without an open profile, and also when the provider is not a profile database or holds
// formatters of another class.
std::shared_ptr<Formatters> Formatters::forOpenProfile() {
    auto provider = std::dynamic_pointer_cast<DatabaseProvider>(
        ModelEnvironment::shared()->openProfileProvider());
    return provider ? std::dynamic_pointer_cast<Formatters>(provider->formatters()) : nullptr;
}

void Formatters::registerWithProfileDatabases() {
    // Starts from a copy of the current hooks and changes one, so that the others stay as they
    // are.
    ProfileDatabaseHooks hooks = ProfileDatabaseHooks::current();
    hooks.makeFormatters = [] { return std::make_shared<Formatters>(); };
    ProfileDatabaseHooks::setCurrent(std::move(hooks));
}

std::vector<std::string> Formatters::monthsArray() {
    return pt::localizedMonths("");
}

std::vector<std::string> Formatters::shortMonthArray() const {
    return pt::localizedMonths("Short");
}

std::string Formatters::shortDateTimeString(fnd::Date date) const {
    return pt::formatted(OVDateFormatters::dateFormatterShortDateShortTime(), date);
}

std::string Formatters::shortDateString(fnd::Date date) const {
    return pt::formatted(OVDateFormatters::dateFormatterShortDate(), date);
}

std::string Formatters::mediumDateTimeString(fnd::Date date) const {
    return pt::formatted(OVDateFormatters::dateFormatterMediumDateTime(), date);
}

std::string Formatters::mediumDateNoTimeString(fnd::Date date) const {
    return pt::formatted(OVDateFormatters::dateFormatterMediumDate(), date);
}

std::string Formatters::longDateShortTimeString(fnd::Date date) const {
    return pt::formatted(OVDateFormatters::dateFormatterLongDateShortTime(), date);
}

std::string Formatters::longDateNoTimeString(fnd::Date date) const {
    return pt::formatted(OVDateFormatters::dateFormatterLongDateNoTime(), date);
}

std::string Formatters::date(fnd::Date date, const std::string& format) const {
    return pt::formatted(OVDateFormatters::dateFormatterWithFormat(format), date);
}

std::string Formatters::dayString(fnd::Date date) const {
    // The parameter hides the method of the same name, so this-> is needed here.
    return this->date(date, "dd");
}

// The caller holds dateFormatterLock_ and catches what formatting throws. Both styles are set
// every time, because yearText leaves a fixed pattern in the same formatter.
std::string Formatters::styledDate(fnd::Date date, fnd::DateFormatterStyle style) const {
    dateFormatter_->setDateStyle(style);
    dateFormatter_->setTimeStyle(fnd::DateFormatterStyle::None);
    return dateFormatter_->stringFromDate(date);
}

// The caller holds dateFormatterLock_. Ends on 31 December 2024 and at midnight on 1 January 2025
// become 11 and 12 December, so both give 2024. This is meant for dates that close a year: an end
// on 15 March keeps its year, but one on 10 January names the year before.
std::string Formatters::yearText(fnd::Date endDate) const {
    dateFormatter_->setDateFormat("yyyy");
    return dateFormatter_->stringFromDate(endDate.addingTimeInterval(-pt::kYearTextStepBack));
}

// Tries the full name with the year, then the short name with the year. The last form, the short
// name alone, is returned without being measured, so it can still be wider than asked.
std::string Formatters::monthText(fnd::Date beginDate, double width) const {
    std::string text = pt::monthAndYear(monthsArray(), beginDate);
    if (pt::widthOf(text) <= width) {
        return text;
    }
    const std::vector<std::string> shortNames = shortMonthArray();
    text = pt::monthAndYear(shortNames, beginDate);
    if (pt::widthOf(text) <= width) {
        return text;
    }
    return pt::nameOfMonth(shortNames, pt::yearAndMonth(beginDate).second);
}

std::string Formatters::stringFromBeginDate(std::optional<fnd::Date> beginDate,
                                            std::optional<fnd::Date> endDate, double width) const {
    if (!beginDate || !endDate) {
        return {};
    }
    const fnd::Date begin = *beginDate;
    const fnd::Date end = *endDate;
    // Held for the whole text: a range sets the style and formats twice, and another thread in
    // between would change the style.
    std::lock_guard lock(dateFormatterLock_);
    try {
        const uint64_t day = fnd::CalendarUnitYear | fnd::CalendarUnitMonth | fnd::CalendarUnitDay;
        // Only year, month and day are compared, so a range from morning to evening of one day
        // gets that day's text.
        if (OVDateBounds::isEqualToDate(begin, end, day)) {
            const std::string full = styledDate(end, fnd::DateFormatterStyle::Full);
            return pt::widthOf(full) > width ? styledDate(end, fnd::DateFormatterStyle::Short)
                                             : full;
        }
        // Only a begin at the exact start of the month can be a whole month; one a second later
        // falls through to the range text.
        if (begin == OVDateBounds::startOfMonth(begin)) {
            const fnd::Date lastDay =
                OVDatePeriods::endPeriodDateFor(begin, fnd::CalendarUnitMonth);
            // The end may be the date computed for the period or the last moment of that day. Both
            // forms of an end on 31 May make a range from 1 May the month of May.
            if (pt::sameSeconds(end, lastDay) ||
                pt::sameSeconds(end, OVDateBounds::endOfDay(lastDay))) {
                return monthText(begin, width);
            }
        }
        // A range from 1 January passes the begin test of both the month and the year, so the end
        // decides between them.
        if (begin == OVDateBounds::startOfYear(begin)) {
            const fnd::Date lastDay = OVDatePeriods::endPeriodDateFor(begin, fnd::CalendarUnitYear);
            if (end == lastDay || end == OVDateBounds::endOfDay(lastDay)) {
                return yearText(end);
            }
        }
        // The width must be greater than the limit for the medium style; at the limit itself both
        // dates are short.
        const auto style = width > kMediumRangeWidth ? fnd::DateFormatterStyle::Medium
                                                     : fnd::DateFormatterStyle::Short;
        return styledDate(begin, style) + " - " + styledDate(end, style);
    } catch (...) {
        return {};
    }
}

// The period chooses the form, and nothing here checks that the dates span it. A year reads only
// the end, a month only the begin and a day only the end; the width matters just for other
// periods.
std::string Formatters::stringFromBeginDate(std::optional<fnd::Date> beginDate,
                                            std::optional<fnd::Date> endDate, int64_t filtrPeriod,
                                            double width) const {
    if (!beginDate || !endDate) {
        return {};
    }
    std::lock_guard lock(dateFormatterLock_);
    try {
        switch (filtrPeriod) {
            case Year:
                // Relies on the end lying at the close of the year, because yearText steps back
                // before it reads the year.
                return yearText(*endDate);
            case Month:
                return pt::monthAndYear(monthsArray(), *beginDate);
            case Day:
                return styledDate(*endDate, fnd::DateFormatterStyle::Full);
            default: {
                const auto style = width > kMediumFilterRangeWidth ? fnd::DateFormatterStyle::Medium
                                                                   : fnd::DateFormatterStyle::Short;
                return styledDate(*beginDate, style) + " - " + styledDate(*endDate, style);
            }
        }
    } catch (...) {
        return {};
    }
}

// The flag only selects this overload, and its value changes nothing. The result differs from the
// other overload for months alone, which are named without their year.
std::string Formatters::stringFromBeginDate(std::optional<fnd::Date> beginDate,
                                            std::optional<fnd::Date> endDate, int64_t filtrPeriod,
                                            double width, bool /*withoutFilterPeiodString*/) const {
    // Missing dates also go to the other overload, which answers them with an empty text.
    if (filtrPeriod != Month || !beginDate || !endDate) {
        return stringFromBeginDate(beginDate, endDate, filtrPeriod, width);
    }
    // Needs no lock, as the name comes from the calendar and the localized texts and not from the
    // shared formatter.
    return pt::nameOfMonth(monthsArray(), pt::yearAndMonth(*beginDate).second);
}

std::string Formatters::stringForFirstOrEndDate(std::optional<fnd::Date> date, bool isShort) const {
    if (!date) {
        return {};
    }
    // The long form does not touch the shared formatter, so it returns before the lock is taken.
    if (!isShort) {
        return pt::monthAndYear(monthsArray(), *date);
    }
    // The shared formatter is changed here too: the same lock as the range texts.
    std::lock_guard lock(dateFormatterLock_);
    try {
        return styledDate(*date, fnd::DateFormatterStyle::Short);
    } catch (...) {
        return {};
    }
}

// Removes the digit grouping and writes the locale's decimal separator, going from the surest
// signs to the weakest: blanks, apostrophes, a repeated separator, both separators, and last a
// single one. The first rule that applies decides, so their order matters. With "." as the
// locale's separator, "1 234,5" becomes "1234.5" and "1,234,567.8" becomes "1234567.8".
std::string Formatters::formatDoubleString(const std::string& text,
                                           const std::vector<std::string>& otherStrings) const {
    std::string decimal;
    std::string negativePrefix;
    {
        // The locale is set on each call because it may have changed, and the formatter is shared.
        // The lock ends once both texts are copied; the rest works on local values.
        std::lock_guard lock(numberFormatterLock_);
        numberFormatter_.setLocaleIdentifier(OVLocale::localeForFormatter().localeIdentifier());
        numberFormatter_.setNumberStyle(fnd::NumberFormatter::Style::CurrencyAccounting);
        decimal = numberFormatter_.decimalSeparator();
        negativePrefix = numberFormatter_.negativePrefix();
    }
    const fnd::CharacterSet& blanks = pt::blanks();
    // Outer blanks go first, otherwise the rule for blanks below would take them for grouping.
    std::string s = blanks.trimming(text);

    // Parentheses mark a negative amount where the locale writes it with a sign.
    if (pt::contains(s, "(") && !pt::contains(negativePrefix, "(")) {
        // With the prefix "-", "(12.50)" becomes "-12.50". A locale that writes negative amounts
        // in parentheses keeps them.
        s = blanks.trimming(negativePrefix + pt::removing(pt::removing(s, "("), ")"));
    }
    // Blanks, and apostrophes, only ever group digits.
    if (blanks.containsAnyIn(s) && !blanks.containsAnyIn(negativePrefix)) {
        return pt::bothToDecimal(blanks.removingCharacters(s), decimal);
    }
    for (const char* apostrophe : {"\xE2\x80\x99", "'"}) {
        // "1'234,50" loses the apostrophe, and its comma is then taken as the decimal separator.
        if (pt::contains(s, apostrophe)) {
            return pt::bothToDecimal(pt::removing(s, apostrophe), decimal);
        }
    }
    const size_t commas = pt::occurrences(s, ',');
    const size_t points = pt::occurrences(s, '.');
    // Without a separator there is nothing to decide; the sign set above is kept.
    if (commas == 0 && points == 0) {
        return s;
    }
    // A separator that occurs twice groups digits.
    if (commas >= 2) {
        // The commas of "1,234,567.8" go, and a point that is left separates the decimals.
        return pt::replacing(pt::removing(s, ","), '.', decimal);
    }
    if (points >= 2) {
        // The same with the roles changed: "1.234.567,8" keeps only its comma, as the decimal
        // separator.
        return pt::replacing(pt::removing(s, "."), ',', decimal);
    }
    // One of each: the later one separates the decimals.
    if (commas == 1 && points == 1) {
        const size_t comma = s.find(',');
        const size_t point = s.find('.');
        // Chosen before the erase, which shifts the positions. In "1.234,56" the comma comes
        // later, so the point is erased and "1234,56" is left to convert.
        const char later = comma > point ? ',' : '.';
        s.erase(std::min(comma, point), 1);
        return pt::replacing(s, later, decimal);
    }
    // One separator alone: three digits after it group thousands, unless the column's other
    // texts show it as a decimal separator.
    const char separator = commas == 1 ? ',' : '.';
    bool isDecimal = false;
    if (otherStrings.empty()) {
        // The signs are left out for counting only; s keeps them. "1,234" has three characters
        // after the comma and becomes "1234", while "12,5" has one and keeps its decimals.
        const std::string plain = pt::withoutSigns(s);
        isDecimal = pt::charactersAfter(plain, plain.find(separator)) != 3;
    } else {
        // When other texts are given they alone decide, and a single one that shows the separator
        // before decimals is enough: beside "7,50", the comma in "1,234" is a decimal separator
        // too.
        for (const std::string& other : otherStrings) {
            if (pt::showsDecimalSeparator(other, separator)) {
                isDecimal = true;
                break;
            }
        }
    }
    return isDecimal ? pt::replacing(s, separator, decimal)
                     : pt::removing(s, std::string(1, separator));
}

}  // namespace orv
