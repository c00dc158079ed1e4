/*
 * Makes pictures of views in two ways: the rasterized and blurred ones draw the view hierarchy,
 * the makeImage family renders the layer tree through snapshotOfLayer. Either way an
 * ImageContextScope must be begun before drawing and still be alive when its image is taken. A
 * scope that could not begin gives a null picture, so callers have to check the result.
 */
#include "app/kit/uikit/views/UIViewSnapshots.h"

#include "platform/graphics/ImageContext.h"
#include "platform/ui/ImageEffects.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace orv {

namespace {

// Draws the view hierarchy into the current image context (the view as it
// stands, without a layout pass).
void drawViewHierarchyInto(ui::View& view, const fnd::Rect& rect) {
    view.drawViewHierarchyInRect(rect, false);
}

cg::ImagePtr snapshotOfLayer(ui::View& view, const fnd::Rect& rect, bool opaque) {
    cg::ImageContextScope scope(rect.size, opaque, 0);
    if (!scope) {
        return nullptr;
    }
    // Moves the rectangle's corner to the picture's corner: for a rect at (25, 5), the layer's
    // point (25, 5) lands on (0, 0). What falls outside the context's size is cut off.
    scope.context().translateCTM(-rect.origin.x, -rect.origin.y);
    view.layer()->renderInContext(scope.context());
    return scope.image();
}

}  // namespace

cg::ImagePtr UIViewSnapshots::rasterizedImageWithScale(ui::View& view, double scale, bool opaque) {
    const fnd::Rect bounds = view.bounds();
    cg::ImageContextScope scope(bounds.size, opaque, scale);
    if (!scope) {
        return nullptr;
    }
    // A view with a moved bounds origin, such as a scrolled one, would otherwise be drawn off by
    // that amount.
    if (bounds.origin.x != 0 || bounds.origin.y != 0) {
        scope.context().translateCTM(-bounds.origin.x, -bounds.origin.y);
    }
    drawViewHierarchyInto(view, bounds);
    return scope.image();
}

cg::ImagePtr UIViewSnapshots::rasterizedImage(ui::View& view) {
    return rasterizedImageWithScale(view, 0, view.isOpaque());
}

cg::ImagePtr UIViewSnapshots::rasterizedImageInRect(ui::View& view, const fnd::Rect& rect,
                                                    bool opaque) {
    cg::ImageContextScope scope(rect.size, opaque, 0);
    if (!scope) {
        return nullptr;
    }
    scope.context().translateCTM(-rect.origin.x, -rect.origin.y);
    // Draws the whole bounds, not just `rect`; the shift above and the context's size do the
    // cropping, so the content keeps its scale.
    drawViewHierarchyInto(view, view.bounds());
    return scope.image();
}

cg::ImagePtr UIViewSnapshots::makeImage(ui::View& view, bool opaque) {
    const fnd::Size size = view.bounds().size;
    return snapshotOfLayer(view, fnd::Rect(0, 0, size.width, size.height), opaque);
}

cg::ImagePtr UIViewSnapshots::makeImageInRect(ui::View& view, const fnd::Rect& rect, bool opaque) {
    return snapshotOfLayer(view, rect, opaque);
}

cg::ImagePtr UIViewSnapshots::makeImageFromY(ui::View& view, float y, bool opaque) {
    const fnd::Rect frame = view.frame();
    // With a height of 20 and y at 15 this takes the rect (0, 15, width, 5).
    return makeImageInRect(view, fnd::Rect(0, y, frame.width(), frame.height() - y), opaque);
}

cg::ImagePtr UIViewSnapshots::makeImageToY(ui::View& view, float y, bool opaque) {
    return makeImageInRect(view, fnd::Rect(0, 0, view.frame().width(), y), opaque);
}

cg::ImagePtr UIViewSnapshots::blurredSnapshot(ui::View& view) {
    const auto window = view.window();
    // A view outside a window has no screen to ask and falls back to 0, the main screen's scale.
    const double scale = window ? window->screen()->scale() : 0;
    cg::ImageContextScope scope(view.bounds().size, false, scale);
    if (!scope) {
        return nullptr;
    }
    drawViewHierarchyInto(view, view.frame());
    auto snapshot = scope.image();
    // The effect takes the picture by reference, so a null one has to be turned away first.
    if (!snapshot) {
        return nullptr;
    }
    return ui::ImageEffects::applyDarkEffect(*snapshot);
}

}  // namespace orv
