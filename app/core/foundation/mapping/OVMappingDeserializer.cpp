/*
 * Fills objects from representations by walking a mapping's attributes and then its relationships.
 * objectFromRepresentation makes the instance and hands it to fillObject; relationships come back
 * to objectFromRepresentation or collectionFromRepresentation with their nested mapping, so nested
 * values become nested objects. The delegate is told before and after each object and collection,
 * which makes the calls for related objects fall between those of their parent.
 */
#include "app/core/foundation/mapping/OVMappingDeserializer.h"

#include <algorithm>
#include <set>

#include "app/core/foundation/mapping/OVKeyPathValues.h"
#include "app/core/foundation/mapping/RuntimeHelper.h"
#include "platform/foundation/KeyValueCoding.h"

namespace orv {

fnd::ObjectPtr OVMappingDeserializer::objectFromRepresentation(const fnd::Value& representation,
                                                               const OVMapping& mapping) {
    // Without a class, or when the class makes no instance, the result is null and the delegate
    // hears nothing about this object.
    fnd::ObjectPtr object = mapping.objectClass() ? mapping.objectClass()->makeObject() : nullptr;
    if (!object) {
        return nullptr;
    }
    return fillObject(object, representation, mapping);
}

// Returns the very reference it was given, so the result is valid only as long as the caller's
// pointer. Existing objects can be passed to update them in place; a null one comes back untouched
// and unreported.
const fnd::ObjectPtr& OVMappingDeserializer::fillObject(const fnd::ObjectPtr& object,
                                                        const fnd::Value& representation,
                                                        const OVMapping& mapping) {
    if (!object) {
        return object;
    }
    // Locked once for the whole call: the delegate stays alive until the end, and the one that
    // heard the start also hears the finish.
    auto delegate = delegate_.lock();
    if (delegate) {
        delegate->willMapObjectFromRepresentation(*this, representation, mapping);
    }
    applyAttributesToObject(*object, representation, mapping);
    applyRelationshipsToObject(*object, representation, mapping);
    if (delegate) {
        delegate->didMapObject(*this, object, representation, mapping);
    }
    return object;
}

std::vector<fnd::ObjectPtr> OVMappingDeserializer::collectionFromRepresentation(
    const fnd::Value& representation, const OVMapping& mapping) {
    auto delegate = delegate_.lock();
    if (delegate) {
        delegate->willMapCollectionFromRepresentation(*this, representation, mapping);
    }
    std::vector<fnd::ObjectPtr> objects;
    // Anything but an array yields an empty list, and the delegate still gets both calls.
    if (const fnd::Value::Array* items = representation.array()) {
        objects.reserve(items->size());
        // Each element's temporaries end with its iteration.
        for (const fnd::Value& item : *items) {
            // Whether an object results depends on the mapping's class, not on the item. Elements
            // without an object are dropped, so the list can be shorter than the array.
            if (auto object = objectFromRepresentation(item, mapping)) {
                objects.push_back(std::move(object));
            }
        }
    }
    if (delegate) {
        delegate->didMapCollection(*this, objects, representation, mapping);
    }
    return objects;
}

void OVMappingDeserializer::applyAttributesToObject(fnd::Object& object,
                                                    const fnd::Value& representation,
                                                    const OVMapping& mapping) {
    for (const auto& [property, attribute] : mapping.attributeMap()) {
        // A null pointer means the key is absent, whereas a pointer to a null value means it is
        // present and null. The cases are handled differently below.
        const fnd::Value* raw = attribute->keyPath()
                                    ? valueAtKeyPath(representation, *attribute->keyPath())
                                    : &representation;
        if (raw == nullptr) {
            // Skipped before the map block runs, so a block cannot supply a default for an absent
            // key.
            continue;
        }
        // A null column does reach the block, which may turn it into a value; equally, a block may
        // answer none for a column that has one.
        fnd::PropertyValue value = attribute->mapValue(*raw, representation);
        if (value.isNone()) {
            // A scalar property cannot hold none. With null in both columns, an int64_t version of
            // 4 stays 4 while an optional title becomes empty.
            if (!RuntimeHelper::propertyIsScalar(property, object)) {
                fnd::setValueForKey(object, property, fnd::PropertyValue());
            }
            continue;
        }
        fnd::setValueForKey(object, property, value);
    }
}

void OVMappingDeserializer::applyRelationshipsToObject(fnd::Object& object,
                                                       const fnd::Value& representation,
                                                       const OVMapping& mapping) {
    for (const auto& [property, relationship] : mapping.relationshipMap()) {
        const fnd::Value* related = relationship->keyPath()
                                        ? valueAtKeyPath(representation, *relationship->keyPath())
                                        : &representation;
        if (related == nullptr) {
            continue;
        }
        // Null clears the property, for to-many relationships too. So does a relationship without
        // a nested mapping, since nothing could read the value.
        if (related->isNull() || !relationship->mapping()) {
            fnd::setValueForKey(object, property, fnd::PropertyValue());
            continue;
        }
        if (!relationship->isToMany()) {
            // Stores a newly made object; the one the property held before is replaced, not
            // updated.
            fnd::setValueForKey(object, property,
                                objectFromRepresentation(*related, *relationship->mapping()));
            continue;
        }
        // A value that is not an array gives an empty list here, which then replaces the
        // property's old contents.
        std::vector<fnd::ObjectPtr> objects =
            collectionFromRepresentation(*related, *relationship->mapping());
        const fnd::ClassInfo* info = object.classInfo();
        fnd::setValueForKey(object, property,
                            mapping_propertyRepresentation(
                                objects, info ? info->propertyNamed(property) : nullptr));
    }
}

fnd::PropertyValue mapping_propertyRepresentation(const std::vector<fnd::ObjectPtr>& objects,
                                                  const fnd::PropertyDefinition* property) {
    static const std::set<std::string, std::less<>> kSetKinds = {"Set", "MutableSet", "OrderedSet",
                                                                 "MutableOrderedSet"};
    // The check uses the property's declared class name, because the list of objects alone does
    // not tell a set from an array.
    if (property == nullptr || kSetKinds.count(property->declaredClassName()) == 0) {
        return fnd::PropertyValue(objects);
    }
    std::vector<fnd::ObjectPtr> unique;
    for (const auto& object : objects) {
        // Compares pointers, not contents: the list [t, t] becomes [t], while two objects with
        // equal fields both stay. The linear search keeps first-seen order, at a cost that grows
        // with the square of the count.
        if (std::find(unique.begin(), unique.end(), object) == unique.end()) {
            unique.push_back(object);
        }
    }
    return fnd::PropertyValue(std::move(unique));
}

}  // namespace orv
