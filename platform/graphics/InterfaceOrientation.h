#pragma once

#include <cstdint>

namespace cg {

// The orientation of the interface, with the platform's values. Pictures
// are turned by it (camera shots, rotated screens), so it lives with them.
enum class InterfaceOrientation : int64_t {
    Unknown = 0,
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeRight = 3,
    LandscapeLeft = 4,
};

}  // namespace cg
