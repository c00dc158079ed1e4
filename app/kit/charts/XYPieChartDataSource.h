#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/graphics/Color.h"

namespace orv {

class XYPieChart;

// What a pie chart shows: the slices' count and values, and optionally each
// slice's colour and label text.
class XYPieChartDataSource {
public:
    virtual ~XYPieChartDataSource() = default;
    virtual uint64_t numberOfSlicesInPieChart(XYPieChart& pieChart) = 0;
    virtual double valueForSliceAtIndex(XYPieChart& pieChart, uint64_t index) = 0;
    // None: the chart's own colour for the index.
    virtual std::optional<cg::Color> colorForSliceAtIndex(XYPieChart& /*pieChart*/,
                                                          uint64_t /*index*/) {
        return std::nullopt;
    }
    // Whether the source gives label texts; when it does, its answer (none
    // included) replaces the slice's text on every reload.
    virtual bool respondsToTextForSlice() const { return false; }
    virtual std::optional<std::string> textForSliceAtIndex(XYPieChart& /*pieChart*/,
                                                           uint64_t /*index*/) {
        return std::nullopt;
    }
};

}  // namespace orv
