/*
 * Turns an object, or a list of objects, back into compact JSON text. The input's kind decides
 * which JSON value is built, and that value is checked before it is written. No value, or one of
 * an unexpected kind, becomes an empty dictionary and so "{}".
 */
#include "app/core/foundation/mapping/OVJSONStringToObjectTransformer.h"

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/mapping/GeneralErrors.h"
#include "app/core/foundation/mapping/OVJSONSerialization.h"

namespace orv {

std::shared_ptr<OVJSONStringToObjectTransformer>
OVJSONStringToObjectTransformer::transformerForClass(const fnd::ClassInfo* objectClass) {
    return std::make_shared<OVJSONStringToObjectTransformer>(objectClass);
}

fnd::PropertyValue OVJSONStringToObjectTransformer::reverseTransformedValue(
    const fnd::PropertyValue& value) const {
    fnd::Value json;
    if (value.isNone()) {
        json = fnd::Value(fnd::Value::Dictionary{});
    } else if (value.isObjects()) {
        json = jsonArrayOf(value.objects());
    } else if (isInstance(value.object())) {
        json = jsonObjectOf(value.object());
    } else if (value.isValue() && value.value().isDictionary()) {
        return {};  // a bare dictionary is not an object of the class
    } else {
        json = fnd::Value(fnd::Value::Dictionary{});
    }
    // Content that is not JSON gives an empty property value, whereas a failure in writing is
    // logged and gives "{}".
    if (!OVJSONSerialization::isValidJSONObject(json)) {
        return {};
    }
    auto text = OVJSONSerialization::stringWithJSONObject(json);
    if (!text) {
        OV_LOG_ERROR(GeneralErrors::descriptionOfError(text.error()));
        return fnd::Value("{}");
    }
    return fnd::Value(*text);
}

}  // namespace orv
