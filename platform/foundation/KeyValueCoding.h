#pragma once

#include <optional>
#include <string_view>

#include "platform/foundation/Object.h"
#include "platform/foundation/PropertyValue.h"

namespace fnd {

// Reading and setting properties by name through the class's property table.

// The value of the declared property `key`; nullopt when the object's class
// declares no such property.
std::optional<PropertyValue> valueForKey(const Object& object, std::string_view key);

// Follows a "."-separated key path: through related objects by their
// property tables and through dictionary values by key. Nullopt when a step
// names no property or key; none when a step meets none.
std::optional<PropertyValue> valueForKeyPath(const Object& object, std::string_view keyPath);

// Sets the property `key`: a declared property that is not read-only, or an
// undeclared name whose setter ("setKey:") the class registers. Answers false
// (and changes nothing) otherwise, and when the value does not fit the
// property, such as none for a scalar. An observable object's observers of
// `key` hear the change (will and did, with the old and new values).
bool setValueForKey(Object& object, std::string_view key, const PropertyValue& value);

// Sets the value at the last component of a key path, reached through the
// related objects of the earlier components.
bool setValueForKeyPath(Object& object, std::string_view keyPath, const PropertyValue& value);

}  // namespace fnd
