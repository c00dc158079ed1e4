/*
 * Decides whether an edge pan may start from where its touch began in the window; a touch without
 * a window is refused.
 */
#include "platform/ui/ScreenEdgePanGestureRecognizer.h"

#include "platform/graphics/Geometry.h"
#include "platform/ui/Touch.h"
#include "platform/ui/Window.h"

namespace ui {

bool ScreenEdgePanGestureRecognizer::acceptsStart(const Touch& touch) const {
    auto window = touch.window();
    if (!window) {
        return false;
    }
    const fnd::Rect bounds = window->bounds();
    const fnd::Point p = touch.startLocationInWindow();
    // One matching edge is enough, and with no edges set nothing is accepted. In a window 320 wide
    // starting at 0, Left takes x up to 20 and Right takes x from 300.
    return ((edges_ & RectEdges::Left) && p.x - cg::minX(bounds) <= kEdgeWidth) ||
           ((edges_ & RectEdges::Right) && cg::maxX(bounds) - p.x <= kEdgeWidth) ||
           ((edges_ & RectEdges::Top) && p.y - cg::minY(bounds) <= kEdgeWidth) ||
           ((edges_ & RectEdges::Bottom) && cg::maxY(bounds) - p.y <= kEdgeWidth);
}

}  // namespace ui
