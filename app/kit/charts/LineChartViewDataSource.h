#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "platform/graphics/Color.h"

namespace orv {

class LineChartView;

// What a line chart shows: lines over a common row of points, each point's
// label, each line's colour, the popup text of lines at a point, and
// optionally where lines break.
class LineChartViewDataSource {
public:
    virtual ~LineChartViewDataSource() = default;
    virtual int64_t numberOfLinesInLineChartView(LineChartView& view) = 0;
    // The same for every line.
    virtual int64_t numberOfPointsInLineChartView(LineChartView& view) = 0;
    virtual double valueForLine(LineChartView& view, int64_t line, int64_t pointIndex) = 0;
    virtual std::string labelForPointIndex(LineChartView& view, int64_t pointIndex) = 0;
    virtual cg::Color colorForLineIndex(LineChartView& view, int64_t line) = 0;
    virtual std::string infoStringForLineIndexSet(LineChartView& view,
                                                  const std::set<int64_t>& lines,
                                                  int64_t pointIndex) = 0;
    // None: the line never breaks.
    virtual std::optional<std::set<int64_t>> breakLineIndexesForLine(LineChartView& /*view*/,
                                                                     int64_t /*line*/) {
        return std::nullopt;
    }
};

}  // namespace orv
