/*
 * Answers questions about an object's properties from the class information it carries at run
 * time, and passes writes on to key-value coding. Look-ups accept a missing class and treat it as
 * one that declares nothing.
 */
#include "app/core/foundation/mapping/RuntimeHelper.h"

#include "platform/foundation/KeyValueCoding.h"

namespace orv {

std::optional<PropertyDefinition> RuntimeHelper::getPropertyDefinition(
    const std::string& name, const fnd::ClassInfo* objectClass) {
    const PropertyDefinition* d = objectClass ? objectClass->propertyNamed(name) : nullptr;
    if (d == nullptr) {
        return std::nullopt;
    }
    // Copied out of the class's table, so the caller's definition stands apart from it.
    return *d;
}

std::optional<PropertyDefinition> RuntimeHelper::getPropertyDefinition(const std::string& name,
                                                                       const fnd::Object& object) {
    return getPropertyDefinition(name, object.classInfo());
}

// The outcome is dropped: a caller is not told when a read-only or unknown property left the
// object unchanged.
void RuntimeHelper::setValue(const fnd::PropertyValue& value, const std::string& property,
                             fnd::Object& object) {
    // Key-value setting applies exactly this rule: declared and writable, or
    // undeclared with a registered setter.
    (void)fnd::setValueForKey(object, property, value);
}

bool RuntimeHelper::setterExistsForPropertyName(const std::string& name,
                                                const fnd::Object& object) {
    const fnd::ClassInfo* info = object.classInfo();
    // The look-up uses the conventional name, "legacy" giving "setLegacy:", so a property declared
    // with a custom setter name is not found here although setValue can still write it.
    return info != nullptr && info->setterNamed(fnd::setterNameForProperty(name)) != nullptr;
}

bool RuntimeHelper::propertyIsScalar(const std::string& name, const fnd::Object& object) {
    const fnd::ClassInfo* info = object.classInfo();
    const PropertyDefinition* d = info ? info->propertyNamed(name) : nullptr;
    // An undeclared property counts as not scalar, even when a setter for it exists.
    return d != nullptr && d->isScalarType();
}

}  // namespace orv
