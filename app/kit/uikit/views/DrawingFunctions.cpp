/*
 * Two small helpers for drawing code. One builds a colour value from its components, the other
 * appends a rounded rectangle to a context's current path and leaves painting to the caller.
 */
#include "app/kit/uikit/views/DrawingFunctions.h"

#include "platform/graphics/Geometry.h"
#include "platform/graphics/Context.h"

namespace orv {

cg::Color createRGBColor(double red, double green, double blue, double alpha) {
    return cg::Color(red, green, blue, alpha);
}

void addRoundedRectPath(cg::Context& context, double radius, const fnd::Rect& rect) {
    const double minX = rect.origin.x;
    const double minY = rect.origin.y;
    const double maxX = cg::maxX(rect);
    const double maxY = cg::maxY(rect);
    const double midX = minX + rect.width() / 2;
    const double midY = minY + rect.height() / 2;
    // Starting halfway up the left edge leaves the first arc a straight run into its corner: for a
    // 40 by 30 rectangle at the origin, that is (0, 15).
    context.moveToPoint(minX, midY);
    context.addArcToPoint(minX, minY, midX, minY, radius);
    context.addArcToPoint(maxX, minY, maxX, midY, radius);
    context.addArcToPoint(maxX, maxY, midX, maxY, radius);
    context.addArcToPoint(minX, maxY, minX, midY, radius);
    context.closePath();
}

}  // namespace orv
