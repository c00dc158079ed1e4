#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/Font.h"
#include "platform/foundation/Geometry.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/InterfaceOrientation.h"

namespace orv {

// Drawing operations on pictures: recolouring, cropping, scaling, rounding,
// turning, joining and labelling. Each draws into a fresh bitmap and answers
// a new picture (or, where said, the picture itself); none changes its
// argument. A missing picture answers none.
//
// Canvases: a "screen" canvas has the main screen's scale
// (cg::ImageContext::mainScreenScale), a "unit" canvas scale 1, a "picture"
// canvas the picture's own scale; all are transparent. Sizes are in points.
// They draw through the calling thread's image-context stack; screens call
// them on the main thread.
class UIImageExtensions {
public:
    // The colour behind circular pictures drawn with a background; the theme
    // palette registers its placeholder colour at start-up. Without one (or
    // when it answers none) no background is drawn.
    static void setPlaceholderColorProvider(std::function<std::optional<cg::Color>()> provider);
    static std::optional<cg::Color> placeholderColor();

    // A 1 × 1 (or `size`) unit canvas filled with the colour.
    static cg::ImagePtr imageWithColor(const cg::Color& color);
    static cg::ImagePtr imageWithColor(const cg::Color& color, fnd::Size size);
    // `text` in the font and colour, followed after a 5-point gap by the
    // picture (when given) centred vertically; the canvas is as wide and as
    // high as both need, in whole points. Text is measured by the shared
    // text measurer.
    static cg::ImagePtr imageFromImage(const cg::ImagePtr& image, const std::string& text,
                                       const cg::Color& textColor, const fnd::Font& font);

    // The picture's shape in `color`, with its transparency.
    static cg::ImagePtr imageWithOverlayColor(const cg::ImagePtr& image, const cg::Color& color);
    // The bitmap's pixels inside `pixelRect` (cut to the bitmap), at scale 1
    // and upright; none when nothing is inside.
    static cg::ImagePtr cropImageByRect(const cg::ImagePtr& image, fnd::Rect pixelRect);
    // What lies inside `rect` (points: multiplied by the scale above 1), with
    // the picture's scale and orientation; none when nothing is inside.
    static cg::ImagePtr crop(const cg::ImagePtr& image, fnd::Rect rect);
    // Stretched over a screen canvas of the rectangle's size, inside the
    // circle of half its width in its middle.
    static cg::ImagePtr circularScaleByRect(const cg::ImagePtr& image, fnd::Rect rect);
    // Corners rounded at 15 points on a unit canvas of the picture's size,
    // then `resizedImageToSize` to the rectangle's size.
    static cg::ImagePtr roundedScaleByRect(const cg::ImagePtr& image, fnd::Rect rect);
    // Redrawn with its orientation baked in at `size` (twice the size on a
    // 2x screen), or the picture itself when its bitmap has that size already.
    static cg::ImagePtr resizedImageToSize(const cg::ImagePtr& image, fnd::Size size);
    // The same bitmap at scale 1, turned for a camera held that way.
    static cg::ImagePtr rotateWithInterfaceOrientation(const cg::ImagePtr& image,
                                                       cg::InterfaceOrientation orientation);
    // Stretched over a screen canvas of `size`.
    static cg::ImagePtr imageScaledToSize(const cg::ImagePtr& image, fnd::Size size);
    // The picture with a transparent border of `inset` on every side.
    static cg::ImagePtr imageWithResizeBackground(const cg::ImagePtr& image, double inset);
    static cg::ImagePtr roundedImageWithCornerRadius(const cg::ImagePtr& image, double radius);
    // Scaled to cover the rectangle's size, centred, cut to the oval that
    // fills it; with `drawBackground` the placeholder colour shows behind.
    static cg::ImagePtr circularImageWithRect(const cg::ImagePtr& image, fnd::Rect rect,
                                              bool drawBackground);
    static cg::ImagePtr imageByApplyingAlpha(const cg::ImagePtr& image, double alpha);
    // Turned clockwise by `degrees` on a unit canvas that holds it all.
    static cg::ImagePtr rotateDegrees(const cg::ImagePtr& image, double degrees);
    // The picture itself when upright; else redrawn upright at its scale.
    static cg::ImagePtr fixOrientation(const cg::ImagePtr& image);
    // Side by side, tops aligned, `spacing` apart.
    static cg::ImagePtr joinImage(const cg::ImagePtr& image, const cg::ImagePtr& other);
    static cg::ImagePtr joinImage(const cg::ImagePtr& image, const cg::ImagePtr& other,
                                  double spacing);
    static cg::ImagePtr imageWithBackgroundColor(const cg::ImagePtr& image, const cg::Color& color);

    // Scaled to cover `size` completely (aspect fill), centred across and
    // aligned to the top, the overflow cut off; the picture itself when no
    // canvas can be made. The two decide the scale from opposite sides and
    // draw the same.
    static cg::ImagePtr imageScaledToSizeWithAspectRatio(const cg::ImagePtr& image, fnd::Size size);
    static cg::ImagePtr imageScaledToSizeWithAspectHeight(const cg::ImagePtr& image,
                                                          fnd::Size size);
};

}  // namespace orv
