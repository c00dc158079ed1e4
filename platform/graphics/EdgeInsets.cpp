/*
 * Shrinks a rectangle by four edge distances and writes them as text, reading them back through
 * the rectangle parser.
 */
#include "platform/graphics/EdgeInsets.h"

#include "platform/graphics/Geometry.h"

namespace cg {

fnd::Rect EdgeInsets::inset(const fnd::Rect& rect) const {
    return fnd::Rect(rect.origin.x + left, rect.origin.y + top, rect.size.width - left - right,
                     rect.size.height - top - bottom);
}

std::string EdgeInsets::toString() const {
    return "{" + formatNumber(top) + ", " + formatNumber(left) + ", " + formatNumber(bottom) +
           ", " + formatNumber(right) + "}";
}

EdgeInsets EdgeInsets::fromString(std::string_view text) {
    fnd::Rect r = rectFromString(text);  // four numbers in order
    // The parser's x, y, width and height carry top, left, bottom and right.
    return {r.origin.x, r.origin.y, r.size.width, r.size.height};
}

}  // namespace cg
