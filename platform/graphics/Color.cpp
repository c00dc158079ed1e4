/*
 * Makes pattern colours and reads or varies components; a colour counts as a pattern once its
 * picture pointer is set.
 */
#include "platform/graphics/Color.h"

#include "platform/graphics/Image.h"

namespace cg {

Color Color::patternImage(std::shared_ptr<const Image> image) {
    // Black with alpha 1 stands under the picture, so patterns compare by picture and alpha.
    Color out(0, 0, 0, 1);
    out.pattern_ = std::move(image);
    return out;
}

bool Color::getRed(double* red, double* green, double* blue, double* alpha) const {
    if (pattern_) {
        return false;
    }
    if (red) {
        *red = rgba_.red;
    }
    if (green) {
        *green = rgba_.green;
    }
    if (blue) {
        *blue = rgba_.blue;
    }
    if (alpha) {
        *alpha = rgba_.alpha;
    }
    return true;
}

Color Color::colorWithAlphaComponent(double alpha) const {
    Color out = *this;
    out.rgba_.alpha = alpha;
    return out;
}

}  // namespace cg
