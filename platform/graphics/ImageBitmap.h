#pragma once

// Private to the graphics library: the pixels behind an Image and the Cairo
// views of them. Not for use outside platform/graphics.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <cairo.h>

#include "platform/graphics/Image.h"

namespace cg {

// The memory of one bitmap's pixels, shared by the bitmaps and drawing
// surfaces that show it. Large buffers come from and go back to a small
// process-wide pool of recently freed buffers (`PixelPool`), so that a
// picture redrawn at the same size reuses memory the process already holds
// instead of having the kernel map, clear and unmap fresh pages each time.
class PixelStore {
public:
    PixelStore() = default;
    // `bytes` of memory, all zero when `cleared`; what a reused buffer held
    // before is never visible through a cleared store. Empty when the memory
    // cannot be had.
    static PixelStore make(size_t bytes, bool cleared);

    uint8_t* data() { return memory_.get(); }
    const uint8_t* data() const { return memory_.get(); }
    size_t size() const { return size_; }
    bool empty() const { return !memory_; }

private:
    std::shared_ptr<uint8_t> memory_;
    size_t size_ = 0;
};

// Freed pixel buffers kept for reuse, by exact size. Small buffers are not
// kept (the allocator serves those well); the pool holds a few buffers and
// a bounded number of bytes, dropping the oldest first. Thread-safe.
class PixelPool {
public:
    // Buffers smaller than this go straight back to the allocator.
    static constexpr size_t kSmallest = size_t(64) << 10;
    static constexpr size_t kMostBuffers = 8;
    static constexpr size_t kMostBytes = size_t(96) << 20;

    // A held buffer of exactly `bytes`, taken out of the pool (contents
    // undefined); null when none is held.
    static uint8_t* take(size_t bytes);
    // Gives a buffer from `take` or malloc back: kept, or freed.
    static void give(uint8_t* memory, size_t bytes);

    // What the pool holds now (for tests and figures).
    static size_t heldBuffers();
    static size_t heldBytes();
    // Frees every held buffer.
    static void drain();
};

// Premultiplied ARGB words in native byte order, rows from the top, as
// Cairo's image surfaces keep them. Never changed once made.
struct Image::Bitmap {
    int width = 0;
    int height = 0;
    int stride = 0;
    PixelStore data;
    bool opaque = false;
    // True when every pixel is known to have alpha 0 (learnt where pictures are decoded);
    // false says nothing.
    bool clear = false;

    // A clear bitmap; none for a size that is not positive or memory that
    // cannot be had.
    static std::shared_ptr<Bitmap> allocate(int width, int height);
    // The same, with the contents left undefined, for callers that write
    // every pixel themselves.
    static std::shared_ptr<Bitmap> allocateUncleared(int width, int height);
    // A copy of what `surface` (an ARGB32 or RGB24 image surface) holds.
    static std::shared_ptr<Bitmap> fromSurface(cairo_surface_t* surface);
    // True when every pixel has alpha 255.
    bool scanOpaque() const;
    // True when every pixel has alpha 0.
    bool scanClear() const;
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
