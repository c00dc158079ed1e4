/*
 * Turns a goal's arc flags and tint into palette roles and looks them up in one theme.
 */
#include "extensions/widgets/views/WKCircularProgressColorModel.h"

#include "extensions/widgets/data/WKColorFactory.h"

namespace orv::widgets {

WKCircularProgressColorModel WKCircularProgressColorModel::forGoal(const GoalWidgetModel& goal,
                                                                   int64_t colorTheme) {
    const WKColorFactory palette{colorTheme};
    const BudgetArcViewModel& arc = goal.arcViewModel;
    // Disabled is tested before negative, so a goal with both flags gets a neutral arc (0) but
    // still the negative disc (6).
    const int64_t progressRole = arc.isDisabledColor() ? 0 : (arc.isNegativeColor() ? 3 : 2);
    return WKCircularProgressColorModel{
        palette.colorForType(progressRole),
        palette.mutedColor(),
        palette.colorForType(static_cast<int64_t>(goal.goalImageTintColorType)),
        palette.colorForType(arc.isNegativeColor() ? 6 : 5),
    };
}

}  // namespace orv::widgets
