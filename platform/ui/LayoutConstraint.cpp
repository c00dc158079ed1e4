/*
 * Implements a constraint's life: construction, activation, changes and a printable form.
 * Activation resolves both items to views, finds the nearest view that contains them and hands the
 * constraint to it; being active is no separate flag but follows from the weak owner_ still being
 * alive. Changes to the constant or the priority end in setItemsNeedLayout, which marks the views
 * behind the items. As items are held weakly, a locked item can be null at any point, and the
 * helpers below treat that as no view.
 */
#include "platform/ui/LayoutConstraint.h"

#include <cstdio>
#include <sstream>

#include "platform/ui/LayoutGuide.h"
#include "platform/ui/View.h"

namespace ui {

namespace {

const char* attributeName(LayoutAttribute attribute) {
    switch (attribute) {
        case LayoutAttribute::NotAnAttribute:
            return "notAnAttribute";
        case LayoutAttribute::Left:
            return "left";
        case LayoutAttribute::Right:
            return "right";
        case LayoutAttribute::Top:
            return "top";
        case LayoutAttribute::Bottom:
            return "bottom";
        case LayoutAttribute::Leading:
            return "leading";
        case LayoutAttribute::Trailing:
            return "trailing";
        case LayoutAttribute::Width:
            return "width";
        case LayoutAttribute::Height:
            return "height";
        case LayoutAttribute::CenterX:
            return "centerX";
        case LayoutAttribute::CenterY:
            return "centerY";
        case LayoutAttribute::LastBaseline:
            return "lastBaseline";
        case LayoutAttribute::FirstBaseline:
            return "firstBaseline";
        case LayoutAttribute::LeftMargin:
            return "leftMargin";
        case LayoutAttribute::RightMargin:
            return "rightMargin";
        case LayoutAttribute::TopMargin:
            return "topMargin";
        case LayoutAttribute::BottomMargin:
            return "bottomMargin";
        case LayoutAttribute::LeadingMargin:
            return "leadingMargin";
        case LayoutAttribute::TrailingMargin:
            return "trailingMargin";
        case LayoutAttribute::CenterXWithinMargins:
            return "centerXWithinMargins";
        case LayoutAttribute::CenterYWithinMargins:
            return "centerYWithinMargins";
    }
    // Reached only for a value outside the enumeration. The switch has no default, so compilers
    // can warn when a new attribute lacks a name here.
    return "?";
}

// The view an item stands for: the view itself, or a guide's owning view.
std::shared_ptr<View> viewOfItem(const std::shared_ptr<Object>& item) {
    if (auto view = std::dynamic_pointer_cast<View>(item)) {
        return view;
    }
    if (auto guide = std::dynamic_pointer_cast<LayoutGuide>(item)) {
        return guide->owningView();
    }
    // A null item ends here too, since casting a null pointer yields null.
    return nullptr;
}

// Climbs from a through its superviews and returns the first view that b descends from, where a
// view counts as its own descendant. Without b the answer is a itself, so a plain width constraint
// is held by the view it sizes. Null means the climb ran out: the views are in separate trees.
std::shared_ptr<View> nearestCommonAncestor(const std::shared_ptr<View>& a,
                                            const std::shared_ptr<View>& b) {
    if (!b) {
        return a;
    }
    for (auto candidate = a; candidate; candidate = candidate->superview()) {
        if (b->isDescendantOfView(candidate.get())) {
            return candidate;
        }
    }
    return nullptr;
}

}  // namespace

// False does not imply vertical: NotAnAttribute and values outside the enumeration also fall to
// the default.
bool isHorizontalAttribute(LayoutAttribute attribute) {
    switch (attribute) {
        case LayoutAttribute::Left:
        case LayoutAttribute::Right:
        case LayoutAttribute::Leading:
        case LayoutAttribute::Trailing:
        case LayoutAttribute::Width:
        case LayoutAttribute::CenterX:
        case LayoutAttribute::LeftMargin:
        case LayoutAttribute::RightMargin:
        case LayoutAttribute::LeadingMargin:
        case LayoutAttribute::TrailingMargin:
        case LayoutAttribute::CenterXWithinMargins:
            return true;
        default:
            return false;
    }
}

// Without a second item the given second attribute is dropped, so secondAttribute() is
// NotAnAttribute whatever the caller passed.
LayoutConstraint::LayoutConstraint(const std::shared_ptr<Object>& firstItem,
                                   LayoutAttribute firstAttribute, LayoutRelation relation,
                                   const std::shared_ptr<Object>& secondItem,
                                   LayoutAttribute secondAttribute, double multiplier,
                                   double constant)
    : firstItem_(firstItem),
      secondItem_(secondItem),
      firstAttribute_(firstAttribute),
      secondAttribute_(secondItem ? secondAttribute : LayoutAttribute::NotAnAttribute),
      relation_(relation),
      multiplier_(multiplier),
      constant_(constant) {}

LayoutConstraint::~LayoutConstraint() = default;

// Works in list order, and one constraint that cannot be activated does not stop the rest. No
// entry may be null.
void LayoutConstraint::activateConstraints(const std::vector<LayoutConstraintPtr>& list) {
    for (const auto& constraint : list) {
        constraint->setActive(true);
    }
}

void LayoutConstraint::deactivateConstraints(const std::vector<LayoutConstraintPtr>& list) {
    for (const auto& constraint : list) {
        constraint->setActive(false);
    }
}

// The order matters: the old value is saved and announced before the assignment, the new one after
// it. Observers hear of each call, even one that sets the same number, but layout is requested
// only on a real change.
void LayoutConstraint::setConstant(double constant) {
    assertMainThread();
    const double old = constant_;
    willChangeValueForKey("constant", fnd::Value(old));
    constant_ = constant;
    didChangeValueForKey("constant", fnd::Value(old), fnd::Value(constant));
    if (old != constant) {
        setItemsNeedLayout();
    }
}

// Unlike the constant, the priority is not announced to observers, and layout is requested even
// when the value is unchanged.
void LayoutConstraint::setPriority(LayoutPriority priority) {
    priority_ = priority;
    setItemsNeedLayout();
}

void LayoutConstraint::setActive(bool active) {
    assertMainThread();
    // Keeps a second activation from adding the constraint twice, and ensures that the
    // deactivating branch below has an owning view to call.
    if (active == isActive()) {
        return;
    }
    // This strong reference keeps the constraint alive while its view lets go of it.
    auto constraint = self<LayoutConstraint>();
    if (!active) {
        owningView()->removeConstraint(constraint);
        return;
    }
    auto first = viewOfItem(firstItem());
    auto second = viewOfItem(secondItem());
    // The climb starts at the first item's view, so without one there is no holder, even if the
    // second item has a view.
    auto holder = first ? nearestCommonAncestor(first, second) : nullptr;
    if (!holder) {
#ifndef NDEBUG
        std::fprintf(stderr, "Unable to activate %s: its items have no common ancestor.\n",
                     description().c_str());
#endif
        return;
    }
    // owner_ is not set here; isActive() turns true through the view taking the constraint.
    holder->addConstraint(constraint);
}

// Compares identity, so a guide's owning view does not match the guide. The null check is needed
// because a missing or released item locks to null and would otherwise equal a null argument.
bool LayoutConstraint::involves(const Object* item) const {
    return item != nullptr && (firstItem().get() == item || secondItem().get() == item);
}

// Marks each item's view and its direct superview. For child.leading == sibling.trailing that is
// the child, the sibling and, twice, their parent. It does not ask whether the constraint is
// active.
void LayoutConstraint::setItemsNeedLayout() const {
    for (const auto& item : {firstItem(), secondItem()}) {
        auto view = viewOfItem(item);
        if (!view) {
            continue;
        }
        view->setNeedsLayout();
        if (auto parent = view->superview()) {
            parent->setNeedsLayout();
        }
    }
}

fnd::PropertyValue LayoutConstraint::valueForKeyForObservation(const std::string& key) const {
    if (key == "constant") {
        return fnd::Value(constant_);
    }
    return {};
}

// For views of class V, multiplier 0.5 and constant 4 print as "V.width <= V.width * 0.5 + 4", and
// a lone constant as "V.height == 44". A multiplier of 1 and the required priority are left out,
// while 750 adds " @750".
std::string LayoutConstraint::description() const {
    std::ostringstream out;
    auto itemName = [](const std::shared_ptr<Object>& item) {
        return item ? item->className() : std::string("nil");
    };
    out << "<" << className() << " " << itemName(firstItem()) << "."
        << attributeName(firstAttribute_) << " "
        << (relation_ == LayoutRelation::Equal             ? "=="
            : relation_ == LayoutRelation::LessThanOrEqual ? "<="
                                                           : ">=")
        << " ";
    if (secondItem()) {
        out << itemName(secondItem()) << "." << attributeName(secondAttribute_);
        if (multiplier_ != 1) {
            out << " * " << multiplier_;
        }
        out << " + ";
    }
    out << constant_;
    if (priority_ != kLayoutPriorityRequired) {
        out << " @" << priority_;
    }
    out << ">";
    return out.str();
}

}  // namespace ui
