#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/PropertyValue.h"
#include "platform/foundation/Value.h"

namespace orv {

// Each key path to the object's value at it; key paths whose value is none
// (or that name nothing) are left out.
std::map<std::string, fnd::PropertyValue> dictionaryWithValuesForKeyPaths(
    const fnd::Object& object, const std::vector<std::string>& keyPaths);

// Sets the object's value at every key path of the dictionary. A null value
// stays null: it sets an object property to none (a scalar keeps its value).
void setValuesForKeyPathsWithDictionary(fnd::Object& object,
                                        const std::map<std::string, fnd::PropertyValue>& values);
void setValuesForKeyPathsWithDictionary(fnd::Object& object, const fnd::Value::Dictionary& values);

}  // namespace orv
