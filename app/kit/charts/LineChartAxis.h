#pragma once

#include <cstdint>
#include <string>

namespace orv {

// The steps both forms of the line chart axis share: the coarse range,
// the rounding factor and the grid search. Grid values are multiples of the
// rounding factor, a power of ten with an exponent that is a multiple of 3.
struct LineChartAxis {
    // The widened minimum and maximum, and what follows from them.
    double min = 0;
    double max = 0;
    double lo = 0;
    double hi = 0;
    double roundingFactor = 1;
    // The grid: `rows` rows of `step` (1 and 0 when no row count fits).
    int64_t rows = 1;
    double step = 0;

    // The axis over `minValue`..`maxValue` with at most `maxRows` grid rows
    // (no search below 1).
    static LineChartAxis compute(double minValue, double maxValue, int64_t maxRows);

    // The floor of log10 |v| (0 for 0), and that rounded down to a multiple
    // of 3.
    static int64_t decimalExponent(double value);
    static int64_t groupExponent(double value);

    // A grid value's label: "k" or "M" for factors of a thousand or a
    // million, at most two fraction digits in the formatter locale; 0 plain.
    static std::string compressedString(double value, double roundingFactor);
};

}  // namespace orv
