/*
 * Converts between millisecond counts and dates without keeping state: forward divides the count
 * by 1000, and reverse multiplies the date's seconds by 1000.
 */
#include "app/core/foundation/mapping/OVMillisecondsToDateTransformer.h"

#include <cmath>
#include <limits>

namespace orv {

fnd::PropertyValue OVMillisecondsToDateTransformer::transformedValue(
    const fnd::PropertyValue& value) const {
    const fnd::Value& v = value.value();
    if (!v.isNumber()) {
        return {};
    }
    int64_t milliseconds = v.integerValue();
    // The test comes after the conversion to an integer, so 0.4 has already become 0 here and
    // yields no date.
    if (milliseconds == 0) {
        return {};
    }
    return fnd::Value(fnd::Date(static_cast<double>(milliseconds) / 1000.0));
}

fnd::PropertyValue OVMillisecondsToDateTransformer::reverseTransformedValue(
    const fnd::PropertyValue& value) const {
    const fnd::Date* date = value.value().date();
    if (date == nullptr) {
        return fnd::Value::integer(0);
    }
    double milliseconds = std::trunc(date->timeIntervalSince1970() * 1000);
    // Out of range dates clamp instead of overflowing the conversion.
    constexpr double kLimit = 9.2e18;
    // The limit lies just under the int64_t maximum of about 9.223e18, which keeps the cast below
    // defined; an infinity keeps its sign, NaN becomes 0.
    if (!std::isfinite(milliseconds) || std::fabs(milliseconds) > kLimit) {
        milliseconds = std::isnan(milliseconds) ? 0 : std::copysign(kLimit, milliseconds);
    }
    return fnd::Value::integer(static_cast<int64_t>(milliseconds));
}

}  // namespace orv
