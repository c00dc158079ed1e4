#pragma once

#include "platform/ui/Layouts.h"

namespace orv {

// The budget tab's view tree: the histogram's holder over the main grid's holder, the parent
// grid and the plan table in the same place (hidden), the three containers brought by their
// embed segues, the drop-out target, the popover anchor and the period title for the bar.
// Registered under each budget screen's class name.
struct BaseMainBudgetLayout {
    static ui::Layouts::TopLevelObjects build(ui::LayoutContext& context);
    // The layout under the base screen's name and the containers' segues.
    static void registerLayouts();
};

}  // namespace orv
