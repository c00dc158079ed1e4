/*
 * Holds pictures as shared, premultiplied 32-bit bitmaps and makes them from raw pixels, encoded
 * data, files and registered names. Pixel memory is sought first in a process-wide pool and handed
 * back to it when the last reference goes. An image pairs a bitmap with a scale and an
 * orientation; turning is left to a matrix, or baked into a new bitmap before encoding. Methods
 * that vary an image change a copy. The pool and the named-image registry each have a mutex, and
 * file reading and decoding happen outside the registry's.
 */
#include "platform/graphics/Image.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/foundation/FileManager.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/ImageBitmap.h"
#include "platform/graphics/ImageCodecs.h"
#include "platform/graphics/ImageContext.h"

namespace cg {

// ---------------------------------------------------------------- pixel memory

namespace {

// A block nobody is using, with the size it was handed back under; take() matches on that size
// exactly.
struct HeldBuffer {
    uint8_t* memory;
    size_t bytes;
};

// The mutex guards both other fields, and bytes must stay the sum of the sizes in held, so each
// change to the list adjusts it too.
struct PoolState {
    std::mutex mutex;
    std::vector<HeldBuffer> held;  // the most recently given back last
    size_t bytes = 0;
};

PoolState& pool() {
    // Never destroyed: buffers may be given back while the program ends.
    static PoolState* state = new PoolState();
    return *state;
}

}  // namespace

// Hands over a held buffer of exactly this size, or null when there is none and the caller must
// allocate. The buffer still contains its former pixels, and the pool forgets it, so the caller
// now owns it.
uint8_t* PixelPool::take(size_t bytes) {
    if (bytes >= kSmallest) {
        PoolState& state = pool();
        std::lock_guard lock(state.mutex);
        // Searching from the back finds the buffer given back most recently.
        for (size_t i = state.held.size(); i-- > 0;) {
            if (state.held[i].bytes == bytes) {
                uint8_t* memory = state.held[i].memory;
                state.held.erase(state.held.begin() + std::ptrdiff_t(i));
                state.bytes -= bytes;
                return memory;
            }
        }
    }
    return nullptr;
}

// Takes ownership of the memory, which must come from malloc or calloc because it may end in
// free().
void PixelPool::give(uint8_t* memory, size_t bytes) {
    if (!memory) {
        return;
    }
    // take() never looks for sizes below kSmallest, so holding them would be useless. One above
    // kMostBytes would push out every other buffer and then itself.
    if (bytes < kSmallest || bytes > kMostBytes) {
        std::free(memory);
        return;
    }
    // Evicted buffers are gathered under the lock but freed after it, so other threads do not wait
    // for free().
    std::vector<uint8_t*> dropped;
    {
        PoolState& state = pool();
        std::lock_guard lock(state.mutex);
        state.held.push_back({memory, bytes});
        state.bytes += bytes;
        // The front of the list is the oldest, so the longest-held buffers go first until both
        // limits are met.
        while (state.held.size() > kMostBuffers || state.bytes > kMostBytes) {
            dropped.push_back(state.held.front().memory);
            state.bytes -= state.held.front().bytes;
            state.held.erase(state.held.begin());
        }
    }
    for (uint8_t* old : dropped) {
        std::free(old);
    }
}

size_t PixelPool::heldBuffers() {
    PoolState& state = pool();
    std::lock_guard lock(state.mutex);
    return state.held.size();
}

size_t PixelPool::heldBytes() {
    PoolState& state = pool();
    std::lock_guard lock(state.mutex);
    return state.bytes;
}

void PixelPool::drain() {
    std::vector<HeldBuffer> held;
    {
        PoolState& state = pool();
        std::lock_guard lock(state.mutex);
        // Swapping empties the pool in one short step under the lock; the freeing follows once it
        // is released.
        held.swap(state.held);
        state.bytes = 0;
    }
    for (const HeldBuffer& buffer : held) {
        std::free(buffer.memory);
    }
}

// Tries the pool first and the system allocator second. A failed allocation returns the store as
// constructed, with no memory set.
PixelStore PixelStore::make(size_t bytes, bool cleared) {
    PixelStore store;
    uint8_t* memory = PixelPool::take(bytes);
    if (memory && cleared) {
        // A recycled buffer holds old pixels, so it has to be wiped by hand.
        std::memset(memory, 0, bytes);
    } else if (!memory) {
        // Fresh memory from calloc is cleared by the kernel as it is first touched.
        const size_t size = std::max<size_t>(bytes, 1);
        // At least one byte is requested, because malloc(0) may return null and would look like a
        // failure.
        memory = static_cast<uint8_t*>(cleared ? std::calloc(size, 1) : std::malloc(size));
    }
    if (!memory) {
        return store;
    }
    // The deleter remembers the byte count, since the pool needs it to file the buffer and match
    // it later. The last reference to go returns the memory.
    store.memory_ = std::shared_ptr<uint8_t>(
        memory, [bytes](uint8_t* m) { PixelPool::give(m, bytes); });
    store.size_ = bytes;
    return store;
}

// ---------------------------------------------------------------- bitmaps

namespace {

// Null means a size that is not positive or memory that could not be had; callers that accept
// sizes from outside need to handle both.
std::shared_ptr<Image::Bitmap> allocateBitmap(int width, int height, bool cleared) {
    if (width <= 0 || height <= 0) {
        return nullptr;
    }
    auto b = std::make_shared<Image::Bitmap>();
    b->width = width;
    b->height = height;
    // Rows are this many bytes apart, so code that reaches a row multiplies by the stride and not
    // by width * 4.
    b->stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
    // Both factors are widened before multiplying: 40000 by 40000 pixels need 6.4 billion bytes,
    // more than a 32-bit int holds.
    b->data = PixelStore::make(size_t(b->stride) * size_t(height), cleared);
    if (b->data.empty()) {
        return nullptr;
    }
    return b;
}

}  // namespace

// Zeroed memory reads as fully transparent pixels, so a caller may draw on part of it and leave
// the rest.
std::shared_ptr<Image::Bitmap> Image::Bitmap::allocate(int width, int height) {
    return allocateBitmap(width, height, true);
}

// The caller must write every pixel, since the memory may be a recycled buffer that still shows an
// earlier picture.
std::shared_ptr<Image::Bitmap> Image::Bitmap::allocateUncleared(int width, int height) {
    return allocateBitmap(width, height, false);
}

// Copies the surface's pixels, so the bitmap is independent of it afterwards. The two accepted
// formats both use four bytes a pixel, which the row copy relies on; others give null.
std::shared_ptr<Image::Bitmap> Image::Bitmap::fromSurface(cairo_surface_t* surface) {
    // Pending drawing has to reach the surface's memory before it is read directly.
    cairo_surface_flush(surface);
    cairo_format_t format = cairo_image_surface_get_format(surface);
    if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) {
        return nullptr;
    }
    int width = cairo_image_surface_get_width(surface);
    int height = cairo_image_surface_get_height(surface);
    // Every pixel is copied over below.
    auto b = allocateUncleared(width, height);
    if (!b) {
        return nullptr;
    }
    const uint8_t* src = cairo_image_surface_get_data(surface);
    int srcStride = cairo_image_surface_get_stride(surface);
    // The two strides may differ, so rows are copied one at a time.
    for (int y = 0; y < height; ++y) {
        std::memcpy(b->data.data() + size_t(y) * b->stride, src + size_t(y) * srcStride,
                    size_t(width) * 4);
    }
    if (format == CAIRO_FORMAT_RGB24) {
        // The unused byte of an opaque surface is undefined: make it opaque.
        for (int y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(b->data.data() + size_t(y) * b->stride);
            for (int x = 0; x < width; ++x) {
                row[x] |= 0xFF000000u;
            }
        }
        b->opaque = true;
        return b;
    }
    b->opaque = b->scanOpaque();
    return b;
}

