#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/graphics/Color.h"

namespace cg {
class Context;
}

namespace orv {

// A colour of the device RGB space from four components, each 0 to 1 (the report colours of
// the themes are made with it).
cg::Color createRGBColor(double red, double green, double blue, double alpha);

// Adds a closed rounded rectangle to the context's current path: from the middle of the left
// edge, four arcs of `radius` tangent to the edges at each corner (top-left, top-right,
// bottom-right, bottom-left), then closed. It neither fills nor strokes.
void addRoundedRectPath(cg::Context& context, double radius, const fnd::Rect& rect);

}  // namespace orv
