#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/LayoutConstraint.h"

namespace ui {

class View;

// Constraints written in the platform's visual format language, for the
// small subset screens use: an orientation ("H:" or "V:", horizontal when
// left out), the superview's edge "|", views by name in brackets ("[name]"),
// and between them a spacing "-N-" (a number of points, or a metric's
// name, also in parentheses: "-(1)-") or "-" (the standard 8 points).
// Adjacent views with no connector touch. Examples: "H:|-15-[_button]", "H:[_button]-15-|", "V:|[a]-[b]|".
//
// Constraints are made, not activated: the caller adds them (to the
// superview, usually). Horizontal edges are leading and trailing, or left
// and right with the left-to-right direction option. A spacing from the
// superview's edge relates the view to its superview as the platform does:
// "|-15-[v]" gives v.leading = superview.leading + 15 and "[v]-15-|" gives
// superview.trailing = v.trailing + 15.
class VisualFormat {
public:
    enum class Direction { LeadingToTrailing, LeftToRight };

    // Throws std::invalid_argument for a format outside the subset, a view
    // name missing from `views`, or an edge used with a view that has no
    // superview.
    static std::vector<LayoutConstraintPtr> constraintsWithVisualFormat(
        const std::string& format, Direction direction,
        const std::map<std::string, double>& metrics,
        const std::map<std::string, std::shared_ptr<View>>& views);
};

}  // namespace ui
