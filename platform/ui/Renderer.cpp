#include "platform/ui/Renderer.h"

#include <algorithm>
#include <typeinfo>

#include "platform/foundation/FileManager.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/Path.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Layer.h"
#include "platform/ui/ShapeLayer.h"
#include "platform/ui/View.h"

namespace ui {
namespace {

// The transform from a layer's coordinates to its superlayer's, for the
// values it presents.
cg::AffineTransform presentedTransformToSuperlayer(const Layer& layer,
                                                   const LayerPresentation& shown) {
    const fnd::Point& anchor = layer.anchorPoint();
    const double ox = shown.bounds.origin.x + anchor.x * shown.bounds.width();
    const double oy = shown.bounds.origin.y + anchor.y * shown.bounds.height();
    return cg::AffineTransform::makeTranslation(-ox, -oy)
        .concatenating(shown.transform)
        .concatenating(cg::AffineTransform::makeTranslation(shown.position.x, shown.position.y));
}

// How far beyond its bounds a layer's own drawing may reach: a stroke centred on an edge, a
// picture's filtered edge.
constexpr double kOwnDrawingReach = 2;

// Whether the layer's own drawing (background, contents picture, border, and a view's draw(),
// which is given the view's bounds) can show: its bounds, with that reach, meet the clip. The
// drawing of other kinds of layer (shapes, text, gradients) is not bound to their bounds and is
// always made. A PDF records everything, shown or not.
bool ownDrawingShows(const cg::Context& context, const fnd::Rect& bounds) {
    if (context.isPDF()) {
        return true;
    }
    return cg::intersects(cg::insetBy(bounds, -kOwnDrawingReach, -kOwnDrawingReach),
                          context.clipBoundingBox());
}

bool drawsWithinBounds(const Layer& layer) {
    return typeid(layer) == typeid(Layer);
}

cg::Path boundsShape(const fnd::Rect& bounds, double radius) {
    if (radius <= 0) {
        return cg::Path::rect(bounds);
    }
    return cg::Path::roundedRect(bounds,
                                 std::min(radius, std::min(bounds.width(), bounds.height()) / 2));
}

class LayerPainter {
public:
    LayerPainter(cg::Context& context, double time) : context_(context), time_(time) {}

    // Paints a sublayer in its superlayer's coordinates.
    void paintInSuperlayer(const Layer& layer) {
        if (layer.isHidden()) {
            return;
        }
        const LayerPresentation shown = layer.presentation(time_);
        if (shown.opacity <= 0) {
            return;
        }
        context_.saveGState();
        context_.concatCTM(presentedTransformToSuperlayer(layer, shown));
        paintOwnCoordinates(layer, shown);
        context_.restoreGState();
    }

    // Paints a layer in its own coordinates, with its opacity, shadow and mask.
    void paintOwnCoordinates(const Layer& layer, const LayerPresentation& shown) {
        const bool shadow = layer.shadowOpacity() > 0 && layer.shadowColor().has_value();
        const bool group = shown.opacity < 1 || shadow || layer.mask();
        context_.saveGState();
        if (shadow) {
            const cg::Color color = layer.shadowColor()->colorWithAlphaComponent(
                layer.shadowColor()->alpha() * layer.shadowOpacity());
            context_.setShadow(layer.shadowOffset(), layer.shadowRadius(), color);
        }
        if (shown.opacity < 1) {
            context_.setAlpha(shown.opacity);
        }
        if (group) {
            context_.beginTransparencyLayer();
            // The group composites with the shadow and alpha; inside it
            // draws plainly.
            context_.clearShadow();
            context_.setAlpha(1);
        }
        if (layer.mask()) {
            clipToMask(*layer.mask(), shown.bounds);
        }
        paintContent(layer, shown);
        if (group) {
            context_.endTransparencyLayer();
        }
        context_.restoreGState();
    }

private:
    // What lies wholly outside the clip is not drawn: the layer's own drawing when its bounds
    // miss the clip (see ownDrawingShows), and its whole tree as well when it masks to them.
    // Its sublayers are still each painted by the same rule.
    void paintContent(const Layer& layer, const LayerPresentation& shown) {
        const fnd::Rect& bounds = shown.bounds;
        const bool ownShows = ownDrawingShows(context_, bounds);
        if (!ownShows && layer.masksToBounds()) {
            return;
        }
        const cg::Path shape = boundsShape(bounds, shown.cornerRadius);
        if (ownShows && shown.backgroundColor && shown.backgroundColor->alpha() > 0) {
            context_.setFillColor(*shown.backgroundColor);
            context_.fill(shape);
        }
        context_.saveGState();
        if (layer.masksToBounds()) {
            context_.addClip(shape);
        }
        if (ownShows && layer.contents()) {
            context_.drawImageInRect(*layer.contents(), bounds);
        }
        if (ownShows || !drawsWithinBounds(layer)) {
            context_.saveGState();
            const_cast<Layer&>(layer).drawInContext(context_);
            context_.restoreGState();
        }
        std::vector<std::shared_ptr<Layer>> sublayers(layer.sublayers());
        std::stable_sort(sublayers.begin(), sublayers.end(), [](const auto& a, const auto& b) {
            return a->zPosition() < b->zPosition();
        });
        for (const auto& sublayer : sublayers) {
            paintInSuperlayer(*sublayer);
        }
        context_.restoreGState();
        if (ownShows) {
            paintBorder(layer, shown);
        }
    }

