/*
 * Builds objects from JSON dictionaries and turns them back, using the mapping each class supplies
 * and leaving the field work to OVMapper.
 */
#include "app/core/foundation/mapping/OVJSONMappingProtocol.h"

#include "app/core/foundation/mapping/OVMapper.h"

namespace orv {

fnd::Value OVJSONMappingProtocol::jsonObject() const {
    // A cast across to the other base class; an instance without it gives an empty dictionary.
    const auto* object = dynamic_cast<const fnd::Object*>(this);
    if (object == nullptr) {
        return fnd::Value(fnd::Value::Dictionary{});
    }
    return OVMapper::representationOfObject(*object, jsonObjectMapping());
}

fnd::ObjectPtr OVJSONMappingProtocol::objectWithJSONObject(const fnd::ClassInfo* objectClass,
                                                           const fnd::Value& representation) {
    if (objectClass == nullptr || !representation.isDictionary()) {
        return nullptr;
    }
    fnd::ObjectPtr object = objectClass->makeObject();
    // The mapping is asked of an instance, so the object is made before its class is known to be
    // mapped.
    auto mapped = std::dynamic_pointer_cast<OVJSONMappingProtocol>(object);
    if (!mapped) {
        return nullptr;
    }
    OVMapper::fillObject(*object, representation, mapped->jsonObjectMapping());
    mapped->readExtraJSONKeys(representation);
    return object;
}

}  // namespace orv
