#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "app/kit/charts/LineChartViewDataSource.h"
#include "app/kit/charts/LineData.h"
#include "platform/graphics/EdgeInsets.h"
#include "platform/ui/View.h"

namespace ui {
class Layer;
class LongPressGestureRecognizer;
class ShapeLayer;
class TextView;
}  // namespace ui

namespace orv {

// Lines over a common row of equally spaced points, with labelled
// horizontal grid lines, the first and last point labels under an axis
// line, a one-second drawing animation, and a touch-and-drag selection that
// marks the point on every line and shows a popup of the data source's
// texts for the lines nearest the finger. From a mask index on, the lines
// show at half opacity. Every drawing pass rebuilds the layers. Main thread
// only.
class LineChartView : public ui::View {
public:
    explicit LineChartView(const fnd::Rect& frame = {});

    std::shared_ptr<LineChartViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(std::weak_ptr<LineChartViewDataSource> source) { dataSource_ = std::move(source); }
    const std::optional<int64_t>& maskIndexNumber() const { return maskIndexNumber_; }
    void setMaskIndexNumber(std::optional<int64_t> index) { maskIndexNumber_ = index; }
    bool showColorRectInPopup() const { return showColorRectInPopup_; }
    void setShowColorRectInPopup(bool show) { showColorRectInPopup_ = show; }

    const std::vector<std::shared_ptr<LineData>>& lines() const { return lines_; }
    int64_t numberOfLines() const { return numberOfLines_; }
    int64_t numberOfPoints() const { return numberOfPoints_; }
    double minValue() const { return minValue_; }
    void setMinValue(double value) { minValue_ = value; }
    double maxValue() const { return maxValue_; }
    void setMaxValue(double value) { maxValue_ = value; }

    double displayMaxValue() const { return displayMaxValue_; }
    double displayMinValue() const { return displayMinValue_; }
    double roundingFactor() const { return roundingFactor_; }
    void setRoundingFactor(double factor) { roundingFactor_ = factor; }
    int64_t numberOfGridRows() const { return numberOfGridRows_; }
    double minGridLineValue() const { return minGridLineValue_; }
    double gridRowValue() const { return gridRowValue_; }
    double yAxisScale() const { return yAxisScale_; }
    double xAxisScale() const { return xAxisScale_; }
    const cg::EdgeInsets& contentInsets() const { return contentInsets_; }
    const cg::EdgeInsets& contentDrawingInsets() const { return contentDrawingInsets_; }
    const cg::EdgeInsets& chartAreaInsets() const { return chartAreaInsets_; }
    const fnd::Rect& contentRect() const { return contentRect_; }
    const fnd::Rect& contentDrawingRect() const { return contentDrawingRect_; }
    const fnd::Rect& chartAreaRect() const { return chartAreaRect_; }
    double xAxisLineOffset() const { return xAxisLineOffset_; }
    double xAxisLabelOffset() const { return xAxisLabelOffset_; }

    const std::shared_ptr<ui::ShapeLayer>& gridLayerTop() const { return gridLayerTop_; }
    const std::shared_ptr<ui::ShapeLayer>& gridLayerBottom() const { return gridLayerBottom_; }
    const std::shared_ptr<ui::ShapeLayer>& selectionLayer() const { return selectionLayer_; }
    const std::shared_ptr<ui::Layer>& linesLayerTop() const { return linesLayerTop_; }
    const std::shared_ptr<ui::Layer>& linesLayerBottom() const { return linesLayerBottom_; }
    const std::shared_ptr<ui::Layer>& axisLabelsLayer() const { return axisLabelsLayer_; }
    const std::shared_ptr<ui::ShapeLayer>& popupLayer() const { return popupLayer_; }
    std::shared_ptr<ui::LongPressGestureRecognizer> longPressGestureRecognizer() const {
        return longPress_.lock();
    }
    const fnd::Point& selectionPoint() const { return selectionPoint_; }
    const std::shared_ptr<ui::TextView>& popupTextView() const { return popupTextView_; }

