#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/kit/charts/BarChartItem.h"
#include "app/kit/charts/BarChartViewDataSource.h"
#include "app/kit/charts/HistogramScrollView.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Path.h"

namespace ui {
class GestureRecognizer;
class Layer;
class LongPressGestureRecognizer;
class ShapeLayer;
class TextLayer;
}  // namespace ui

namespace orv {

class KeyValueObserver;

// A vertical bar chart drawn in layers: one bar per value from the data source, a value axis
// rounded to a grid step with labelled grid lines, a bracket under the bars with the first and
// last bar labels at its ends, and, while a finger touches it (and after), a balloon with the
// touched bar's text and that bar's label under the chart. Bars of zero or more and bars below
// zero take different theme colours. Every redraw rebuilds the layers; the bars keep their
// shape layers. Main thread only.
class BarChartView : public BoundsObservableView {
public:
    static constexpr const char* kClassName = "BarChartView";

    // The value axis of a redraw: the displayed range, the value the bars grow from, the grid
    // step and the rounding unit of the range's ends.
    struct Axis {
        double top = 0;
        double bottom = 0;
        double baseline = 0;
        double step = 0;
        double unit = 0;
    };

    explicit BarChartView(const fnd::Rect& frame = {});
    ~BarChartView() override;

    std::shared_ptr<BarChartViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(std::weak_ptr<BarChartViewDataSource> source) {
        dataSource_ = std::move(source);
    }
    int64_t numberOfBars() const { return numberOfBars_; }
    const std::vector<std::shared_ptr<BarChartItem>>& barItems() const { return barItems_; }
    const std::shared_ptr<BarChartItem>& selectedBarItem() const { return selectedBarItem_; }
    // Shows the selection of `item`, or hides it for none.
    void setSelectedBarItem(std::shared_ptr<BarChartItem> item);
    const std::shared_ptr<ui::ShapeLayer>& balloonLayer() const { return balloonLayer_; }
    const std::shared_ptr<ui::TextLayer>& barLabelLayer() const { return barLabelLayer_; }
    const std::shared_ptr<ui::Layer>& barsLayer() const { return barsLayer_; }
    const std::shared_ptr<ui::Layer>& selectionBarsLayer() const { return selectionBarsLayer_; }
    const std::shared_ptr<KeyValueObserver>& boundsKeyValueObserver() const {
        return boundsKeyValueObserver_;
    }
    bool startFromZero() const { return startFromZero_; }
    void setStartFromZero(bool start) { startFromZero_ = start; }
    const fnd::Rect& chartArea() const { return chartArea_; }
    std::shared_ptr<ui::LongPressGestureRecognizer> longPressGestureRecognizer() const {
        return longPressGestureRecognizer_.lock();
    }
    // The axis of the last redraw.
    const Axis& axis() const { return axis_; }
    // The grid values of the last redraw, from the baseline up, then down.
    const std::vector<double>& gridValues() const { return gridValues_; }

    // Asks the data source again and redraws; clears the selection. Without a data source or
    // with no bars the previous bars stay.
    void reloadData();
    // Redraws from the current bars.
    void reloadView();
    void selectBarAtLocation(const fnd::Point& location);
    void handleLongPressGesture(ui::GestureRecognizer& recognizer);

    static cg::Color colorForValue(double value);
    static std::string compressedStringFromValue(double value);
    // 10 to the floor of log10 |x|; 0, infinities and not-a-number unchanged.
    static double baseOfNumber(double number);
    static cg::Path balloonPathInRect(const fnd::Rect& rect, double arrowLocation, bool arrowAtTop);

    // The axis for bars between `min` and `max`.
    static Axis axisForValues(double min, double max, bool startFromZero);
    // The grid values of an axis: from the baseline up by the step while at or below the top,
    // then from one step below the baseline down while at or above the bottom.
    static std::vector<double> gridValuesForAxis(const Axis& axis);

    // Rounding helpers offered to hosts.
    static double floorToNextSignificant(double x);
    static double ceilToNextSignificant(double x);
    static double roundToNextSignificant(double x);
    static int32_t decimals(double x);
    static fnd::Size balloonSizeForContentSize(const fnd::Size& size);
    static void debugBorder(ui::Layer& layer);

protected:
    void didInit() override;

private:
    void initializeBarChartView();
    // The bar width, gap factor for the bars in `area`.
    std::pair<double, double> barGeometry(const fnd::Rect& area) const;
    std::string labelOf(BarChartItem& item);

    std::weak_ptr<BarChartViewDataSource> dataSource_;
    int64_t numberOfBars_ = 0;
    std::vector<std::shared_ptr<BarChartItem>> barItems_;
    std::shared_ptr<BarChartItem> selectedBarItem_;
    std::shared_ptr<ui::ShapeLayer> balloonLayer_;
    std::shared_ptr<ui::TextLayer> barLabelLayer_;
    std::shared_ptr<ui::Layer> barsLayer_;
    std::shared_ptr<ui::Layer> selectionBarsLayer_;
    std::shared_ptr<KeyValueObserver> boundsKeyValueObserver_;
    bool startFromZero_ = false;
    fnd::Rect chartArea_;
    std::weak_ptr<ui::LongPressGestureRecognizer> longPressGestureRecognizer_;
    Axis axis_;
    std::vector<double> gridValues_;
};

}  // namespace orv
