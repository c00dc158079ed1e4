#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/graphics/Image.h"

namespace cg {

// A picture of `width` × `height` opaque pixels that `draw` writes straight into the picture's
// own bitmap, with no buffer between (for pictures drawn in code, such as a QR code's modules).
// `draw` is handed the first row and the distance from one row to the next, in pixels, and must
// set every pixel to a 32-bit word 0xFFRRGGBB in the machine's byte order: the top byte 0xFF,
// since the picture is taken to be opaque. None when a size is not positive. The picture has
// `scale` pixels a point and is shown upright.
std::shared_ptr<Image> imageWithOpaquePixelWords(
    int width, int height, const std::function<void(uint32_t* pixels, size_t rowLength)>& draw,
    double scale = 1);

}  // namespace cg
