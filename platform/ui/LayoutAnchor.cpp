/*
 * Turns one or two anchors into a new constraint, locking their weak items; with no other anchor
 * the second side is null and NotAnAttribute.
 */
#include "platform/ui/LayoutAnchor.h"

namespace ui {

LayoutConstraintPtr LayoutAnchor::relate(LayoutRelation relation, const LayoutAnchor* other,
                                         double multiplier, double constant) const {
    return LayoutConstraint::make(item(), attribute_, relation, other ? other->item() : nullptr,
                                  other ? other->attribute() : LayoutAttribute::NotAnAttribute,
                                  multiplier, constant);
}

}  // namespace ui
