/*
 * Draws a goal in a medium widget by handing the left part to the small goal view and the right
 * part to a line chart. One static layout gives both frames relative to the box, and drawing adds
 * the box's origin to them. The chart and the link dereference the entry's goal without a check,
 * so the entry must hold one before either is called.
 */
#include "extensions/widgets/views/GoalsMediumView.h"

#include "extensions/widgets/data/GoalsWidgetSamples.h"
#include "extensions/widgets/data/WidgetLinks.h"
#include "platform/graphics/Context.h"

namespace orv::widgets {

namespace {

// Used when the goal's arc model carries no border width of its own, so ring and chart line share
// a custom width where there is one.
constexpr double kDefaultLineWidth = 4;

}  // namespace

GoalsMediumLayout GoalsMediumView::layout(fnd::Size size) {
    const fnd::Size chart{size.width * kChartWidthFraction, size.height * kChartHeightFraction};
    const double smallWidth = size.width - chart.width - kChartTrailingPadding;
    GoalsMediumLayout out;
    out.smallViewFrame = fnd::Rect(0, 0, smallWidth, size.height);
    // In a box of 300 by 100 the chart is 180 by 70, starts at x = 300 - 180 - 16 = 104 and y =
    // (100 - 70) / 2 = 15, and ends at x = 284.
    out.chartFrame =
        fnd::Rect(smallWidth, (size.height - chart.height) / 2, chart.width, chart.height);
    return out;
}

WKLineChartView GoalsMediumView::chart(fnd::Size size) const {
    const GoalWidgetModel& goal = *entry_.goalModel();
    const WKColorFactory& palette = entry_.colorFactory();
    const fnd::Color muted = palette.mutedColor();
    // The fourth colour follows the goal's current sum type, the same lookup the small view uses
    // for the sum's text, so the two agree.
    return WKLineChartView(
        goal.reportModel.value_or(makeBlankReport()), layout(size).chartFrame.size,
        goal.arcViewModel.customBorderWidth().value_or(kDefaultLineWidth),
        WKLineChartColorModel{muted, muted, muted,
                              palette.colorForType(static_cast<int64_t>(goal.currentSumColorType)),
                              palette.textColor()},
        fnd::Font(fnd::Font::kSystemFamilyName, 9, fnd::Font::kWeightMedium));
}

void GoalsMediumView::draw(cg::Context& context, const fnd::Rect& bounds,
                           const wk::ViewEnvironment& environment) const {
    // The class name is needed in the call: the local variable is already in scope in its own
    // initializer and hides the method.
    const GoalsMediumLayout layout = GoalsMediumView::layout(bounds.size);
    context.saveGState();
    context.setFillColor(cg::Color(entry_.colorFactory().backgroundColor()));
    context.fillRect(bounds);
    context.restoreGState();
    const fnd::Rect small(bounds.origin.x + layout.smallViewFrame.origin.x,
                          bounds.origin.y + layout.smallViewFrame.origin.y,
                          layout.smallViewFrame.width(), layout.smallViewFrame.height());
    GoalsSmallView(entry_).draw(context, small, environment);
    chart(bounds.size).draw(context,
                            {bounds.origin.x + layout.chartFrame.origin.x,
                             bounds.origin.y + layout.chartFrame.origin.y},
                            environment.redactionReasons);
}

std::optional<std::string> GoalsMediumView::widgetURL() const {
    return WidgetLinks::linkForGoal(entry_.goalModel()->identifier);
}

}  // namespace orv::widgets
