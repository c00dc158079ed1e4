/*
 * Draws a line chart in stacked layers and shows the values near the finger in a popup. reloadData
 * pulls values, colours and breaks from the data source and calls drawChart, which also runs when
 * layout finds new bounds. drawChart must fix the value range first, then the scale, then the
 * lines and the grid, because the later steps read members the earlier ones stored.
 * updateSelection closes the pass and also runs by itself for touches; it rebuilds the line masks,
 * marker, dots and popup from selectionPoint_, where the zero point means no selection.
 */
#include "app/kit/charts/LineChartView.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/kit/charts/LineChartAxis.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/views/CATextLayerOrvane.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "app/kit/uikit/views/UIScreenExtension.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Path.h"
#include "platform/ui/BasicAnimation.h"
#include "platform/ui/GradientLayer.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ShapeLayer.h"
#include "platform/ui/TextLayer.h"
#include "platform/ui/TextView.h"

namespace orv {
namespace {

// The most rows the axis search may use. It can settle on fewer, and n rows give n + 1 grid
// values.
constexpr int64_t kViewGridRows = 7;
// A line is hit when its point lies this close to the finger vertically.
constexpr double kHitDistance = 44;
constexpr double kDotDiameter = 5;
// Wider than the dot, so a ring of 1.5 stays free between a dot and the line around it.
constexpr double kMaskHoleDiameter = 8;
constexpr double kPointer = 8;
// Added to the pointer's height, so the popup box starts 8 + 3 = 11 away from the data point.
constexpr double kPopupGap = 3;
constexpr double kPopupCornerRadius = 3;
constexpr double kTickHeight = 7;
// The text view's padding of its lines on either side.
constexpr double kLineFragmentPadding = 5;

double screenScale() {
    return UIScreenExtension::customMainScreen()->scale();
}

double lineHeight(const fnd::Font& font) {
    return fnd::TextMeasurer::shared()->metricsForFont(font).lineHeight;
}

cg::Color tint(const ui::View& view) {
    return UIColorOrvane::tintColor().value_or(view.tintColor());
}

// Has no fill, so open paths such as the grid stay plain strokes; the popup's layer gets its fill
// set afterwards.
std::shared_ptr<ui::ShapeLayer> strokeLayer(const cg::Color& color) {
    auto layer = ui::create<ui::ShapeLayer>();
    layer->setStrokeColor(color);
    layer->setFillColor(std::nullopt);
    layer->setLineWidth(1);
    layer->setContentsScale(screenScale());
    return layer;
}

void removeAllSublayers(ui::Layer& layer) {
    // Walks a copy of the list, because removing a sublayer changes the list it came from.
    for (const auto& sublayer : std::vector<std::shared_ptr<ui::Layer>>(layer.sublayers())) {
        sublayer->removeFromSuperlayer();
    }
}

}  // namespace

LineChartView::LineChartView(const fnd::Rect& frame) : View(frame) {}

void LineChartView::didInit() {
    View::didInit();
    initializeLineChartView();
}

// The order of the addSublayer calls is the drawing order: grid and selection lie under the lines,
// axis labels and popup above them. The selection dots are therefore covered by the line layers
// and show through holes cut in the lines' mask.
void LineChartView::initializeLineChartView() {
    maskIndexNumber_.reset();
    const cg::Color halfTint = tint(*this).colorWithAlphaComponent(0.5);
    gridLayerTop_ = strokeLayer(halfTint);
    gridLayerBottom_ = strokeLayer(halfTint);
    selectionLayer_ = strokeLayer(halfTint);
    layer()->addSublayer(gridLayerTop_);
    layer()->addSublayer(gridLayerBottom_);
    layer()->addSublayer(selectionLayer_);
    linesLayerTop_ = ui::create<ui::Layer>();
    linesLayerBottom_ = ui::create<ui::Layer>();
    axisLabelsLayer_ = ui::create<ui::Layer>();
    layer()->addSublayer(linesLayerTop_);
    layer()->addSublayer(linesLayerBottom_);
    layer()->addSublayer(axisLabelsLayer_);
    popupLayer_ = strokeLayer(tint(*this));
    popupLayer_->setFillColor(tint(*this));
    layer()->addSublayer(popupLayer_);

    auto press = ui::create<ui::LongPressGestureRecognizer>();
    // With no minimum duration a plain touch already selects a point.
    press->setMinimumPressDuration(0);
    // The view holds the recognizer and the recognizer holds this action, so a strong capture
    // would keep the view alive for good.
    std::weak_ptr<LineChartView> weak = self<LineChartView>();
    press->addAction([weak](ui::GestureRecognizer& recognizer) {
        if (auto view = weak.lock()) {
            view->handleLongPressGesture(recognizer);
        }
    });
    addGestureRecognizer(press);
    longPress_ = press;

    popupTextView_ = ui::create<ui::TextView>(fnd::Rect());
    popupTextView_->setBackgroundColor(cg::Color::clear());
    popupTextView_->setSelectable(false);
    popupTextView_->setEditable(false);
    popupTextView_->setHidden(true);
    addSubview(popupTextView_);
}

// When true, the lines are split into an upper and a lower half with a layer each, and the draw-in
// animation is left out.
bool LineChartView::isLargePad() const {
    return UIViewControllerOrvane::isiPadPro();
}

// MARK: data

void LineChartView::reloadData() {
    auto source = dataSource();
    // Without a data source the former data and drawing stay as they are.
    if (!source) {
        return;
    }
    const int64_t lineCount = source->numberOfLinesInLineChartView(*this);
    const int64_t pointCount = source->numberOfPointsInLineChartView(*this);
    // Spacing points along the x axis takes at least two of them, so fewer empty the chart. Zero
    // lines pass this check and are handled in drawChart.
    if (lineCount < 0 || pointCount < 2) {
        numberOfLines_ = 0;
        numberOfPoints_ = 0;
        lines_.clear();
        selectionPoint_ = {};
        clearChart();
        return;
    }
    numberOfLines_ = lineCount;
    numberOfPoints_ = pointCount;
    // The lowest double is the negated max(); min() is the smallest positive one and would hide a
    // negative maximum.
    double max = -std::numeric_limits<double>::max();
    double min = std::numeric_limits<double>::max();
    std::vector<std::shared_ptr<LineData>> lines;
    for (int64_t i = 0; i < lineCount; ++i) {
        std::vector<double> values;
        values.reserve(static_cast<size_t>(pointCount));
        // Each line gets exactly pointCount values, which lets updateSelection look up one shared
        // point index in every line.
        for (int64_t j = 0; j < pointCount; ++j) {
            const double value = source->valueForLine(*this, i, j);
            max = std::max(max, value);
            min = std::min(min, value);
            values.push_back(value);
        }
        auto line = std::make_shared<LineData>();
        line->setValues(std::move(values));
        line->setColor(source->colorForLineIndex(*this, i));
        if (auto breaks = source->breakLineIndexesForLine(*this, i)) {
            line->setBreakLineIndexes(std::move(*breaks));
        }
        lines.push_back(std::move(line));
    }
    lines_ = std::move(lines);
    minValue_ = min;
    maxValue_ = max;
    // A selection made on the former data would point at unrelated values.
    selectionPoint_ = {};
    drawChart();
    if (isLargePad()) {
        return;
    }
    // drawChart has just replaced these layers, so the animation can be attached only after it.
    // Growing strokeEnd from 0 to 1 makes a line run in from its first point.
    for (const auto& holder : {linesLayerTop_, linesLayerBottom_}) {
        for (const auto& line : holder->sublayers()) {
            auto draw = ui::BasicAnimation::animationWithKeyPath("strokeEnd");
            draw->setFromValue(0.0);
            draw->setToValue(1.0);
            draw->setDuration(1);
            draw->setTimingFunction(ui::TimingFunction::Default);
            line->addAnimation(draw, "strokeEnd");
        }
    }
}

// MARK: drawing pass

void LineChartView::layoutSubviews() {
    View::layoutSubviews();
    // Drawing moves the popup's text view, which asks for another layout
    // pass: only a new size needs the layers drawn again.
    if (bounds() == drawnBounds_) {
        return;
    }
    drawChart();
}

// Redraws from the stored values, so a size change costs no new value queries; labels and popup
// texts are still asked of the data source.
void LineChartView::drawChart() {
    drawnBounds_ = bounds();
    clearChart();
    // The layers span the view, so that their masks do.
    const fnd::Rect area = bounds();
    for (const auto& part : {std::static_pointer_cast<ui::Layer>(gridLayerTop_),
                             std::static_pointer_cast<ui::Layer>(gridLayerBottom_),
                             std::static_pointer_cast<ui::Layer>(selectionLayer_), linesLayerTop_,
                             linesLayerBottom_, axisLabelsLayer_}) {
        part->setFrame(area);
    }
    // With 2 or more points and no line the chart stays empty: the axis of
    // no values has no range.
    if (numberOfPoints_ > 1 && !lines_.empty()) {
        calculateDisplayValueForYAxis();
        calculateScale();
        createLines();
        createGridLinesAndAxis();
    }
    // Runs for an empty chart too, where it hides the popup and resets selectedIndex_. A selection
    // kept across a size change is drawn again here.
    updateSelection();
}

// Empties the layers but keeps them, and the masks of the line layers, in place; updateSelection
// renews the masks.
void LineChartView::clearChart() {
    for (const auto& shape : {gridLayerTop_, gridLayerBottom_, selectionLayer_}) {
        shape->setPath(std::nullopt);
        removeAllSublayers(*shape);
    }
    removeAllSublayers(*linesLayerTop_);
    removeAllSublayers(*linesLayerBottom_);
    removeAllSublayers(*axisLabelsLayer_);
    popupLayer_->setPath(std::nullopt);
    removeAllSublayers(*popupLayer_);
}

// Has to run before calculateScale, which may raise displayMaxValue_. That raise depends on the
// view's height, so after a resize it must start again from the axis value.
void LineChartView::calculateDisplayValueForYAxis() {
    const LineChartAxis axis = LineChartAxis::compute(minValue_, maxValue_, kViewGridRows);
    displayMinValue_ = axis.lo;
    displayMaxValue_ = axis.hi;
    numberOfGridRows_ = axis.rows;
    gridRowValue_ = axis.step;
    roundingFactor_ = axis.roundingFactor;
    // The first multiple of the factor at or above the start of the range: values from 5 to 5400
    // give a start of 5 and a factor of 1000, so the lowest grid line is at 1000.
    minGridLineValue_ = axis.roundingFactor * std::ceil(axis.lo / axis.roundingFactor);
}

std::string LineChartView::compressedStringFromValue(double value) const {
    return LineChartAxis::compressedString(value, roundingFactor_);
}

// Insets the bounds step by step down to the chart area, then derives the points per value unit
// and per index that the convert methods use.
void LineChartView::calculateScale() {
    const double xLine = lineHeight(UIFontOrvane::lineChartXAxisLabelFont());
    // Below the chart area comes one text line for the selected point's label, then the 7 of the
    // tick, then the axis line. With a line height of 12 the axis line is 19 below the area, its
    // labels start 6 lower, and the area gives up 19 + 6 + 12 = 37.
    xAxisLineOffset_ = xLine + 7;
    xAxisLabelOffset_ = 6;
    contentInsets_ = {};
    contentDrawingInsets_ = {3, 10, 4, 10};
    chartAreaInsets_ = {0, 0, xAxisLineOffset_ + xAxisLabelOffset_ + xLine, 0};
    contentRect_ = contentInsets_.inset(bounds());
    contentDrawingRect_ = contentDrawingInsets_.inset(contentRect_);
    chartAreaRect_ = chartAreaInsets_.inset(contentDrawingRect_);

    // Room for the top grid line's label: it sits one label height below
    // the top of the chart area.
    const double top = minGridLineValue_ + gridRowValue_ * static_cast<double>(numberOfGridRows_);
    if (displayMaxValue_ <= top) {
        const double h = lineHeight(UIFontOrvane::lineChartYAxisLabelFont());
        // Solves for the maximum that puts the top grid line exactly h below the top of the area.
        // Height 200, h 20, minimum 0 and top 5000 give about 5555.6, so 5000 lies 200 * 5000 /
        // 5555.6 = 180 above the bottom.
        displayMaxValue_ = top + h * (top - displayMinValue_) / (chartAreaRect_.height() - h);
    }
    yAxisScale_ = chartAreaRect_.height() / (displayMaxValue_ - displayMinValue_);
    // Five points have four gaps, so a width of 300 gives 75 a step.
    xAxisScale_ = chartAreaRect_.width() /
                  (numberOfPoints_ < 2 ? 1.0 : static_cast<double>(numberOfPoints_ - 1));
}

// y grows downward in the view, so the offset is taken from the bottom of the area. The result
// lands on a whole device pixel: at scale 2, 100.3 becomes 200.6, then 201, then 100.5.
double LineChartView::convertValueToPointOnAxisY(double value) const {
    const double s = screenScale();
    const auto scaled = static_cast<float>(
        s * (cg::maxY(chartAreaRect_) - yAxisScale_ * (value - displayMinValue_)));
    return static_cast<double>(std::round(scaled)) / s;
}

double LineChartView::convertPointOnAxisYToValue(double y) const {
    return displayMinValue_ + (cg::maxY(chartAreaRect_) - y) / yAxisScale_;
}

double LineChartView::convertValueToPointOnAxisX(int64_t index) const {
    const double s = screenScale();
    const auto scaled = static_cast<float>(
        s * (cg::minX(chartAreaRect_) + static_cast<double>(index) * xAxisScale_));
    return static_cast<double>(std::round(scaled)) / s;
}

// Picks the nearest index: with the area starting at 10 and 75 a step, x = 130 gives 1.6 and so 2.
// The result isn't limited to existing points; updateSelection clamps it.
int64_t LineChartView::convertPointOnAxisXToValue(double x) const {
    return static_cast<int64_t>(std::round((x - cg::minX(chartAreaRect_)) / xAxisScale_));
}

// Collects each line into an upper and a lower path. `segment` holds the run within the current
// half and is appended when the line changes halves or ends.
void LineChartView::createLines() {
    removeAllSublayers(*linesLayerTop_);
    removeAllSublayers(*linesLayerBottom_);
    const bool largePad = isLargePad();
    const double half = bounds().height() / 2;
    for (const auto& line : lines_) {
        cg::Path upper;
        cg::Path lower;
        cg::Path segment;
        bool below = false;
        const auto& values = line->values();
        const auto& breaks = line->breakLineIndexes();
        for (size_t i = 0; i < values.size(); ++i) {
            const auto index = static_cast<int64_t>(i);
            const fnd::Point p{convertValueToPointOnAxisX(index),
                               convertValueToPointOnAxisY(values[i])};
            const bool isBreak = breaks.count(index) > 0;
            // Stays false off the large pad, so the whole line lands in the upper path.
            const bool low = largePad && p.y > half;
            // The stroke that crosses the middle is finished in the half it came from, and the
            // next run starts at the same point, so the two layers join without a gap. On a break
            // only a move is added, with no crossing stroke.
            if (low != below) {
                if (segment.isEmpty() || isBreak) {
                    segment.moveTo(p);
                } else {
                    segment.lineTo(p);
                }
                (below ? lower : upper).append(segment);
                segment = cg::Path();
                below = low;
            }
            if (segment.isEmpty()) {
                segment.moveTo(p);
            } else if (isBreak) {
                // A level step: no rising or falling stroke at a break.
                segment.lineTo({p.x, segment.currentPoint()->y});
                // Values 10, 10, 40 with a break at index 2 run level at 10 up to the third x,
                // then go on from 40 with nothing drawn between the two heights.
                segment.moveTo(p);
            } else {
                segment.lineTo(p);
            }
        }
        (below ? lower : upper).append(segment);

        auto makeLayer = [&](const cg::Path& path) {
            auto shape = ui::create<ui::ShapeLayer>();
            shape->setLineCap(cg::LineCap::Round);
            shape->setLineJoin(cg::LineJoin::Round);
            shape->setFillColor(cg::Color::clear());
            shape->setStrokeColor(line->color());
            shape->setLineWidth(2);
            shape->setContentsScale(screenScale());
            shape->setPath(path);
            return shape;
        };
        linesLayerTop_->addSublayer(makeLayer(upper));
        if (largePad) {
            linesLayerBottom_->addSublayer(makeLayer(lower));
        }
    }
}

void LineChartView::createGridLinesAndAxis() {
    removeAllSublayers(*gridLayerTop_);
    removeAllSublayers(*gridLayerBottom_);
    removeAllSublayers(*axisLabelsLayer_);
    const cg::Color color = tint(*this);
    gridLayerTop_->setStrokeColor(color.colorWithAlphaComponent(0.5));
    gridLayerBottom_->setStrokeColor(color.colorWithAlphaComponent(0.5));
    const fnd::Font yFont = UIFontOrvane::lineChartYAxisLabelFont();
    const fnd::Font xFont = UIFontOrvane::lineChartXAxisLabelFont();
    const double left = cg::minX(chartAreaRect_);
    const double right = cg::maxX(chartAreaRect_);

    cg::Path upperGrid;
    cg::Path lowerGrid;
    // The bound is inclusive: 5 rows of 1000 from 1000 give values from 1000 to 6000.
    for (int64_t k = 0; k <= numberOfGridRows_; ++k) {
        const double value = minGridLineValue_ + gridRowValue_ * static_cast<double>(k);
        const double y = convertValueToPointOnAxisY(value);
        auto label = CATextLayerOrvane::textLayerWithText(compressedStringFromValue(value), yFont,
                                                          color);
        const fnd::Size size = label->bounds().size;
        // The label stands on its grid line, with its lower edge at y.
        label->setFrame(fnd::Rect(left, y - size.height, size.width, size.height));
        // A label that would leave the content takes its grid line with it, so no line appears
        // without its value.
        if (!cg::contains(contentRect_, label->frame())) {
            continue;
        }
        axisLabelsLayer_->addSublayer(label);
        // This split at the middle doesn't depend on the device, unlike the one in createLines.
        cg::Path& grid = y < contentRect_.height() / 2 ? upperGrid : lowerGrid;
        grid.moveTo({left, y});
        grid.lineTo({right, y});
    }
    gridLayerTop_->setPath(upperGrid);
    gridLayerBottom_->setPath(lowerGrid);

    const double firstX = convertValueToPointOnAxisX(0);
    const double lastX = convertValueToPointOnAxisX(numberOfPoints_ - 1);
    const double axisY = cg::maxY(chartAreaRect_) + xAxisLineOffset_;
    cg::Path axis;
    axis.moveTo({firstX, axisY});
    axis.lineTo({lastX, axisY});
    axis.moveTo({firstX, axisY});
    axis.lineTo({firstX, axisY - kTickHeight});
    axis.moveTo({lastX, axisY});
    axis.lineTo({lastX, axisY - kTickHeight});

    auto source = dataSource();
    if (source) {
        auto first = CATextLayerOrvane::textLayerWithText(source->labelForPointIndex(*this, 0),
                                                          xFont, color);
        const fnd::Size firstSize = first->bounds().size;
        first->setFrame(fnd::Rect(firstX, axisY + xAxisLabelOffset_, firstSize.width,
                                  firstSize.height));
        axisLabelsLayer_->addSublayer(first);
        auto last = CATextLayerOrvane::textLayerWithText(
            source->labelForPointIndex(*this, numberOfPoints_ - 1), xFont, color);
        const fnd::Size lastSize = last->bounds().size;
        // Ends at the last point, while the first label starts at the first one, so neither
        // reaches past its own end of the axis.
        last->setFrame(fnd::Rect(lastX - lastSize.width, axisY + xAxisLabelOffset_,
                                 lastSize.width, lastSize.height));
        axisLabelsLayer_->addSublayer(last);
    }
    // Needs a layer of its own, because the grid layers stroke at half alpha and the axis takes
    // the full tint. As a sublayer of the grid it goes away when the grid is cleared.
    auto axisLayer = strokeLayer(color);
    axisLayer->setPath(axis);
    gridLayerBottom_->addSublayer(axisLayer);
}

// MARK: selection

std::shared_ptr<ui::ShapeLayer> LineChartView::lineMask(const std::shared_ptr<ui::Layer>& lines) {
    // After fadeLines the mask is a plain holder layer, so this cast fails and a new shape mask
    // takes its place, which also drops the old fade.
    auto mask = std::dynamic_pointer_cast<ui::ShapeLayer>(lines->mask());
    if (!mask) {
        mask = ui::create<ui::ShapeLayer>();
        mask->setFillColor(tint(*this));
        // Under the even-odd rule an oval inside the full rectangle is left unfilled, which turns
        // it into a hole in the mask.
        mask->setFillRule(cg::FillRule::EvenOdd);
        mask->setContentsScale(screenScale());
        lines->setMask(mask);
    }
    // Filled all over, so the lines show in full until holes are cut.
    mask->setPath(cg::Path::rect(bounds()));
    return mask;
}

// Shows the lines at full strength up to maskIndexNumber_ and at half strength after it. The
// caller must have checked that maskIndexNumber_ is set.
void LineChartView::fadeLines(const std::shared_ptr<ui::Layer>& lines,
                              const std::shared_ptr<ui::ShapeLayer>& shapeMask) {
    const double x = convertValueToPointOnAxisX(*maskIndexNumber_);
    const double at = x / bounds().width();
    auto gradient = ui::create<ui::GradientLayer>();
    gradient->setFrame(bounds());
    gradient->setStartPoint({0, 0.5});
    gradient->setEndPoint({1, 0.5});
    const cg::Color opaque = cg::Color::white();
    const cg::Color faded = cg::Color::white().colorWithAlphaComponent(0.5);
    gradient->setColors({opaque, opaque, faded, faded});
    // Two stops at one place make a hard edge: x = 50 in a width of 200 gives 0, 0.25, 0.25 and 1.
    gradient->setLocations({0, at, at, 1});
    // The shape mask now works inside the gradient. It stays the same object, so holes that
    // updateSelection cuts into it later still apply.
    gradient->setMask(shapeMask);
    auto holder = ui::create<ui::Layer>();
    holder->setFrame(bounds());
    holder->addSublayer(gradient);
    lines->setMask(holder);
}

void LineChartView::hidePopup() {
    popupTextView_->setHidden(true);
    popupLayer_->setHidden(true);
    removeAllSublayers(*popupLayer_);
}

// Rebuilds what depends on the selection. The masks are handled before the early return, since the
// fade applies with no selection as well.
void LineChartView::updateSelection() {
    removeAllSublayers(*selectionLayer_);
    const cg::Color color = tint(*this);
    selectionLayer_->setStrokeColor(color.colorWithAlphaComponent(0.5));
    shownLines_.clear();

    const bool largePad = isLargePad();
    auto upperMask = lineMask(linesLayerTop_);
    std::shared_ptr<ui::ShapeLayer> lowerMask;
    if (largePad) {
        lowerMask = lineMask(linesLayerBottom_);
    }
    if (maskIndexNumber_ && numberOfPoints_ > 1) {
        fadeLines(linesLayerTop_, upperMask);
        if (largePad) {
            fadeLines(linesLayerBottom_, lowerMask);
        }
    }

    if (selectionPoint_ == fnd::Point{} || numberOfPoints_ < 2 || lines_.empty()) {
        selectionLayer_->setPath(std::nullopt);
        hidePopup();
        selectedIndex_ = -1;
        return;
    }

    // The fresh layer is added last and so lies above the other sublayers, the text view's among
    // them. That is why the text view is brought to the front again at the end.
    popupLayer_->removeFromSuperlayer();
    popupLayer_ = strokeLayer(color);
    popupLayer_->setFillColor(color);
    layer()->addSublayer(popupLayer_);

    // A remembered selection can lie beyond the points after a size change:
    // it holds to the nearest end.
    const int64_t index =
        std::clamp(convertPointOnAxisXToValue(selectionPoint_.x), int64_t{0}, numberOfPoints_ - 1);
    selectedIndex_ = index;
    auto source = dataSource();
    const fnd::Font xFont = UIFontOrvane::lineChartXAxisLabelFont();

    if (source) {
        auto label = CATextLayerOrvane::textLayerWithText(source->labelForPointIndex(*this, index),
                                                          xFont, color);
        const fnd::Size size = label->bounds().size;
        // The label stands 2 to the right of the line and flips to the left near the edge: with
        // the edge at 300 and a width of 50, x = 260 would reach 312, so the label starts at 208
        // instead.
        const bool fitsRight = selectionPoint_.x + 2 + size.width <= cg::maxX(chartAreaRect_);
        const double x = fitsRight ? selectionPoint_.x + 2 : selectionPoint_.x - 2 - size.width;
        label->setFrame(fnd::Rect(x, cg::maxY(chartAreaRect_), size.width, size.height));
        selectionLayer_->addSublayer(label);
    }

    auto press = longPressGestureRecognizer();
    // During a press the line follows the finger while the dots stay on the nearest point. Once
    // the recognizer is back at Possible, the line is placed from the index, which also holds
    // after a size change.
    const bool pressing = press && press->state() != ui::GestureRecognizerState::Possible;
    const double lineX = pressing ? selectionPoint_.x : convertValueToPointOnAxisX(index);
    cg::Path selectionLine;
    selectionLine.moveTo({lineX, cg::minY(chartAreaRect_)});
    selectionLine.lineTo({lineX, cg::maxY(chartAreaRect_) + xAxisLineOffset_});
    selectionLayer_->setPath(selectionLine);

    const double pointX = convertValueToPointOnAxisX(index);
    cg::Path holes = cg::Path::rect(bounds());
    std::map<int64_t, fnd::Point> hits;
    for (size_t i = 0; i < lines_.size(); ++i) {
        const auto& line = *lines_[i];
        const double y = convertValueToPointOnAxisY(line.values()[static_cast<size_t>(index)]);
        const fnd::Point at{pointX, y};
        // With a single line the distance doesn't matter, so a touch at any height picks it.
        if (std::abs(selectionPoint_.y - y) < kHitDistance || lines_.size() == 1) {
            hits[static_cast<int64_t>(i)] = at;
        }
        auto dot = ui::create<ui::ShapeLayer>();
        dot->setLineCap(cg::LineCap::Round);
        dot->setLineJoin(cg::LineJoin::Round);
        // Matches the fade of the lines: dots after maskIndexNumber_ are drawn at half strength, a
        // dot right at it is not.
        const bool faded = maskIndexNumber_ && *maskIndexNumber_ < index;
        dot->setFillColor(faded ? line.color().colorWithAlphaComponent(0.5) : line.color());
        dot->setPath(cg::Path::oval(fnd::Rect(at.x - kDotDiameter / 2, at.y - kDotDiameter / 2,
                                              kDotDiameter, kDotDiameter)));
        selectionLayer_->addSublayer(dot);
        holes.addOval(fnd::Rect(at.x - kMaskHoleDiameter / 2, at.y - kMaskHoleDiameter / 2,
                                kMaskHoleDiameter, kMaskHoleDiameter));
    }
    upperMask->setPath(holes);

    // The marker, dots and point label stay; only the popup needs a line near the finger.
    if (hits.empty()) {
        hidePopup();
        return;
    }
    // The nearest hit line (the first met on equal distances), and the hit
    // lines within twice its distance of it (a line 10 below the finger
    // shows one 30 below with it).
    int64_t nearest = hits.begin()->first;
    double nearestDistance = std::numeric_limits<double>::max();
    for (const auto& [line, at] : hits) {
        const double distance = std::abs(at.y - selectionPoint_.y);
        if (distance < nearestDistance) {
            nearest = line;
            nearestDistance = distance;
        }
    }
    const fnd::Point a = hits[nearest];
    // The limit is measured from the nearest line, not from the finger. With the finger at 100 and
    // lines at 110 and 85 the limit is 20, so the second line, 25 from the first, is left out. The
    // map is ordered by key, so the popup lists lines by index, not by distance.
    for (const auto& [line, at] : hits) {
        if (line == nearest || std::abs(at.y - a.y) <= 2 * nearestDistance) {
            shownLines_.push_back(line);
        }
    }

    fnd::AttributedString text;
    const fnd::Font popupFont = UIFontOrvane::lineChartPopupFont();
    for (size_t k = 0; k < shownLines_.size(); ++k) {
        const int64_t line = shownLines_[k];
        if (showColorRectInPopup_) {
            fnd::TextAttributes square;
            square.font = popupFont;
            square.foregroundColor = lines_[static_cast<size_t>(line)]->color().rgba();
            text.appendAttributedString(fnd::AttributedString("\u25A0", square));
        }
        fnd::TextAttributes info;
        info.font = popupFont;
        info.foregroundColor = UIColorOrvane::dateRangeFocusedTextColor().rgba();
        const std::string entry =
            source ? source->infoStringForLineIndexSet(*this, {line}, index) : std::string();
        // The last entry gets no newline, as that would add an empty row to the measured height.
        text.appendAttributedString(
            fnd::AttributedString(k + 1 < shownLines_.size() ? entry + "\n" : entry, info));
    }
    popupTextView_->setAttributedText(text);

    // The fitting height of the text view; the width of its text, as the
    // text view's own fitting size answers the whole width it is offered.
    const fnd::Size fitting = popupTextView_->sizeThatFits(contentRect_.size);
    const double padding = 2 * kLineFragmentPadding + popupTextView_->textContainerInset().left +
                           popupTextView_->textContainerInset().right;
    const fnd::Size measured = fnd::TextMeasurer::shared()->sizeOfAttributedString(
        text, std::max(0.0, contentRect_.width() - padding));
    // A text 80 wide with no container inset needs 80 + 2 * 5 = 90, held to the width the text
    // view asks for.
    const double width = std::min(fitting.width, measured.width + padding);
    const fnd::Rect whole = cg::integral(fnd::Rect(0, 0, width, fitting.height));
    const PopupPlacement placed =
        placePopup(a, {whole.width() + 1, whole.height()}, contentRect_);
    cg::Path shape;
    // There is no frame when the box misses the content both above and below the point; the
    // popup's path is then empty.
    if (placed.frame) {
        const fnd::Rect& frame = *placed.frame;
        shape = cg::Path::roundedRect(frame, kPopupCornerRadius);
        // The base of the pointer is kept within the frame when the box was shifted at an edge,
        // while the tip stays at the data point's x.
        shape.moveTo({std::max(a.x - kPointer, cg::minX(frame)), placed.pointerBase});
        shape.lineTo({a.x, placed.pointerBase + placed.pointer});
        shape.lineTo({std::min(a.x + kPointer, cg::maxX(frame)), placed.pointerBase});
        shape.close();
        popupTextView_->setFrame(frame);
    }
    popupLayer_->setPath(shape);
    popupLayer_->setHidden(false);
    popupTextView_->setHidden(false);
    bringSubviewToFront(popupTextView_.get());
}

// Tries the place above the point first and falls back to the one below. The sign of `pointer`
// gives its direction: positive points down from a box above, negative points up from a box below.
LineChartView::PopupPlacement LineChartView::placePopup(const fnd::Point& a,
                                                        const fnd::Size& size,
                                                        const fnd::Rect& content) {
    PopupPlacement placed;
    const double above = kPointer + kPopupGap;
    fnd::Rect rect(a.x - size.width / 2, a.y - above - size.height, size.width, size.height);
    placed.pointer = kPointer;
    // The base lies 1 inside the box, so pointer and box overlap without a seam. For a point at y
    // = 100 the box ends at 89, the base is at 88 and the tip at 96.
    placed.pointerBase = cg::maxY(rect) - 1;
    // Nothing of the box would show above the point, so it is mirrored below with the same gap:
    // for y = 100 it would start at 111 with the tip at 104.
    if (!cg::intersects(rect, content)) {
        rect.origin.y = a.y + above;
        placed.pointerBase = rect.origin.y + 1;
        placed.pointer = -kPointer;
        if (!cg::intersects(rect, content)) {
            return placed;
        }
    }
    const fnd::Rect visible = cg::intersection(rect, content).value_or(fnd::Rect());
    // A box cut off at one side is shifted by the missing part: 100 wide around x = 280 with the
    // content ending at 300 spans 230 to 330 and moves to 200 to 300.
    if (visible.width() < rect.width()) {
        if (cg::maxX(visible) < cg::maxX(rect)) {
            rect.origin.x -= cg::maxX(rect) - cg::maxX(visible);
        } else {
            rect.origin.x += cg::minX(visible) - cg::minX(rect);
        }
    }
    // A box cut off in height goes below the point, this time without the gap. A height of 30 at y
    // = 20 with the content starting at 0 spans -21 to 9, so the box moves to 28 to 58 with the
    // tip at 21. The sideways shift before this doesn't alter the visible height.
    if (visible.height() < rect.height()) {
        rect.origin.y = a.y + kPointer;
        placed.pointerBase = rect.origin.y + 1;
        placed.pointer = -kPointer;
    }
    // What still sticks out is trimmed, so the frame can be lower than its text;
    // gestureRecognizerShouldBegin deals with that case.
    placed.frame = cg::intersection(rect, content).value_or(fnd::Rect());
    return placed;
}

// MARK: touches

void LineChartView::handleLongPressGesture(ui::GestureRecognizer& recognizer) {
    if (numberOfPoints_ < 2) {
        return;
    }
    const auto state = recognizer.state();
    const bool moving =
        state == ui::GestureRecognizerState::Began || state == ui::GestureRecognizerState::Changed;
    const bool ending = state == ui::GestureRecognizerState::Ended ||
                        state == ui::GestureRecognizerState::Cancelled;
    // Other states leave the selection as it is.
    if (!moving && !ending) {
        return;
    }
    fnd::Point location = recognizer.locationInView(this);
    // Dragging past either side holds to the edge of the chart area.
    location.x = std::clamp(location.x, cg::minX(chartAreaRect_), cg::maxX(chartAreaRect_));
    if (ending) {
        // On release x snaps to the nearest point: with the area starting at 10 and 75 a step, 130
        // becomes 160. The selection isn't cleared, so it stays after the finger lifts.
        location.x = convertValueToPointOnAxisX(convertPointOnAxisXToValue(location.x));
    }
    selectionPoint_ = {location.x, location.y - cg::minY(chartAreaRect_)};
    updateSelection();
}

// Refuses touches that start on a popup holding more text than it can show, which leaves them to
// the text view; otherwise they would move the selection.
bool LineChartView::gestureRecognizerShouldBegin(ui::GestureRecognizer& recognizer) {
    if (!popupTextView_->isHidden() &&
        popupTextView_->contentSize().height > popupTextView_->bounds().height()) {
        const fnd::Point at = recognizer.locationInView(popupTextView_.get());
        if (cg::contains(popupTextView_->bounds(), at)) {
            return false;
        }
    }
    return View::gestureRecognizerShouldBegin(recognizer);
}

// Leaves maskIndexNumber_ alone, so a fade of the lines stays in place.
void LineChartView::clearSelection() {
    selectionPoint_ = {};
    updateSelection();
}

}  // namespace orv
