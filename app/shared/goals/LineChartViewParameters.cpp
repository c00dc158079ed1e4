/*
 * Carries the axis values unchanged from the constructor to the accessors.
 */
#include "app/shared/goals/LineChartViewParameters.h"

namespace orv {

// Nothing is checked or derived here, so the caller must supply a consistent grid. Seven arguments
// are doubles, and swapping two of them still compiles.
LineChartViewParameters::LineChartViewParameters(double maxValue, double minValue,
                                                 double displayMaxValue, double displayMinValue,
                                                 double roundingFactor, int64_t numberOfGridRows,
                                                 double minGridLineValue, double gridRowValue)
    : maxValue_(maxValue),
      minValue_(minValue),
      displayMaxValue_(displayMaxValue),
      displayMinValue_(displayMinValue),
      roundingFactor_(roundingFactor),
      numberOfGridRows_(numberOfGridRows),
      minGridLineValue_(minGridLineValue),
      gridRowValue_(gridRowValue) {}

}  // namespace orv
