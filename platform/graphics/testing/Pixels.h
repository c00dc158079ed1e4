#pragma once

#include "platform/graphics/Image.h"

namespace cg::testing {

// Plain opaque pixels (straight RGBA) and the clear one, for building and
// reading small bitmaps in tests.
inline constexpr Pixel kClear{0, 0, 0, 0};
inline constexpr Pixel kRed{255, 0, 0, 255};
inline constexpr Pixel kGreen{0, 255, 0, 255};
inline constexpr Pixel kBlue{0, 0, 255, 255};
inline constexpr Pixel kWhite{255, 255, 255, 255};

}  // namespace cg::testing
