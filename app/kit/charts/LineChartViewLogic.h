#pragma once

#include <cstdint>
#include <string>

#include "app/shared/goals/LineChartViewParameters.h"

namespace orv {

// The vertical axis of a line chart drawn elsewhere (the goal charts): the
// range widened to coarse bounds, a rounding factor, and a grid of at most a
// given number of rows, reported with a bottom pushed away from zero to a
// whole multiple of the factor. No state.
class LineChartViewLogic {
public:
    // The row count reported is the number of grid rows plus one; the top is
    // the bottom plus the rows' span.
    LineChartViewParameters calculateDisplayValueForYAxis(double minValue, double maxValue,
                                                          int32_t maxGridRowCount) const;
    std::string compressedStringFromValue(double value, double roundingFactor) const;
};

}  // namespace orv
