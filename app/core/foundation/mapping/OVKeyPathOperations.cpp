/*
 * Copies property values out of an object into a map named by key path, and writes such a map
 * back.
 */
#include "app/core/foundation/mapping/OVKeyPathOperations.h"

#include "platform/foundation/KeyValueCoding.h"

namespace orv {

std::map<std::string, fnd::PropertyValue> dictionaryWithValuesForKeyPaths(
    const fnd::Object& object, const std::vector<std::string>& keyPaths) {
    std::map<std::string, fnd::PropertyValue> values;
    for (const std::string& keyPath : keyPaths) {
        auto value = fnd::valueForKeyPath(object, keyPath);
        // Paths without a value are left out, so writing the result to another object leaves those
        // properties untouched.
        if (value && !value->isNone()) {
            values[keyPath] = std::move(*value);
        }
    }
    return values;
}

void setValuesForKeyPathsWithDictionary(fnd::Object& object,
                                        const std::map<std::string, fnd::PropertyValue>& values) {
    // A std::map runs in key order, so "a" is set before "a.b".
    for (const auto& [keyPath, value] : values) {
        fnd::setValueForKeyPath(object, keyPath, value);
    }
}

void setValuesForKeyPathsWithDictionary(fnd::Object& object, const fnd::Value::Dictionary& values) {
    for (const auto& [keyPath, value] : values) {
        fnd::setValueForKeyPath(object, keyPath, value);
    }
}

}  // namespace orv
