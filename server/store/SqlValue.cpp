/*
 * Reads a column's value as an integer, a text or bytes, converting between kinds where it can.
 * The integer and byte readers throw SqlError for what they cannot convert; the text reader always
 * answers.
 */
#include "server/store/SqlValue.h"

#include <charconv>
#include <cmath>

namespace orvc {

std::int64_t sqlInt(const SqlValue& value) {
    if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        return *integer;
    }
    if (const auto* real = std::get_if<double>(&value)) {
        // A real passes only without a fraction: 3.0 gives 3, while 2.5 falls through to the
        // throw.
        if (std::trunc(*real) == *real) {
            return static_cast<std::int64_t>(*real);
        }
    }
    if (const auto* text = std::get_if<std::string>(&value)) {
        std::int64_t result = 0;
        const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), result);
        // The number must fill the whole text, so "12x" and an empty text are refused.
        if (error == std::errc() && end == text->data() + text->size()) {
            return result;
        }
    }
    throw SqlError("value is not an integer");
}

std::string sqlText(const SqlValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) {
        return *text;
    }
    if (const auto* blob = std::get_if<SqlBlob>(&value)) {
        return blob->bytes;
    }
    if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        return std::to_string(*integer);
    }
    if (const auto* real = std::get_if<double>(&value)) {
        return std::to_string(*real);
    }
    // A null ends here and reads the same as an empty text.
    return {};
}

std::string sqlBytes(const SqlValue& value) {
    if (const auto* blob = std::get_if<SqlBlob>(&value)) {
        return blob->bytes;
    }
    if (const auto* text = std::get_if<std::string>(&value)) {
        return *text;
    }
    throw SqlError("value is not a blob");
}

}  // namespace orvc
