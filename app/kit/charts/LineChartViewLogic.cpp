/*
 * Builds the parameter object for a line chart's vertical axis from what LineChartAxis computes,
 * and passes label formatting straight on to that class.
 */
#include "app/kit/charts/LineChartViewLogic.h"

#include <cmath>

#include "app/kit/charts/LineChartAxis.h"

namespace orv {

LineChartViewParameters LineChartViewLogic::calculateDisplayValueForYAxis(
    double minValue, double maxValue, int32_t maxGridRowCount) const {
    const LineChartAxis axis = LineChartAxis::compute(minValue, maxValue, maxGridRowCount);
    const double rf = axis.roundingFactor;
    // A negative low end is pushed down to a whole multiple of the factor: -250 with factor 1000
    // becomes -1000.
    const double bottom = axis.lo >= 0 ? axis.lo : -rf * std::ceil(std::abs(axis.lo) / rf);
    return LineChartViewParameters(maxValue, minValue,
                                   bottom + axis.step * static_cast<double>(axis.rows), bottom, rf,
                                   axis.rows + 1, bottom, axis.step);
}

std::string LineChartViewLogic::compressedStringFromValue(double value,
                                                          double roundingFactor) const {
    return LineChartAxis::compressedString(value, roundingFactor);
}

}  // namespace orv