    void paintBorder(const Layer& layer, const LayerPresentation& shown) {
        const double width = shown.borderWidth;
        if (width <= 0 || !layer.borderColor() || layer.borderColor()->alpha() <= 0) {
            return;
        }
        // The border lies inside the bounds, following the rounded corners.
        const fnd::Rect inner = cg::insetBy(shown.bounds, width / 2, width / 2);
        cg::Path path = boundsShape(inner, std::max(0.0, shown.cornerRadius - width / 2));
        path.setLineWidth(width);
        context_.setStrokeColor(*layer.borderColor());
        context_.stroke(path);
    }

    // Narrows the clip to the alpha of `mask`, drawn in this layer's
    // coordinates. Nothing outside what the mask draws (its frame, and a
    // shape layer's path with its stroke) remains.
    void clipToMask(const Layer& mask, const fnd::Rect& layerBounds) {
        fnd::Rect bounds = cg::unionOf(layerBounds, mask.frame());
        if (const auto* shape = dynamic_cast<const ShapeLayer*>(&mask); shape && shape->path()) {
            const double reach = shape->strokeColor() ? shape->lineWidth() / 2 : 0;
            const fnd::Rect drawn = cg::insetBy(shape->path()->bounds(), -reach, -reach);
            bounds = cg::unionOf(bounds, mask.convertRectToSuperlayer(drawn));
        }
        bounds = cg::integral(bounds);
        if (bounds.width() <= 0 || bounds.height() <= 0) {
            return;
        }
        auto canvas = cg::Context::createBitmap(bounds.size, context_.scale());
        if (!canvas) {
            return;
        }
        canvas->translateCTM(-bounds.origin.x, -bounds.origin.y);
        LayerPainter maskPainter(*canvas, time_);
        maskPainter.paintInSuperlayer(mask);
        auto picture = canvas->makeImage();
        if (!picture) {
            return;
        }
        if (picture->isOpaque()) {
            // Covered everywhere: only the extent clips. (An opaque picture
            // would mask by its brightness, not its alpha.)
            context_.clipToRect(bounds);
            return;
        }
        // clipToMask takes the bitmap bottom-up: flip around the rectangle.
        context_.translateCTM(bounds.origin.x, bounds.origin.y + bounds.height());
        context_.scaleCTM(1, -1);
        context_.clipToMask(fnd::Rect(0, 0, bounds.width(), bounds.height()), *picture);
        context_.scaleCTM(1, -1);
        context_.translateCTM(-bounds.origin.x, -(bounds.origin.y + bounds.height()));
    }

    cg::Context& context_;
    double time_;
};

}  // namespace

void Renderer::renderLayer(const Layer& layer, cg::Context& context) {
    LayerPainter painter(context, Animation::now());
    painter.paintOwnCoordinates(layer, layer.presentation());
}

void Renderer::drawViewHierarchy(View& view, cg::Context& context, const fnd::Rect& rect,
                                 bool afterScreenUpdates) {
    if (afterScreenUpdates) {
        view.layoutIfNeeded();
    }
    const fnd::Rect bounds = view.bounds();
    if (bounds.width() <= 0 || bounds.height() <= 0) {
        return;
    }
    context.saveGState();
    context.translateCTM(rect.origin.x, rect.origin.y);
    context.scaleCTM(rect.width() / bounds.width(), rect.height() / bounds.height());
    context.translateCTM(-bounds.origin.x, -bounds.origin.y);
    renderLayer(*view.layer(), context);
    context.restoreGState();
}

std::shared_ptr<cg::Image> Renderer::imageOfView(View& view, double scale, bool opaque) {
    view.layoutIfNeeded();
    const fnd::Size size = view.bounds().size;
    if (scale <= 0) {
        scale = Environment::current().screenScale;
    }
    auto context = cg::Context::createBitmap(size, scale, opaque);
    if (!context) {
        return nullptr;
    }
    drawViewHierarchy(view, *context, fnd::Rect(0, 0, size.width, size.height));
    return context->makeImage();
}

fnd::Data Renderer::pngOfView(View& view, double scale) {
    auto image = imageOfView(view, scale);
    return image ? image->pngData() : fnd::Data();
}

bool Renderer::writePNG(View& view, const std::filesystem::path& path, double scale) {
    const fnd::Data png = pngOfView(view, scale);
    if (png.empty()) {
        return false;
    }
    return fnd::FileManager::defaultManager().createFile(path, png).ok();
}

}  // namespace ui
