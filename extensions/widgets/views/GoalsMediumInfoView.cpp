/*
 * Draws the medium widget's no-goal state by splitting the box into the small information view and
 * a blank chart. The layout borrows the goal view's chart fractions and trailing room, so both
 * medium forms divide the width alike. Drawing and the chart's size both go through that layout,
 * and the link comes from the small information view's static helper.
 */
#include "extensions/widgets/views/GoalsMediumInfoView.h"

#include "extensions/widgets/data/GoalsWidgetSamples.h"
#include "extensions/widgets/views/GoalsMediumView.h"
#include "extensions/widgets/views/GoalsSmallInfoView.h"
#include "platform/graphics/Context.h"

namespace orv::widgets {

namespace {

// Room counted above the chart when it is centred; it moves the chart down by half this value, 7
// points, compared with the goal view.
constexpr double kChartTopPadding = 14;

}  // namespace

GoalsMediumInfoLayout GoalsMediumInfoView::layout(fnd::Size size) {
    const fnd::Size chart{size.width * GoalsMediumView::kChartWidthFraction,
                          size.height * GoalsMediumView::kChartHeightFraction};
    const double smallWidth = size.width - chart.width - GoalsMediumView::kChartTrailingPadding;
    // The chart's padded box is centred on the height; the chart sits at its bottom.
    const double paddedHeight = chart.height + kChartTopPadding;
    GoalsMediumInfoLayout out;
    out.smallViewFrame = fnd::Rect(0, 0, smallWidth, size.height);
    // For a box of 300 by 100 the chart is 180 by 70 and the small view 300 - 180 - 16 = 104 wide.
    // The padded height is 84, so the chart starts at (100 - 84) / 2 + 14 = 22 and ends at 92.
    out.chartFrame = fnd::Rect(smallWidth, (size.height - paddedHeight) / 2 + kChartTopPadding,
                               chart.width, chart.height);
    return out;
}

WKLineChartView GoalsMediumInfoView::chart(fnd::Size size) const {
    const WKColorFactory& palette = entry_.colorFactory();
    const fnd::Color muted = palette.mutedColor();
    return WKLineChartView(
        makeBlankReport(), layout(size).chartFrame.size, 0,
        WKLineChartColorModel{muted, muted, muted, palette.accentColor(), palette.textColor()},
        fnd::Font(fnd::Font::kSystemFamilyName, 9, fnd::Font::kWeightMedium));
}

void GoalsMediumInfoView::draw(cg::Context& context, const fnd::Rect& bounds,
                               const wk::ViewEnvironment& environment) const {
    const GoalsMediumInfoLayout layout = GoalsMediumInfoView::layout(bounds.size);
    context.saveGState();
    context.setFillColor(cg::Color(entry_.colorFactory().backgroundColor()));
    // The whole box is filled here because the small view paints only its own part, which would
    // leave the chart's side bare.
    context.fillRect(bounds);
    context.restoreGState();
    GoalsSmallInfoView(infoType_, entry_)
        .draw(context,
              fnd::Rect(bounds.origin.x, bounds.origin.y, layout.smallViewFrame.width(),
                        layout.smallViewFrame.height()),
              environment);
    chart(bounds.size).draw(context,
                            {bounds.origin.x + layout.chartFrame.origin.x,
                             bounds.origin.y + layout.chartFrame.origin.y},
                            environment.redactionReasons);
}

std::optional<std::string> GoalsMediumInfoView::widgetURL() const {
    return GoalsSmallInfoView::infoLink(infoType_, entry_);
}

}  // namespace orv::widgets
