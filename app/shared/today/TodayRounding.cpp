#include "app/shared/today/TodayRounding.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <string>

namespace orv {

double TodayRounding::bankingRounding(double value, int places) {
    if (!std::isfinite(value) || value == 0) {
        return std::isfinite(value) ? 0.0 : value;
    }
    places = std::clamp(places, 0, 9);
    // The shortest decimal of |value| as digits d1...dk and an exponent: 0.d1...dk × 10^point.
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, std::fabs(value),
                                       std::chars_format::scientific);
    std::string digits;
    int exponent = 0;
    const char* cursor = text;
    for (; cursor < written.ptr && *cursor != 'e'; ++cursor) {
        if (*cursor != '.') {
            digits.push_back(*cursor);
        }
    }
    if (cursor < written.ptr) {
        ++cursor;
        if (*cursor == '+') {
            ++cursor;
        }
        std::from_chars(cursor, written.ptr, exponent);
    }
    const int point = exponent + 1;
    // Keep the digits down to the last place; the dropped ones decide, half to even.
    const int keep = point + places;
    std::string kept;
    bool roundUp = false;
    if (keep >= static_cast<int>(digits.size())) {
        kept = digits + std::string(static_cast<size_t>(keep) - digits.size(), '0');
    } else if (keep >= 0) {
        kept = digits.substr(0, static_cast<size_t>(keep));
        const char next = digits[static_cast<size_t>(keep)];
        const bool tail = digits.find_first_not_of('0', static_cast<size_t>(keep) + 1) !=
                          std::string::npos;
        const bool odd = !kept.empty() && (kept.back() - '0') % 2 == 1;
        roundUp = next > '5' || (next == '5' && (tail || odd));
    }
    if (kept.empty()) {
        kept = "0";
    }
    if (roundUp) {
        size_t at = kept.size();
        while (at > 0 && kept[at - 1] == '9') {
            kept[--at] = '0';
        }
        if (at == 0) {
            kept.insert(kept.begin(), '1');
        } else {
            ++kept[at - 1];
        }
    }
    // kept × 10^-places, read back through its decimal text so that the result is the double
    // nearest that decimal.
    std::string decimal = kept;
    if (decimal.size() <= static_cast<size_t>(places)) {
        decimal.insert(0, static_cast<size_t>(places) + 1 - decimal.size(), '0');
    }
    decimal.insert(decimal.size() - static_cast<size_t>(places), ".");
    double rounded = 0;
    std::from_chars(decimal.data(), decimal.data() + decimal.size(), rounded);
    if (rounded < DBL_EPSILON) {
        return 0.0;
    }
    return value < 0 ? -rounded : rounded;
}

}  // namespace orv
