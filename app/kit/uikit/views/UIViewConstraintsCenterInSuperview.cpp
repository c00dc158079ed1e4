/*
 * Builds the constraints that centre a view in its superview without letting it cross the edges.
 * The four public methods differ in the multipliers and in whether margins count; they all end in
 * one helper, which finds the superview, picks what to measure against and creates the six
 * constraints. The edges are required and the centring is weak, so a view that cannot be centred
 * is still kept inside.
 */
#include "app/kit/uikit/views/UIViewConstraintsCenterInSuperview.h"

#include "app/kit/uikit/views/UIViewConstraints.h"
#include "platform/ui/LayoutGuide.h"
#include "platform/ui/View.h"

namespace orv {

namespace {

// The six constraints, against the superview's edges and centre, or its
// margins guide and centre within the margins; none (and the warning naming
// `operation`) without a superview.
std::vector<ui::LayoutConstraintPtr> centerConstraints(ui::View& view, const char* operation,
                                                       bool withinMargins,
                                                       const ui::Offset& multipliers) {
    const auto superview = UIViewConstraints::superviewForFactory(view, operation);
    if (!superview) {
        return {};
    }
    // Null unless margins are wanted. The local pointer also holds the guide while `edges` refers
    // to it.
    const auto margins = withinMargins ? superview->layoutMarginsGuide() : nullptr;
    // The guide and the superview are both layout items, so the edge constraints below are written
    // once for either.
    const ui::LayoutItem& edges =
        margins ? static_cast<const ui::LayoutItem&>(*margins) : *superview;
    // In the margins variant the centres still refer to the superview itself, through its
    // within-margins attributes, and not to the guide.
    const auto centerX =
        withinMargins ? ui::LayoutAttribute::CenterXWithinMargins : ui::LayoutAttribute::CenterX;
    const auto centerY =
        withinMargins ? ui::LayoutAttribute::CenterYWithinMargins : ui::LayoutAttribute::CenterY;
    auto self = view.self<ui::View>();
    // The multiplier scales the centre's coordinate, not an offset from the middle. In a superview
    // 200 points wide, 1 puts the view's centre at 100 and 0.5 puts it at 50.
    auto horizontal = ui::LayoutConstraint::constraintWithItem(self, ui::LayoutAttribute::CenterX,
                                                               ui::LayoutRelation::Equal, superview,
                                                               centerX, multipliers.horizontal, 0);
    // Set before the caller can activate the constraint. Left at the default required priority,
    // the centring could contradict the edges instead of yielding to them.
    horizontal->setPriority(UIViewConstraintsCenterInSuperview::kCenteringPriority);
    auto vertical = ui::LayoutConstraint::constraintWithItem(self, ui::LayoutAttribute::CenterY,
                                                             ui::LayoutRelation::Equal, superview,
                                                             centerY, multipliers.vertical, 0);
    vertical->setPriority(UIViewConstraintsCenterInSuperview::kCenteringPriority);
    // Bottom and trailing are written from the superview's side, so all four edges use the same
    // greater-or-equal relation. Callers may rely on the order: edges first, then horizontal and
    // vertical centring.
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
    // The text is what the warning shows when there is no superview.
    return centerConstraints(view,
                             "-[UIView(ConstraintsCenterInSuperview) "
                             "constraintsCenterInSuperviewWithConstraintMultipliers:]",
                             false, multipliers);
}

std::vector<ui::LayoutConstraintPtr>
UIViewConstraintsCenterInSuperview::constraintsCenterInSuperview(ui::View& view) {
    // Multipliers of 1 mean the exact centre. Going through the general method means a warning
    // carries that method's name.
    return constraintsCenterInSuperviewWithConstraintMultipliers(view, {1, 1});
}

std::vector<ui::LayoutConstraintPtr>
UIViewConstraintsCenterInSuperview::constraintsCenterInSuperviewMarginsWithConstraintMultipliers(
    ui::View& view, const ui::Offset& multipliers) {
    // Differs from the plain variant in the flag and the logged name.
    return centerConstraints(view,
                             "-[UIView(ConstraintsCenterInSuperview) "
                             "constraintsCenterInSuperviewMarginsWithConstraintMultipliers:]",
                             true, multipliers);
}

std::vector<ui::LayoutConstraintPtr>
UIViewConstraintsCenterInSuperview::constraintsCenterInSuperviewMargins(ui::View& view) {
    // As with the plain variant, the warning names the method with multipliers.
    return constraintsCenterInSuperviewMarginsWithConstraintMultipliers(view, {1, 1});
}

}  // namespace orv
