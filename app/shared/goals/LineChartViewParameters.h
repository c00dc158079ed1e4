#pragma once

#include <cstdint>

namespace orv {

// The vertical axis of a line chart as computed for a range of values: the
// range given, the range shown, the rounding factor of the labels, the grid
// (rows, lowest line, step). A plain value.
class LineChartViewParameters {
public:
    LineChartViewParameters(double maxValue, double minValue, double displayMaxValue,
                            double displayMinValue, double roundingFactor,
                            int64_t numberOfGridRows, double minGridLineValue,
                            double gridRowValue);

    double maxValue() const { return maxValue_; }
    double minValue() const { return minValue_; }
    double displayMaxValue() const { return displayMaxValue_; }
    double displayMinValue() const { return displayMinValue_; }
    double roundingFactor() const { return roundingFactor_; }
    int64_t numberOfGridRows() const { return numberOfGridRows_; }
    double minGridLineValue() const { return minGridLineValue_; }
    double gridRowValue() const { return gridRowValue_; }

    friend bool operator==(const LineChartViewParameters&,
                           const LineChartViewParameters&) = default;

private:
    double maxValue_;
    double minValue_;
    double displayMaxValue_;
    double displayMinValue_;
    double roundingFactor_;
    int64_t numberOfGridRows_;
    double minGridLineValue_;
    double gridRowValue_;
};

}  // namespace orv
