/*
 * Shows a picture inside a view, choosing between a normal and a highlighted one and placing it by
 * content mode. The setters store state and ask for a redraw. Drawing, the size answers and the
 * dump then take the current picture from displayedImage(), so the choice is made in one place.
 * draw() passes that picture's size through imageRect() to find its target, then adds a tint or a
 * mirroring transform if the picture asks for one.
 */
#include "platform/ui/ImageView.h"

#include <algorithm>

#include "platform/graphics/Context.h"
#include "platform/graphics/Geometry.h"

namespace ui {

ImageView::ImageView(const fnd::Rect& frame) : View(frame) {}

// The View base is initialised before image_, so the size is read while `image` still holds the
// picture; the move comes after. A null picture gives a default frame.
ImageView::ImageView(std::shared_ptr<const cg::Image> image)
    : View(image ? fnd::Rect(0, 0, image->size().width, image->size().height) : fnd::Rect()),
      image_(std::move(image)) {}

void ImageView::buildParts() {
    View::buildParts();
    // Image views take no touches unless told, as on the platform.
    setUserInteractionEnabled(false);
}

void ImageView::setImage(std::shared_ptr<const cg::Image> image) {
    assertMainThread();
    image_ = std::move(image);
    // The intrinsic size comes from the displayed picture, so a layout that relied on the old size
    // has to ask again.
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

void ImageView::setHighlightedImage(std::shared_ptr<const cg::Image> image) {
    highlightedImage_ = std::move(image);
    setNeedsDisplay();
}

void ImageView::setHighlighted(bool highlighted) {
    highlighted_ = highlighted;
    setNeedsDisplay();
}

std::shared_ptr<const cg::Image> ImageView::displayedImage() const {
    // Being highlighted without a highlighted picture falls back to the normal one, which may
    // itself be null; callers check for that.
    if (highlighted_ && highlightedImage_) {
        return highlightedImage_;
    }
    return image_;
}

// Uses no view state, so the result depends on the arguments alone. Only the scaling modes change
// the picture's size; the others keep it and pick an edge, corner or centre, letting a picture
// larger than `bounds` overhang.
fnd::Rect ImageView::imageRect(const fnd::Size& imageSize, const fnd::Rect& bounds,
                               ContentMode mode) {
    const double w = imageSize.width;
    const double h = imageSize.height;
    const double x0 = bounds.origin.x;
    const double y0 = bounds.origin.y;
    const double bw = bounds.width();
    const double bh = bounds.height();
    switch (mode) {
        case ContentMode::ScaleToFill:
        case ContentMode::Redraw:
            return bounds;
        case ContentMode::ScaleAspectFit:
        case ContentMode::ScaleAspectFill: {
            // An empty picture has no aspect ratio, and the divisions below would be by zero.
            if (w <= 0 || h <= 0) {
                return bounds;
            }
            const double sx = bw / w;
            const double sy = bh / h;
            // The smaller ratio keeps the whole picture inside, the larger covers all of `bounds`.
            // For a 200 by 100 picture in 100 by 100, the ratios are 0.5 and 1: fit gives 100 by
            // 50 at y 25, fill gives 200 by 100 at x -50.
            const double scale =
                mode == ContentMode::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
            const double dw = w * scale;
            const double dh = h * scale;
            return fnd::Rect(x0 + (bw - dw) / 2, y0 + (bh - dh) / 2, dw, dh);
        }
        case ContentMode::Center:
            return fnd::Rect(x0 + (bw - w) / 2, y0 + (bh - h) / 2, w, h);
        case ContentMode::Top:
            return fnd::Rect(x0 + (bw - w) / 2, y0, w, h);
        case ContentMode::Bottom:
            return fnd::Rect(x0 + (bw - w) / 2, y0 + bh - h, w, h);
        case ContentMode::Left:
            return fnd::Rect(x0, y0 + (bh - h) / 2, w, h);
        case ContentMode::Right:
            return fnd::Rect(x0 + bw - w, y0 + (bh - h) / 2, w, h);
        case ContentMode::TopLeft:
            return fnd::Rect(x0, y0, w, h);
        case ContentMode::TopRight:
            return fnd::Rect(x0 + bw - w, y0, w, h);
        case ContentMode::BottomLeft:
            return fnd::Rect(x0, y0 + bh - h, w, h);
        case ContentMode::BottomRight:
            return fnd::Rect(x0 + bw - w, y0 + bh - h, w, h);
    }
    return bounds;
}

fnd::Size ImageView::intrinsicContentSize() const {
    auto shown = displayedImage();
    if (!shown) {
        return {kNoIntrinsicMetric, kNoIntrinsicMetric};
    }
    return shown->size();
}

// The offered size matters only when there is no picture, and is then handed back unchanged.
fnd::Size ImageView::sizeThatFits(const fnd::Size& size) const {
    auto shown = displayedImage();
    return shown ? shown->size() : size;
}

void ImageView::draw(cg::Context& context, const fnd::Rect& rect) {
    auto shown = displayedImage();
    if (!shown) {
        return;
    }
    // Stays empty unless the picture is a template, so other pictures are drawn without a tint.
    std::optional<cg::Color> tint;
    if (shown->renderingMode() == cg::ImageRenderingMode::AlwaysTemplate) {
        tint = tintColor();
    }
    const fnd::Rect target = imageRect(shown->size(), rect, contentMode());
    const bool mirrored =
        shown->flipsForRightToLeftLayoutDirection() &&
        effectiveUserInterfaceLayoutDirection() == UserInterfaceLayoutDirection::RightToLeft;
    if (!mirrored) {
        context.drawImageInRect(*shown, target, tint);
        return;
    }
    // Mirrored across the picture's own vertical centre line.
    context.saveGState();
    // Together with the scale this maps x to 2 * origin.x + width - x. With origin 10 and width 40
    // that is 60 - x, so the edges 10 and 50 change places and the picture stays within its
    // target.
    context.translateCTM(2 * target.origin.x + target.width(), 0);
    context.scaleCTM(-1, 1);
    context.drawImageInRect(*shown, target, tint);
    // Takes the flip off again, so that later drawing in this context is not mirrored.
    context.restoreGState();
}

void ImageView::tintColorDidChange() {
    View::tintColorDidChange();
    // draw() reads the tint colour each time it runs, so a redraw is enough to pick up the new
    // one.
    setNeedsDisplay();
}

void ImageView::describeForDump(DumpAttributes& attributes) const {
    View::describeForDump(attributes);
    if (auto shown = displayedImage()) {
        attributes.emplace_back("image", cg::stringFromSize(shown->size()));
    }
}

}  // namespace ui
