/*
 * Formats and reads dates through an ICU formatter that is built on first use and kept. Setters
 * only record settings and mark the formatter stale; the next call that needs it goes through
 * Impl::ensure(), which rebuilds it if a setting, or the process's locale or time zone, has
 * changed. The settings come either from a pattern or from a pair of styles, and the last setter
 * called decides which. Public instance methods hold the object's mutex for their whole run, as
 * ICU's formatter changes state while it works.
 */
#include "platform/foundation/DateFormatter.h"

#include <map>

#include <unicode/dtfmtsym.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/udat.h>

#include "platform/foundation/IcuBridge.h"
#include "platform/foundation/IcuDateText.h"

namespace fnd {
namespace {

// Two-digit years read as 1950 to 2049.
constexpr UDate kTwoDigitYearStart = -631152000000.0;  // 1950-01-01 00:00 UTC

// None, and any value outside the enum, becomes kNone, which makes ICU leave out that half of the
// text.
icu::DateFormat::EStyle icuStyle(DateFormatterStyle style) {
    switch (style) {
        case DateFormatterStyle::Short:
            return icu::DateFormat::kShort;
        case DateFormatterStyle::Medium:
            return icu::DateFormat::kMedium;
        case DateFormatterStyle::Long:
            return icu::DateFormat::kLong;
        case DateFormatterStyle::Full:
            return icu::DateFormat::kFull;
        case DateFormatterStyle::None:
            break;
    }
    return icu::DateFormat::kNone;
}

// Converts the entries from first up to count - 1, so a caller can skip leading ones. A count not
// above first gives an empty list.
std::vector<std::string> symbolList(const icu::UnicodeString* list, int32_t count, int32_t first) {
    std::vector<std::string> out;
    for (int32_t i = first; i < count; ++i)
        out.push_back(icu_bridge::toUtf8(list[i]));
    return out;
}

}  // namespace

// Settings and the formatter built from them. Nothing here locks: callers must hold
// DateFormatter's mutex_.
struct DateFormatter::Impl {
    // An input when a pattern was set, but an output when styles are used: ensure() then
    // overwrites it with the pattern ICU chose.
    std::string pattern;
    DateFormatterStyle dateStyle = DateFormatterStyle::None;
    DateFormatterStyle timeStyle = DateFormatterStyle::None;
    bool usesStyles = false;
    // Empty means that the process's current locale is followed at each use; the same holds for
    // the zone below.
    std::optional<Locale> locale;
    std::optional<TimeZone> zone;

    std::unique_ptr<icu::SimpleDateFormat> format;
    // The locale and zone the formatter was built with. Comparing them at each use catches a
    // changed process default, which no setter reports.
    std::string builtLocale;
    std::string builtZone;
    bool dirty = true;

    Locale effectiveLocale() const { return locale ? *locale : Locale::currentLocale(); }
    TimeZone effectiveZone() const { return zone ? *zone : TimeZone::defaultTimeZone(); }

