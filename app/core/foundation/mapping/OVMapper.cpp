/*
 * Converts between JSON values and objects by walking a mapping's entries in order. Reading takes
 * the raw value at an entry's key path, transforms it and sets the property; writing runs the same
 * steps backwards into a dictionary. Property access goes through the runtime helper and key-value
 * coding, and nested keys through the key path functions. No state is kept between calls, so
 * everything a step needs is passed in.
 */
#include "app/core/foundation/mapping/OVMapper.h"

#include "app/core/foundation/mapping/OVKeyPathValues.h"
#include "app/core/foundation/mapping/RuntimeHelper.h"
#include "platform/foundation/KeyValueCoding.h"

namespace orv {

fnd::ObjectPtr OVMapper::objectFromRepresentation(const fnd::Value& representation,
                                                  const OVObjectMapping& mapping) {
    if (!representation.isDictionary() || mapping.objectClass() == nullptr) {
        return nullptr;
    }
    fnd::ObjectPtr object = mapping.objectClass()->makeObject();
    if (object) {
        fillObject(*object, representation, mapping);
    }
    return object;
}

fnd::Object& OVMapper::fillObject(fnd::Object& object, const fnd::Value& representation,
                                  const OVObjectMapping& mapping) {
    // Entries run in mapping order, so when two of them set the same property the later one wins.
    for (const auto& entry : mapping.propertyMappings()) {
        setProperty(*entry, object, representation);
    }
    return object;
}

std::optional<fnd::PropertyValue> OVMapper::getValueOfProperty(
    const OVPropertyMapping& propertyMapping, const fnd::Value& representation) {
    const fnd::Value* raw = valueAtKeyPath(representation, propertyMapping.keyPath());
    // Nothing at the path is kept apart from a null found there: nullopt makes setProperty leave
    // the property alone, while null goes on and may clear it.
    if (raw == nullptr) {
        return std::nullopt;
    }
    if (auto transformer = propertyMapping.transformer()) {
        return transformer->transformedValue(*raw);
    }
    return fnd::PropertyValue(*raw);
}

void OVMapper::setProperty(const OVPropertyMapping& propertyMapping, fnd::Object& object,
                           const fnd::Value& representation) {
    auto value = getValueOfProperty(propertyMapping, representation);
    if (!value) {
        return;
    }
    // A scalar has no none state, so null leaves its current value. This test must follow the
    // transformer, which can itself turn a real value such as 0 into none.
    if (value->isNone() && propertyNameIsScalar(propertyMapping.property(), object)) {
        return;
    }
    // A JSON null also counts as none, so it is swapped for an empty PropertyValue and the setter
    // sees one form of none.
    setValue(value->isNone() ? fnd::PropertyValue() : *value, object, propertyMapping.property());
}

bool OVMapper::propertyNameIsScalar(const std::string& property, const fnd::Object& object) {
    return RuntimeHelper::propertyIsScalar(property, object);
}

void OVMapper::setValue(const fnd::PropertyValue& value, fnd::Object& object,
                        const std::string& keyPath) {
    RuntimeHelper::setValue(value, keyPath, object);
}

void OVMapper::setValueOnRepresentation(fnd::Value::Dictionary& representation,
                                        const fnd::Object& object,
                                        const OVPropertyMapping& propertyMapping) {
    fnd::PropertyValue value =
        fnd::valueForKey(object, propertyMapping.property()).value_or(fnd::PropertyValue());
    auto transformer = propertyMapping.transformer();
    // The reverse runs even when the property is none, because a transformer may have a JSON form
    // for that, such as 0 for a missing date. The none check therefore has to come after it. A
    // one-way transformer is bypassed and the property's own value is written.
    if (transformer && transformer->allowsReverseTransformation()) {
        value = transformer->reverseTransformedValue(value);
    }
    // Objects that no transformer turned into JSON cannot be written.
    if (value.isNone() || !value.isValue()) {
        return;
    }
    setValue(value.value(), propertyMapping.keyPath(), representation);
}

void OVMapper::setValue(fnd::Value value, const std::string& keyPath,
                        fnd::Value::Dictionary& representation) {
    setValueAtKeyPath(representation, keyPath, std::move(value));
}

fnd::Value OVMapper::representationOfObject(const fnd::Object& object,
                                            const OVObjectMapping& mapping) {
    fnd::Value::Dictionary representation;
    // Of two entries with the same key path the later value replaces the earlier, unless the later
    // one is none: it is then not written and the earlier value stays.
    for (const auto& entry : mapping.propertyMappings()) {
        setValueOnRepresentation(representation, object, *entry);
    }
    return fnd::Value(std::move(representation));
}

fnd::Value OVMapper::representationOfCollection(const std::vector<fnd::ObjectPtr>& collection,
                                                const OVObjectMapping& mapping) {
    fnd::Value::Array representations;
    representations.reserve(collection.size());
    for (const auto& object : collection) {
        // Null pointers are skipped, so the array can be shorter than the collection and indexes
        // need not match.
        if (object) {
            representations.push_back(representationOfObject(*object, mapping));
        }
    }
    return fnd::Value(std::move(representations));
}

}  // namespace orv
