/*
 * Wraps ICU locales as shared, canonical values and answers questions about region, calendar and
 * currency from ICU's data. The constructor parses an identifier into an Impl that copies of the
 * Locale share; calendar facts are filled into it on first use, while currency answers are looked
 * up on each call. The process-wide current locale sits behind a mutex, with a counter beside it
 * that tells callers when to ask again.
 */
#include "platform/foundation/Locale.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <optional>

#include <unicode/calendar.h>
#include <unicode/ucurr.h>
#include <unicode/uenum.h>

#include "platform/foundation/IcuBridge.h"

namespace fnd {
namespace {

// Tries the language-tag parser for hyphen-only text, so "ja-JP-u-ca-japanese" becomes
// ja_JP@calendar=japanese. Text with '_' or '@', and tags ICU rejects, go to createCanonical.
icu::Locale parseIdentifier(const std::string& identifier) {
    // A language tag ("en-US", "ja-JP-u-ca-japanese") uses hyphens only.
    if (identifier.find('-') != std::string::npos && identifier.find('_') == std::string::npos &&
        identifier.find('@') == std::string::npos) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale tagged = icu::Locale::forLanguageTag(identifier, status);
        if (U_SUCCESS(status) && !tagged.isBogus())
            return tagged;
    }
    return icu::Locale::createCanonical(identifier.c_str());
}

// The first variable that is set and not empty decides. The encoding and modifier are cut off:
// "de_DE.UTF-8" gives "de_DE", and "C.UTF-8" gives "C", which maps to en_US_POSIX.
std::string environmentIdentifier() {
    for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* value = std::getenv(variable);
        if (!value || !*value)
            continue;
        std::string text(value);
        text = text.substr(0, text.find_first_of(".@"));
        if (text == "C" || text == "POSIX")
            return "en_US_POSIX";
        return text;
    }
    return "en_US_POSIX";
}

// An empty locale means no override, so the environment's locale applies. The mutex guards locale;
// generation is atomic so that it can be read without the lock.
struct CurrentLocale {
    std::mutex mutex;
    std::optional<Locale> locale;
    std::atomic<uint64_t> generation{1};
};

CurrentLocale& currentState() {
    static CurrentLocale state;
    return state;
}

}  // namespace

// The Impl is filled while still mutable, then stored as pointer to const. An identifier ICU
// cannot parse falls back to the root locale, so impl->locale is not left bogus.
Locale::Locale(const std::string& identifier) {
    auto impl = std::make_shared<Impl>();
    impl->locale = parseIdentifier(identifier);
    if (impl->locale.isBogus())
        impl->locale = icu::Locale::getRoot();
    impl->identifier = impl->locale.getName();
    impl_ = std::move(impl);
}

Locale Locale::currentLocale() {
    // Built once, so later changes to the environment variables are not seen.
    static const Locale environment(environmentIdentifier());
    auto& state = currentState();
    std::lock_guard lock(state.mutex);
    return state.locale ? *state.locale : environment;
}

void Locale::setCurrentLocale(const Locale& locale) {
    auto& state = currentState();
    std::lock_guard lock(state.mutex);
    state.locale = locale;
    // Raised after the locale is stored and under the same lock: a reader who sees the new number
    // and then calls currentLocale gets this locale or a later one.
    ++state.generation;
}

void Locale::resetCurrentLocale() {
    auto& state = currentState();
    std::lock_guard lock(state.mutex);
    state.locale.reset();
    ++state.generation;
}

// A cache can keep this number with its data and rebuild when the two differ. Compare for
// inequality; the value itself means nothing.
uint64_t Locale::currentLocaleGeneration() {
    return currentState().generation.load();
}

std::string Locale::localeIdentifierFromComponents(const std::string& languageCode,
                                                   const std::string& countryCode) {
    if (countryCode.empty())
        return languageCode;
    return languageCode + "_" + countryCode;
}

// The reference points into the shared Impl, so copy the string when the Locale is a temporary.
const std::string& Locale::localeIdentifier() const {
    return impl_->identifier;
}

std::string Locale::languageCode() const {
    return impl_->locale.getLanguage();
}

std::string Locale::countryCode() const {
    return impl_->locale.getCountry();
}

