/*
 * Adds two shape layers to the base view's geometry: a mask that cuts the content and a sublayer
 * that strokes the border. The base class reaches them through the overridden updatePaths and
 * updateStroke, which leaves only the fill to draw.
 */
#include "app/kit/uikit/views/RoundCornerClipView.h"

#include "app/kit/uikit/views/UIScreenExtension.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ShapeLayer.h"

namespace orv {

RoundCornerClipView::~RoundCornerClipView() {
    if (strokeLayer_) {
        strokeLayer_->removeFromSuperlayer();
    }
}

void RoundCornerClipView::didInit() {
    RoundCornerView::didInit();
    layer()->setShouldRasterize(true);
    layer()->setRasterizationScale(UIScreenExtension::customMainScreen()->scale());
    layer()->setMasksToBounds(false);
}

void RoundCornerClipView::updatePaths() {
    RoundCornerView::updatePaths();
    const double width = borderWidth();
    // A negative inset grows the rectangle: bounds of 40 × 20 with a width of 2 give (-1, -1, 42,
    // 22).
    const fnd::Rect outer = cg::insetBy(bounds(), -width / 2, -width / 2);
    clipPath_ = cornerRadius() == 0 ? cg::Path::rect(outer)
                                    : cg::Path::roundedRect(outer, cornerRadius() + width);
    auto mask = ui::create<ui::ShapeLayer>();
    mask->setFrame(bounds());
    mask->setPath(clipPath_);
    mask->setShouldRasterize(true);
    mask->setRasterizationScale(UIScreenExtension::customMainScreen()->scale());
    layer()->setMask(mask);
    // The stroke layer takes the border path that the base call has just rebuilt, so it must be
    // refreshed afterwards.
    updateStroke();
}

void RoundCornerClipView::updateStroke() {
    if (!strokeLayer_) {
        strokeLayer_ = ui::create<ui::ShapeLayer>();
        layer()->addSublayer(strokeLayer_);
    }
    strokeLayer_->setFrame(bounds());
    strokeLayer_->setPath(borderPath());
    strokeLayer_->setFillColor(cg::Color::clear());
    strokeLayer_->setStrokeColor(borderColor());
    strokeLayer_->setLineWidth(borderWidth());
}

void RoundCornerClipView::draw(cg::Context& context, const fnd::Rect& /*rect*/) {
    if (fillColor()) {
        context.setFillColor(*fillColor());
        // A square fill is enough, as the mask rounds the corners.
        context.fillRect(bounds());
    }
}

}  // namespace orv
