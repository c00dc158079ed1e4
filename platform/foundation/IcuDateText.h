#pragma once

// Internal to the foundation's date formatters: writing a date through an
// ICU date format, and reading one back only when the whole text is a date.
// Never included by a public header.

#include <optional>
#include <string>

#include <unicode/datefmt.h>

#include "platform/foundation/Date.h"
#include "platform/foundation/IcuBridge.h"

namespace fnd::icu_bridge {

// The empty text when there is no format (it could not be made).
inline std::string formatDate(const icu::DateFormat* format, Date date) {
    if (!format)
        return {};
    icu::UnicodeString text;
    format->format(toUDate(date), text);
    return toUtf8(text);
}

// No date for empty text, a text the format does not read, or one with
// anything left over after the date.
inline std::optional<Date> parseWholeDate(const icu::DateFormat* format, const std::string& text) {
    if (!format || text.empty())
        return std::nullopt;
    const icu::UnicodeString input = toUnicode(text);
    icu::ParsePosition position(0);
    const UDate parsed = format->parse(input, position);
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length())
        return std::nullopt;
    return fromUDate(parsed);
}

}  // namespace fnd::icu_bridge
