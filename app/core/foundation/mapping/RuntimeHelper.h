#pragma once

#include <optional>
#include <string>

#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/PropertyValue.h"

namespace orv {

using PropertyDefinition = fnd::PropertyDefinition;

// Property look-ups over the classes' property tables, and the rule by
// which mapped values are set on objects.
class RuntimeHelper {
public:
    // A copy of the declaration of `name` by the class or an ancestor; none
    // when nothing declares it.
    static std::optional<PropertyDefinition> getPropertyDefinition(
        const std::string& name, const fnd::ClassInfo* objectClass);
    // The same for the class the object has at run time.
    static std::optional<PropertyDefinition> getPropertyDefinition(const std::string& name,
                                                                   const fnd::Object& object);

    // The setter rule: a declared property is set unless it is read-only; an
    // undeclared one only when the object has the setter "set<Name>:".
    // Nothing happens otherwise.
    static void setValue(const fnd::PropertyValue& value, const std::string& property,
                         fnd::Object& object);

    static bool setterExistsForPropertyName(const std::string& name, const fnd::Object& object);

    // A declared property of one of the fourteen scalar type codes.
    static bool propertyIsScalar(const std::string& name, const fnd::Object& object);
};

}  // namespace orv
