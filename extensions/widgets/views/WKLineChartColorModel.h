#pragma once

#include "platform/foundation/Color.h"

namespace orv::widgets {

// The five colours of a goal's line chart.
struct WKLineChartColorModel {
    fnd::Color xAxisLabelsColor;
    fnd::Color yAxisLabelsColor;
    fnd::Color gridColor;
    fnd::Color lineColor;
    fnd::Color goalLineColor;
};

}  // namespace orv::widgets
