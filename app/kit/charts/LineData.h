#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "platform/graphics/Color.h"

namespace orv {

// One line of a line chart: its colour, one value a point, and the points
// at which it breaks (drawn as a level step).
class LineData {
public:
    const cg::Color& color() const { return color_; }
    void setColor(const cg::Color& color) { color_ = color; }
    const std::vector<double>& values() const { return values_; }
    void setValues(std::vector<double> values) { values_ = std::move(values); }
    const std::set<int64_t>& breakLineIndexes() const { return breakLineIndexes_; }
    void setBreakLineIndexes(std::set<int64_t> indexes) { breakLineIndexes_ = std::move(indexes); }

private:
    cg::Color color_;
    std::vector<double> values_;
    std::set<int64_t> breakLineIndexes_;
};

}  // namespace orv
