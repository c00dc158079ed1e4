#pragma once

#include <cstdint>

#include "platform/foundation/Geometry.h"
#include "platform/graphics/Image.h"

namespace orv::today {

// The quick-add views' pictures.
class WidgetImages {
public:
    WidgetImages() = delete;

    // The background picture of theme 0 for the main screen, whose longer side is S points:
    // on a tablet "iPadPro12" from S = 1366, else "iPad"; otherwise "iPhonePlus" from 736,
    // "iPhone6" from 667 (scaled to `width` × S), "iPhone5" below. None for any other theme or
    // while the picture is missing.
    static cg::ImagePtr backgroundImage(int64_t theme, double width);

    // `image` drawn into a clear `size` at the screen's scale: as high as the size when that
    // makes it at least as wide, else as wide; centred across and top-aligned. The image
    // itself when no context could be made.
    static cg::ImagePtr imageScaledToSizeWithAspectHeight(const cg::ImagePtr& image,
                                                          fnd::Size size);
};

}  // namespace orv::today
