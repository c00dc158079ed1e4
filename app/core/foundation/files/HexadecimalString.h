#pragma once

#include <string>

#include "platform/foundation/Data.h"

namespace orv {

// Every byte as two lower-case hexadecimal digits, in order ("" for no bytes).
std::string hexadecimalString(const fnd::Data& data);

}  // namespace orv
