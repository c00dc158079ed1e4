#pragma once

#include "platform/ui/PanGestureRecognizer.h"

namespace ui {

// A pan that must start within 20 points of one of `edges` of its window.
class ScreenEdgePanGestureRecognizer : public PanGestureRecognizer {
public:
    static constexpr double kEdgeWidth = 20;

    RectEdge edges() const { return edges_; }
    void setEdges(RectEdge edges) { edges_ = edges; }

protected:
    bool acceptsStart(const Touch& touch) const override;

private:
    RectEdge edges_ = RectEdges::None;
};

}  // namespace ui
