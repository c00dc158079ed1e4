#pragma once

#include "platform/foundation/Geometry.h"

namespace ui {

class View;

// Lays out the subviews that use constraints, one container at a time.
//
// A container's pass places its direct subviews whose
// translatesAutoresizingMaskIntoConstraints is false (and the custom layout
// guides of the container and those subviews). It reads the active
// constraints held by the container, its ancestors and its direct subviews
// that relate one of those items; other items (the container, subviews
// placed by their frames, views elsewhere in the tree) count at their
// current frames. Both axes are resolved together by ConstraintResolver;
// intrinsic content sizes enter as the platform has them: width ≤ intrinsic
// at the hugging priority and width ≥ intrinsic at the compression
// resistance priority (likewise for heights). Leading and trailing follow
// the container's layout direction; baselines count as the top (first) and
// bottom (last) edges.
class ConstraintLayout {
public:
    static void layoutSubviewsOf(View& container);
    // The size `view`'s constraints give it with its own size free: the
    // smallest they allow when `target` is zero, otherwise as near `target`
    // as they allow (at the fitting-size priority).
    static fnd::Size fittingSizeOf(View& view, const fnd::Size& target);
};

}  // namespace ui
