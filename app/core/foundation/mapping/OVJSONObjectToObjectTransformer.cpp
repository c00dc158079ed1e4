/*
 * Converts nested JSON into mapped objects and back. Incoming text is parsed first and then takes
 * the same path as a ready dictionary or array; objects are made by OVJSONMappingProtocol. On the
 * way back, objects of other classes are dropped and the result is checked as a whole.
 */
#include "app/core/foundation/mapping/OVJSONObjectToObjectTransformer.h"

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/mapping/GeneralErrors.h"
#include "app/core/foundation/mapping/OVJSONSerialization.h"
#include "app/core/foundation/text/OVStringUtils.h"

namespace orv {

std::shared_ptr<OVJSONObjectToObjectTransformer>
OVJSONObjectToObjectTransformer::transformerForClass(const fnd::ClassInfo* objectClass) {
    return std::make_shared<OVJSONObjectToObjectTransformer>(objectClass);
}

fnd::PropertyValue OVJSONObjectToObjectTransformer::transformedValue(
    const fnd::PropertyValue& value) const {
    if (value.isNone() || !value.isValue()) {
        return {};
    }
    fnd::Value json = value.value();
    if (const std::string* text = json.string()) {
        if (OVStringUtils::isEmptyValue(*text)) {
            return {};
        }
        auto parsed = OVJSONSerialization::JSONObjectWithString(*text);
        if (!parsed) {
            OV_LOG_ERROR(GeneralErrors::descriptionOfError(parsed.error()));
            return {};
        }
        // `text` points into `json`, so it must not be used after this assignment.
        json = std::move(*parsed);
    }
    if (json.isDictionary()) {
        return OVJSONMappingProtocol::objectWithJSONObject(objectClass_, json);
    }
    if (const fnd::Value::Array* array = json.array()) {
        std::vector<fnd::ObjectPtr> objects;
        for (const fnd::Value& item : *array) {
            // Other elements are skipped: a dictionary, 5 and a dictionary give at most two
            // objects. An empty array gives an empty list, not none.
            if (!item.isDictionary()) {
                continue;
            }
            if (auto object = OVJSONMappingProtocol::objectWithJSONObject(objectClass_, item)) {
                objects.push_back(std::move(object));
            }
        }
        return fnd::PropertyValue(std::move(objects));
    }
    return {};
}

bool OVJSONObjectToObjectTransformer::isInstance(const fnd::ObjectPtr& object) const {
    // With no class set nothing matches, so a single object reverses to none and a list to an
    // empty array.
    return object && objectClass_ && object->isKindOf(objectClass_->name());
}

fnd::Value OVJSONObjectToObjectTransformer::jsonObjectOf(const fnd::ObjectPtr& object) const {
    if (!isInstance(object)) {
        return {};
    }
    const auto* mapped = dynamic_cast<const OVJSONMappingProtocol*>(object.get());
    return mapped ? mapped->jsonObject() : fnd::Value();
}

fnd::Value OVJSONObjectToObjectTransformer::jsonArrayOf(
    const std::vector<fnd::ObjectPtr>& objects) const {
    fnd::Value::Array array;
    for (const auto& object : objects) {
        fnd::Value json = jsonObjectOf(object);
        if (!json.isNull()) {
            array.push_back(std::move(json));
        }
    }
    return fnd::Value(std::move(array));
}

fnd::PropertyValue OVJSONObjectToObjectTransformer::reverseTransformedValue(
    const fnd::PropertyValue& value) const {
    fnd::Value json;
    if (value.isObject()) {
        json = jsonObjectOf(value.object());
    } else if (value.isObjects()) {
        json = jsonArrayOf(value.objects());
    }
    // `json` is still null when the value held no objects, and null fails this test. One
    // unwritable value, such as a date in any element, makes the whole list none.
    if (!OVJSONSerialization::isValidJSONObject(json)) {
        return {};
    }
    return json;
}

}  // namespace orv
