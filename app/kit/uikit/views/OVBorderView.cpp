/*
 * Shows a border either through the layer or by drawing. Each setter stores its value and calls
 * applyLook, which gives the layer the frame or clears it and then asks for a redraw; draw itself
 * paints only the underline.
 */
#include "app/kit/uikit/views/OVBorderView.h"

#include "platform/graphics/Context.h"
#include "platform/graphics/Geometry.h"

namespace orv {

void OVBorderView::setBorderStyle(int64_t style) {
    borderStyle_ = style;
    applyLook();
}

void OVBorderView::setBorderColor(std::optional<cg::Color> color) {
    borderColor_ = std::move(color);
    applyLook();
}

void OVBorderView::setBorderWidth(double width) {
    borderWidth_ = width;
    applyLook();
}

void OVBorderView::setCornerRadius(double radius) {
    cornerRadius_ = radius;
    applyLook();
}

void OVBorderView::applyLook() {
    const auto& viewLayer = layer();
    if (borderStyle_ == kBorderStyleFrame) {
        viewLayer->setBorderColor(borderColor_);
        viewLayer->setBorderWidth(borderWidth_);
        viewLayer->setCornerRadius(cornerRadius_);
    } else {
        // Removes what an earlier frame style left on the layer, which would otherwise still
        // surround the underline.
        viewLayer->setBorderColor(std::nullopt);
        viewLayer->setBorderWidth(0);
        viewLayer->setCornerRadius(0);
    }
    setNeedsDisplay();
}

void OVBorderView::draw(cg::Context& context, const fnd::Rect& /*rect*/) {
    if (borderStyle_ != kBorderStyleBottomLine || !borderColor_) {
        return;
    }
    const fnd::Rect b = bounds();
    context.setStrokeColor(*borderColor_);
    context.beginPath();
    // The line runs on the bottom edge itself, so half of its width lies outside the bounds.
    context.moveToPoint(cg::minX(b), cg::maxY(b));
    context.addLineToPoint(cg::maxX(b), cg::maxY(b));
    context.strokePath();
}

}  // namespace orv
