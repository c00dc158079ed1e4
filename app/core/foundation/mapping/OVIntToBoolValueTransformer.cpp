/*
 * Maps JSON numbers to booleans and back to 32-bit integers, checking the type first in both
 * directions.
 */
#include "app/core/foundation/mapping/OVIntToBoolValueTransformer.h"

namespace orv {

fnd::PropertyValue OVIntToBoolValueTransformer::transformedValue(
    const fnd::PropertyValue& value) const {
    const fnd::Value& v = value.value();
    if (!v.isNumber()) {
        return {};
    }
    // Reals are compared as doubles, so 0.5 gives true without being turned into an integer first.
    return fnd::Value(v.isReal() ? v.doubleValue() != 0 : v.integerValue() != 0);
}

fnd::PropertyValue OVIntToBoolValueTransformer::reverseTransformedValue(
    const fnd::PropertyValue& value) const {
    const fnd::Value& v = value.value();
    if (!v.isNumber()) {
        return {};
    }
    return fnd::Value::integer(static_cast<int32_t>(v.integerValue()), fnd::Value::IntWidth::W32);
}

}  // namespace orv
