#pragma once

#include <string_view>

#include "platform/foundation/Value.h"

namespace orv {

// Key paths into JSON-like dictionaries: keys joined by ".", one key per
// level of nested dictionaries. Both mappings read and write through these.

// The value at the key path, or null when a step is missing or not a dictionary.
const fnd::Value* valueAtKeyPath(const fnd::Value& representation, std::string_view keyPath);

// Stores the value at the key path, making an empty dictionary under each
// missing intermediate key. An intermediate value that is not a dictionary is
// replaced by one.
void setValueAtKeyPath(fnd::Value::Dictionary& representation, std::string_view keyPath,
                       fnd::Value value);

}  // namespace orv
