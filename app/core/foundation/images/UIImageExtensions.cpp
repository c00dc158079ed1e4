/*
 * Makes new pictures from old ones, mostly by painting on an off-screen canvas. Such an operation
 * works out a canvas size and hands paintCanvas a lambda, which runs while that canvas is the
 * current one; paintCanvas answers none when no canvas can be opened. Inside the lambda,
 * drawInRect and drawAtPoint show the picture upright by themselves, whereas drawImage on the
 * context needs the y axis flipped first. Cropping and the interface-orientation turn paint
 * nothing and work on the bitmap directly. The only state kept between calls is the placeholder
 * colour provider, behind a mutex.
 */
#include "app/core/foundation/images/UIImageExtensions.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <mutex>

#include "platform/foundation/TextMeasurer.h"
#include "platform/graphics/AffineTransform.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/Path.h"

namespace orv {

namespace {

using cg::ImagePtr;
using fnd::Rect;
using fnd::Size;

struct PlaceholderRegistry {
    // Guards `provider`, which may be set on one thread and read on another.
    std::mutex mutex;
    // Empty until a provider is registered, and again after nullptr is set.
    std::function<std::optional<cg::Color>()> provider;
};

PlaceholderRegistry& placeholderRegistry() {
    // Built on first use, so a registration made during static initialisation finds it ready
    // whatever the order of the source files.
    static PlaceholderRegistry registry;
    return registry;
}

// Canvas scales of the operations.
constexpr double kScreenScale = 0;  // the image-context stack reads the main screen's
// One pixel per point, so the result has the same pixels on every screen.
constexpr double kUnitScale = 1;

Rect bounds(Size size) {
    return Rect(0, 0, size.width, size.height);
}

// What `draw` puts on a transparent canvas of `size` at `scale`; none when
// no canvas can be made.
ImagePtr paintCanvas(Size size, double scale, const std::function<void(cg::Context&)>& draw) {
    // The scope has to stay alive until the image is taken, since the drawing and the snapshot
    // both use its context. The `false` asks for a canvas that is not opaque.
    cg::ImageContextScope canvas(size, false, scale);
    // An empty size ends here: a 0 × 0 canvas gives none, and `draw` is not run.
    if (!canvas) {
        return nullptr;
    }
    draw(canvas.context());
    return canvas.image();
}

// Turns the canvas upside down, so the bottom-up bitmap drawing shows upright.
void flipVertically(cg::Context& context, double height) {
    // The transform added last acts first, so y becomes −y and then height − y: on a canvas 10
    // high, y 2 lands at 8. In the other order everything would fall outside the canvas.
    context.translateCTM(0, height);
    context.scaleCTM(1, -1);
}

}  // namespace

void UIImageExtensions::setPlaceholderColorProvider(
    std::function<std::optional<cg::Color>()> provider) {
    std::lock_guard lock(placeholderRegistry().mutex);
    placeholderRegistry().provider = std::move(provider);
}

std::optional<cg::Color> UIImageExtensions::placeholderColor() {
    std::function<std::optional<cg::Color>()> provider;
    {
        // Only the copy is made under the lock. The provider runs after it is released, so one
        // that calls back into the setter does not deadlock on this non-recursive mutex. A
        // provider replaced meanwhile by another thread may therefore still run once more.
        std::lock_guard lock(placeholderRegistry().mutex);
        provider = placeholderRegistry().provider;
    }
    // Calling an empty std::function would throw, hence the test.
    return provider ? provider() : std::nullopt;
}

ImagePtr UIImageExtensions::imageWithColor(const cg::Color& color) {
    return imageWithColor(color, {1, 1});
}

ImagePtr UIImageExtensions::imageWithColor(const cg::Color& color, Size size) {
    return paintCanvas(size, kUnitScale, [&](cg::Context& context) {
        context.setFillColor(color);
        context.fillRect(bounds(size));
    });
}

ImagePtr UIImageExtensions::imageFromImage(const ImagePtr& image, const std::string& text,
                                           const cg::Color& textColor, const fnd::Font& font) {
    const Size textSize = fnd::TextMeasurer::shared()->sizeOfString(text, font);
    // A missing picture counts as 0 × 0, which leaves the height to the text alone. Text of 10 ×
    // 12 with an 8 × 20 picture gives a canvas of 10 + 8 + 5 = 23 by 20.
    const Size pictureSize = image ? image->size() : Size{};
    const double width =
        std::trunc(image ? textSize.width + pictureSize.width + 5 : textSize.width);
    const double height = std::trunc(std::max(textSize.height, pictureSize.height));
    return paintCanvas({width, height}, kScreenScale, [&](cg::Context& context) {
        fnd::TextAttributes attributes;
        attributes.font = font;
        attributes.foregroundColor = textColor.rgba();
        // The text goes first because the flip below stays in force for the rest of the drawing
        // and would turn it upside down.
        context.drawText(text, fnd::Point{0, std::floor((height - textSize.height) / 2)},
                         attributes);
        if (image) {
            flipVertically(context, height);
            // Being centred, the picture has the same offset from the top as from the bottom, so
            // the flip does not change its y.
            context.drawImage(Rect(textSize.width + 5, (height - pictureSize.height) / 2,
                                   pictureSize.width, pictureSize.height),
                              *image);
        }
    });
}

ImagePtr UIImageExtensions::imageWithOverlayColor(const ImagePtr& image, const cg::Color& color) {
    if (!image) {
        return nullptr;
    }
    const Size size = image->size();
    return paintCanvas(size, kScreenScale, [&](cg::Context& context) {
        // Flipped before the mask is set, so that the mask and the later drawing share one
        // coordinate space and line up.
        flipVertically(context, size.height);
        // The colour through the picture as a mask, then the picture's own
        // alpha kept by drawing it in destination-in.
        context.clipToMask(bounds(size), *image);
        context.setFillColor(color);
        context.fillRect(bounds(size));
        // Destination-in keeps what is on the canvas in proportion to the source's alpha and
        // ignores the source's colours, so the picture's own colours do not come back.
        context.setBlendMode(cg::BlendMode::DestinationIn);
        context.drawImage(bounds(size), *image);
    });
}

ImagePtr UIImageExtensions::cropImageByRect(const ImagePtr& image, Rect pixelRect) {
    return image ? image->imageByCroppingToPixelRect(pixelRect) : nullptr;
}

ImagePtr UIImageExtensions::crop(const ImagePtr& image, Rect rect) {
    if (!image) {
        return nullptr;
    }
    const double scale = image->scale();
    // Turns points into pixels: at scale 2, (10, 10, 20, 20) becomes (20, 20, 40, 40). The
    // rectangle is laid on the stored bitmap, before any orientation is applied.
    if (scale > 1) {
        rect = Rect(rect.origin.x * scale, rect.origin.y * scale, rect.size.width * scale,
                    rect.size.height * scale);
    }
    ImagePtr cropped = image->imageByCroppingToPixelRect(rect);
    if (!cropped) {
        return nullptr;
    }
    // The cut bitmap comes back at scale 1 and upright, so the scale and orientation are put on
    // again; 40 pixels at scale 2 then measure 20 points, as asked.
    return cg::Image::imageWithImage(*cropped, scale, image->imageOrientation());
}

ImagePtr UIImageExtensions::circularScaleByRect(const ImagePtr& image, Rect rect) {
    if (!image) {
        return nullptr;
    }
    // Only the rectangle's size counts here; its origin is not used.
    const Size size = rect.size;
    return paintCanvas(size, kScreenScale, [&](cg::Context& context) {
        // The radius follows the width alone. A 10 × 20 canvas shows a circle of radius 5 between
        // y 5 and 15, while on a 20 × 10 canvas the circle of radius 10 is cut off at the top and
        // bottom.
        context.addClip(
            cg::Path::arc({size.width / 2, size.height / 2}, size.width / 2, 0, 2 * M_PI, true));
        image->drawInRect(bounds(size));
    });
}

ImagePtr UIImageExtensions::roundedScaleByRect(const ImagePtr& image, Rect rect) {
    if (!image) {
        return nullptr;
    }
    const Size size = image->size();
    ImagePtr rounded = paintCanvas(size, kUnitScale, [&](cg::Context& context) {
        // Corners of radius 15 drawn as arcs of radius 1 in a space scaled
        // by 15, from the middle of the right edge round the rectangle.
        constexpr double kRadius = 15;
        // The sides in units of the radius: a picture 60 wide has a = 4.
        const double a = float(size.width / kRadius);
        const double b = float(size.height / kRadius);
        context.saveGState();
        context.scaleCTM(kRadius, kRadius);
        // Starting in the middle of an edge lets all four corners be made the same way, each arc
        // touching the two edges that meet there.
        context.moveToPoint(a, b / 2);
        context.addArcToPoint(a, b, a / 2, b, 1);
        context.addArcToPoint(0, b, 0, b / 2, 1);
        context.addArcToPoint(0, 0, a / 2, 0, 1);
        context.addArcToPoint(a, 0, a, b / 2, 1);
        context.closePath();
        // The path was recorded under the scaled transform and survives the restore, which brings
        // back plain coordinates for drawing the picture.
        context.restoreGState();
        context.clip();
        image->drawInRect(bounds(size), cg::BlendMode::Normal, 1);
    });
    // Passes on none when the canvas failed, since resizedImageToSize answers none for a missing
    // picture.
    return resizedImageToSize(rounded, rect.size);
}

ImagePtr UIImageExtensions::resizedImageToSize(const ImagePtr& image, Size size) {
    if (!image) {
        return nullptr;
    }
    // Only a 2x screen doubles the size; a 3x screen does not multiply.
    const Size target =
        cg::ImageContext::mainScreenScale() == 2 ? Size{size.width * 2, size.height * 2} : size;
    const double w = image->pixelWidth();
    const double h = image->pixelHeight();
    // Compares pixels with the target, not points. The picture returned here keeps its scale and
    // orientation as they were.
    if (w == target.width && h == target.height) {
        return image;
    }
    using cg::AffineTransform;
    using cg::ImageOrientation;
    const AffineTransform identity;
    // Maps the bitmap's w × h box onto the box it fills once turned, with its corner back at the
    // origin. In each chain the last step acts first: for Down, (x, y) goes to (−x, −y) and then
    // to (w − x, h − y).
    AffineTransform turn;
    // Set for the quarter turns, after which the box is h wide and w high.
    bool exchanged = false;
    switch (image->imageOrientation()) {
        case ImageOrientation::Up:
            break;
        case ImageOrientation::Down:
            turn = identity.translatedBy(w, h).rotatedBy(M_PI);
            break;
        case ImageOrientation::Left:
            turn = identity.translatedBy(0, w).rotatedBy(3 * M_PI / 2);
            exchanged = true;
            break;
        case ImageOrientation::Right:
            turn = identity.translatedBy(h, 0).rotatedBy(M_PI / 2);
            exchanged = true;
            break;
        case ImageOrientation::UpMirrored:
            turn = identity.translatedBy(w, 0).scaledBy(-1, 1);
            break;
        case ImageOrientation::DownMirrored:
            turn = identity.translatedBy(0, h).scaledBy(1, -1);
            break;
        // The mirrored quarter turns: the bitmap transposed (left mirrored)
        // or transposed and turned half round (right mirrored), so that the
        // result shows as the picture does.
        case ImageOrientation::LeftMirrored:
            turn = identity.scaledBy(-1, 1).rotatedBy(M_PI / 2);
            exchanged = true;
            break;
        case ImageOrientation::RightMirrored:
            turn = identity.translatedBy(h, w).scaledBy(-1, 1).rotatedBy(3 * M_PI / 2);
            exchanged = true;
            break;
    }
    const Size canvasSize = exchanged ? Size{target.height, target.width} : target;
    return paintCanvas(canvasSize, image->scale(), [&](cg::Context& context) {
        // One ratio, taken from the widths, serves both axes, so the picture keeps its
        // proportions: an 8 × 4 bitmap asked for at 4 × 4 is still drawn 4 × 2.
        const double ratio = target.width / w;
        if (exchanged) {
            // A quarter turn swaps the axes, so the flip that sets the bottom-up bitmap upright is
            // made across instead of down. For an 8 × 4 bitmap turned Right at half size, the
            // top-left corner (0, 4) is turned to (0, 0) and mirrored to (2, 0), the top right of
            // the 2 × 4 canvas.
            context.scaleCTM(-ratio, ratio);
            context.translateCTM(-h, 0);
        } else {
            context.scaleCTM(ratio, -ratio);
            context.translateCTM(0, -h);
        }
        // Added last so that it acts first, in bitmap pixels, before the flip and the scaling.
        context.concatCTM(turn);
        context.drawImage(Rect(0, 0, w, h), *image);
    });
}

ImagePtr UIImageExtensions::rotateWithInterfaceOrientation(const ImagePtr& image,
                                                           cg::InterfaceOrientation orientation) {
    if (!image) {
        return nullptr;
    }
    // Portrait and unknown orientations stay at Up.
    cg::ImageOrientation turned = cg::ImageOrientation::Up;
    switch (orientation) {
        case cg::InterfaceOrientation::PortraitUpsideDown:
            turned = cg::ImageOrientation::Down;
            break;
        case cg::InterfaceOrientation::LandscapeLeft:
            turned = cg::ImageOrientation::Left;
            break;
        case cg::InterfaceOrientation::LandscapeRight:
            turned = cg::ImageOrientation::Right;
            break;
        default:
            break;
    }
    // Only the wrapper changes and no pixel is redrawn. The new orientation replaces the one the
    // picture had; the two are not combined.
    return cg::Image::imageWithImage(*image, 1, turned);
}

ImagePtr UIImageExtensions::imageScaledToSize(const ImagePtr& image, Size size) {
    if (!image) {
        return nullptr;
    }
    // The context argument goes unused because drawInRect paints into the current context, which
    // is the canvas paintCanvas has just opened.
    return paintCanvas(size, kScreenScale, [&](cg::Context&) { image->drawInRect(bounds(size)); });
}

ImagePtr UIImageExtensions::imageWithResizeBackground(const ImagePtr& image, double inset) {
    if (!image) {
        return nullptr;
    }
    const Size size = image->size();
    // A 10 × 10 picture with inset 5 sits from 5 to 15 on a 20 × 20 canvas. A negative inset trims
    // instead: −2 leaves the middle 6 × 6.
    return paintCanvas(
        {size.width + 2 * inset, size.height + 2 * inset}, kScreenScale,
        [&](cg::Context&) { image->drawInRect(Rect(inset, inset, size.width, size.height)); });
}

ImagePtr UIImageExtensions::roundedImageWithCornerRadius(const ImagePtr& image, double radius) {
    if (!image) {
        return nullptr;
    }
    const Size size = image->size();
    return paintCanvas(size, kScreenScale, [&](cg::Context& context) {
        // The radius is in points, so 5 rounds over 10 pixels on a 2x screen. The clip has to be
        // set before the picture is drawn.
        context.addClip(cg::Path::roundedRect(bounds(size), radius));
        image->drawAtPoint({0, 0});
    });
}

ImagePtr UIImageExtensions::circularImageWithRect(const ImagePtr& image, Rect rect,
                                                  bool drawBackground) {
    if (!image) {
        return nullptr;
    }
    const double W = rect.size.width, H = rect.size.height;
    const double w = image->size().width, h = image->size().height;
    // Guards the divisions below; written as a negation, it also turns away NaN.
    if (!(w > 0) || !(h > 0)) {
        return nullptr;
    }
    // Aspect fill, centred both ways.
    const double fitted = W * h / w;
    // `fitted` is the height the picture has at width W. For 40 × 20 into 20 × 20 it is 10, too
    // low, so the height decides: 40 × 20, drawn from x −10.
    const Size drawn = fitted >= H ? Size{W, fitted} : Size{H * w / h, H};
    const Rect target((W - drawn.width) / 2, (H - drawn.height) / 2, drawn.width, drawn.height);
    return paintCanvas({W, H}, kScreenScale, [&](cg::Context& context) {
        context.addClip(cg::Path::oval(Rect(0, 0, W, H)));
        if (drawBackground) {
            if (std::optional<cg::Color> background = placeholderColor()) {
                context.setFillColor(*background);
                // `target` covers the whole canvas, so the colour reaches every part of the oval.
                context.fillRect(target);
            }
        }
        image->drawInRect(target);
    });
}

ImagePtr UIImageExtensions::imageByApplyingAlpha(const ImagePtr& image, double alpha) {
    if (!image) {
        return nullptr;
    }
    const Size size = image->size();
    return paintCanvas(size, kScreenScale, [&](cg::Context& context) {
        flipVertically(context, size.height);
        // Over a transparent canvas multiply has nothing to mix with, so the picture's colours
        // stay and only the alpha set below weakens them.
        context.setBlendMode(cg::BlendMode::Multiply);
        context.setAlpha(alpha);
        context.drawImage(bounds(size), *image);
    });
}

ImagePtr UIImageExtensions::rotateDegrees(const ImagePtr& image, double degrees) {
    if (!image) {
        return nullptr;
    }
    const double angle = degrees * M_PI / 180;
    const Size size = image->size();
    // Turning about the origin shifts the box, so only its size is used. A 20 × 10 picture gives
    // 10 × 20 at 90 degrees and about 21.2 each way at 45.
    const Size turned = cg::AffineTransform::makeRotation(angle).apply(bounds(size)).size;
    return paintCanvas(turned, kUnitScale, [&](cg::Context& context) {
        // The origin moves to the middle first, so the turn and the flip both happen about the
        // picture's centre, where it is drawn. At 90 degrees the top-left corner of a 20 × 10
        // picture ends at (10, 0), the top right.
        context.translateCTM(turned.width / 2, turned.height / 2);
        context.rotateCTM(angle);
        context.scaleCTM(1, -1);
        context.drawImage(Rect(-size.width / 2, -size.height / 2, size.width, size.height), *image);
    });
}

ImagePtr UIImageExtensions::fixOrientation(const ImagePtr& image) {
    // A missing picture also leaves here, as none.
    if (!image || image->imageOrientation() == cg::ImageOrientation::Up) {
        return image;
    }
    const Size size = image->size();
    // The size is that of the picture as shown and drawInRect applies the orientation, so the new
    // bitmap is upright with the same size in points.
    return paintCanvas(size, image->scale(),
                       [&](cg::Context&) { image->drawInRect(bounds(size)); });
}

ImagePtr UIImageExtensions::joinImage(const ImagePtr& image, const ImagePtr& other) {
    return joinImage(image, other, 0);
}

ImagePtr UIImageExtensions::joinImage(const ImagePtr& image, const ImagePtr& other,
                                      double spacing) {
    if (!image) {
        return nullptr;
    }
    const Size first = image->size();
    // Without a second picture the first is still redrawn, and the spacing still widens the
    // canvas: 20 wide with spacing 5 gives 25.
    const Size second = other ? other->size() : Size{};
    return paintCanvas(
        {first.width + second.width + spacing, std::max(first.height, second.height)}, kScreenScale,
        [&](cg::Context&) {
            image->drawInRect(bounds(first));
            if (other) {
                other->drawInRect(Rect(first.width + spacing, 0, second.width, second.height));
            }
        });
}

ImagePtr UIImageExtensions::imageWithBackgroundColor(const ImagePtr& image,
                                                     const cg::Color& color) {
    if (!image) {
        return nullptr;
    }
    const Size size = image->size();
    return paintCanvas(size, kScreenScale, [&](cg::Context& context) {
        context.setFillColor(color);
        // Filled before the picture is drawn, so the colour shows only through its transparent
        // parts.
        context.fillRect(bounds(size));
        image->drawInRect(bounds(size));
    });
}

namespace {

// Draws `image` over a screen canvas of `target` into `scaled`, which is at
// the top and centred across; the picture itself when there is no canvas.
ImagePtr aspectFilled(const ImagePtr& image, Size target, Size scaled) {
    ImagePtr out = paintCanvas(target, kScreenScale, [&](cg::Context&) {
        // The y of 0 keeps the top of the picture, so what overflows in height is lost at the
        // bottom.
        image->drawInRect(Rect((target.width - scaled.width) / 2, 0, scaled.width, scaled.height));
    });
    return out ? out : image;
}

}  // namespace

ImagePtr UIImageExtensions::imageScaledToSizeWithAspectRatio(const ImagePtr& image, Size size) {
    if (!image) {
        return nullptr;
    }
    const double w = image->size().width, h = image->size().height;
    // A picture without area cannot be scaled in proportion and is handed back as it is, where
    // circularImageWithRect answers none.
    if (!(w > 0) || !(h > 0)) {
        return image;
    }
    // The height the picture has at the target's width decides.
    const double heightAtWidth = size.width * h / w;
    // For a target of 100 × 100, a 200 × 100 picture would be only 50 high at full width, so the
    // height decides and it is drawn 200 × 100. A 50 × 200 one is 400 high, enough, and is drawn
    // 100 × 400.
    const Size drawn = heightAtWidth >= size.height ? Size{size.width, heightAtWidth}
                                                    : Size{size.height * w / h, size.height};
    return aspectFilled(image, size, drawn);
}

ImagePtr UIImageExtensions::imageScaledToSizeWithAspectHeight(const ImagePtr& image, Size size) {
    if (!image) {
        return nullptr;
    }
    const double w = image->size().width, h = image->size().height;
    if (!(w > 0) || !(h > 0)) {
        return image;
    }
    // The width the picture has at the target's height decides.
    const double widthAtHeight = size.height * w / h;
    // The same pictures from the other side: 200 × 100 is 200 wide at full height and stays 200 ×
    // 100, while 50 × 200 is only 25 wide, so the width decides and gives 100 × 400.
    const Size drawn = widthAtHeight >= size.width ? Size{widthAtHeight, size.height}
                                                   : Size{size.width, size.width * h / w};
    return aspectFilled(image, size, drawn);
}

}  // namespace orv