    // The ICU formatter for the present settings; none for an empty pattern.
    icu::SimpleDateFormat* ensure() {
        const Locale loc = effectiveLocale();
        const TimeZone tz = effectiveZone();
        // The kept result may be null, for instance with an empty pattern, and is returned as such
        // until something changes.
        if (!dirty && builtLocale == loc.localeIdentifier() && builtZone == tz.name())
            return format.get();
        // Cleared before building, so a failed build is remembered too and not tried again on
        // every call.
        dirty = false;
        builtLocale = loc.localeIdentifier();
        builtZone = tz.name();
        format.reset();
        UErrorCode status = U_ZERO_ERROR;
        if (usesStyles) {
            pattern.clear();
            // With both styles off there is nothing to show: the pattern stays empty and there is
            // no formatter.
            if (dateStyle == DateFormatterStyle::None && timeStyle == DateFormatterStyle::None)
                return nullptr;
            std::unique_ptr<icu::DateFormat> made(icu::DateFormat::createDateTimeInstance(
                icuStyle(dateStyle), icuStyle(timeStyle), icu_bridge::locale(loc)));
            // ICU promises only a DateFormat, while patterns and symbols need a SimpleDateFormat.
            // If the cast fails, made still owns the object and frees it.
            auto* simple = dynamic_cast<icu::SimpleDateFormat*>(made.get());
            if (!simple)
                return nullptr;
            // Ownership passes from made to format; without the release both would delete the same
            // object.
            made.release();
            format.reset(simple);
            icu::UnicodeString text;
            // Reading the pattern back lets dateFormat() report what the styles stand for in this
            // locale.
            format->toPattern(text);
            pattern = icu_bridge::toUtf8(text);
        } else {
            if (pattern.empty())
                return nullptr;
            format = std::make_unique<icu::SimpleDateFormat>(icu_bridge::toUnicode(pattern),
                                                             icu_bridge::locale(loc), status);
            // A pattern that ICU refuses leaves no formatter, but its text is kept and
            // dateFormat() still returns it.
            if (U_FAILURE(status)) {
                format.reset();
                return nullptr;
            }
        }
        format->setTimeZone(icu_bridge::zone(tz));
        // Strict reading like the platform's: no impossible dates, no partial
        // literals; blanks may still vary.
        format->setLenient(false);
        // ICU functions do nothing when handed a status that already holds a failure, so each call
        // below starts from a fresh one.
        status = U_ZERO_ERROR;
        format->setBooleanAttribute(UDAT_PARSE_ALLOW_WHITESPACE, true, status);
        status = U_ZERO_ERROR;
        // The window of a hundred years starts in 1950: "50" reads as 1950 and "49" as 2049.
        format->set2DigitYearStart(kTwoDigitYearStart, status);
        return format.get();
    }

    // The symbols belong to the formatter, so the pointer is good only until the next rebuild. The
    // lists are copied out while the lock is still held.
    const icu::DateFormatSymbols* symbols() {
        auto* f = ensure();
        if (f)
            return f->getDateFormatSymbols();
        // Without a pattern the locale's symbols are still asked for.
        UErrorCode status = U_ZERO_ERROR;
        format = std::make_unique<icu::SimpleDateFormat>(
            icu::UnicodeString(u"y"), icu_bridge::locale(effectiveLocale()), status);
        // The formatter just made is only a holder for symbols. Marking it stale makes the next
        // ensure() drop it, so it never formats a date.
        dirty = true;
        return U_SUCCESS(status) ? format->getDateFormatSymbols() : nullptr;
    }

    std::vector<std::string> months(icu::DateFormatSymbols::DtContextType context,
                                    icu::DateFormatSymbols::DtWidthType width) {
        const auto* s = symbols();
        if (!s)
            return {};
        int32_t count = 0;
        const icu::UnicodeString* list = s->getMonths(count, context, width);
        // At most twelve names are returned, as some calendars, such as the Hebrew one, list a
        // thirteenth month.
        return symbolList(list, std::min(count, 12), 0);
    }

