#pragma once

#include <string>

namespace fnd {

// A new random (version 4) UUID in upper-case text,
// e.g. "3F2504E0-4F89-41D3-9A0C-0305E82C3301".
std::string makeUUIDString();

// True when `text` is a UUID text in either letter case.
bool isUUIDString(const std::string& text);

}  // namespace fnd
