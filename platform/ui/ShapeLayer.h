#pragma once

#include <optional>
#include <vector>

#include "platform/graphics/Path.h"
#include "platform/ui/Layer.h"

namespace ui {

// A layer that fills and strokes a path (in its own coordinates). The stroke
// may cover only a part of the path: from strokeStart to strokeEnd, as
// fractions of its length. "path", "strokeStart" and "strokeEnd" animate.
class ShapeLayer : public Layer {
public:
    double strokeStart() const { return strokeStart_; }
    void setStrokeStart(double start);
    double strokeEnd() const { return strokeEnd_; }
    void setStrokeEnd(double end);

    std::optional<AnimationValue> valueForKey(const std::string& key) const override;
    void setValueForKey(const std::string& key, const AnimationValue& value) override;

    const std::optional<cg::Path>& path() const { return path_; }
    void setPath(std::optional<cg::Path> path);
    // Opaque black by default; none fills nothing.
    const std::optional<cg::Color>& fillColor() const { return fillColor_; }
    void setFillColor(std::optional<cg::Color> color);
    // None by default: no stroke.
    const std::optional<cg::Color>& strokeColor() const { return strokeColor_; }
    void setStrokeColor(std::optional<cg::Color> color);
    double lineWidth() const { return lineWidth_; }
    void setLineWidth(double width);
    cg::FillRule fillRule() const { return fillRule_; }
    void setFillRule(cg::FillRule rule);
    const std::vector<double>& lineDashPattern() const { return lineDashPattern_; }
    void setLineDashPattern(std::vector<double> pattern);
    double lineDashPhase() const { return lineDashPhase_; }
    void setLineDashPhase(double phase);
    cg::LineCap lineCap() const { return lineCap_; }
    void setLineCap(cg::LineCap cap);
    cg::LineJoin lineJoin() const { return lineJoin_; }
    void setLineJoin(cg::LineJoin join);

    void drawInContext(cg::Context& context) override;

private:
    std::optional<cg::Path> path_;
    std::optional<cg::Color> fillColor_ = cg::Color::black();
    std::optional<cg::Color> strokeColor_;
    double lineWidth_ = 1;
    cg::FillRule fillRule_ = cg::FillRule::Winding;
    std::vector<double> lineDashPattern_;
    double lineDashPhase_ = 0;
    cg::LineCap lineCap_ = cg::LineCap::Butt;
    cg::LineJoin lineJoin_ = cg::LineJoin::Miter;
    double strokeStart_ = 0;
    double strokeEnd_ = 1;
};

// The part of `path` from `start` to `end` (fractions of its length, curves
// measured along short chords), as lines; the whole path for 0 to 1 and an
// empty one when nothing remains.
cg::Path trimmedPath(const cg::Path& path, double start, double end);

}  // namespace ui
