#pragma once

#include <vector>

#include "platform/graphics/EdgeInsets.h"
#include "platform/ui/LayoutConstraint.h"

namespace ui {
class View;
}

namespace orv {

// Constraints that pin a view to its superview's edges, inset by padding.
// None of them is activated: the caller activates them. A view without a
// superview gets none (and a logged warning).
class UIViewConstraintsFillSuperview {
public:
    // Four equalities in this order: view top = superview top + top;
    // view leading = superview leading + left; superview bottom = view
    // bottom + bottom; superview trailing = view trailing + right.
    static std::vector<ui::LayoutConstraintPtr> constraintsFillSuperviewWithPadding(
        ui::View& view, const cg::EdgeInsets& padding);
    static std::vector<ui::LayoutConstraintPtr> constraintsFillSuperview(ui::View& view);
    // The same against the superview's layout-margins guide.
    static std::vector<ui::LayoutConstraintPtr> constraintsFillSuperviewMarginsWithPadding(
        ui::View& view, const cg::EdgeInsets& padding);
    static std::vector<ui::LayoutConstraintPtr> constraintsFillSuperviewMargins(ui::View& view);
};

}  // namespace orv
