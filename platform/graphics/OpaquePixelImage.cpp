/*
 * Allocates a bitmap, lets the caller's function fill its pixel words in place, then moves it into
 * a shared image; null comes back without a function or a bitmap.
 */
#include "platform/graphics/OpaquePixelImage.h"

#include "platform/graphics/ImageBitmap.h"

namespace cg {

std::shared_ptr<Image> imageWithOpaquePixelWords(
    int width, int height, const std::function<void(uint32_t* pixels, size_t rowLength)>& draw,
    double scale) {
    // Calling an empty std::function would throw.
    if (!draw) {
        return nullptr;
    }
    auto bitmap = Image::Bitmap::allocate(width, height);
    if (!bitmap) {
        return nullptr;
    }
    // The rows of Cairo's ARGB32 format are whole words apart.
    draw(reinterpret_cast<uint32_t*>(bitmap->data.data()), size_t(bitmap->stride) / sizeof(uint32_t));
    bitmap->opaque = true;
    return std::make_shared<Image>(std::move(bitmap), scale, ImageOrientation::Up);
}

}  // namespace cg
