#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/core/foundation/mapping/OVObjectMapping.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/PropertyValue.h"
#include "platform/foundation/Value.h"

namespace orv {

// Reads objects from JSON dictionaries and writes them into new ones by an
// OVObjectMapping. Stateless; every operation is reentrant.
//
// Reading skips a key that is missing; JSON null (or a transformer's none)
// sets an object property to none and leaves a scalar one unchanged. Writing
// leaves out a property whose value is none. Only the transformers convert.
class OVMapper {
public:
    // A new instance of the mapping's class, filled; none when the
    // representation is not a dictionary or the class cannot be made.
    static fnd::ObjectPtr objectFromRepresentation(const fnd::Value& representation,
                                                   const OVObjectMapping& mapping);
    static fnd::Object& fillObject(fnd::Object& object, const fnd::Value& representation,
                                   const OVObjectMapping& mapping);
    // A dictionary.
    static fnd::Value representationOfObject(const fnd::Object& object,
                                             const OVObjectMapping& mapping);
    // An array of dictionaries, in the collection's order.
    static fnd::Value representationOfCollection(const std::vector<fnd::ObjectPtr>& collection,
                                                 const OVObjectMapping& mapping);

    // The steps.
    static void setProperty(const OVPropertyMapping& propertyMapping, fnd::Object& object,
                            const fnd::Value& representation);
    // The entry's value read from the representation and transformed; nullopt
    // when the representation holds nothing at the key path.
    static std::optional<fnd::PropertyValue> getValueOfProperty(
        const OVPropertyMapping& propertyMapping, const fnd::Value& representation);
    static bool propertyNameIsScalar(const std::string& property, const fnd::Object& object);
    static void setValue(const fnd::PropertyValue& value, fnd::Object& object,
                         const std::string& keyPath);
    static void setValueOnRepresentation(fnd::Value::Dictionary& representation,
                                         const fnd::Object& object,
                                         const OVPropertyMapping& propertyMapping);
    static void setValue(fnd::Value value, const std::string& keyPath,
                         fnd::Value::Dictionary& representation);
};

}  // namespace orv
