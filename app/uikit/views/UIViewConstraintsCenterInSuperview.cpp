/*
 * Builds constraints that keep a view within its superview, or within the superview's margins, and
 * centre it there. The public methods find the superview and choose the bounding item and centre
 * attributes, and one shared helper then makes the six constraints. The variants without
 * multipliers pass 1 for both axes. Nothing here activates the constraints; they are handed back
 * to the caller.
 */
#include "app/uikit/views/UIViewConstraintsCenterInSuperview.h"

#include "app/uikit/views/UIViewConstraints.h"
#include "platform/ui/LayoutGuide.h"
#include "platform/ui/View.h"

namespace orv {

namespace {

// The bounds and the centring target are passed separately: `edges` may be a layout guide, while
// the centre attributes are always read from `superview`.
std::vector<ui::LayoutConstraintPtr> centerConstraints(ui::View& view, const ui::LayoutItem& edges,
                                                       const std::shared_ptr<ui::View>& superview,
                                                       ui::LayoutAttribute centerX,
                                                       ui::LayoutAttribute centerY,
                                                       const ui::Offset& multipliers) {
    auto self = view.self<ui::View>();
    // The multiplier scales the superview's centre, with a constant of 0. In a superview 300 wide,
    // 1 puts the view's centre at 150 and 0.5 puts it at 75.
    auto horizontal = ui::LayoutConstraint::constraintWithItem(self, ui::LayoutAttribute::CenterX,
                                                               ui::LayoutRelation::Equal, superview,
                                                               centerX, multipliers.horizontal, 0);
    // Only the two centring constraints take this priority; the four edge constraints keep the one
    // they are created with.
    horizontal->setPriority(UIViewConstraintsCenterInSuperview::kCenteringPriority);
    auto vertical = ui::LayoutConstraint::constraintWithItem(self, ui::LayoutAttribute::CenterY,
                                                             ui::LayoutRelation::Equal, superview,
                                                             centerY, multipliers.vertical, 0);
    vertical->setPriority(UIViewConstraintsCenterInSuperview::kCenteringPriority);
    // For bottom and trailing the container's anchor comes first, so the same "greater than or
    // equal" relation keeps the view inside on all four sides. Callers that pick constraints by
    // index depend on this order.
    return {
        view.topAnchor().constraintGreaterThanOrEqualToAnchor(edges.topAnchor()),
        view.leadingAnchor().constraintGreaterThanOrEqualToAnchor(edges.leadingAnchor()),
        edges.bottomAnchor().constraintGreaterThanOrEqualToAnchor(view.bottomAnchor()),
        edges.trailingAnchor().constraintGreaterThanOrEqualToAnchor(view.trailingAnchor()),
        horizontal,
        vertical,
    };
}

}  // namespace

std::vector<ui::LayoutConstraintPtr>
UIViewConstraintsCenterInSuperview::constraintsCenterInSuperviewWithConstraintMultipliers(
    ui::View& view, const ui::Offset& multipliers) {
    const auto superview = UIViewConstraints::superviewForFactory(
        view,
        "-[UIView(ConstraintsCenterInSuperview) "
        "constraintsCenterInSuperviewWithConstraintMultipliers:]");
    // Without a superview there is nothing to constrain against, so the caller gets an empty list
    // rather than a partial one.
    if (!superview) {
        return {};
    }
    return centerConstraints(view, *superview, superview, ui::LayoutAttribute::CenterX,
                             ui::LayoutAttribute::CenterY, multipliers);
}

std::vector<ui::LayoutConstraintPtr>
UIViewConstraintsCenterInSuperview::constraintsCenterInSuperview(ui::View& view) {
    return constraintsCenterInSuperviewWithConstraintMultipliers(view, {1, 1});
}

std::vector<ui::LayoutConstraintPtr>
UIViewConstraintsCenterInSuperview::constraintsCenterInSuperviewMarginsWithConstraintMultipliers(
    ui::View& view, const ui::Offset& multipliers) {
    const auto superview = UIViewConstraints::superviewForFactory(
        view,
        "-[UIView(ConstraintsCenterInSuperview) "
        "constraintsCenterInSuperviewMarginsWithConstraintMultipliers:]");
    if (!superview) {
        return {};
    }
    // Bounds and centre must both follow the margins. In a superview 300 wide with margins of 20
    // and 40, the view stays between 20 and 260 and centres on 140, not 150.
    return centerConstraints(view, *superview->layoutMarginsGuide(), superview,
                             ui::LayoutAttribute::CenterXWithinMargins,
                             ui::LayoutAttribute::CenterYWithinMargins, multipliers);
}

std::vector<ui::LayoutConstraintPtr>
UIViewConstraintsCenterInSuperview::constraintsCenterInSuperviewMargins(ui::View& view) {
    return constraintsCenterInSuperviewMarginsWithConstraintMultipliers(view, {1, 1});
}

}  // namespace orv
