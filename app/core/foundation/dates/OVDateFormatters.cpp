/*
 * Hands out date formatters from two stores: most live in the calling thread's dictionary, a few
 * are process-wide function statics. The thread's formatters differ in what is refreshed: styled
 * and pattern ones get the formatter locale again on each call, template ones are set up again
 * only after that locale changed, and the fixed ones are configured once. Callers receive the
 * cached object itself, not a copy, so whatever they set on it is still there for the next caller
 * under the same key.
 */
#include "app/core/foundation/dates/OVDateFormatters.h"

#include <any>
#include <functional>

#include "app/core/foundation/dates/OVLocale.h"
#include "platform/foundation/ThreadDictionary.h"

namespace orv {
namespace {

using Formatter = OVDateFormatters::Formatter;
using Style = fnd::DateFormatterStyle;

// Null for a missing key and also for an entry of another type: the pointer form of any_cast
// returns null on a mismatch instead of throwing.
Formatter lookup(const std::string& key) {
    auto& dictionary = fnd::currentThreadDictionary();
    const auto found = dictionary.find(key);
    if (found == dictionary.end())
        return nullptr;
    const auto* formatter = std::any_cast<Formatter>(&found->second);
    return formatter ? *formatter : nullptr;
}

// The thread's formatter under `key`, made by `make` when missing.
Formatter perThread(const std::string& key, const std::function<void(fnd::DateFormatter&)>& make) {
    if (auto formatter = lookup(key))
        return formatter;
    auto formatter = std::make_shared<fnd::DateFormatter>();
    // Configured before it is stored, so if `make` throws, no half-configured formatter stays
    // behind in the dictionary.
    make(*formatter);
    fnd::currentThreadDictionary()[key] = formatter;
    return formatter;
}

Formatter styled(const std::string& key, Style dateStyle, Style timeStyle) {
    auto formatter = perThread(key, [&](fnd::DateFormatter& f) {
        f.setDateStyle(dateStyle);
        f.setTimeStyle(timeStyle);
    });
    // Outside the creation callback on purpose: the callback runs once per thread and key, while
    // the locale has to follow a language change on a cached formatter too.
    formatter->setLocale(OVLocale::localeForFormatter());
    return formatter;
}

Formatter fromTemplate(const std::string& key, const std::string& tmpl) {
    const fnd::Locale locale = OVLocale::localeForFormatter();
    auto formatter = lookup(key);
    // A new formatter is null here and so can't take this exit, even if its default locale
    // happened to equal the wanted one; it still needs its pattern.
    if (formatter && formatter->locale() == locale)
        return formatter;
    if (!formatter) {
        formatter = std::make_shared<fnd::DateFormatter>();
        fnd::currentThreadDictionary()[key] = formatter;
    }
    // The pattern is derived from the template for one locale, so locale and pattern must change
    // together. In English "yMMMM" becomes "MMMM y"; setting only the locale would keep the old
    // language's field order.
    formatter->setDateFormat(fnd::DateFormatter::dateFormatFromTemplate(tmpl, 0, locale));
    formatter->setLocale(locale);
    return formatter;
}

// The pattern is part of the key its callers pass, so it is set once at creation and only the
// locale is refreshed.
Formatter withPattern(const std::string& key, const std::string& pattern) {
    auto formatter = perThread(key, [&](fnd::DateFormatter& f) { f.setDateFormat(pattern); });
    formatter->setLocale(OVLocale::localeForFormatter());
    return formatter;
}

const fnd::Locale& enUS() {
    static const fnd::Locale locale("en-US");
    return locale;
}

// Makes a new formatter on each call; the callers keep the result in a function static, which
// gives one instance per process, initialised once even when threads race.
Formatter shared(const std::string& pattern, const fnd::Locale& locale) {
    auto formatter = std::make_shared<fnd::DateFormatter>();
    formatter->setDateFormat(pattern);
    formatter->setTimeZone(fnd::TimeZone::utc());
    formatter->setLocale(locale);
    return formatter;
}

// Two entries that belong together: the formatter, whose locale tells which language the list was
// read in, and the list of names itself.
const char* const kWeekSymbolsKey = "Orvane_dateFormatterShortWeekSymbolsKey";
const char* const kWeekSymbolsArrayKey = "Orvane_dateFormatterShortWeekSymbolsArrayKey";

}  // namespace

Formatter OVDateFormatters::dateFormatterShortDateShortTime() {
    return styled("Orvane_dateFormatterShortDateShortTime", Style::Short, Style::Short);
}

Formatter OVDateFormatters::dateFormatterShortDate() {
    return styled("Orvane_dateFormatterShortDate", Style::Short, Style::None);
}

Formatter OVDateFormatters::dateFormatterShortDateMediumTime() {
    return styled("Orvane_dateFormatterShortDateMediumTime", Style::Short, Style::Medium);
}

Formatter OVDateFormatters::dateFormatterShortTime() {
    return styled("Orvane_dateFormatterShortTime", Style::None, Style::Short);
}

Formatter OVDateFormatters::dateFormatterMediumDateTime() {
    return styled("Orvane_dateFormatterMediumDateTime", Style::Medium, Style::Medium);
}

Formatter OVDateFormatters::dateFormatterMediumDate() {
    return styled("Orvane_dateFormatterMediumDate", Style::Medium, Style::None);
}

Formatter OVDateFormatters::dateFormatterMediumDateShortTime() {
    return styled("Orvane_dateFormatterMediumDateShortTime", Style::Medium, Style::Short);
}

Formatter OVDateFormatters::dateFormatterLongDateShortTime() {
    return styled("Orvane_dateFormatterLongDateShortTimeKey", Style::Long, Style::Short);
}

Formatter OVDateFormatters::dateFormatterLongDateNoTime() {
    return styled("Orvane_dateFormatterLongDateNoTime", Style::Long, Style::None);
}

Formatter OVDateFormatters::dateFormatterOnlyMonth() {
    return fromTemplate("Orvane_dateFormatterOnlyMonth", "MMM");
}

Formatter OVDateFormatters::dateFormatterOnlyMonthShortAndYear() {
    return fromTemplate("Orvane_dateFormatterOnlyMonthShortAndYear", "yMMM");
}

Formatter OVDateFormatters::dateFormatterOnlyMonthAndYear() {
    return fromTemplate("Orvane_dateFormatterOnlyMonthAndYear", "yMMMM");
}

Formatter OVDateFormatters::systemDateFormatterOnlyDay() {
    return fromTemplate("Orvane_systemDateFormatterOnlyDay", "d");
}

Formatter OVDateFormatters::systemDateFormatterOnlyDayAndMonth() {
    // A fixed pattern, not a template: only the locale follows the language.
    const fnd::Locale locale = OVLocale::localeForFormatter();
    auto formatter =
        perThread("Orvane_systemDateFormatterOnlyDayMonth", [&](fnd::DateFormatter& f) {
            f.setDateFormat("MMM d");
            f.setLocale(locale);
        });
    // The pattern is the same in each language, so a cached formatter is touched only when its
    // locale differs.
    if (!(formatter->locale() == locale)) {
        formatter->setLocale(locale);
        formatter->setDateFormat("MMM d");
    }
    return formatter;
}

// The key prefix differs from that of systemDateFormatterWithFormat, so the same pattern yields
// two separate formatters.
Formatter OVDateFormatters::dateFormatterWithFormat(const std::string& pattern) {
    return withPattern("Orvane_dateFormatter_" + pattern, pattern);
}

Formatter OVDateFormatters::systemDateFormatterWithFormat(const std::string& pattern) {
    return withPattern("Orvane_systemDateFormatter_" + pattern, pattern);
}

// No pattern is set at creation, and one set by a caller survives in the thread's cached object.
// Each user has to set its own before formatting or parsing.
Formatter OVDateFormatters::ofxDateFormatter() {
    return perThread("Orvane_ofxDateFormatter", [](fnd::DateFormatter& f) { f.setLocale(enUS()); });
}

Formatter OVDateFormatters::ofxDateFormatterWithFormat(const std::string& pattern) {
    // The space before the pattern keeps these keys apart from the plain ofxDateFormatter key,
    // even for an empty pattern.
    return perThread("Orvane_ofxDateFormatter " + pattern, [&](fnd::DateFormatter& f) {
        f.setDateFormat(pattern);
        f.setLocale(enUS());
    });
}

Formatter OVDateFormatters::utcDateFormatterDate() {
    return perThread("Orvane_utcDateFormatterDate", [](fnd::DateFormatter& f) {
        f.setDateFormat("yyyyMMdd");
        // The day is the UTC day: 01:00 on 10 March at +03:00 is still 22:00 on the 9th, giving
        // "20240309".
        f.setTimeZone(fnd::TimeZone::utc());
        f.setLocale(enUS());
    });
}

Formatter OVDateFormatters::attachmentFileDateFormatter() {
    return perThread("Orvane_attachmentFileDateFormatter", [](fnd::DateFormatter& f) {
        f.setDateFormat("yyyyMMdd_HHmmss");
        f.setLocale(enUS());
    });
}

std::vector<std::string> OVDateFormatters::shortWeekDaySymbolsCurrentLocale() {
    auto formatter = perThread(
        kWeekSymbolsKey, [](fnd::DateFormatter& f) { f.setLocale(fnd::Locale::currentLocale()); });
    auto& dictionary = fnd::currentThreadDictionary();
    const fnd::Locale locale = OVLocale::localeForFormatter();
    const auto stored = dictionary.find(kWeekSymbolsArrayKey);
    // Compared before the locale is updated below; afterwards the two would be equal and an
    // outdated list would be returned.
    const bool sameLocale = formatter->locale() == locale;
    if (sameLocale && stored != dictionary.end()) {
        if (const auto* list = std::any_cast<std::vector<std::string>>(&stored->second))
            return *list;
    }
    if (!sameLocale)
        formatter->setLocale(locale);
    // Reached on the thread's first call as well as after a language change; the new list replaces
    // the stored one under the same key.
    std::vector<std::string> symbols = formatter->shortStandaloneWeekdaySymbols();
    dictionary[kWeekSymbolsArrayKey] = symbols;
    return symbols;
}

Formatter OVDateFormatters::plaidDateFormatter() {
    // The current locale is read once, at the first call; a later change doesn't reach this
    // formatter.
    static const Formatter formatter = shared("yyyy-MM-dd", fnd::Locale::currentLocale());
    return formatter;
}

Formatter OVDateFormatters::plaidDatetimeFormatter() {
    static const Formatter formatter =
        shared("yyyy-MM-dd'T'HH:mm:ss'Z'", fnd::Locale("en_US_POSIX"));
    return formatter;
}

Formatter OVDateFormatters::yyyyMMdd() {
    static const Formatter formatter = shared("yyyy-MM-dd", fnd::Locale::currentLocale());
    return formatter;
}

Formatter OVDateFormatters::time() {
    static const Formatter formatter = shared("HH:mm:ss", fnd::Locale::currentLocale());
    return formatter;
}

}  // namespace orv
