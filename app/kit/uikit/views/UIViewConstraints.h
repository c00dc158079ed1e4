#pragma once

#include <memory>
#include <vector>

#include "platform/ui/LayoutConstraint.h"

namespace ui {
class View;
}

namespace orv {

// Finding and removing the constraints that place a view.
class UIViewConstraints {
public:
    // The first of the view's own constraints whose first attribute is
    // `attribute`; else the first of its superview's constraints with that
    // first attribute that ties the view to the superview (in either order);
    // else none.
    static ui::LayoutConstraintPtr constraintForView(const ui::View& view,
                                                     ui::LayoutAttribute attribute);
    // The view's own constraints, then those of its superview's that relate
    // the view as first or second item.
    static std::vector<ui::LayoutConstraintPtr> allConstrantsForView(const ui::View& view);
    // Removes the view's own constraints.
    static void removeAllConstraints(ui::View& view);
    // Screens call this after loading to mirror constraints for right-to-left
    // layouts; constraints need no change, so it does nothing.
    static void updateRTLConstraintsIsNeed(ui::View& view);

    // The superview the constraint factories pin the view to; when there is
    // none, logs the warning "<operation> `superview` is nil." and answers
    // none. `operation` is the factory's full name as the log shows it.
    static std::shared_ptr<ui::View> superviewForFactory(const ui::View& view,
                                                         const char* operation);
};

}  // namespace orv
