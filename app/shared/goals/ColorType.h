#pragma once

#include <cstdint>

namespace orv {

// Colour roles of goal rows and snapshots. The application turns 0 to 4 into theme colours;
// 5 to 7 are drawn by the widgets only. Snapshots with any other value are unreadable.
enum class ColorType : int64_t {
    tint = 0,
    plain = 1,
    positive = 2,
    negative = 3,
    neutral = 4,
    positiveFill = 5,
    negativeFill = 6,
    overlay = 7,
};

}  // namespace orv
