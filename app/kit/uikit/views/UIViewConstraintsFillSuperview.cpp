/*
 * Builds the four equalities that pin a view to its superview or to the superview's margins guide.
 * The public methods find the superview, choose the item to pin to and pass both to one helper;
 * the forms without padding call the padded ones with zero insets.
 */
#include "app/kit/uikit/views/UIViewConstraintsFillSuperview.h"

#include "app/kit/uikit/views/UIViewConstraints.h"
#include "platform/ui/LayoutGuide.h"
#include "platform/ui/View.h"

namespace orv {

namespace {

// Takes any layout item as the outer box, so superview and guide share this code. It creates the
// constraints without activating them.
std::vector<ui::LayoutConstraintPtr> fillConstraints(const ui::View& view,
                                                     const ui::LayoutItem& edges,
                                                     const cg::EdgeInsets& padding) {
    // Bottom and trailing start from the outer box, so a positive padding insets on every side.
    // With padding 10, 20, 30, 40 (top, left, bottom, right) in 200 × 100, the view is 200 - 20 -
    // 40 = 140 wide and 100 - 10 - 30 = 60 high.
    return {
        view.topAnchor().constraintEqualToAnchor(edges.topAnchor(), padding.top),
        view.leadingAnchor().constraintEqualToAnchor(edges.leadingAnchor(), padding.left),
        edges.bottomAnchor().constraintEqualToAnchor(view.bottomAnchor(), padding.bottom),
        edges.trailingAnchor().constraintEqualToAnchor(view.trailingAnchor(), padding.right),
    };
}

}  // namespace

std::vector<ui::LayoutConstraintPtr>
UIViewConstraintsFillSuperview::constraintsFillSuperviewWithPadding(ui::View& view,
                                                                    const cg::EdgeInsets& padding) {
    const auto superview = UIViewConstraints::superviewForFactory(
        view, "-[UIView(constraintsFillSuperview) constraintsFillSuperviewWithPadding:]");
    // The warning is already logged; the empty list can be activated without effect.
    if (!superview) {
        return {};
    }
    return fillConstraints(view, *superview, padding);
}

std::vector<ui::LayoutConstraintPtr> UIViewConstraintsFillSuperview::constraintsFillSuperview(
    ui::View& view) {
    // A missing superview is therefore logged under the padded method's name.
    return constraintsFillSuperviewWithPadding(view, cg::EdgeInsets::zero());
}

std::vector<ui::LayoutConstraintPtr>
UIViewConstraintsFillSuperview::constraintsFillSuperviewMarginsWithPadding(
    ui::View& view, const cg::EdgeInsets& padding) {
    // The superview is needed first, since the margins guide belongs to it.
    const auto superview = UIViewConstraints::superviewForFactory(
        view, "-[UIView(constraintsFillSuperview) constraintsFillSuperviewMarginsWithPadding:]");
    if (!superview) {
        return {};
    }
    // The padding comes on top of the superview's own layout margins.
    return fillConstraints(view, *superview->layoutMarginsGuide(), padding);
}

std::vector<ui::LayoutConstraintPtr>
UIViewConstraintsFillSuperview::constraintsFillSuperviewMargins(ui::View& view) {
    // Zero padding still leaves the view inset by the layout margins.
    return constraintsFillSuperviewMarginsWithPadding(view, cg::EdgeInsets::zero());
}

}  // namespace orv
