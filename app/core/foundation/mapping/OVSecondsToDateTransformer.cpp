/*
 * Converts between seconds and dates as doubles, so fractions survive: 1.5 becomes a date 1.5
 * seconds after 1970. Zero gives no date, and no date reverses to zero.
 */
#include "app/core/foundation/mapping/OVSecondsToDateTransformer.h"

namespace orv {

fnd::PropertyValue OVSecondsToDateTransformer::transformedValue(
    const fnd::PropertyValue& value) const {
    const fnd::Value& v = value.value();
    if (!v.isNumber() || v.doubleValue() == 0) {
        return {};
    }
    return fnd::Value(fnd::Date(v.doubleValue()));
}

fnd::PropertyValue OVSecondsToDateTransformer::reverseTransformedValue(
    const fnd::PropertyValue& value) const {
    const fnd::Date* date = value.value().date();
    return fnd::Value(date ? date->timeIntervalSince1970() : 0.0);
}

}  // namespace orv
