/*
 * Softens, saturates and tints a picture one pixel at a time. applyBlur first redraws the source
 * into a bitmap, then copies that into a plane of premultiplied doubles, on which the blur, the
 * saturation and the tint work in that order. The result is turned back into straight 8-bit colour
 * and wrapped at the source's scale. boxBlur changes the plane in place, so each pass builds on
 * the one before. applyDarkEffect is applyBlur with fixed settings.
 */
#include "platform/ui/ImageEffects.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "platform/graphics/Context.h"

namespace ui {
namespace {

// Premultiplied RGBA in 0..1, row by row.
using Plane = std::vector<std::array<double, 4>>;

// One pass of a box blur of `radius` pixels along rows (or columns),
// clamping at the edges.
void boxBlur(Plane& pixels, int width, int height, int radius, bool alongRows) {
    // A radius of 0 would average each pixel with itself alone, so the plane is left as it is.
    if (radius <= 0) {
        return;
    }
    const int lines = alongRows ? height : width;
    const int length = alongRows ? width : height;
    // Results wait here until the line is done, because the running sum still reads the unblurred
    // pixels on both sides.
    std::vector<std::array<double, 4>> line(static_cast<size_t>(length));
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> std::array<double, 4>& {
            const int x = alongRows ? i : l;
            const int y = alongRows ? l : i;
            return pixels[static_cast<size_t>(y * width + x)];
        };
        // The sum starts as the window around pixel 0. Places before the start count the edge
        // pixel again: with radius 2 on a longer line, pixel 0 counts three times and pixels 1 and
        // 2 once each.
        std::array<double, 4> sum{};
        for (int i = -radius; i <= radius; ++i) {
            const auto& p = at(std::clamp(i, 0, length - 1));
            for (int c = 0; c < 4; ++c) {
                sum[c] += p[c];
            }
        }
        const double window = 2.0 * radius + 1;
        for (int i = 0; i < length; ++i) {
            for (int c = 0; c < 4; ++c) {
                line[static_cast<size_t>(i)][c] = sum[c] / window;
            }
            // Moving from i to i + 1 drops one pixel and takes in one, so the cost of a pixel does
            // not grow with the radius.
            const auto& leaving = at(std::clamp(i - radius, 0, length - 1));
            const auto& entering = at(std::clamp(i + radius + 1, 0, length - 1));
            for (int c = 0; c < 4; ++c) {
                sum[c] += entering[c] - leaving[c];
            }
        }
        for (int i = 0; i < length; ++i) {
            at(i) = line[static_cast<size_t>(i)];
        }
    }
}

}  // namespace

// The blur radius is in points. The answer is null when the bitmap or an image of it cannot be
// made. Without a tint, or with one of alpha 0, the tint step is skipped.
std::shared_ptr<cg::Image> ImageEffects::applyBlur(const cg::Image& image, double blurRadius,
                                                   std::optional<cg::Color> tint,
                                                   double saturation) {
    // Work on the picture as shown (orientation applied), at its scale.
    const fnd::Size size = image.size();
    auto canvas = cg::Context::createBitmap(size, image.scale());
    if (!canvas) {
        return nullptr;
    }
    canvas->drawImageInRect(image, fnd::Rect(0, 0, size.width, size.height));
    auto upright = canvas->makeImage();
    if (!upright) {
        return nullptr;
    }
    const int width = upright->pixelWidth();
    const int height = upright->pixelHeight();
    Plane pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const cg::Pixel p = upright->pixelAt(x, y);
            const double a = p.alpha / 255.0;
            // Colours are weighted by alpha before blurring, so the colour stored in a transparent
            // pixel does not bleed into its neighbours.
            pixels[static_cast<size_t>(y * width + x)] = {p.red / 255.0 * a, p.green / 255.0 * a,
                                                          p.blue / 255.0 * a, a};
        }
    }

    // Three box passes approximate a Gaussian of the radius.
    const double inputRadius = blurRadius * image.scale();
    if (inputRadius > 0.1) {
        // Radius 20 at scale 2 gives 40 pixels: 40 * 3 * 2.507 / 4 + 0.5 is about 75.7, floored to
        // 75, halved and cut to 37, a window of 75 pixels. Below about 0.8 pixels the radius comes
        // out as 0 and boxBlur does nothing.
        const int radius =
            static_cast<int>(std::floor(inputRadius * 3.0 * std::sqrt(2 * M_PI) / 4 + 0.5) / 2);
        for (int pass = 0; pass < 3; ++pass) {
            boxBlur(pixels, width, height, radius, true);
            boxBlur(pixels, width, height, radius, false);
        }
    }

    const double s = saturation;
    // The saturation matrix over luminance weights (sRGB).
    const double lr = 0.2126;
    const double lg = 0.7152;
    const double lb = 0.0722;
    std::vector<cg::Pixel> out(pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i) {
        auto [r, g, b, a] = pixels[i];
        // The weights add up to 1, so greys keep their value; 0 gives grey and 1 changes nothing.
        // Values may leave 0..1 here and are clamped only in the final conversion.
        if (std::abs(s - 1) > 1e-9) {
            const double luma = lr * r + lg * g + lb * b;
            r = luma + s * (r - luma);
            g = luma + s * (g - luma);
            b = luma + s * (b - luma);
        }
        // The tint is laid over the pixel by its alpha. With white 0.11 at alpha 0.73, an opaque
        // white channel becomes 0.0803 + 0.27 = 0.3503, and a fully transparent pixel ends with
        // alpha 0.73.
        if (tint && tint->alpha() > 0) {
            const double ta = tint->alpha();
            r = tint->red() * ta + r * (1 - ta);
            g = tint->green() * ta + g * (1 - ta);
            b = tint->blue() * ta + b * (1 - ta);
            a = ta + a * (1 - ta);
        }
        // Undoes the premultiplication with the alpha left after the tint; alpha 0 gives black
        // instead of a division by zero.
        auto channel = [a](double premultiplied) {
            const double straight = a > 0 ? premultiplied / a : 0;
            return static_cast<uint8_t>(std::lround(std::clamp(straight, 0.0, 1.0) * 255));
        };
        out[i] = {channel(r), channel(g), channel(b),
                  static_cast<uint8_t>(std::lround(std::clamp(a, 0.0, 1.0) * 255))};
    }
    return cg::Image::imageWithPixels(width, height, out, image.scale());
}

std::shared_ptr<cg::Image> ImageEffects::applyDarkEffect(const cg::Image& image) {
    return applyBlur(image, 20, cg::Color::white(0.11, 0.73), 1.8);
}

}  // namespace ui