namespace {

// Whether every pixel of the bitmap has the alpha `alpha`.
bool everyAlphaIs(const Image::Bitmap& bitmap, uint32_t alpha) {
    for (int y = 0; y < bitmap.height; ++y) {
        auto* row =
            reinterpret_cast<const uint32_t*>(bitmap.data.data() + size_t(y) * bitmap.stride);
        for (int x = 0; x < bitmap.width; ++x) {
            // Alpha is the top byte of the native 32-bit word, whatever the machine's byte order.
            if ((row[x] >> 24) != alpha) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

bool Image::Bitmap::scanOpaque() const {
    return everyAlphaIs(*this, 0xFF);
}

// Alpha alone decides, so a pixel counts as clear without a look at its colour bytes.
bool Image::Bitmap::scanClear() const {
    return everyAlphaIs(*this, 0);
}

namespace bitmaps {

namespace {

// Cairo tells user data apart by the key's address; its contents are not used.
const cairo_user_data_key_t kBitmapKey{};

// Deletes the heap-held shared_ptr, not the bitmap itself; the pixels go only if this was the last
// reference.
void releaseBitmap(void* p) {
    delete static_cast<std::shared_ptr<const Image::Bitmap>*>(p);
}

}  // namespace

// Wraps the bitmap's memory without copying it. The const_cast is there because cairo asks for a
// mutable pointer, so the surface must serve as a source only: drawing on it would change pixels
// other images share.
SurfaceHandle surfaceFor(const std::shared_ptr<const Image::Bitmap>& bitmap) {
    cairo_surface_t* s = cairo_image_surface_create_for_data(
        const_cast<uint8_t*>(bitmap->data.data()), CAIRO_FORMAT_ARGB32, bitmap->width,
        bitmap->height, bitmap->stride);
    // The surface may outlive the caller's reference (patterns, snapshots):
    // it keeps the pixels alive itself.
    cairo_surface_set_user_data(s, &kBitmapKey, new std::shared_ptr<const Image::Bitmap>(bitmap),
                                releaseBitmap);
    return SurfaceHandle(s);
}

namespace {

// The quarter turns show the bitmap's width as the picture's height.
bool turnsSideways(ImageOrientation orientation) {
    return orientation == ImageOrientation::Left || orientation == ImageOrientation::Right ||
           orientation == ImageOrientation::LeftMirrored ||
           orientation == ImageOrientation::RightMirrored;
}

}  // namespace

// A 40 by 30 bitmap shown with Left is 30 wide and 40 high.
int orientedPixelWidth(const Image& image) {
    return turnsSideways(image.imageOrientation()) ? image.pixelHeight() : image.pixelWidth();
}

int orientedPixelHeight(const Image& image) {
    return turnsSideways(image.imageOrientation()) ? image.pixelWidth() : image.pixelHeight();
}

cairo_matrix_t orientationMatrix(const Image& image) {
    // Bitmap pixel (u, v) to the shown picture (X, Y); w and h are the
    // bitmap's own width and height.
    const double w = image.pixelWidth();
    const double h = image.pixelHeight();
    // The arguments run xx, yx, xy, yy, x0, y0, with X = xx·u + xy·v + x0 and Y = yx·u + yy·v +
    // y0. For Left with w = 40, the corner (40, 0) lands on (0, 0). The offsets bring the turned
    // picture back to start at the origin.
    cairo_matrix_t m;
    switch (image.imageOrientation()) {
        case ImageOrientation::Up:
            cairo_matrix_init(&m, 1, 0, 0, 1, 0, 0);
            break;
        // Turned half round: X = w − u, Y = h − v.
        case ImageOrientation::Down:
            cairo_matrix_init(&m, -1, 0, 0, -1, w, h);
            break;
        // Turned a quarter anticlockwise: X = v, Y = w − u.
        case ImageOrientation::Left:
            cairo_matrix_init(&m, 0, -1, 1, 0, 0, w);
            break;
        // Turned a quarter clockwise: X = h − v, Y = u.
        case ImageOrientation::Right:
            cairo_matrix_init(&m, 0, 1, -1, 0, h, 0);
            break;
        // Mirrored left to right: X = w − u, Y = v.
        case ImageOrientation::UpMirrored:
            cairo_matrix_init(&m, -1, 0, 0, 1, w, 0);
            break;
        // Mirrored top to bottom: X = u, Y = h − v.
        case ImageOrientation::DownMirrored:
            cairo_matrix_init(&m, 1, 0, 0, -1, 0, h);
            break;
        // Transposed: X = v, Y = u.
        case ImageOrientation::LeftMirrored:
            cairo_matrix_init(&m, 0, 1, 1, 0, 0, 0);
            break;
        // X = h − v, Y = w − u.
        case ImageOrientation::RightMirrored:
            cairo_matrix_init(&m, 0, -1, -1, 0, h, w);
            break;
    }
    return m;
}

// Returns the image's own bitmap when it is already upright, so the result may be shared and must
// not be written to. Otherwise the pixels are redrawn into a new bitmap with the orientation built
// in.
std::shared_ptr<const Image::Bitmap> uprightBitmap(const Image& image) {
    if (image.imageOrientation() == ImageOrientation::Up) {
        return image.bitmap();
    }
    auto out = Image::Bitmap::allocate(orientedPixelWidth(image), orientedPixelHeight(image));
    cairo_surface_t* target = cairo_image_surface_create_for_data(
        out->data.data(), CAIRO_FORMAT_ARGB32, out->width, out->height, out->stride);
    cairo_t* cr = cairo_create(target);
    cairo_matrix_t m = orientationMatrix(image);
    // The transform must come before the source is set, because cairo fixes a pattern to the user
    // space in force at that moment.
    cairo_transform(cr, &m);
    SurfaceHandle source = surfaceFor(image.bitmap());
    cairo_set_source_surface(cr, source.get(), 0, 0);
    // Whole pixels move to whole pixels: no resampling.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    // Replaces the target's pixels, alpha included, instead of blending over them.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(target);
    // Turning moves pixels without altering their alpha, so both flags carry over without a new
    // scan.
    out->opaque = image.bitmap()->opaque;
    out->clear = image.bitmap()->clear;
    return out;
}

}  // namespace bitmaps

// ---------------------------------------------------------------- images

Image::Image(std::shared_ptr<const Bitmap> bitmap, double scale, ImageOrientation orientation)
    : bitmap_(std::move(bitmap)), scale_(scale > 0 ? scale : 1), orientation_(orientation) {}

// The modifying methods below start from this copy and set their fields on it, so the receiver
// keeps its own settings.
std::shared_ptr<Image> Image::copy() const {
    return std::make_shared<Image>(*this);
}

// Takes straight-alpha pixels row by row from the top, without padding, and stores them
// premultiplied. The count must be exactly width * height, or the result is null.
std::shared_ptr<Image> Image::imageWithPixels(int width, int height,
                                              const std::vector<Pixel>& pixels, double scale,
                                              ImageOrientation orientation) {
    if (width <= 0 || height <= 0 || pixels.size() != size_t(width) * size_t(height)) {
        return nullptr;
    }
    auto b = Bitmap::allocate(width, height);
    // Whether every pixel is opaque is learnt while converting: an opaque pixel needs no
    // premultiplying (c * 255 / 255 is c), the common case of pictures drawn in code.
    bool opaque = true;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(b->data.data() + size_t(y) * b->stride);
        const Pixel* source = pixels.data() + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x) {
            const Pixel& p = source[x];
            if (p.alpha == 255) {
                row[x] = 0xFF000000u | (uint32_t(p.red) << 16) | (uint32_t(p.green) << 8) |
                         uint32_t(p.blue);
                continue;
            }
            opaque = false;
            // Adding 127 rounds to nearest: red 200 at alpha 128 gives (25600 + 127) / 255 = 100.
            auto pre = [&](uint8_t c) { return uint32_t((c * p.alpha + 127) / 255); };
            row[x] =
                (uint32_t(p.alpha) << 24) | (pre(p.red) << 16) | (pre(p.green) << 8) | pre(p.blue);
        }
    }
    b->opaque = opaque;
    return std::make_shared<Image>(std::move(b), scale, orientation);
}

std::shared_ptr<Image> Image::imageWithData(const fnd::Data& data, double scale) {
    // Up stands unless the decoder writes another orientation.
    ImageOrientation orientation = ImageOrientation::Up;
    std::shared_ptr<Bitmap> b = codecs::decode(data, &orientation);
    if (!b) {
        return nullptr;
    }
    return std::make_shared<Image>(std::move(b), scale, orientation);
}

namespace {

double scaleFromFileName(const std::filesystem::path& path) {
    std::string stem = path.stem().string();
    if (stem.size() > 3 && stem[stem.size() - 3] == '@' && stem.back() == 'x') {
        char digit = stem[stem.size() - 2];
        if (digit >= '1' && digit <= '9') {
            return digit - '0';
        }
    }
    return 1;
}

}  // namespace

std::shared_ptr<Image> Image::imageWithContentsOfFile(const std::filesystem::path& path) {
    fnd::Result<fnd::Data> data = fnd::FileManager::defaultManager().contentsOfFile(path);
    if (!data) {
        return nullptr;
    }
    return imageWithData(*data, scaleFromFileName(path));
}

// Shares the pixels under a new scale and orientation. The rendering mode, cap insets and flipping
// of the given image are not carried over.
std::shared_ptr<Image> Image::imageWithImage(const Image& image, double scale,
                                             ImageOrientation orientation) {
    return std::make_shared<Image>(image.bitmap_, scale, orientation);
}

// ---------------------------------------------------------------- named images

namespace {

// The mutex guards both the folders and the cache, which must agree: cached images were found in
// the folders now listed.
struct NamedImages {
    std::mutex mutex;
    std::vector<std::filesystem::path> folders;
    // std::less<> allows a lookup by string_view without building a string first.
    std::map<std::string, std::shared_ptr<Image>, std::less<>> cache;
};

NamedImages& namedImages() {
    static NamedImages registry;
    return registry;
}

std::shared_ptr<Image> findNamedImage(const std::vector<std::filesystem::path>& folders,
                                      std::string_view name) {
    const std::string base(name);
    // A name with an extension is tried just as given, so it gets no scale variants. Any dot
    // suffix counts, as in "icon.v2".
    const bool hasExtension = std::filesystem::path(base).has_extension();
    std::vector<std::string> candidates;
    if (hasExtension) {
        candidates.push_back(base);
    } else {
        // The screen's own scale comes first, then the others from large to small. At scale 2 the
        // order is @2x, @3x, @1x, then plain .png and .jpg.
        int screen = std::clamp(int(std::lround(ImageContext::mainScreenScale())), 1, 3);
        candidates.push_back(base + "@" + std::to_string(screen) + "x.png");
        for (int s = 3; s >= 1; --s) {
            if (s != screen) {
                candidates.push_back(base + "@" + std::to_string(s) + "x.png");
            }
        }
        candidates.push_back(base + ".png");
        candidates.push_back(base + ".jpg");
    }
    // The folder registered last (the active theme's) is searched first.
    for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) {
        // The folder is the outer loop, so any usable variant in a later folder wins over a
        // better-fitting scale in an earlier one.
        for (const std::string& file : candidates) {
            std::filesystem::path path = *folder / file;
            std::error_code ec;
            // The error_code form reports a path it cannot examine as false instead of throwing.
            if (std::filesystem::is_regular_file(path, ec)) {
                // A file that cannot be read or decoded does not end the search; the next
                // candidate is tried.
                if (auto image = Image::imageWithContentsOfFile(path)) {
                    return image;
                }
            }
        }
    }
    return nullptr;
}

}  // namespace

// Answers from the cache when it can, and otherwise searches and remembers what it finds. Failures
// are not remembered, so a file added later can still be found under the same name.
std::shared_ptr<Image> Image::imageNamed(std::string_view name) {
    if (name.empty()) {
        return nullptr;
    }
    NamedImages& registry = namedImages();
    std::vector<std::filesystem::path> folders;
    {
        std::lock_guard lock(registry.mutex);
        if (auto it = registry.cache.find(name); it != registry.cache.end()) {
            return it->second;
        }
        // The search works on a copy, so the lock is not held while files are read and decoded.
        folders = registry.folders;
    }
    std::shared_ptr<Image> image = findNamedImage(folders, name);
    if (!image) {
        return nullptr;
    }
    std::lock_guard lock(registry.mutex);
    // The folders may have been replaced during the search. Caching the image then would bring a
    // picture from the old set into the freshly cleared cache.
    if (registry.folders == folders) {
        // If two threads loaded the same name, emplace keeps the first entry, and the second
        // thread returns its own image.
        registry.cache.emplace(std::string(name), image);
    }
    return image;
}

void Image::setNamedImageFolders(std::vector<std::filesystem::path> folders) {
    NamedImages& registry = namedImages();
    std::lock_guard lock(registry.mutex);
    registry.folders = std::move(folders);
    // Cached images came from the old folders and might now resolve differently.
    registry.cache.clear();
}

std::vector<std::filesystem::path> Image::namedImageFolders() {
    NamedImages& registry = namedImages();
    std::lock_guard lock(registry.mutex);
    return registry.folders;
}

// ---------------------------------------------------------------- properties

int Image::pixelWidth() const {
    return bitmap_->width;
}

int Image::pixelHeight() const {
    return bitmap_->height;
}

// The size in points, as shown: a 40 by 30 bitmap at scale 2 turned Left measures 15 by 20.
fnd::Size Image::size() const {
    return {bitmaps::orientedPixelWidth(*this) / scale_,
            bitmaps::orientedPixelHeight(*this) / scale_};
}

bool Image::isOpaque() const {
    return bitmap_->opaque;
}

std::shared_ptr<Image> Image::imageWithRenderingMode(ImageRenderingMode mode) const {
    auto out = copy();
    out->renderingMode_ = mode;
    return out;
}

std::shared_ptr<Image> Image::resizableImageWithCapInsets(const EdgeInsets& insets,
                                                          ImageResizingMode mode) const {
    auto out = copy();
    out->capInsets_ = insets;
    out->resizingMode_ = mode;
    return out;
}

std::shared_ptr<Image> Image::imageFlippedForRightToLeftLayoutDirection() const {
    auto out = copy();
    out->flipsForRightToLeft_ = true;
    return out;
}

// Leaves a middle one point wide to stretch: a width of 21 with a left cap of 10 gets a right cap
// of 21 - 10 - 1 = 10. A cap of zero or less leaves both insets on that axis at zero. The max
// keeps an oversized cap from making the opposite one negative.
std::shared_ptr<Image> Image::stretchableImageWithLeftCapWidth(int64_t leftCapWidth,
                                                               int64_t topCapHeight) const {
    fnd::Size s = size();
    EdgeInsets caps;
    if (leftCapWidth > 0) {
        caps.left = double(leftCapWidth);
        caps.right = std::max(0.0, s.width - double(leftCapWidth) - 1);
    }
    if (topCapHeight > 0) {
        caps.top = double(topCapHeight);
        caps.bottom = std::max(0.0, s.height - double(topCapHeight) - 1);
    }
    return resizableImageWithCapInsets(caps, ImageResizingMode::Stretch);
}

// Works in the bitmap's own pixels, before any orientation, and the result has scale 1 and is Up.
// The rectangle is rounded outwards and clipped to the bitmap: x 1.5 with width 2 covers columns 1
// to 3.
std::shared_ptr<Image> Image::imageByCroppingToPixelRect(const fnd::Rect& pixelRect) const {
    // Written as a negated test so that a NaN side is turned away as well.
    if (!(pixelRect.size.width > 0) || !(pixelRect.size.height > 0)) {
        return nullptr;
    }
    double x0 = std::max(0.0, std::floor(pixelRect.origin.x));
    double y0 = std::max(0.0, std::floor(pixelRect.origin.y));
    double x1 =
        std::min(double(pixelWidth()), std::ceil(pixelRect.origin.x + pixelRect.size.width));
    double y1 =
        std::min(double(pixelHeight()), std::ceil(pixelRect.origin.y + pixelRect.size.height));
    if (x1 <= x0 || y1 <= y0) {
        return nullptr;
    }
    int left = int(x0), top = int(y0), width = int(x1 - x0), height = int(y1 - y0);
    auto b = Bitmap::allocate(width, height);
    for (int y = 0; y < height; ++y) {
        std::memcpy(b->data.data() + size_t(y) * b->stride,
                    bitmap_->data.data() + size_t(top + y) * bitmap_->stride + size_t(left) * 4,
                    size_t(width) * 4);
    }
    // Any part of an opaque bitmap is opaque. A part of a translucent one may be too, so only then
    // is the crop scanned.
    b->opaque = bitmap_->opaque || b->scanOpaque();
    return std::make_shared<Image>(std::move(b), 1, ImageOrientation::Up);
}

// Reads from the stored bitmap, ignoring orientation, and undoes the premultiplying. Positions
// outside it give a default pixel.
Pixel Image::pixelAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= bitmap_->width || y >= bitmap_->height) {
        return {};
    }
    uint32_t word =
        reinterpret_cast<const uint32_t*>(bitmap_->data.data() + size_t(y) * bitmap_->stride)[x];
    uint8_t a = uint8_t(word >> 24);
    // Besides having no colour to recover, alpha 0 would divide by zero below.
    if (a == 0) {
        return {};
    }
    auto straight = [&](uint32_t c) {
        // Adding half of alpha rounds the quotient, and the min caps channels stored larger than
        // their alpha. Low alpha loses precision: 200 at alpha 128 is stored as 100 and comes back
        // as (25500 + 64) / 128 = 199.
        return uint8_t(std::min<uint32_t>(255, (c * 255 + a / 2) / a));
    };
    return {straight((word >> 16) & 0xFF), straight((word >> 8) & 0xFF), straight(word & 0xFF), a};
}

fnd::Data Image::pngData() const {
    // The encoder receives a bitmap without the image's orientation, so the turn has to be in the
    // pixels already.
    return codecs::encodePNG(*bitmaps::uprightBitmap(*this));
}

fnd::Data Image::jpegData(double compressionQuality) const {
    return codecs::encodeJPEG(*bitmaps::uprightBitmap(*this), compressionQuality);
}

// ---------------------------------------------------------------- drawing

void Image::drawAtPoint(fnd::Point point) const {
    drawInRect(fnd::Rect(point.x, point.y, size().width, size().height));
}

void Image::drawInRect(const fnd::Rect& rect) const {
    // Without a current context nothing is drawn and no error is reported.
    if (auto context = ImageContext::current()) {
        context->drawImageInRect(*this, rect);
    }
}

void Image::drawInRect(const fnd::Rect& rect, BlendMode blendMode, double alpha) const {
    if (auto context = ImageContext::current()) {
        // Saving and restoring the state keeps the blend mode and alpha from affecting later
        // drawing in the same context.
        context->saveGState();
        context->setBlendMode(blendMode);
        context->setAlpha(alpha);
        context->drawImageInRect(*this, rect);
        context->restoreGState();
    }
}

}  // namespace cg
