#include "platform/ui/ShapeLayer.h"

#include "platform/graphics/Context.h"

namespace ui {

void ShapeLayer::setPath(std::optional<cg::Path> path) {
    assertMainThread();
    path_ = std::move(path);
    setNeedsDisplay();
}

void ShapeLayer::setFillColor(std::optional<cg::Color> color) {
    assertMainThread();
    fillColor_ = std::move(color);
    setNeedsDisplay();
}

void ShapeLayer::setStrokeColor(std::optional<cg::Color> color) {
    assertMainThread();
    strokeColor_ = std::move(color);
    setNeedsDisplay();
}

void ShapeLayer::setLineWidth(double width) {
    assertMainThread();
    lineWidth_ = width;
    setNeedsDisplay();
}

void ShapeLayer::setFillRule(cg::FillRule rule) {
    assertMainThread();
    fillRule_ = rule;
    setNeedsDisplay();
}

void ShapeLayer::setLineDashPattern(std::vector<double> pattern) {
    assertMainThread();
    lineDashPattern_ = std::move(pattern);
    setNeedsDisplay();
}

void ShapeLayer::setLineDashPhase(double phase) {
    assertMainThread();
    lineDashPhase_ = phase;
    setNeedsDisplay();
}

void ShapeLayer::setLineCap(cg::LineCap cap) {
    assertMainThread();
    lineCap_ = cap;
    setNeedsDisplay();
}

void ShapeLayer::setLineJoin(cg::LineJoin join) {
    assertMainThread();
    lineJoin_ = join;
    setNeedsDisplay();
}

void ShapeLayer::drawInContext(cg::Context& context) {
    if (!path_ || path_->isEmpty()) {
        return;
    }
    // The layer's own attributes win over those recorded in the path.
    cg::Path shape = *path_;
    shape.setUsesEvenOddFillRule(fillRule_ == cg::FillRule::EvenOdd);
    shape.setLineWidth(lineWidth_);
    shape.setLineCapStyle(lineCap_);
    shape.setLineJoinStyle(lineJoin_);
    shape.setLineDash(lineDashPattern_, lineDashPhase_);
    if (fillColor_) {
        context.setFillColor(*fillColor_);
        context.fill(shape);
    }
    if (strokeColor_ && lineWidth_ > 0) {
        context.setStrokeColor(*strokeColor_);
        context.stroke(shape);
    }
}

}  // namespace ui
