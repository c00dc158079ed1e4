#pragma once

#include <functional>
#include <memory>

#include "platform/foundation/Geometry.h"
#include "platform/graphics/AffineTransform.h"
#include "platform/ui/AnimationLog.h"

namespace ui {
class View;
}

namespace orv {

// Two transitions that zoom between views through snapshots: zooming in
// enlarges a rectangle of the from view until the to view fills its place;
// zooming out shrinks the from view into a rectangle of the to view.
class UIViewZoomTransitions {
public:
    using Completion = std::function<void(bool finished)>;

    // The transforms of one transition: where the from snapshot ends and
    // where the to snapshot starts (it ends at the identity).
    struct Transforms {
        cg::AffineTransform fromEnd;
        cg::AffineTransform toStart;
    };

    // Zooms into `zoomRect` (in the from view's coordinates): the from view
    // is replaced by the to view, which must already be in place. The from
    // view leaves its superview when the animation ends.
    static void zoomInTransitionFromView(const std::shared_ptr<ui::View>& fromView,
                                         const std::shared_ptr<ui::View>& toView,
                                         const fnd::Rect& zoomRect, double duration,
                                         ui::AnimationOptions options, Completion completion);
    // Zooms out of the from view into `zoomRect`; the to view is inserted
    // below the from view first.
    static void zoomOutTransitionFromView(const std::shared_ptr<ui::View>& fromView,
                                          const std::shared_ptr<ui::View>& toView,
                                          const fnd::Rect& zoomRect, double duration,
                                          ui::AnimationOptions options, Completion completion);

    // The transforms each transition uses, from the views' bounds and the
    // zoom rectangle. "Translate by t, then scale by s" moves a view by t
    // and scales the result by s, both about its centre.
    static Transforms zoomInTransforms(const fnd::Rect& fromBounds, const fnd::Rect& toBounds,
                                       const fnd::Rect& zoomRect);
    static Transforms zoomOutTransforms(const fnd::Rect& fromBounds, const fnd::Rect& toBounds,
                                        const fnd::Rect& zoomRect);
};

}  // namespace orv