    std::vector<std::string> weekdays(icu::DateFormatSymbols::DtContextType context,
                                      icu::DateFormatSymbols::DtWidthType width) {
        const auto* s = symbols();
        if (!s)
            return {};
        int32_t count = 0;
        // ICU's list has an empty first entry so that 1 is Sunday.
        const icu::UnicodeString* list = s->getWeekdays(count, context, width);
        // Starting at 1 skips the empty entry: a count of 8 gives seven names, Sunday first.
        return symbolList(list, count, 1);
    }
};

DateFormatter::DateFormatter() : impl_(std::make_unique<Impl>()) {}
DateFormatter::~DateFormatter() = default;

std::string DateFormatter::dateFormat() const {
    std::lock_guard lock(mutex_);
    // With styles, the pattern text is filled in only by a build, so one must happen before it is
    // read.
    impl_->ensure();
    return impl_->pattern;
}

// Switches to pattern mode and forgets both styles. The shortcut applies only when already in that
// mode: after styles, the same text must still be stored, or it would go on changing with the
// locale.
void DateFormatter::setDateFormat(const std::string& pattern) {
    std::lock_guard lock(mutex_);
    // Setting the pattern already in use keeps the built ICU formatter: readers that set their
    // pattern before every read would otherwise build one per read.
    if (!impl_->usesStyles && impl_->pattern == pattern)
        return;
    impl_->pattern = pattern;
    impl_->usesStyles = false;
    impl_->dateStyle = impl_->timeStyle = DateFormatterStyle::None;
    impl_->dirty = true;
}

DateFormatterStyle DateFormatter::dateStyle() const {
    std::lock_guard lock(mutex_);
    return impl_->dateStyle;
}

// Switches to style mode and keeps the time style as it was. After a pattern was set that is None,
// so only the date is shown. The old pattern is replaced at the next build.
void DateFormatter::setDateStyle(DateFormatterStyle style) {
    std::lock_guard lock(mutex_);
    impl_->dateStyle = style;
    impl_->usesStyles = true;
    impl_->dirty = true;
}

DateFormatterStyle DateFormatter::timeStyle() const {
    std::lock_guard lock(mutex_);
    return impl_->timeStyle;
}

void DateFormatter::setTimeStyle(DateFormatterStyle style) {
    std::lock_guard lock(mutex_);
    impl_->timeStyle = style;
    impl_->usesStyles = true;
    impl_->dirty = true;
}

void DateFormatter::setLocalizedDateFormatFromTemplate(const std::string& tmpl) {
    std::lock_guard lock(mutex_);
    // The template is resolved once, for the locale in effect now. A later setLocale() changes the
    // names used but keeps this order of fields, so set the locale first. The call takes the
    // generators' mutex while mutex_ is held; nothing may take the two the other way round.
    impl_->pattern = dateFormatFromTemplate(tmpl, 0, impl_->effectiveLocale());
    impl_->usesStyles = false;
    impl_->dateStyle = impl_->timeStyle = DateFormatterStyle::None;
    impl_->dirty = true;
}

Locale DateFormatter::locale() const {
    std::lock_guard lock(mutex_);
    return impl_->effectiveLocale();
}

void DateFormatter::setLocale(const Locale& locale) {
    std::lock_guard lock(mutex_);
    // The same locale again keeps the built ICU formatter: callers that hand a shared formatter
    // its locale before each use would otherwise rebuild it every time.
    if (impl_->locale && *impl_->locale == locale) {
        return;
    }
    impl_->locale = locale;
    impl_->dirty = true;
}

TimeZone DateFormatter::timeZone() const {
    std::lock_guard lock(mutex_);
    return impl_->effectiveZone();
}

// Fixes the zone, so later changes of the process's default no longer matter. The formatter is
// rebuilt at the next use.
void DateFormatter::setTimeZone(const TimeZone& zone) {
    std::lock_guard lock(mutex_);
    impl_->zone = zone;
    impl_->dirty = true;
}

// Although const, this may rebuild the formatter; the lock covers both the build and the
// formatting.
std::string DateFormatter::stringFromDate(Date date) const {
    std::lock_guard lock(mutex_);
    return icu_bridge::formatDate(impl_->ensure(), date);
}

// Reads with the strict settings and the two-digit-year window that ensure() put on the formatter.
std::optional<Date> DateFormatter::dateFromString(const std::string& text) const {
    std::lock_guard lock(mutex_);
    return icu_bridge::parseWholeDate(impl_->ensure(), text);
}

// The format names are the forms used inside a full date, the standalone ones those for a month
// shown by itself. Some languages tell them apart: Russian has "января" in a date and "январь"
// alone.
std::vector<std::string> DateFormatter::monthSymbols() const {
    std::lock_guard lock(mutex_);
    return impl_->months(icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::WIDE);
}

std::vector<std::string> DateFormatter::shortMonthSymbols() const {
    std::lock_guard lock(mutex_);
    return impl_->months(icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::ABBREVIATED);
}

std::vector<std::string> DateFormatter::standaloneMonthSymbols() const {
    std::lock_guard lock(mutex_);
    return impl_->months(icu::DateFormatSymbols::STANDALONE, icu::DateFormatSymbols::WIDE);
}

std::vector<std::string> DateFormatter::shortStandaloneMonthSymbols() const {
    std::lock_guard lock(mutex_);
    return impl_->months(icu::DateFormatSymbols::STANDALONE, icu::DateFormatSymbols::ABBREVIATED);
}

// Like the other weekday lists, this starts with Sunday whatever the locale's first day of the
// week, so index 0 is Sunday.
std::vector<std::string> DateFormatter::weekdaySymbols() const {
    std::lock_guard lock(mutex_);
    return impl_->weekdays(icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::WIDE);
}

std::vector<std::string> DateFormatter::shortWeekdaySymbols() const {
    std::lock_guard lock(mutex_);
    return impl_->weekdays(icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::ABBREVIATED);
}

std::vector<std::string> DateFormatter::standaloneWeekdaySymbols() const {
    std::lock_guard lock(mutex_);
    return impl_->weekdays(icu::DateFormatSymbols::STANDALONE, icu::DateFormatSymbols::WIDE);
}

std::vector<std::string> DateFormatter::shortStandaloneWeekdaySymbols() const {
    std::lock_guard lock(mutex_);
    return impl_->weekdays(icu::DateFormatSymbols::STANDALONE, icu::DateFormatSymbols::ABBREVIATED);
}

// Turns a set of wanted fields into the locale's own order and punctuation: "yMMMd" gives "MMM d,
// y" for US English. The options are ignored, and any ICU failure gives an empty string.
std::string DateFormatter::dateFormatFromTemplate(const std::string& tmpl, uint64_t /*options*/,
                                                  const Locale& locale) {
    // Pattern generators are costly to make; one per locale is kept, and its
    // use guarded because ICU's generator is not safe across threads.
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<icu::DateTimePatternGenerator>> generators;
    std::lock_guard lock(mutex);
    // A new locale gets an empty entry, filled just below. If that fails the entry stays null, so
    // the next call for the locale tries again.
    auto& generator = generators[locale.localeIdentifier()];
    if (!generator) {
        UErrorCode status = U_ZERO_ERROR;
        generator.reset(
            icu::DateTimePatternGenerator::createInstance(icu_bridge::locale(locale), status));
        if (U_FAILURE(status)) {
            generator.reset();
            return {};
        }
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString best = generator->getBestPattern(icu_bridge::toUnicode(tmpl), status);
    if (U_FAILURE(status))
        return {};
    return icu_bridge::toUtf8(best);
}

// Because the map belongs to the thread, no formatter here is shared and no lock is needed to find
// one.
std::string DateFormatter::localizedStringFromDate(Date date, DateFormatterStyle dateStyle,
                                                   DateFormatterStyle timeStyle) {
    // One formatter a thread and pair of styles, made once: a formatter rebuilds its ICU form
    // by itself when the process's locale or time zone changed since it was made.
    thread_local std::map<std::pair<DateFormatterStyle, DateFormatterStyle>,
                          std::unique_ptr<DateFormatter>>
        formatters;
    auto& formatter = formatters[{dateStyle, timeStyle}];
    if (!formatter) {
        formatter = std::make_unique<DateFormatter>();
        // Both setters are called even for None, since calling them is what puts the formatter in
        // style mode. The locale and zone are left unset so that it follows the process's
        // defaults.
        formatter->setDateStyle(dateStyle);
        formatter->setTimeStyle(timeStyle);
    }
    return formatter->stringFromDate(date);
}

}  // namespace fnd
