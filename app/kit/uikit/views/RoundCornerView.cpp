/*
 * Keeps the shape's values and derives from them a border path, which draw fills and strokes. The
 * radius and width setters rebuild that path, while colours and dashes leave the geometry alone. A
 * subclass can override updatePaths and updateStroke to build further paths or show the border in
 * another way.
 */
#include "app/kit/uikit/views/RoundCornerView.h"

#include "platform/graphics/Context.h"
#include "platform/graphics/Geometry.h"

namespace orv {

void RoundCornerView::didInit() {
    ui::View::didInit();
    setBackgroundColor(cg::Color::clear());
    updatePaths();
}

void RoundCornerView::setCornerRadius(double radius) {
    cornerRadius_ = radius;
    updatePaths();
    setNeedsDisplay();
}

void RoundCornerView::setBorderWidth(double width) {
    borderWidth_ = width;
    updatePaths();
    setNeedsDisplay();
}

void RoundCornerView::setBorderColor(std::optional<cg::Color> color) {
    borderColor_ = std::move(color);
    updateStroke();
}

void RoundCornerView::setFillColor(std::optional<cg::Color> color) {
    fillColor_ = std::move(color);
    setNeedsDisplay();
}

void RoundCornerView::setBorderDashedStyle(bool dashed) {
    borderDashedStyle_ = dashed;
    setNeedsDisplay();
}

fnd::Rect RoundCornerView::borderRect() const {
    // A stroke spreads evenly to both sides of its path, so bounds of 40 × 20 with a width of 4
    // give (2, 2, 36, 16).
    return cg::insetBy(bounds(), borderWidth_ / 2, borderWidth_ / 2);
}

void RoundCornerView::updatePaths() {
    pathRect_ = borderRect();
    borderPath_ = cornerRadius_ == 0 ? cg::Path::rect(pathRect_)
                                     : cg::Path::roundedRect(pathRect_, cornerRadius_);
    borderPath_.setLineWidth(borderWidth_);
}

void RoundCornerView::updateStroke() {
    setNeedsDisplay();
}

void RoundCornerView::copyMainPropertyFrom(const ui::View& source) {
    // Comes first because the setters below build the path from the bounds, which this call can
    // change.
    UIViewCopy::copyViewProperties(*this, source);
    const auto* other = dynamic_cast<const RoundCornerView*>(&source);
    if (other == nullptr) {
        return;
    }
    setCornerRadius(other->cornerRadius());
    setBorderWidth(other->borderWidth());
    setBorderColor(other->borderColor());
    setFillColor(other->fillColor());
    setBorderDashedStyle(other->borderDashedStyle());
}

void RoundCornerView::layoutSubviews() {
    ui::View::layoutSubviews();
    // Compares with the rectangle of the last build, so a layout that leaves it alone costs no
    // rebuild.
    if (pathRect_ != borderRect()) {
        updatePaths();
        setNeedsDisplay();
    }
}

void RoundCornerView::draw(cg::Context& context, const fnd::Rect& /*rect*/) {
    // The dash goes on a copy, so the stored path stays solid.
    cg::Path path = borderPath_;
    if (fillColor_) {
        context.setFillColor(*fillColor_);
        context.fill(path);
    }
    if (borderDashedStyle_) {
        path.setLineDash({6, 3}, 0);
    }
    if (borderColor_ && borderWidth_ > 0) {
        context.setStrokeColor(*borderColor_);
        context.stroke(path);
    }
}

}  // namespace orv
