#pragma once

#include <optional>
#include <string_view>

#include "platform/foundation/Value.h"

namespace fnd {

// JSON text read into the platform's values: objects as dictionaries, arrays, strings,
// booleans and null; whole numbers as 64-bit integers (unsigned only past the signed range),
// others as doubles. None when the text is no JSON.
std::optional<Value> valueFromJSONText(std::string_view text);

}  // namespace fnd
