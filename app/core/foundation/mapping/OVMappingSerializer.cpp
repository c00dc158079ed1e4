/*
 * Turns objects into dictionaries by a mapping, the counterpart of the deserializer.
 * serializeObject starts an empty dictionary and lets writeAttribute and writeRelationship add to
 * it in place; relationships recurse through serializeObject or serializeCollection with their
 * nested mapping. The includeNulls_ flag decides whether a missing value leaves its key out or
 * writes null, at every depth.
 */
#include "app/core/foundation/mapping/OVMappingSerializer.h"

#include "app/core/foundation/mapping/OVKeyPathValues.h"
#include "platform/foundation/KeyValueCoding.h"

namespace orv {

fnd::Value::Dictionary OVMappingSerializer::serializeObject(const fnd::Object& object,
                                                            const OVMapping& mapping) const {
    fnd::Value::Dictionary representation;
    for (const auto& [property, attribute] : mapping.attributeMap()) {
        writeAttribute(representation, object, *attribute);
    }
    // Runs after the attributes, so entries merged from a relationship without key path replace
    // attribute entries of the same key.
    for (const auto& [property, relationship] : mapping.relationshipMap()) {
        writeRelationship(representation, object, *relationship);
    }
    return representation;
}

fnd::Value::Array OVMappingSerializer::serializeCollection(
    const std::vector<fnd::ObjectPtr>& collection, const OVMapping& mapping) const {
    fnd::Value::Array representations;
    representations.reserve(collection.size());
    for (const auto& object : collection) {
        // Null pointers are left out, so the array can be shorter than the collection.
        if (object) {
            representations.emplace_back(serializeObject(*object, mapping));
        }
    }
    return representations;
}

void OVMappingSerializer::writeAttribute(fnd::Value::Dictionary& representation,
                                         const fnd::Object& object,
                                         const OVMappingAttribute& attribute) const {
    // An attribute without key path only reads the whole row; it writes nothing.
    if (!attribute.keyPath()) {
        return;
    }
    // A property that cannot be read counts as none. The reverse block runs even then, so it can
    // supply a value for a missing one.
    fnd::PropertyValue value = attribute.reverseMapValue(
        fnd::valueForKey(object, attribute.property()).value_or(fnd::PropertyValue()), object);
    // Objects that no reverse block turned into a plain value count as missing.
    if (value.isNone() || !value.isValue()) {
        if (includeNulls_) {
            setValueAtKeyPath(representation, *attribute.keyPath(), fnd::Value());
        }
        return;
    }
    // Key paths with a common start share a dictionary: "info.title" and "info.version" both end
    // up under "info".
    setValueAtKeyPath(representation, *attribute.keyPath(), value.value());
}

void OVMappingSerializer::writeRelationship(fnd::Value::Dictionary& representation,
                                            const fnd::Object& object,
                                            const OVMappingRelationship& relationship) const {
    fnd::PropertyValue value =
        fnd::valueForKey(object, relationship.property()).value_or(fnd::PropertyValue());
    if (value.isNone() && !includeNulls_) {
        return;
    }
    // Starts as null and stays so when there is no nested mapping or the value's kind does not
    // match isToMany. With a key path, that null is written whatever includeNulls_ says.
    fnd::Value written;
    if (!value.isNone() && relationship.mapping()) {
        if (relationship.isToMany() && value.isObjects()) {
            written = serializeCollection(value.objects(), *relationship.mapping());
        } else if (!relationship.isToMany() && value.isObject()) {
            written = serializeObject(*value.object(), *relationship.mapping());
        }
    }
    const auto& keyPath = relationship.keyPath();
    // An empty key path is treated like an absent one.
    if (keyPath && !keyPath->empty()) {
        setValueAtKeyPath(representation, *keyPath, std::move(written));
        return;
    }
    // Without key path a to-one object's entries join the parent's; null and
    // collections have nothing to merge and write nothing.
    if (const fnd::Value::Dictionary* entries = written.dictionary()) {
        for (const auto& [key, item] : *entries) {
            // Assignment replaces an entry already stored under the same key.
            representation[key] = item;
        }
    }
}

}  // namespace orv
