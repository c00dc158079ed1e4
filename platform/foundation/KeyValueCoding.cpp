/*
 * Reads and writes an object's properties by name, using the getters and setters its ClassInfo
 * holds. The path functions split a key path at dots, go through held objects and on into
 * dictionary values, and leave the single-key step to valueForKey and setValueForKey. Writes end
 * in setAnnounced, which wraps the setter call in will and did announcements when the key is
 * observed. Nullopt means an unknown name, while a PropertyValue of none means a known but empty
 * property.
 */
#include "platform/foundation/KeyValueCoding.h"

#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/KeyValueObserving.h"

namespace fnd {

namespace {

// Steps through nested dictionaries one component at a time: for "inner.x" the first pass looks up
// "inner" and sets start to 6, and the second finds no further dot and returns the value of "x".
std::optional<PropertyValue> valueInValue(const Value& value, std::string_view keyPath) {
    const Value* current = &value;
    size_t start = 0;
    while (true) {
        size_t dot = keyPath.find('.', start);
        std::string_view key = keyPath.substr(
            start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        const Value* next = current->find(key);
        if (next == nullptr) {
            return std::nullopt;
        }
        if (dot == std::string_view::npos) {
            return PropertyValue(*next);
        }
        current = next;
        start = dot + 1;
    }
}

// Sets through `setter`, announcing the change to the object's observers unless the setter
// announces it itself.
bool setAnnounced(Object& object, std::string_view key, const PropertyDefinition* property,
                  const PropertySetter& setter, const PropertyValue& value) {
    if (property != nullptr && property->notifiesObservers) {
        return setter(object, value);
    }
    auto* observable = dynamic_cast<KeyValueObservable*>(&object);
    if (observable == nullptr || !observable->hasObservers(key)) {
        return setter(object, value);
    }
    const std::string name(key);
    auto current = [&] {
        return property != nullptr && property->getter
                   ? property->getter(object)
                   : observable->valueForKeyForObservation(name);
    };
    // Both values are read around the setter call rather than taken from the argument, so
    // observers hear what the property really holds, even when the setter converts or refuses the
    // value.
    const PropertyValue old = current();
    observable->willChangeValueForKey(name, old);
    const bool set = setter(object, value);
    observable->didChangeValueForKey(name, old, current());
    return set;
}

}  // namespace

std::optional<PropertyValue> valueForKey(const Object& object, std::string_view key) {
    const ClassInfo* info = object.classInfo();
    const PropertyDefinition* property = info ? info->propertyNamed(key) : nullptr;
    if (property == nullptr || !property->getter) {
        return std::nullopt;
    }
    return property->getter(object);
}

std::optional<PropertyValue> valueForKeyPath(const Object& object, std::string_view keyPath) {
    size_t dot = keyPath.find('.');
    if (dot == std::string_view::npos) {
        return valueForKey(object, keyPath);
    }
    auto first = valueForKey(object, keyPath.substr(0, dot));
    if (!first || first->isNone()) {
        return first;
    }
    std::string_view rest = keyPath.substr(dot + 1);
    if (first->isObject()) {
        return valueForKeyPath(*first->object(), rest);
    }
    if (first->isValue()) {
        return valueInValue(first->value(), rest);
    }
    return std::nullopt;
}

bool setValueForKey(Object& object, std::string_view key, const PropertyValue& value) {
    const ClassInfo* info = object.classInfo();
    // An empty key must not get further, since hasObservers takes it to mean any key.
    if (info == nullptr || key.empty()) {
        return false;
    }
    if (const PropertyDefinition* property = info->propertyNamed(key)) {
        if (property->isReadOnly || !property->setter) {
            return false;
        }
        // Refused before setAnnounced, so observers hear nothing of it.
        if (value.isNone() && property->isScalarType()) {
            return false;
        }
        return setAnnounced(object, key, property, property->setter, value);
    }
    const PropertySetter* setter = info->setterNamed(setterNameForProperty(key));
    return setter != nullptr && setAnnounced(object, key, nullptr, *setter, value);
}

bool setValueForKeyPath(Object& object, std::string_view keyPath, const PropertyValue& value) {
    size_t dot = keyPath.rfind('.');
    if (dot == std::string_view::npos) {
        return setValueForKey(object, keyPath, value);
    }
    auto owner = valueForKeyPath(object, keyPath.substr(0, dot));
    // Only an object can own the last component, so an entry inside a dictionary value cannot be
    // set through a path.
    if (!owner || !owner->isObject() || owner->object() == nullptr) {
        return false;
    }
    return setValueForKey(*owner->object(), keyPath.substr(dot + 1), value);
}

}  // namespace fnd
