#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ui {
class ShapeLayer;
}

namespace orv {

// One bar of a bar chart, made by the chart from its data source. The label is filled for the
// first and last bar when loading and for any other bar the first time it is selected; the
// info string is never filled by the chart, so the balloon asks the data source each time.
// The bar keeps its shape layer so that a new layout reuses it.
class BarChartItem {
public:
    int64_t index() const { return index_; }
    void setIndex(int64_t index) { index_ = index; }
    double value() const { return value_; }
    void setValue(double value) { value_ = value; }
    const std::optional<std::string>& label() const { return label_; }
    void setLabel(std::optional<std::string> label) { label_ = std::move(label); }
    const std::optional<std::string>& infoString() const { return infoString_; }
    void setInfoString(std::optional<std::string> info) { infoString_ = std::move(info); }
    std::shared_ptr<ui::ShapeLayer> layer() const { return layer_.lock(); }
    void setLayer(std::weak_ptr<ui::ShapeLayer> layer) { layer_ = std::move(layer); }

private:
    int64_t index_ = 0;
    double value_ = 0;
    std::optional<std::string> label_;
    std::optional<std::string> infoString_;
    std::weak_ptr<ui::ShapeLayer> layer_;
};

}  // namespace orv
