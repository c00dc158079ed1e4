#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fnd {

// Reads decimal numbers from the front of a text, as the platform's scanner
// does: leading white space and line breaks are skipped, then an optional
// sign, digits with at most one decimal separator, and an optional exponent;
// the scan stops at the first character that cannot continue the number.
class NumberScanner {
public:
    explicit NumberScanner(std::string text);

    // With a locale the decimal separator is that locale's; without one ".".
    void setLocaleIdentifier(std::optional<std::string> identifier);
    const std::optional<std::string>& localeIdentifier() const { return locale_; }

    // The number at the scan location, advancing past it; none (and the
    // location unchanged) when no number starts there. Values beyond the
    // range of a double read as infinity with their sign.
    std::optional<double> scanDouble();

    // UTF-16 units consumed so far.
    uint64_t scanLocation() const;
    bool isAtEnd() const;

private:
    std::string text_;
    size_t position_ = 0;  // byte offset into text_
    std::optional<std::string> locale_;
};

}  // namespace fnd