namespace {

// Creating an ICU calendar is costly, so it is done once per Impl, and call_once makes threads
// sharing that Impl wait for the first. If ICU fails, the identifier stays "gregorian",
// firstWeekday keeps its initial value, and no retry follows.
void readCalendarFacts(const Locale::Impl& impl) {
    std::call_once(impl.calendarOnce, [&impl] {
        impl.calendarIdentifier = "gregorian";
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Calendar> calendar(
            icu::Calendar::createInstance(icu::TimeZone::getGMT()->clone(), impl.locale, status));
        if (U_FAILURE(status) || !calendar)
            return;
        // The keyword when given, else the region's preferred calendar.
        impl.calendarIdentifier = calendar->getType();
        impl.firstWeekday = int64_t(calendar->getFirstDayOfWeek(status));
    });
}

}  // namespace

std::string Locale::calendarIdentifier() const {
    readCalendarFacts(*impl_);
    return impl_->calendarIdentifier;
}

int64_t Locale::firstWeekday() const {
    readCalendarFacts(*impl_);
    return impl_->firstWeekday;
}

namespace locale_currency {

std::string nameOf(const std::string& code, const icu::Locale& locale, UCurrNameStyle style) {
    if (code.size() != 3) {
        // isoCode holds exactly three letters and a terminator, so other lengths are returned
        // before it is built.
        return code;
    }
    UChar isoCode[4] = {UChar(code[0]), UChar(code[1]), UChar(code[2]), 0};
    UErrorCode status = U_ZERO_ERROR;
    UBool isChoiceFormat = false;
    int32_t length = 0;
    const UChar* name =
        ucurr_getName(isoCode, locale.getName(), style, &isChoiceFormat, &length, &status);
    if (U_FAILURE(status) || name == nullptr || length <= 0) {
        return code;
    }
    return icu_bridge::toUtf8(icu::UnicodeString(name, length));
}

}  // namespace locale_currency

std::vector<std::string> Locale::ISOCurrencyCodes() {
    static const std::vector<std::string> codes = [] {
        std::vector<std::string> list;
        UErrorCode status = U_ZERO_ERROR;
        // UCURR_ALL takes in withdrawn currencies as well as current ones.
        UEnumeration* all = ucurr_openISOCurrencies(UCURR_ALL, &status);
        if (U_FAILURE(status) || all == nullptr) {
            return list;
        }
        int32_t length = 0;
        while (const char* code = uenum_next(all, &length, &status)) {
            if (U_FAILURE(status)) {
                break;
            }
            list.emplace_back(code, size_t(length));
        }
        uenum_close(all);
        std::sort(list.begin(), list.end());
        // unique drops only neighbouring duplicates, so it relies on the sort above.
        list.erase(std::unique(list.begin(), list.end()), list.end());
        return list;
    }();
    return codes;
}

std::vector<std::string> Locale::availableLocaleIdentifiers() {
    static const std::vector<std::string> identifiers = [] {
        std::vector<std::string> list;
        int32_t count = 0;
        const icu::Locale* locales = icu::Locale::getAvailableLocales(count);
        for (int32_t i = 0; i < count; ++i) {
            list.emplace_back(locales[i].getName());
        }
        return list;
    }();
    return identifiers;
}

std::string Locale::currencyCode() const {
    // Checked before asking ICU, so that "de" gives an empty code and not the currency of a
    // guessed region.
    if (countryCode().empty()) {
        return {};
    }
    // Three letters and the terminator.
    UChar code[4] = {};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = ucurr_forLocale(impl_->locale.getName(), code, 4, &status);
    if (U_FAILURE(status) || length != 3) {
        return {};
    }
    return icu_bridge::toUtf8(icu::UnicodeString(code, length));
}

std::string Locale::currencySymbol() const {
    const std::string code = currencyCode();
    return code.empty() ? std::string()
                        : locale_currency::nameOf(code, impl_->locale, UCURR_SYMBOL_NAME);
}

std::string Locale::displayNameForCurrencyCode(const std::string& code) const {
    return locale_currency::nameOf(code, impl_->locale, UCURR_LONG_NAME);
}

std::string Locale::displayNameForCurrencySymbol(const std::string& code) const {
    return locale_currency::nameOf(code, impl_->locale, UCURR_SYMBOL_NAME);
}

}  // namespace fnd
