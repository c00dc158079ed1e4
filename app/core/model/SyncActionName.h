#pragma once

#include <cstdint>
#include <string>

namespace orv {

// A journal entry's action (Sync::kActionAdd …) as log lines name it: 1 "ADD", 2 "EDIT",
// 3 "DELETE", anything else "NONE". The cloud engine and device-to-device sync both use it.
std::string syncActionName(uint64_t action);

}  // namespace orv
