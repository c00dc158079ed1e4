#pragma once

#include <cstdint>

namespace orv {

// The platform's keyboard and return-key numbers the account screens set on their fields.
struct OVAccountKeyboardTraits {
    static constexpr int64_t kKeyboardTypeDefault = 0;
    static constexpr int64_t kKeyboardTypeNumberPad = 4;
    static constexpr int64_t kReturnKeyContinue = 11;
};

}  // namespace orv