    // Asks the data source for everything and draws; clears the selection.
    void reloadData();
    // Rebuilds every layer from the lines, keeping the selection.
    void drawChart();
    void clearChart();
    void clearSelection();

    void calculateDisplayValueForYAxis();
    void calculateScale();
    void createLines();
    void createGridLinesAndAxis();
    void updateSelection();

    double convertValueToPointOnAxisY(double value) const;
    double convertPointOnAxisYToValue(double y) const;
    double convertValueToPointOnAxisX(int64_t index) const;
    int64_t convertPointOnAxisXToValue(double x) const;
    std::string compressedStringFromValue(double value) const;

    void handleLongPressGesture(ui::GestureRecognizer& recognizer);
    bool gestureRecognizerShouldBegin(ui::GestureRecognizer& recognizer) override;
    void layoutSubviews() override;

    // What the last selection pass found: the selected point index, the
    // lines hit (by index, at their points) and the lines shown in the
    // popup (ascending).
    int64_t selectedIndex() const { return selectedIndex_; }
    const std::vector<int64_t>& shownLines() const { return shownLines_; }

    // Where a popup of `size` goes for a point `a` within `content`: the
    // frame (none when it cannot meet `content`), the pointer's base y and
    // direction (+8 down, -8 up).
    struct PopupPlacement {
        std::optional<fnd::Rect> frame;
        double pointerBase = 0;
        double pointer = 0;
    };
    static PopupPlacement placePopup(const fnd::Point& a, const fnd::Size& size,
                                     const fnd::Rect& content);

protected:
    void didInit() override;

private:
    void initializeLineChartView();
    bool isLargePad() const;
    std::shared_ptr<ui::ShapeLayer> lineMask(const std::shared_ptr<ui::Layer>& lines);
    void fadeLines(const std::shared_ptr<ui::Layer>& lines,
                   const std::shared_ptr<ui::ShapeLayer>& shapeMask);
    void hidePopup();

    std::weak_ptr<LineChartViewDataSource> dataSource_;
    std::optional<int64_t> maskIndexNumber_;
    bool showColorRectInPopup_ = false;
    std::vector<std::shared_ptr<LineData>> lines_;
    int64_t numberOfLines_ = 0;
    int64_t numberOfPoints_ = 0;
    double minValue_ = 0;
    double maxValue_ = 0;
    double displayMaxValue_ = 0;
    double displayMinValue_ = 0;
    double roundingFactor_ = 1;
    int64_t numberOfGridRows_ = 0;
    double minGridLineValue_ = 0;
    double gridRowValue_ = 0;
    double yAxisScale_ = 0;
    double xAxisScale_ = 0;
    cg::EdgeInsets contentInsets_;
    cg::EdgeInsets contentDrawingInsets_;
    cg::EdgeInsets chartAreaInsets_;
    fnd::Rect contentRect_;
    fnd::Rect contentDrawingRect_;
    fnd::Rect chartAreaRect_;
    double xAxisLineOffset_ = 0;
    double xAxisLabelOffset_ = 0;

    std::shared_ptr<ui::ShapeLayer> gridLayerTop_;
    std::shared_ptr<ui::ShapeLayer> gridLayerBottom_;
    std::shared_ptr<ui::ShapeLayer> selectionLayer_;
    std::shared_ptr<ui::Layer> linesLayerTop_;
    std::shared_ptr<ui::Layer> linesLayerBottom_;
    std::shared_ptr<ui::Layer> axisLabelsLayer_;
    std::shared_ptr<ui::ShapeLayer> popupLayer_;
    std::weak_ptr<ui::LongPressGestureRecognizer> longPress_;
    fnd::Point selectionPoint_;
    std::shared_ptr<ui::TextView> popupTextView_;

    int64_t selectedIndex_ = -1;
    std::vector<int64_t> shownLines_;
    // The bounds of the last drawing pass.
    std::optional<fnd::Rect> drawnBounds_;
};

}  // namespace orv
