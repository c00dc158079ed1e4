#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/graphics/Image.h"

namespace ui {
class View;
}

namespace orv {

// Pictures of a view. Each begins an image context, draws into it, takes
// the picture and ends the context; a scale of 0 means the main screen's.
// None when the size is empty.
class UIViewSnapshots {
public:
    // The view hierarchy in the view's bounds at `scale`, as it stands (no
    // layout pass first).
    static cg::ImagePtr rasterizedImageWithScale(ui::View& view, double scale, bool opaque);
    // The same at the main screen's scale, opaque as the view is.
    static cg::ImagePtr rasterizedImage(ui::View& view);
    // The part `rect` (in the view's coordinates) of the view hierarchy.
    static cg::ImagePtr rasterizedImageInRect(ui::View& view, const fnd::Rect& rect, bool opaque);

    // The view's layer tree in its bounds' size.
    static cg::ImagePtr makeImage(ui::View& view, bool opaque);
    // The part `rect` of the layer tree.
    static cg::ImagePtr makeImageInRect(ui::View& view, const fnd::Rect& rect, bool opaque);
    // From `y` to the bottom (a height of the view's height less y) and from
    // the top to `y`, over the view's width; `y` is single precision.
    static cg::ImagePtr makeImageFromY(ui::View& view, float y, bool opaque);
    static cg::ImagePtr makeImageToY(ui::View& view, float y, bool opaque);

    // The view hierarchy drawn at its frame's place in a picture of its
    // bounds' size (at the scale of its window's screen), darkened and
    // blurred by the dark blur effect.
    static cg::ImagePtr blurredSnapshot(ui::View& view);
};

}  // namespace orv
