#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/foundation/Geometry.h"
#include "platform/graphics/EdgeInsets.h"

namespace cg {

enum class BlendMode : int32_t;

// How a bitmap is turned to show it upright, with the platform's values.
// Left and right (and their mirrors) exchange width and height.
enum class ImageOrientation : int64_t {
    Up = 0,
    Down = 1,
    Left = 2,
    Right = 3,
    UpMirrored = 4,
    DownMirrored = 5,
    LeftMirrored = 6,
    RightMirrored = 7,
};

// Whether views draw a picture in its own colours or as a shape in their
// tint colour (template). Automatic leaves it to the view (original colours).
enum class ImageRenderingMode : int64_t { Automatic = 0, AlwaysOriginal = 1, AlwaysTemplate = 2 };

// How the middle of a picture with cap insets fills a larger area.
enum class ImageResizingMode : int64_t { Tile = 0, Stretch = 1 };

// One pixel with straight (not premultiplied) 8-bit components.
struct Pixel {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t alpha = 0;
    friend bool operator==(const Pixel&, const Pixel&) = default;
};

// An immutable picture: a bitmap of pixels with the scale (pixels a point)
// and orientation it is shown with, its rendering mode and cap insets.
// Variants made from an image share its bitmap. Held by shared pointer;
// safe to read from any thread.
class Image {
public:
    struct Bitmap;  // the pixels, shared between variants

    // A bitmap of `width` × `height` pixels from straight RGBA pixels in rows
    // from the top; none when the sizes do not match or are not positive.
    static std::shared_ptr<Image> imageWithPixels(
        int width, int height, const std::vector<Pixel>& pixels, double scale = 1,
        ImageOrientation orientation = ImageOrientation::Up);
    // A picture from PNG or JPEG bytes (told apart by their signatures); a
    // JPEG's EXIF orientation becomes the picture's. None for anything else.
    static std::shared_ptr<Image> imageWithData(const fnd::Data& data, double scale = 1);
    // A picture from a file; a name ending in "@2x" or "@3x" before the
    // extension gives that scale.
    static std::shared_ptr<Image> imageWithContentsOfFile(const std::filesystem::path& path);
    // The same bitmap shown at another scale and orientation.
    static std::shared_ptr<Image> imageWithImage(const Image& image, double scale,
                                                 ImageOrientation orientation);

    // Named pictures, looked up in the registered folders in order (later
    // registrations, such as the active theme's folder, first): for each
    // folder "name@Nx.png" for the main screen's scale N, then the other
    // scales from the largest, then "name.png", "name.jpg" (or the name as
    // given when it has an extension). Found pictures are cached until the
    // folders change. None when no folder has the picture.
    static std::shared_ptr<Image> imageNamed(std::string_view name);
    static void setNamedImageFolders(std::vector<std::filesystem::path> folders);
    static std::vector<std::filesystem::path> namedImageFolders();

    Image(std::shared_ptr<const Bitmap> bitmap, double scale, ImageOrientation orientation);

    // Size in points: the bitmap's pixel size over the scale, width and
    // height exchanged for the left and right orientations.
    fnd::Size size() const;
    double scale() const { return scale_; }
    ImageOrientation imageOrientation() const { return orientation_; }
    // The bitmap's own size in pixels, before the orientation.
    int pixelWidth() const;
    int pixelHeight() const;
    // True when every pixel is fully opaque.
    bool isOpaque() const;

    ImageRenderingMode renderingMode() const { return renderingMode_; }
    const EdgeInsets& capInsets() const { return capInsets_; }
    ImageResizingMode resizingMode() const { return resizingMode_; }
    bool isResizable() const { return !capInsets_.isZero(); }

    std::shared_ptr<Image> imageWithRenderingMode(ImageRenderingMode mode) const;
    // A picture whose caps (in points) keep their size when it is drawn
    // larger or smaller, while the middle tiles or stretches.
    std::shared_ptr<Image> resizableImageWithCapInsets(
        const EdgeInsets& insets, ImageResizingMode mode = ImageResizingMode::Tile) const;
    // Caps of `leftCapWidth` and `topCapHeight`, the right and bottom ones
    // leaving one point in the middle, which stretches. A zero cap leaves
    // that direction stretching whole.
    std::shared_ptr<Image> stretchableImageWithLeftCapWidth(int64_t leftCapWidth,
                                                            int64_t topCapHeight) const;

    // Whether views laid out right to left show the picture mirrored across
    // (arrows and chevrons that point along the reading direction).
    bool flipsForRightToLeftLayoutDirection() const { return flipsForRightToLeft_; }
    // The same picture marked to be mirrored in right-to-left layouts.
    std::shared_ptr<Image> imageFlippedForRightToLeftLayoutDirection() const;

    // The part of the bitmap inside `pixelRect` (rounded out to whole pixels
    // and cut to the bitmap), as a picture of scale 1 shown upright. None
    // when nothing of the bitmap is inside.
    std::shared_ptr<Image> imageByCroppingToPixelRect(const fnd::Rect& pixelRect) const;

    // The pixel at (x, y) of the bitmap, counted from its top-left corner
    // before the orientation; a clear pixel outside.
    Pixel pixelAt(int x, int y) const;

    // PNG and JPEG (quality 0 to 1) bytes of the picture as shown: the
    // orientation is applied to the pixels. Empty when encoding fails.
    fnd::Data pngData() const;
    fnd::Data jpegData(double compressionQuality) const;

    // Draws the picture upright into the current context of the image-context
    // stack (nothing when there is none), honouring orientation and cap
    // insets, in original colours.
    void drawAtPoint(fnd::Point point) const;
    void drawInRect(const fnd::Rect& rect) const;
    void drawInRect(const fnd::Rect& rect, BlendMode blendMode, double alpha) const;

    const std::shared_ptr<const Bitmap>& bitmap() const { return bitmap_; }

private:
    std::shared_ptr<Image> copy() const;

    std::shared_ptr<const Bitmap> bitmap_;
    double scale_ = 1;
    ImageOrientation orientation_ = ImageOrientation::Up;
    ImageRenderingMode renderingMode_ = ImageRenderingMode::Automatic;
    EdgeInsets capInsets_;
    ImageResizingMode resizingMode_ = ImageResizingMode::Tile;
    bool flipsForRightToLeft_ = false;
};

using ImagePtr = std::shared_ptr<Image>;

}  // namespace cg
