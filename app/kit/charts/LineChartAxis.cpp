/*
 * Works out the value axis of a line chart: range ends rounded outward, a power-of-ten factor, and
 * a row count and step that cover the range with little left over. compute takes its units from
 * groupExponent, which builds on decimalExponent. The factor it stores then goes to
 * compressedString to choose the unit of the labels.
 */
#include "app/kit/charts/LineChartAxis.h"

#include <algorithm>
#include <cmath>

#include "app/core/model/CurrencyFormatter.h"
#include "platform/foundation/NumberFormatter.h"

namespace orv {

int64_t LineChartAxis::decimalExponent(double value) {
    if (value == 0) {
        // log10 of 0 is minus infinity, which has no int64_t value.
        return 0;
    }
    return static_cast<int64_t>(std::floor(std::log10(std::abs(value))));
}

int64_t LineChartAxis::groupExponent(double value) {
    const int64_t d = decimalExponent(value);
    // Floor division: -1 belongs to the group of -3.
    const int64_t group = d >= 0 ? d / 3 : -((-d + 2) / 3);
    return 3 * group;
}

LineChartAxis LineChartAxis::compute(double minValue, double maxValue, int64_t maxRows) {
    LineChartAxis axis;
    double min = minValue;
    double max = maxValue;
    // A flat range (2^-23 or less) gets one unit on either side.
    if (max - min < 1.1920928955078125e-07) {
        min -= 1;
        max += 1;
    }
    axis.min = min;
    axis.max = max;
    const double minUnit = std::pow(10.0, static_cast<double>(groupExponent(min)));
    const double maxUnit = std::pow(10.0, static_cast<double>(groupExponent(max)));
    axis.lo = minUnit * std::floor(min / minUnit);
    axis.hi = maxUnit * std::ceil(max / maxUnit);
    const double range = axis.hi - axis.lo;
    const int64_t exponent =
        std::min(std::max(groupExponent(min), groupExponent(max)), groupExponent(range));
    const double rf = std::pow(10.0, static_cast<double>(exponent));
    axis.roundingFactor = rf;
    const double rounded = rf * std::ceil(range / rf);
    // The largest row count is tried first. A range of 17 with factor 1 fails at 7 rows (21 leaves
    // 4, the limit is 1.4) and settles on 6 rows of 3, which leave 1.
    for (int64_t n = maxRows; n >= 1; --n) {
        const double share = rounded / static_cast<double>(n);
        const double down = rf * std::floor(std::floor(share) / rf);
        const double up = rf * std::ceil(std::ceil(share) / rf);
        const double threshold = 0.7 * down;
        auto fits = [&](double step) {
            const double waste = step * static_cast<double>(n) - rounded;
            return waste >= 0 && waste < threshold;
        };
        if (fits(up)) {
            axis.step = up;
        } else if (fits(down)) {
            axis.step = down;
        } else {
            continue;
        }
        axis.rows = n;
        break;
    }
    return axis;
}

std::string LineChartAxis::compressedString(double value, double roundingFactor) {
    const auto formatter = CurrencyFormatter::numberDecimalFormatter(2);
    // The factor picks the unit, not the value, so apart from 0 one axis keeps one unit: 500 with
    // a factor of 1000 becomes 0.5 with a k.
    if (value != 0 && std::abs(roundingFactor) >= 1000) {
        if (roundingFactor >= 1'000'000) {
            return formatter->stringFromNumber(value / 1'000'000) + "M";
        }
        if (roundingFactor >= 1000) {
            return formatter->stringFromNumber(value / 1000) + "k";
        }
    }
    return formatter->stringFromNumber(value);
}

}  // namespace orv
