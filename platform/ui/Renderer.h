#pragma once

#include <filesystem>
#include <memory>

#include "platform/foundation/Data.h"
#include "platform/foundation/Geometry.h"

namespace cg {
class Context;
class Image;
}  // namespace cg

namespace ui {

class Layer;
class View;

// Draws layer and view trees into cg contexts, as the screen would show them:
// for each layer (in its presentation state, see Layer::presentation) its
// transform and opacity (a group of its own when translucent), shadow,
// background and border on its rounded rectangle, contents picture, own
// drawing (a view's draw()), sublayers (subviews included) in order of
// their z positions,
// clipping to the rounded bounds when it masks to bounds, and its mask
// layer's alpha. Hidden layers draw nothing.
class Renderer {
public:
    // Renders `layer` and its sublayers into `context` in the layer's own
    // (bounds) coordinates; the layer's own position and transform are not
    // applied, its opacity is.
    static void renderLayer(const Layer& layer, cg::Context& context);
    // Draws `view` and its subtree so that its bounds fill `rect` of the
    // context, laying it out first when `afterScreenUpdates` (otherwise as
    // it stands).
    static void drawViewHierarchy(View& view, cg::Context& context, const fnd::Rect& rect,
                                  bool afterScreenUpdates = true);

    // A picture of `view` (laid out first): its bounds at `scale` pixels a
    // point (the main screen's when 0), clear where nothing is drawn, or black
    // when `opaque` (the bitmap has no alpha; callers give the view a ground).
    // None for an empty view.
    static std::shared_ptr<cg::Image> imageOfView(View& view, double scale = 0,
                                                  bool opaque = false);
    // The same as PNG bytes, and written to a file (false when it fails).
    static fnd::Data pngOfView(View& view, double scale = 0);
    static bool writePNG(View& view, const std::filesystem::path& path, double scale = 0);
};

}  // namespace ui
