/*
 * Reads decimal numbers from UTF-8 text, starting at a stored byte offset. A scan skips white
 * space, gathers sign, digits, fraction and exponent into a second string in the plain form
 * std::from_chars accepts, whatever the locale's separator, and converts that. The offset moves
 * only after a successful conversion, so a failed scan can be tried again from the same place.
 */
#include "platform/foundation/NumberScanner.h"

#include <charconv>
#include <cmath>
#include <limits>

#include <unicode/utf8.h>

#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/NumberFormatter.h"
#include "platform/foundation/UnicodeString.h"

namespace fnd {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Byte offset of the first character at or after `from` that is not white
// space or a line break.
size_t skipWhitespace(const std::string& text, size_t from) {
    static const CharacterSet skipped = CharacterSet::whitespaceAndNewlineCharacterSet();
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = int32_t(text.size());
    int32_t i = int32_t(from);
    while (i < length) {
        int32_t start = i;
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        // U8_NEXT has already moved i past the character, hence the saved start. It gives a
        // negative value for ill-formed UTF-8, which ends the skipping there.
        if (c < 0 || !skipped.characterIsMember(char32_t(c))) {
            return size_t(start);
        }
    }
    return text.size();
}

// Appends to what out already holds, so scanDouble can add digits behind a sign or an e; the
// result counts only the new digits.
size_t scanDigits(const std::string& text, size_t from, std::string& out) {
    size_t i = from;
    while (i < text.size() && isDigit(text[i])) {
        out += text[i];
        ++i;
    }
    return i - from;
}

// The power of ten of the leading non-zero digit of a number in the form
// [-]digits[.digits][e[-]digits].
int64_t decimalMagnitude(const std::string& number) {
    size_t e = number.find('e');
    std::string mantissa = number.substr(0, e);
    int64_t exponent = 0;
    if (e != std::string::npos) {
        std::string text = number.substr(e + 1);
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), exponent);
        // from_chars leaves the exponent at 0 in this case. The 32-bit limits replace it and leave
        // room in 64 bits for adding the digit counts.
        if (ec == std::errc::result_out_of_range) {
            exponent = text.starts_with('-') ? std::numeric_limits<int32_t>::min()
                                             : std::numeric_limits<int32_t>::max();
        }
        (void)end;
    }
    size_t point = mantissa.find('.');
    int64_t integerDigits = 0;
    int64_t position = 0;  // digits read so far
    int64_t firstNonZero = -1;
    for (char c : mantissa) {
        if (c == '.') {
            continue;
        }
        if (c == '-') {
            continue;
        }
        if (c != '0' && firstNonZero < 0) {
            firstNonZero = position;
        }
        ++position;
    }
    for (size_t k = 0; k < (point == std::string::npos ? mantissa.size() : point); ++k) {
        integerDigits += isDigit(mantissa[k]) ? 1 : 0;
    }
    // All digits are zero: the lowest value makes scanDouble settle on zero.
    if (firstNonZero < 0) {
        return std::numeric_limits<int32_t>::min();
    }
    // For 0.00123 the first non-zero digit is at position 3 and there is one integer digit: 1 - 3
    // - 1 = -3, as in 1.23e-3.
    return integerDigits - firstNonZero - 1 + exponent;
}

}  // namespace

NumberScanner::NumberScanner(std::string text) : text_(std::move(text)) {}

void NumberScanner::setLocaleIdentifier(std::optional<std::string> identifier) {
    locale_ = std::move(identifier);
}

std::optional<double> NumberScanner::scanDouble() {
    const std::string separator =
        locale_ ? NumberFormatter::decimalSeparatorForLocale(*locale_) : std::string(".");
    size_t i = skipWhitespace(text_, position_);

    // The number in the form from_chars reads: [-]digits[.digits][e[-]digits].
    std::string number;
    // from_chars takes no leading plus, so that sign is passed over without being copied.
    if (i < text_.size() && (text_[i] == '-' || text_[i] == '+')) {
        if (text_[i] == '-') {
            number += '-';
        }
        ++i;
    }
    size_t digits = scanDigits(text_, i, number);
    i += digits;
    // The separator may be longer than one byte, so it is matched and skipped by its size. i is at
    // most the text's size, which compare accepts.
    if (!separator.empty() && text_.compare(i, separator.size(), separator) == 0) {
        std::string fraction;
        size_t fractionDigits = scanDigits(text_, i + separator.size(), fraction);
        // A separator belongs to the number only next to a digit.
        if (digits > 0 || fractionDigits > 0) {
            number += '.';
            number += fraction;
            i += separator.size() + fractionDigits;
            digits += fractionDigits;
        }
    }
    if (digits == 0) {
        return std::nullopt;
    }
    if (i < text_.size() && (text_[i] == 'e' || text_[i] == 'E')) {
        // The exponent is read ahead with j and joins the number only if it has digits: 1e+ yields
        // 1 and the scan stops before the e.
        size_t j = i + 1;
        std::string exponent = "e";
        if (j < text_.size() && (text_[j] == '-' || text_[j] == '+')) {
            if (text_[j] == '-') {
                exponent += '-';
            }
            ++j;
        }
        size_t exponentDigits = scanDigits(text_, j, exponent);
        if (exponentDigits > 0) {
            number += exponent;
            i = j + exponentDigits;
        }
    }

    double value = 0;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // from_chars leaves the value alone when out of range: overflow and
        // underflow differ by the decimal magnitude of the number.
        bool negative = number.starts_with('-');
        // Comparing with zero is enough, as values out of a double's range lie far from 1: 1e999
        // has magnitude 999, 1e-999 has -999.
        value = decimalMagnitude(number) > 0 ? std::numeric_limits<double>::infinity() : 0.0;
        if (negative) {
            value = -value;
        }
    } else if (ec != std::errc()) {
        return std::nullopt;
    }
    (void)end;
    position_ = i;
    return value;
}

uint64_t NumberScanner::scanLocation() const {
    // position_ counts bytes, so the consumed prefix is measured anew: a no-break space is two
    // bytes but one unit.
    return UnicodeString::length(std::string_view(text_).substr(0, position_));
}

bool NumberScanner::isAtEnd() const {
    // Trailing white space counts as the end, though position_ stays in front of it.
    return skipWhitespace(text_, position_) >= text_.size();
}

}  // namespace fnd
