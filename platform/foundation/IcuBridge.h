#pragma once

// Internal to the foundation's calendar and formatter sources: the ICU
// objects behind TimeZone and Locale, and text conversions. Never included by
// a public header.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include "platform/foundation/Date.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/TimeZone.h"

namespace fnd {

struct TimeZone::Impl {
    std::string name;
    std::unique_ptr<const icu::TimeZone> zone;  // const use only: safe across threads
};

struct Locale::Impl {
    std::string identifier;
    icu::Locale locale;
    // Asked of an ICU calendar once, on first use.
    mutable std::once_flag calendarOnce;
    mutable std::string calendarIdentifier;
    mutable int64_t firstWeekday = 1;
};

namespace icu_bridge {

inline const icu::TimeZone& zone(const TimeZone& timeZone) {
    return *timeZone.impl().zone;
}
inline const icu::Locale& locale(const Locale& locale) {
    return locale.impl().locale;
}

inline icu::UnicodeString toUnicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
}

inline std::string toUtf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// The ICU locale for an identifier; the empty identifier is the root locale.
inline icu::Locale localeNamed(const std::string& identifier) {
    return identifier.empty() ? icu::Locale::getRoot() : icu::Locale(identifier.c_str());
}

// ICU counts milliseconds.
inline UDate toUDate(Date date) {
    return date.timeIntervalSince1970() * 1000.0;
}
inline Date fromUDate(UDate date) {
    return Date(date / 1000.0);
}

}  // namespace icu_bridge
}  // namespace fnd
