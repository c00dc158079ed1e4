#pragma once

#include <memory>

#include "app/kit/uikit/views/RoundCornerView.h"

namespace ui {
class ShapeLayer;
}

namespace orv {

// A round-corner view that also clips its content (subviews included) to
// its shape, just outside the stroke: the clip path is the bounds grown by
// half the border width, rounded by the radius plus the width. The border is
// stroked by a shape layer over the content; drawing only fills the bounds.
// The layer is rasterised at the main screen's scale.
class RoundCornerClipView : public RoundCornerView {
public:
    using RoundCornerView::RoundCornerView;
    ~RoundCornerClipView() override;

    const cg::Path& clipPath() const { return clipPath_; }
    // The layer that strokes the border (none until the border is first shown).
    const std::shared_ptr<ui::ShapeLayer>& strokeLayer() const { return strokeLayer_; }

    void draw(cg::Context& context, const fnd::Rect& rect) override;

protected:
    void didInit() override;
    void updatePaths() override;
    void updateStroke() override;

private:
    cg::Path clipPath_;
    std::shared_ptr<ui::ShapeLayer> strokeLayer_;
};

}  // namespace orv
