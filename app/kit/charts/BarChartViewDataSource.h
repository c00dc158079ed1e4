#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/graphics/Color.h"

namespace orv {

class BarChartView;

// What a bar chart shows: a number of bars, each bar's value and, optionally, its label, a
// colour and the text of its balloon. An optional question answered with none counts as not
// answered: the chart shows empty text.
class BarChartViewDataSource {
public:
    virtual ~BarChartViewDataSource() = default;
    virtual int64_t numberOfBarsInBarChartView(BarChartView& view) = 0;
    virtual double valueForBar(BarChartView& view, int64_t index) = 0;
    virtual std::optional<std::string> labelForBarAtIndex(BarChartView& /*view*/,
                                                          int64_t /*index*/) {
        return std::nullopt;
    }
    // Declared for hosts; the chart colours its bars by the sign of their values.
    virtual std::optional<cg::Color> colorForBarAtIndex(BarChartView& /*view*/, int64_t /*index*/) {
        return std::nullopt;
    }
    // Any number of lines.
    virtual std::optional<std::string> infoStringForBarAtIndex(BarChartView& /*view*/,
                                                               int64_t /*index*/) {
        return std::nullopt;
    }
};

}  // namespace orv
