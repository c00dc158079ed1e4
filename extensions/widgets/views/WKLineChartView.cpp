/*
 * Lays out and draws a goal's line chart: grid, value labels, two dates, an optional goal line and
 * the line of values. Layout turns the report into positions relative to the chart's top left, and
 * drawing adds the origin and measures the texts to align them. Values and the goal share one
 * vertical mapping, so they can be compared by height. Redaction fades the grid and the line of
 * values and leaves the goal line out.
 */
#include "extensions/widgets/views/WKLineChartView.h"

#include <cmath>

#include "platform/graphics/Context.h"
#include "platform/widgetkit/ViewLayout.h"

namespace orv::widgets {

namespace {

// Taken off the width on the left for the value labels; kDatesMargin is taken off the height at
// the bottom for the dates.
constexpr double kLabelsMargin = 15;
constexpr double kDatesMargin = 15;
constexpr double kDateRowRaise = 5;
// Value labels: centred 8 points from the left, each 1.5 points below its row.
constexpr double kValueLabelX = 8;
constexpr double kValueLabelDrop = 1.5;

bool isPlaceholder(wk::RedactionReasons reasons) {
    return reasons == wk::RedactionReasons::placeholder();
}

// Lays the text out before it is placed, because centring and right alignment need its size.
wk::TextLayout labelText(const std::string& text, const fnd::Font& font, const fnd::Color& color) {
    return wk::layoutText(text, wk::TextStyle{font, color, 1, 1}, 0);
}

}  // namespace

WKLineChartView::WKLineChartView(GoalWidgetReportModel reportModel, fnd::Size size,
                                 double lineWidth, WKLineChartColorModel colorModel,
                                 fnd::Font axisLabelsFont)
    : reportModel_(std::move(reportModel)),
      size_(size),
      lineWidth_(lineWidth),
      colorModel_(colorModel),
      axisLabelsFont_(std::move(axisLabelsFont)) {}

// Parts that lack enough data stay empty: no labels means no grid, and fewer than two values means
// no line.
WKLineChartLayout WKLineChartView::layout(wk::RedactionReasons redactionReasons) const {
    WKLineChartLayout out;
    const auto& parameters = reportModel_.parameters;
    out.areaWidth = size_.width - kLabelsMargin;
    out.areaHeight = size_.height - kDatesMargin;
    const double range = parameters.displayMaxValue() - parameters.displayMinValue();
    // A range of nothing (the blank chart) or of no number is scaled by the area's height.
    out.scale = (range != 0 && !std::isnan(range)) ? out.areaHeight / std::fabs(range)
                                                    : out.areaHeight;
    // Heights are measured from the lowest grid line, while the scale comes from the displayed
    // range; a value equal to the base lies on the area's bottom edge.
    out.base = parameters.minGridLineValue();
    const double areaHeight = out.areaHeight;
    // Y grows downwards, hence the subtraction. With an area 100 high, a range of 50 and a base of
    // 0, the scale is 2 and the value 20 lies at 100 − 40 = 60. Nothing is clamped, so a value
    // below the base falls under the area.
    auto heightOf = [&](double value) { return areaHeight - (value - out.base) * out.scale; };

    // One grid line a label, from the area's top edge down to its bottom edge; a single label's
    // line lies on the bottom edge, where the lowest label belongs.
    const size_t lines = reportModel_.yAxesLabels.size();
    // Three labels over a height of 100 give lines at 0, 50 and 100. The single-label case also
    // avoids dividing by zero.
    for (size_t i = 0; i < lines; ++i) {
        out.gridLineYs.push_back(lines == 1 ? areaHeight
                                            : areaHeight / static_cast<double>(lines - 1) *
                                                  static_cast<double>(i));
    }

    // The labels, highest first; only where there are rows to space them over and a label for
    // each row.
    const int64_t rows = parameters.numberOfGridRows();
    // More than one row keeps the divisor above zero and the cast free of negative numbers; no
    // more rows than labels keeps the index below within the list.
    if (rows > 1 && static_cast<size_t>(rows) <= lines) {
        const double spacing = areaHeight / static_cast<double>(rows - 1);
        for (int64_t i = 0; i < rows; ++i) {
            // The labels are stored lowest first, so they are read from the end. With 4 labels and
            // 3 rows, indices 3, 2 and 1 are used and the lowest label is not shown.
            out.valueLabels.push_back(
                {reportModel_.yAxesLabels[lines - 1 - static_cast<size_t>(i)],
                 fnd::Point{kValueLabelX, kValueLabelDrop + static_cast<double>(i) * spacing}});
        }
    }

    const auto& values = reportModel_.values;
    // A single value would make the step's divisor zero. With an area 100 wide, five values are 25
    // apart, at x from 15 to 115, so the last one meets the right edge.
    if (values.size() > 1) {
        const double step = out.areaWidth / static_cast<double>(values.size() - 1);
        for (size_t j = 0; j < values.size(); ++j) {
            out.linePoints.push_back(
                fnd::Point{kLabelsMargin + static_cast<double>(j) * step, heightOf(values[j])});
        }
    }

    const bool placeholder = isPlaceholder(redactionReasons);
    // Left unset in the placeholder, which draw takes as no goal line.
    if (reportModel_.goalValue && !placeholder) {
        out.goalLineY = heightOf(*reportModel_.goalValue);
    }
    out.dateRowCenterY = size_.height - kDateRowRaise;
    out.gridOpacity = placeholder ? 0.3 : 1;
    out.lineOpacity = placeholder ? 0.3 : 1;
    return out;
}

// Paints from back to front: the grid first, then the texts and the goal line, and the line of
// values last, so that it stays visible where they cross.
void WKLineChartView::draw(cg::Context& context, fnd::Point origin,
                           wk::RedactionReasons redactionReasons) const {
    const WKLineChartLayout layout = this->layout(redactionReasons);
    const bool placeholder = isPlaceholder(redactionReasons);
    const double left = origin.x + kLabelsMargin;
    const double right = origin.x + size_.width;

    wk::withOpacityGroup(context, layout.gridOpacity, [&] {
        cg::Path grid;
        for (double y : layout.gridLineYs) {
            grid.moveTo({left, origin.y + y});
            grid.lineTo({right, origin.y + y});
        }
        wk::strokePath(context, grid, {1, cg::LineCap::Butt, cg::LineJoin::Round, 10},
                       colorModel_.gridColor);
    });

    // The layout gives centres while the text is placed by its top left corner, so half the
    // measured size is taken off each way.
    for (const auto& label : layout.valueLabels) {
        const auto text = labelText(label.text, axisLabelsFont_, colorModel_.yAxisLabelsColor);
        wk::drawText(context, text,
                     {origin.x + label.center.x - text.size.width / 2,
                      origin.y + label.center.y - text.size.height / 2},
                     placeholder);
    }

    const auto start = labelText(reportModel_.xAxesStartValueLabel, axisLabelsFont_,
                                 colorModel_.xAxisLabelsColor);
    const auto end = labelText(reportModel_.xAxesEndValueLabel, axisLabelsFont_,
                               colorModel_.xAxisLabelsColor);
    // The start date begins at the plot's left edge and the end date finishes at its right edge,
    // which is why the latter's width is subtracted. Both are centred vertically on the same row.
    wk::drawText(context, start,
                 {left, origin.y + layout.dateRowCenterY - start.size.height / 2}, placeholder);
    wk::drawText(context, end,
                 {right - end.size.width, origin.y + layout.dateRowCenterY - end.size.height / 2},
                 placeholder);

    if (layout.goalLineY) {
        cg::Path goal;
        goal.moveTo({left, origin.y + *layout.goalLineY});
        goal.lineTo({right, origin.y + *layout.goalLineY});
        // One point wide like the grid; lineWidth_ applies to the line of values alone.
        wk::strokePath(context, goal, {1, cg::LineCap::Butt, cg::LineJoin::Round, 10},
                       colorModel_.goalLineColor);
    }

    // Layout gives either no points or at least two, so the first point exists whenever the path
    // is started.
    if (layout.linePoints.size() > 1) {
        wk::withOpacityGroup(context, layout.lineOpacity, [&] {
            cg::Path line;
            line.moveTo({origin.x + layout.linePoints[0].x, origin.y + layout.linePoints[0].y});
            for (size_t j = 1; j < layout.linePoints.size(); ++j) {
                line.lineTo(
                    {origin.x + layout.linePoints[j].x, origin.y + layout.linePoints[j].y});
            }
            wk::strokePath(context, line,
                           {lineWidth_, cg::LineCap::Round, cg::LineJoin::Round, 10},
                           colorModel_.lineColor);
        });
    }
}

}  // namespace orv::widgets
