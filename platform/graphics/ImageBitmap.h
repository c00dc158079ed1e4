#pragma once

// Private to the graphics library: the pixels behind an Image and the Cairo
// views of them. Not for use outside platform/graphics.

#include <cstdint>
#include <memory>
#include <vector>

#include <cairo.h>

#include "platform/graphics/Image.h"

namespace cg {

// Premultiplied ARGB words in native byte order, rows from the top, as
// Cairo's image surfaces keep them. Never changed once made.
struct Image::Bitmap {
    int width = 0;
    int height = 0;
    int stride = 0;
    std::vector<uint8_t> data;
    bool opaque = false;

    static std::shared_ptr<Bitmap> allocate(int width, int height);
    // A copy of what `surface` (an ARGB32 or RGB24 image surface) holds.
    static std::shared_ptr<Bitmap> fromSurface(cairo_surface_t* surface);
    // True when every pixel has alpha 255.
    bool scanOpaque() const;
};

namespace bitmaps {

// Deletes a Cairo surface when it goes out of scope.
struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using SurfaceHandle = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// A Cairo image surface that reads the bitmap's pixels in place; each call
// gives a fresh surface, so threads never share one.
SurfaceHandle surfaceFor(const std::shared_ptr<const Image::Bitmap>& bitmap);

// The size of the picture as shown, in pixels.
int orientedPixelWidth(const Image& image);
int orientedPixelHeight(const Image& image);
// Maps bitmap pixels to the picture as shown (pixels, origin top left,
// y down) for the image's orientation.
cairo_matrix_t orientationMatrix(const Image& image);
// The bitmap with the orientation applied (the bitmap itself when upright).
std::shared_ptr<const Image::Bitmap> uprightBitmap(const Image& image);

}  // namespace bitmaps

}  // namespace cg
