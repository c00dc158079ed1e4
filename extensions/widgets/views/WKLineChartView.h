#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/shared/goals/GoalWidgetReportModel.h"
#include "extensions/widgets/views/WKLineChartColorModel.h"
#include "platform/foundation/Font.h"
#include "platform/foundation/Geometry.h"
#include "platform/widgetkit/RedactionReasons.h"

namespace cg {
class Context;
}

namespace orv::widgets {

// Where everything of a chart lies, in the chart's box (origin at its top left, y down). The
// drawing area is AW × AH from (15, 0): 15 points are left for the value labels on the left and
// the date labels below.
struct WKLineChartLayout {
    double areaWidth = 0;   // AW = W − 15
    double areaHeight = 0;  // AH = H − 15
    double scale = 0;       // k: points per value unit
    double base = 0;        // b: the value at the area's bottom edge
    // The grid lines' heights; each runs from x = 15 to x = W.
    std::vector<double> gridLineYs;
    // The value line's points, in time order; empty for fewer than two values.
    std::vector<fnd::Point> linePoints;
    // The goal line's height (from x = 15 to x = W); none without a goal value or in the
    // placeholder.
    std::optional<double> goalLineY;
    struct Label {
        std::string text;
        fnd::Point center;
    };
    // Top row first: the highest label.
    std::vector<Label> valueLabels;
    // The date labels' row: the start label's left edge is at x = 15, the end label's right
    // edge at x = W, both centred on this height.
    double dateRowCenterY = 0;
    double gridOpacity = 1;
    double lineOpacity = 1;
};

// A goal's history as a line over a grid, with one value label a grid line on the left, the
// first and last date below and the goal as a line of its own. Everything is laid out from the
// report the application computed; the chart computes no statistics.
class WKLineChartView {
public:
    WKLineChartView(GoalWidgetReportModel reportModel, fnd::Size size, double lineWidth,
                    WKLineChartColorModel colorModel, fnd::Font axisLabelsFont);

    const GoalWidgetReportModel& reportModel() const { return reportModel_; }
    fnd::Size size() const { return size_; }
    double lineWidth() const { return lineWidth_; }
    const WKLineChartColorModel& colorModel() const { return colorModel_; }
    const fnd::Font& axisLabelsFont() const { return axisLabelsFont_; }

    WKLineChartLayout layout(wk::RedactionReasons redactionReasons) const;
    // Draws the chart with its box's top left at `origin`; nothing is clipped.
    void draw(cg::Context& context, fnd::Point origin, wk::RedactionReasons redactionReasons) const;

private:
    GoalWidgetReportModel reportModel_;
    fnd::Size size_;
    double lineWidth_;
    WKLineChartColorModel colorModel_;
    fnd::Font axisLabelsFont_;
};

}  // namespace orv::widgets
