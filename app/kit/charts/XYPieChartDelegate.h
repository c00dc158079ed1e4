#pragma once

#include <cstdint>

namespace orv {

class XYPieChart;

// Told when the user's taps select and deselect slices.
class XYPieChartDelegate {
public:
    virtual ~XYPieChartDelegate() = default;
    virtual void willSelectSliceAtIndex(XYPieChart& /*pieChart*/, uint64_t /*index*/) {}
    virtual void didSelectSliceAtIndex(XYPieChart& /*pieChart*/, uint64_t /*index*/) {}
    virtual void willDeselectSliceAtIndex(XYPieChart& /*pieChart*/, uint64_t /*index*/) {}
    virtual void didDeselectSliceAtIndex(XYPieChart& /*pieChart*/, uint64_t /*index*/) {}
};

}  // namespace orv
