/*
 * Looks up, lists and removes the layout constraints that concern a view. Constraints are read
 * from two places, the view itself and its superview, because a constraint between the two is held
 * by the superview. The constraint factories also come here for the superview they need.
 */
#include "app/kit/uikit/views/UIViewConstraints.h"

#include <string>

#include "app/core/foundation/log/OVLog.h"
#include "platform/ui/View.h"

namespace orv {

ui::LayoutConstraintPtr UIViewConstraints::constraintForView(const ui::View& view,
                                                             ui::LayoutAttribute attribute) {
    // An own constraint matches on its first attribute alone, whatever its second item is, and
    // ends the search.
    for (const auto& constraint : view.constraints()) {
        if (constraint->firstAttribute() == attribute) {
            return constraint;
        }
    }
    const auto superview = view.superview();
    if (!superview) {
        return nullptr;
    }
    for (const auto& constraint : superview->constraints()) {
        if (constraint->firstAttribute() != attribute) {
            continue;
        }
        const auto first = constraint->firstItem();
        const auto second = constraint->secondItem();
        // Items are compared by identity. A constraint to a sibling or to the superview's margins
        // guide fits neither order and is passed over.
        const bool viewThenSuperview = first.get() == &view && second == superview;
        // Finds constraints written from the superview's side, such as superview bottom = view
        // bottom.
        const bool superviewThenView = first == superview && second.get() == &view;
        if (viewThenSuperview || superviewThenView) {
            return constraint;
        }
    }
    return nullptr;
}

std::vector<ui::LayoutConstraintPtr> UIViewConstraints::allConstrantsForView(const ui::View& view) {
    std::vector<ui::LayoutConstraintPtr> all = view.constraints();
    if (const auto superview = view.superview()) {
        for (const auto& constraint : superview->constraints()) {
            // Wider than the lookup above: the other item may be a sibling or a guide.
            if (constraint->involves(&view)) {
                all.push_back(constraint);
            }
        }
    }
    return all;
}

void UIViewConstraints::removeAllConstraints(ui::View& view) {
    // A copy, so the list being removed does not change during the removal. Constraints held by
    // the superview stay.
    const std::vector<ui::LayoutConstraintPtr> own = view.constraints();
    view.removeConstraints(own);
}

void UIViewConstraints::updateRTLConstraintsIsNeed(ui::View& /*view*/) {}

std::shared_ptr<ui::View> UIViewConstraints::superviewForFactory(const ui::View& view,
                                                                 const char* operation) {
    auto superview = view.superview();
    // The missing superview is logged here, so callers need just test for null and return an empty
    // list.
    if (!superview) {
        OV_LOG_WARN(std::string(operation) + " `superview` is nil.");
    }
    return superview;
}

}  // namespace orv
