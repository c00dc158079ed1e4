#pragma once

#include <vector>

#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/ViewTypes.h"

namespace ui {
class View;
}

namespace orv {

// Constraints that keep a view inside its superview and centre it there.
// None of them is activated: the caller activates them. A view without a
// superview gets none (and a logged warning).
class UIViewConstraintsCenterInSuperview {
public:
    // The priority of the centring constraints, below the required edges so
    // that the edges win where the two conflict.
    static constexpr ui::LayoutPriority kCenteringPriority = 250;

    // Six constraints in this order: view top ≥ superview top; view leading
    // ≥ superview leading; superview bottom ≥ view bottom; superview
    // trailing ≥ view trailing; view centre x = superview centre x ×
    // horizontal multiplier; view centre y = superview centre y × vertical
    // multiplier (the last two at kCenteringPriority).
    static std::vector<ui::LayoutConstraintPtr>
    constraintsCenterInSuperviewWithConstraintMultipliers(ui::View& view,
                                                          const ui::Offset& multipliers);
    static std::vector<ui::LayoutConstraintPtr> constraintsCenterInSuperview(ui::View& view);
    // The edges against the superview's layout-margins guide, the centres
    // against its centre-within-margins attributes.
    static std::vector<ui::LayoutConstraintPtr>
    constraintsCenterInSuperviewMarginsWithConstraintMultipliers(ui::View& view,
                                                                 const ui::Offset& multipliers);
    static std::vector<ui::LayoutConstraintPtr> constraintsCenterInSuperviewMargins(ui::View& view);
};

}  // namespace orv
