#pragma once

#include <memory>
#include <optional>

#include "platform/graphics/Color.h"
#include "platform/graphics/Image.h"

namespace ui {

// Blur-and-tint effects for snapshots shown behind other content.
class ImageEffects {
public:
    // Blurs `image` over about `blurRadius` points, multiplies its colour
    // saturation by `saturation` and lays `tint` over it. Answers a picture
    // of the same size and scale (shown upright).
    static std::shared_ptr<cg::Image> applyBlur(const cg::Image& image, double blurRadius,
                                                std::optional<cg::Color> tint, double saturation);
    // The dark effect: radius 20, dark grey tint (white 0.11 at alpha 0.73),
    // saturation 1.8.
    static std::shared_ptr<cg::Image> applyDarkEffect(const cg::Image& image);
};

}  // namespace ui
