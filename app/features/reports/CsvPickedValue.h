#pragma once

#include <memory>
#include <string>
#include <variant>

#include "platform/foundation/Object.h"

namespace orv {

// What a value-mapping list hands back for a tapped row: nothing (the not-used row), a text
// (the empty text for the create-new row, or a fixed choice), or the chosen record.
using CsvPickedValue = std::variant<std::monostate, std::string, fnd::ObjectPtr>;

}  // namespace orv
