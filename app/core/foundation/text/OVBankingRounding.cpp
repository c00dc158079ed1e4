#include "app/core/foundation/text/OVBankingRounding.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <string>

namespace orv {
namespace banking_rounding_digits {

// The digits and decimal exponent of the shortest text that reads back as `a` (a finite,
// positive double): a = 0.d1d2...dk × 10^(exponent + 1).
struct ShortestDecimal {
    std::string digits;
    int exponent = 0;
};

ShortestDecimal shortestDecimal(double a) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, a, std::chars_format::scientific);
    ShortestDecimal decimal;
    const char* p = text;
    for (; p < result.ptr && *p != 'e'; ++p) {
        if (*p != '.') {
            decimal.digits += *p;
        }
    }
    if (p < result.ptr) {
        std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), result.ptr, decimal.exponent);
    }
    return decimal;
}

// Adds one to a text of decimal digits.
void incrementDigits(std::string& digits) {
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return;
        }
        *it = '0';
    }
    digits.insert(digits.begin(), '1');
}

// The digits of `a` (finite, positive) × 10^places, rounded half to even on its shortest
// decimal: the rounded value is that integer × 10^-places.
std::string roundedScaledDigits(double a, int places) {
    const ShortestDecimal decimal = shortestDecimal(a);
    const int kept = decimal.exponent + 1 + places;
    if (kept >= int(decimal.digits.size())) {
        // Nothing to drop: pad to the scale.
        return decimal.digits + std::string(size_t(kept) - decimal.digits.size(), '0');
    }
    if (kept < 0) {
        return "0";
    }
    std::string integer = decimal.digits.substr(0, size_t(kept));
    const char first = decimal.digits[size_t(kept)];
    const bool restNonZero =
        decimal.digits.find_first_not_of('0', size_t(kept) + 1) != std::string::npos;
    const bool keptIsOdd = !integer.empty() && (integer.back() - '0') % 2 == 1;
    const bool up = first > '5' || (first == '5' && (restNonZero || keptIsOdd));
    if (integer.empty()) {
        integer = "0";
    }
    if (up) {
        incrementDigits(integer);
    }
    return integer;
}

// Scaled digits with `places` decimals as plain text without trailing zeros.
std::string plainDecimal(std::string digits, int places, bool negative) {
    if (digits.size() <= size_t(places)) {
        digits.insert(0, size_t(places) + 1 - digits.size(), '0');
    }
    std::string text = digits.substr(0, digits.size() - size_t(places));
    std::string fraction = digits.substr(digits.size() - size_t(places));
    fraction.erase(fraction.find_last_not_of('0') + 1);
    const size_t first = text.find_first_not_of('0');
    text = first == std::string::npos ? "0" : text.substr(first);
    if (!fraction.empty()) {
        text += "." + fraction;
    }
    if (negative && text != "0") {
        text.insert(0, "-");
    }
    return text;
}

}  // namespace banking_rounding_digits

using banking_rounding_digits::plainDecimal;
using banking_rounding_digits::roundedScaledDigits;

std::string OVBankingRounding::decimalText(double x, int places) {
    if (!std::isfinite(x)) {
        return {};
    }
    if (x == 0) {
        return "0";
    }
    places = std::clamp(places, 0, 17);
    return plainDecimal(roundedScaledDigits(std::fabs(x), places), places, x < 0);
}

double OVBankingRounding::round(double x, int maxDecimalPlaces) {
    if (!std::isfinite(x)) {
        return x;
    }
    const std::string text = decimalText(x, std::clamp(maxDecimalPlaces, 0, 9));
    double rounded = 0;
    std::from_chars(text.data(), text.data() + text.size(), rounded);
    return std::fabs(rounded) < DBL_EPSILON ? 0.0 : rounded;
}

}  // namespace orv
