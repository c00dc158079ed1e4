/*
 * Draws a bar chart into layers and shows a balloon for the touched bar. Data flows one way: the
 * data source's answers become bar items, reloadView turns these into an axis, a plot area and bar
 * frames, and the selection code reads that area and those frames to place the balloon and the
 * label. A redraw therefore has to come before a selection, and it shows an existing selection
 * again at its end. Bars and selection live in two sibling layers, so a redraw can swap the first
 * without touching the second. A change of bounds redraws from the items already held, without
 * asking the data source.
 */
#include "app/kit/charts/BarChartView.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "app/core/foundation/objects/KeyValueObserver.h"
#include "app/core/model/CurrencyFormatter.h"
#include "app/kit/uikit/views/CATextLayerOrvane.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "app/kit/uikit/views/UIScreenExtension.h"
#include "platform/foundation/NumberFormatter.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/BasicAnimation.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ShapeLayer.h"
#include "platform/ui/TextLayer.h"

namespace orv {
namespace {

// An absolute tolerance, not scaled by the size of the values: two ends of a range closer than
// this count as equal.
constexpr double kRangeEpsilon = 2.220446049250313e-16;
constexpr double kSideMargin = 10;
constexpr double kBracketHeight = 7;
// A gap's width as a share of the bar width. With n bars there are n + 1 gaps, counting the one
// before the first bar and the one after the last.
constexpr double kGapFactor = 0.5;
constexpr double kArrow = 6;
constexpr double kCorner = 3;
// Places a corner's control points at this share of its radius from the square corner: 0.3 * 3 =
// 0.9 points for a full balloon corner.
constexpr double kControl = 0.3;
constexpr double kBalloonMargin = 4;

// Rounds halves away from zero.
double roundAway(double x) {
    return std::round(x);
}

cg::Color chartTint() {
    return UIColorOrvane::tintColor().value_or(cg::Color::black());
}

// Layers of the chart change at once: no implicit animations.
void removeImplicitAnimations(ui::Layer& layer) {
    // Built once and shared by each layer passed in. The null entries cover these four properties
    // and say nothing about others, such as the fill colour.
    static const std::map<std::string, std::shared_ptr<ui::BasicAnimation>> none = {
        {"opacity", nullptr}, {"path", nullptr}, {"position", nullptr}, {"bounds", nullptr}};
    layer.setActions(none);
}

// Keeps outline and fill in step, so that a bar or balloon drawn with a line width above 0 shows
// no edge in a different colour.
void setFill(ui::ShapeLayer& layer, const cg::Color& color) {
    layer.setFillColor(color);
    layer.setStrokeColor(color);
}

double integralHeightOf(const std::string& text, const fnd::Font& font) {
    fnd::TextAttributes attributes;
    attributes.font = font;
    return cg::integral(fnd::TextMeasurer::shared()->boundingRectWithSize(
                            fnd::AttributedString(text, attributes), {},
                            fnd::kStringDrawingUsesLineFragmentOrigin))
        .height();
}

// The factor that brings x to a magnitude above 1 and up to 10, so that rounding to an integer
// keeps one significant digit. For 950, log10 is 2.98, its ceiling 3 and the factor 0.01, giving
// 9.5. Zero, infinities and not-a-number must be sorted out before the call, since they have no
// finite logarithm.
double significantFactor(double x) {
    return std::pow(10.0, 1 - std::ceil(std::log10(std::abs(x))));
}

bool unchangedBySignificance(double x) {
    return x == 0 || std::isinf(x) || std::isnan(x);
}

}  // namespace

// Passes on the frame and nothing more; the layers, the gesture and the observer are made in
// didInit, which needs shared pointers to this view.
BarChartView::BarChartView(const fnd::Rect& frame) : BoundsObservableView(frame) {}

BarChartView::~BarChartView() {
    // The observation ends before anything it reaches goes.
    boundsKeyValueObserver_.reset();
}

void BarChartView::didInit() {
    BoundsObservableView::didInit();
    initializeBarChartView();
}

void BarChartView::initializeBarChartView() {
    startFromZero_ = false;
    auto press = ui::create<ui::LongPressGestureRecognizer>();
    // A plain touch starts it.
    press->setMinimumPressDuration(0);
    // Both callbacks below hold the view weakly. The view owns the observer, so a strong capture
    // in its callback would form a cycle and keep the view alive.
    std::weak_ptr<BarChartView> weak = self<BarChartView>();
    press->addAction([weak](ui::GestureRecognizer& recognizer) {
        if (auto view = weak.lock()) {
            view->handleLongPressGesture(recognizer);
        }
    });
    addGestureRecognizer(press);
    longPressGestureRecognizer_ = press;
    // Every frame in the chart is computed from the bounds, so a new size needs a full redraw. The
    // old and new values in the change are not read.
    boundsKeyValueObserver_ = KeyValueObserver::observeObject(
        self<BarChartView>(), "bounds",
        fnd::kKeyValueObservingOptionNew | fnd::kKeyValueObservingOptionOld,
        [weak](const KeyValueObserver::Change&) {
            if (auto view = weak.lock()) {
                // Before the first load this returns at once, as there are no bars to lay out.
                view->reloadView();
            }
        });
    // The bars' container has to exist and be in the tree before the first redraw, because
    // reloadView replaces it rather than adding one.
    barsLayer_ = ui::create<ui::Layer>();
    selectionBarsLayer_ = ui::create<ui::Layer>();
    removeImplicitAnimations(*selectionBarsLayer_);
    // The order of these two calls puts the selection above the bars. reloadView keeps it by
    // putting each new container in the old one's place.
    layer()->addSublayer(barsLayer_);
    layer()->addSublayer(selectionBarsLayer_);
}

// MARK: Loading

void BarChartView::reloadData() {
    // Runs before the early returns and while the old items are still held, so the old bar gets
    // its full colour back even if the bars stay.
    setSelectedBarItem(nullptr);
    auto source = dataSource();
    if (!source) {
        return;
    }
    const int64_t count = source->numberOfBarsInBarChartView(*this);
    if (count <= 0) {
        return;
    }
    // Collected in a local list, so a data source that looks at the view while answering still
    // sees the old bars with their matching count.
    std::vector<std::shared_ptr<BarChartItem>> items;
    items.reserve(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) {
        auto item = std::make_shared<BarChartItem>();
        item->setIndex(i);
        item->setValue(source->valueForBar(*this, i));
        // The redraw shows the first and last labels, so these are fetched now. The ones between
        // are left to labelOf: 300 bars cost two label questions here.
        if (i == 0 || i == count - 1) {
            item->setLabel(source->labelForBarAtIndex(*this, i));
        }
        items.push_back(std::move(item));
    }
    // The list and the count must change together: widths are computed from the count, while
    // touches are clamped to the size of the list.
    barItems_ = std::move(items);
    numberOfBars_ = count;
    reloadView();
}

// MARK: Axis

double BarChartView::baseOfNumber(double number) {
    if (unchangedBySignificance(number)) {
        return number;
    }
    // The sign is dropped before the logarithm: -250 gives 100. Below one the floor goes further
    // from zero: 0.034 has a log10 of about -1.47, which becomes -2 and gives 0.01.
    return std::pow(10.0, std::floor(std::log10(std::abs(number))));
}

// Works in stages: bring in zero if asked or if the values are equal, widen a range that is still
// empty, choose the step, then round the ends to the step's power of ten. The order matters, since
// the step depends on the widened range and the rounding on the step.
BarChartView::Axis BarChartView::axisForValues(double min, double max, bool startFromZero) {
    if (startFromZero || std::abs(min - max) < kRangeEpsilon) {
        if (min > 0) {
            min = 0;
        }
        if (max < 0) {
            max = 0;
        }
    }
    // Equal ends at this point mean that both are about zero. Widening to -1 and 1 keeps the range
    // above zero for the scale that reloadView divides by it.
    if (std::abs(min - max) < kRangeEpsilon) {
        max += 1;
        min -= 1;
    }
    const double range = std::abs(max - min);
    const double m = baseOfNumber(range);
    double step = m;
    // Ranges below 100 keep their power of ten as the step: 40 gives 10. Larger ones start at a
    // tenth of it and grow by that tenth. For 950 the step starts at 10; at 140 the quotient 6.79
    // still rounds to 7, and at 150 it is 6.33, so 150 is taken.
    if (m / 10 >= 10) {
        const double growth = m / 10;
        const double limit = std::max(std::abs(min), std::abs(max));
        step = growth;
        while (roundAway(range / step) >= 7 && step <= limit) {
            step += growth;
        }
    }
    const double unit = baseOfNumber(step);
    double lo = unit * std::floor(min / unit);
    double hi = unit * std::ceil(max / unit);
    // With positive values the bars grow from the bottom of the axis, so a minimum exactly on it
    // would have no height. Half a unit off before the floor moves it one unit down: 500 with unit
    // 10 gives floor(49.5) * 10 = 490. The other branch mirrors this for negative values.
    if (min > 0 && min == lo) {
        lo = unit * std::floor((lo - unit / 2) / unit);
    } else if (max < 0 && max == hi) {
        hi = unit * std::ceil((hi + unit / 2) / unit);
    }
    Axis axis;
    // An end on the far side of zero stays at the true value, so the tallest bar fills the area;
    // only an end on the near side is rounded. For -250 to 1800 both ends stay as they are.
    axis.top = max >= 0 ? max : hi;
    axis.bottom = min >= 0 ? lo : min;
    // Zero, moved to the nearest end if the range does not contain it: 490 to 530 gives 490.
    axis.baseline = std::min(std::max(axis.bottom, 0.0), axis.top);
    axis.step = step;
    axis.unit = unit;
    return axis;
}

std::vector<double> BarChartView::gridValuesForAxis(const Axis& axis) {
    std::vector<double> values;
    // With a step of zero neither loop below would reach its end. The negated test also turns away
    // a step that is not a number.
    if (!(axis.step > 0)) {
        return values;
    }
    for (int64_t k = 0;; ++k) {
        // Multiplied afresh from the baseline instead of summed up, so rounding errors do not pile
        // up along the grid.
        const double v = axis.baseline + static_cast<double>(k) * axis.step;
        if (v > axis.top) {
            break;
        }
        values.push_back(v);
    }
    // Starts at 1, as the baseline itself is already in the list.
    for (int64_t k = 1;; ++k) {
        const double v = axis.baseline - static_cast<double>(k) * axis.step;
        if (v < axis.bottom) {
            break;
        }
        values.push_back(v);
    }
    return values;
}

// MARK: Drawing

std::string BarChartView::labelOf(BarChartItem& item) {
    // The answer is stored in the item, so selecting the same bar again does not repeat the
    // question. Without a data source the result is empty text.
    if (!item.label()) {
        if (auto source = dataSource()) {
            item.setLabel(source->labelForBarAtIndex(*this, item.index()));
        }
    }
    return item.label().value_or(std::string());
}

// Solves the width b from n bars and n + 1 gaps of half a bar. Five bars in 355 points give 355 /
// (5 + 0.5 * 6) = 44.375.
std::pair<double, double> BarChartView::barGeometry(const fnd::Rect& area) const {
    const auto n = static_cast<double>(numberOfBars_);
    double width = static_cast<float>(area.width() / (n + kGapFactor * (n + 1)));
    double gap = kGapFactor;
    // Bars narrower than 2 points give up their gaps and share the full width: 300 bars in 355
    // points would be 0.79 wide and become 1.18. selectBarAtLocation repeats this rule, so a
    // change here belongs there too.
    if (width / 2 < 1) {
        width = static_cast<float>(area.width() / n);
        gap = 0;
    }
    return {width, gap};
}

void BarChartView::reloadView() {
    if (numberOfBars_ == 0 || barItems_.empty()) {
        return;
    }
    // Start at the opposite extremes, so the first item sets both. The lower one is the negated
    // max, because numeric_limits<double>::min is a small positive number.
    double min = std::numeric_limits<double>::max();
    double max = -std::numeric_limits<double>::max();
    for (const auto& item : barItems_) {
        min = std::min(min, item->value());
        max = std::max(max, item->value());
    }
    axis_ = axisForValues(min, max, startFromZero_);
    const double span = std::abs(axis_.top - axis_.bottom);

    const fnd::Font labelFont = UIFontOrvane::lineChartYAxisLabelFont();
    const cg::Color color = chartTint();
    BarChartItem& first = *barItems_.front();
    BarChartItem& last = *barItems_.back();
    const std::string firstText = labelOf(first);
    const std::string lastText = labelOf(last);
    const double L =
        std::max(integralHeightOf(firstText, labelFont), integralHeightOf(lastText, labelFont));
    const double W = bounds().width();
    const double H = bounds().height();
    // Leaves one label row above the area and, below it, the selected bar's label row, the bracket
    // and the row of end labels. With H = 300 and L = 15 the area runs from 15 to 263, the
    // selected label to 278, the bracket to 285 and the end labels to 300.
    chartArea_ = fnd::Rect(kSideMargin, L, W - 2 * kSideMargin, H - 3 * L - kBracketHeight);

    const auto [b, g] = barGeometry(chartArea_);
    // Points per unit of value; multiplied by a distance on the axis it gives a distance on
    // screen.
    const double k = static_cast<float>(chartArea_.height() / span);
    const double scale = UIScreenExtension::customMainScreen()->scale();

    std::vector<std::shared_ptr<ui::Layer>> sublayers;
    sublayers.reserve(barItems_.size() + 3);
    // The theme's two bar colours, read once a redraw.
    const cg::Color positive = colorForValue(0);
    const cg::Color negative = colorForValue(-1);
    for (const auto& item : barItems_) {
        const double v = item->value();
        // A bar spans from its value to the baseline, whichever is higher. A negative bar
        // therefore hangs down from the baseline.
        const double t = std::max(v, axis_.baseline);
        const double low = std::min(v, axis_.baseline);
        // At least one point, so a bar whose value equals the baseline can still be seen and
        // touched.
        const double h = std::max((t - low) * k, 1.0);
        const auto i = static_cast<double>(item->index());
        // One leading gap, then a bar and a gap for each bar before this one. With b = 44.375 the
        // first bar starts at 32.1875 and each next one 66.5625 further right.
        const double x = kSideMargin + g * b + i * (1 + g) * b;
        const double y = L + (axis_.top - t) * k;
        auto bar = item->layer();
        // An item keeps its layer across redraws, so a resize moves the same layers. After
        // reloadData the items are new and get new ones.
        if (!bar) {
            bar = ui::create<ui::ShapeLayer>();
            removeImplicitAnimations(*bar);
            bar->setContentsScale(scale);
            item->setLayer(bar);
        }
        bar->setFrame(fnd::Rect(x, y, b, h));
        bar->setPath(cg::Path::rect(fnd::Rect(0, 0, b, h)));
        setFill(*bar, v >= 0 ? positive : negative);
        // Without gaps, a thin stroke in the fill colour reaches a quarter point past each edge
        // and covers the joints between neighbouring bars.
        bar->setLineWidth(g == 0 ? 0.5 : 0);
        sublayers.push_back(bar);
    }

    auto firstLayer = CATextLayerOrvane::textLayerWithText(firstText, labelFont, color);
    const fnd::Size firstSize = firstLayer->bounds().size;
    firstLayer->setFrame(fnd::Rect(kSideMargin, H - L, firstSize.width, firstSize.height));
    auto lastLayer = CATextLayerOrvane::textLayerWithText(lastText, labelFont, color);
    const fnd::Size lastSize = lastLayer->bounds().size;
    lastLayer->setFrame(
        fnd::Rect(W - kSideMargin - lastSize.width, H - L, lastSize.width, lastSize.height));
    sublayers.push_back(firstLayer);
    sublayers.push_back(lastLayer);

    auto grid = ui::create<ui::ShapeLayer>();
    removeImplicitAnimations(*grid);
    grid->setContentsScale(scale);
    // The path holds the open bracket, which a fill colour would close and paint over.
    grid->setFillColor(std::nullopt);
    grid->setStrokeColor(color.colorWithAlphaComponent(0.75));
    grid->setLineWidth(1);
    cg::Path path;
    gridValues_ = gridValuesForAxis(axis_);
    const cg::Color shadow = UIColorOrvane::dateRangeFocusedTextColor();
    for (const double v : gridValues_) {
        // A value lies k * (top - v) below the area's upper edge. On an axis from -250 to 1800
        // over 248 points, 1600 falls at 39.2 and its line is drawn at 39.
        const double y = std::round(L + k * (axis_.top - v));
        path.moveTo({kSideMargin, y});
        path.lineTo({W - kSideMargin, y});
        const std::string text = compressedStringFromValue(v);
        // Three stacked copies deepen the shadow that keeps the label legible over the bars.
        for (int copy = 0; copy < 3; ++copy) {
            auto label = CATextLayerOrvane::textLayerWithText(text, labelFont, color);
            const fnd::Size size = label->bounds().size;
            label->setFrame(fnd::Rect(kSideMargin, y - size.height, size.width, size.height));
            label->setShadowColor(shadow);
            label->setShadowOffset({0, 0});
            label->setShadowOpacity(1);
            label->setShadowRadius(v >= axis_.baseline ? 1 : 2);
            grid->addSublayer(label);
        }
    }
    const double Y = H - L;
    path.moveTo({kSideMargin, Y - kBracketHeight});
    path.lineTo({kSideMargin, Y});
    path.lineTo({W - kSideMargin, Y});
    path.lineTo({W - kSideMargin, Y - kBracketHeight});
    grid->setPath(path);
    // Added last, so the grid lines and their labels are drawn over the bars.
    sublayers.push_back(grid);

    // Handed over in one piece: a fresh container takes the old one's place, so the old layers
    // go with it instead of leaving one by one.
    auto fresh = ui::create<ui::Layer>();
    for (const auto& layer : sublayers) {
        fresh->addSublayer(layer);
    }
    // The member has to follow the swap: the next redraw looks for barsLayer_ among this layer's
    // children.
    layer()->replaceSublayer(barsLayer_.get(), fresh);
    barsLayer_ = fresh;
    // The loop above gave the selected bar its plain colour and maybe a new frame. Selecting the
    // same item again restores the tint and places the balloon from the new frames.
    if (selectedBarItem_) {
        setSelectedBarItem(selectedBarItem_);
    }
}

// MARK: Selection

void BarChartView::handleLongPressGesture(ui::GestureRecognizer& recognizer) {
    if (barItems_.empty()) {
        return;
    }
    switch (recognizer.state()) {
        // Ended and Cancelled select as well, which is why the balloon stays after the finger
        // lifts. The remaining states clear the selection.
        case ui::GestureRecognizerState::Began:
        case ui::GestureRecognizerState::Changed:
        case ui::GestureRecognizerState::Ended:
        case ui::GestureRecognizerState::Cancelled:
            selectBarAtLocation(recognizer.locationInView(this));
            break;
        default:
            setSelectedBarItem(nullptr);
            break;
    }
}

void BarChartView::selectBarAtLocation(const fnd::Point& location) {
    if (barItems_.empty()) {
        return;
    }
    const double n = static_cast<double>(numberOfBars_);
    double b = chartArea_.width() / (n + kGapFactor * (n + 1));
    if (b / 2 < 1) {
        b = chartArea_.width() / n;
    }
    // The distance in x from one index to the next, with the first and last bar widths set against
    // the area's edges. Five bars give (355 - 44.375) / 4 = 77.65625. A single bar has no
    // neighbour, and n - 1 would divide by zero.
    const double pitch =
        numberOfBars_ > 1 ? (chartArea_.width() - b) / (n - 1) : chartArea_.width() - b;
    const float at =
        static_cast<float>(location.x - cg::minX(chartArea_) - b / 2) / static_cast<float>(pitch);
    int64_t index = static_cast<int64_t>(std::round(at));
    // Touches in the side margins give indices outside the list and go to the first or last bar.
    index = std::clamp(index, int64_t{0}, static_cast<int64_t>(barItems_.size()) - 1);
    const auto& item = barItems_[static_cast<size_t>(index)];
    // Moves of the finger within one bar stop here, so the balloon is not rebuilt for each of
    // them.
    if (item != selectedBarItem_) {
        setSelectedBarItem(item);
    }
}

void BarChartView::setSelectedBarItem(std::shared_ptr<BarChartItem> item) {
    // Has to run before the member is overwritten, as it is the last chance to reach the bar that
    // loses the selection.
    if (selectedBarItem_ && selectedBarItem_ != item) {
        if (auto bar = selectedBarItem_->layer()) {
            setFill(*bar, colorForValue(selectedBarItem_->value()));
        }
    }
    selectedBarItem_ = item;
    if (!item) {
        if (balloonLayer_) {
            balloonLayer_->removeFromSuperlayer();
            balloonLayer_.reset();
        }
        if (barLabelLayer_) {
            barLabelLayer_->removeFromSuperlayer();
            barLabelLayer_.reset();
        }
        return;
    }
    auto bar = item->layer();
    const fnd::Rect barFrame = bar ? bar->frame() : fnd::Rect();
    if (bar) {
        setFill(*bar, colorForValue(item->value()).colorWithAlphaComponent(0.5));
    }
    const bool positive = item->value() >= 0;
    const double anchorX = cg::midX(barFrame);
    // The end of the bar away from the baseline: the upper edge for zero or more, the lower edge
    // below zero. The balloon's arrow points here.
    const double anchorY = positive ? cg::minY(barFrame) : cg::maxY(barFrame);

    std::string text;
    // A text stored in the item wins over the data source's; with neither, the balloon surrounds
    // empty text.
    if (item->infoString()) {
        text = *item->infoString();
    } else if (auto source = dataSource()) {
        text = source->infoStringForBarAtIndex(*this, item->index()).value_or(std::string());
    }
    const fnd::Font popupFont = UIFontOrvane::lineChartPopupFont();
    fnd::TextAttributes attributes;
    attributes.font = popupFont;
    attributes.foregroundColor = UIColorOrvane::dateRangeFocusedTextColor().rgba();
    const fnd::AttributedString attributed(text, attributes);
    const fnd::Rect measured = cg::integral(fnd::TextMeasurer::shared()->boundingRectWithSize(
        attributed, frame().size, fnd::kStringDrawingUsesLineFragmentOrigin));
    const double tw = measured.width();
    const double th = measured.height();
    // Text of 38 x 18 points gives a balloon of 46 x 32: a margin of 4 on each side, and 6 more in
    // height for the arrow.
    const double w = tw + 2 * kBalloonMargin;
    const double h = th + 2 * kBalloonMargin + kArrow;

    double x = anchorX - w / 2;
    double y = positive ? anchorY - h : anchorY;
    bool arrowAtTop = !positive;
    // Pushing the balloon inside the area moves its body but not the anchor; the arrow's place in
    // the path is later taken as anchorX - x.
    if (x < cg::minX(chartArea_)) {
        x = cg::minX(chartArea_);
    } else if (x + w > cg::maxX(chartArea_)) {
        x = cg::maxX(chartArea_) - w;
    }
    // No room above, so the balloon goes to the other side of the anchor: with the anchor at 15
    // and a height of 32, y changes from -17 to 15.
    if (y < cg::minY(chartArea_)) {
        y += h;
        arrowAtTop = true;
    }
    // Checked second, so it has the last word: a balloon that fits neither below nor above ends up
    // above its anchor with the arrow at the bottom.
    if (y + h > cg::maxY(chartArea_)) {
        y -= h;
        arrowAtTop = false;
    }

    auto textLayer = CATextLayerOrvane::textLayerWithAttributedText(
        attributed, popupFont, UIColorOrvane::dateRangeFocusedTextColor(), frame().size);
    textLayer->setFrame(
        fnd::Rect(kBalloonMargin, arrowAtTop ? kBalloonMargin + kArrow : kBalloonMargin, tw, th));
    removeImplicitAnimations(*textLayer);

    // The label layer is made anew for each selection. The old one has to leave the tree before
    // its pointer is overwritten, or it would stay on screen.
    if (barLabelLayer_) {
        barLabelLayer_->removeFromSuperlayer();
    }
    const fnd::Font labelFont = UIFontOrvane::lineChartYAxisLabelFont();
    barLabelLayer_ = CATextLayerOrvane::textLayerWithText(labelOf(*item), labelFont, chartTint());
    removeImplicitAnimations(*barLabelLayer_);
    const fnd::Size labelSize = barLabelLayer_->bounds().size;
    double labelX = anchorX - labelSize.width / 2;
    // The right edge is applied first and the left one after it, so a label wider than the area
    // starts at the left edge.
    labelX = std::min(labelX, cg::maxX(chartArea_) - labelSize.width);
    labelX = std::max(labelX, cg::minX(chartArea_));
    barLabelLayer_->setFrame(
        cg::integral(fnd::Rect(labelX, cg::maxY(chartArea_), labelSize.width, labelSize.height)));

    if (!balloonLayer_) {
        balloonLayer_ = ui::create<ui::ShapeLayer>();
        removeImplicitAnimations(*balloonLayer_);
        balloonLayer_->setContentsScale(UIScreenExtension::customMainScreen()->scale());
    }
    // Goes through a copy of the list, since each removal changes the original.
    for (const auto& old : std::vector<std::shared_ptr<ui::Layer>>(balloonLayer_->sublayers())) {
        old->removeFromSuperlayer();
    }
    balloonLayer_->addSublayer(textLayer);
    balloonLayer_->setFrame(fnd::Rect(x, y, w, h));
    // The path uses the layer's own coordinates, with the body's corner at 0, so the arrow
    // position is given relative to the balloon.
    balloonLayer_->setPath(balloonPathInRect(fnd::Rect(0, 0, w, h), anchorX - x, arrowAtTop));
    setFill(*balloonLayer_, chartTint());
    balloonLayer_->setLineWidth(1);
    balloonLayer_->setLineJoin(cg::LineJoin::Round);
    selectionBarsLayer_->addSublayer(balloonLayer_);
    selectionBarsLayer_->addSublayer(barLabelLayer_);
}

// MARK: Balloon

cg::Path BarChartView::balloonPathInRect(const fnd::Rect& rect, double a, bool arrowAtTop) {
    const double l = cg::minX(rect);
    const double r = cg::maxX(rect);
    const double tip = arrowAtTop ? cg::minY(rect) : cg::maxY(rect);
    const double d = arrowAtTop ? 1 : -1;
    const double e = tip + kArrow * d;
    const double f = arrowAtTop ? cg::maxY(rect) : cg::minY(rect);
    const double c = kControl * kCorner;
    cg::Path path;
    path.moveTo({a, tip});
    // Three cases by the room left of the arrow: a full corner, none at all, or a smaller one.
    // curveTo takes the end point first, then the two control points.
    if (a - (kArrow + kCorner) >= l) {
        path.lineTo({a - kArrow, e});
        path.lineTo({l + kCorner, e});
        path.curveTo({l, e + kCorner * d}, {l + c, e}, {l, e + c * d});
    } else if (a - kArrow <= l) {
        path.lineTo({l, e});
    } else {
        // The room between the left edge at 0 and the arrow's foot, here between 0 and 3. With the
        // arrow at 8 it is 2, so the curve runs from (2, e) to a point 2 along the edge.
        const double q = a - kArrow;
        path.lineTo({a - kArrow, e});
        path.curveTo({l, e + q * d}, {l + kControl * q, e}, {l, e + kControl * q * d});
    }
    path.lineTo({l, f - kCorner * d});
    path.curveTo({l + kCorner, f}, {l, f - c * d}, {l + c, f});
    path.lineTo({r - kCorner, f});
    path.curveTo({r, f - kCorner * d}, {r - c, f}, {r, f - c * d});
    // The same three cases for the right side, walked in reverse: the path comes along the edge
    // first and reaches the arrow's foot after the corner.
    if (a + kArrow + kCorner <= r) {
        path.lineTo({r, e + kCorner * d});
        path.curveTo({r - kCorner, e}, {r, e + c * d}, {r - c, e});
        path.lineTo({a + kArrow, e});
    } else if (a + kArrow >= r) {
        path.lineTo({r, e});
    } else {
        const double q = r - (a + kArrow);
        path.lineTo({r, e + kCorner * d});
        path.curveTo({a + kArrow, e}, {r, e + kControl * q * d}, {r - kControl * q, e});
    }
    path.close();
    return path;
}

// MARK: Values and texts

cg::Color BarChartView::colorForValue(double value) {
    // Zero belongs to the first colour. reloadView relies on this when it asks for 0 and -1 to get
    // both colours.
    return value >= 0 ? UIColorOrvane::transactionStateRegisteredColor()
                      : UIColorOrvane::transactionStateOverdueColor();
}

std::string BarChartView::compressedStringFromValue(double value) {
    // One formatter for the life of the process, made on first use.
    static const std::shared_ptr<fnd::NumberFormatter> formatter =
        CurrencyFormatter::numberDecimalFormatter(2);
    return formatter->stringFromNumber(value);
}

// Keeps one significant digit and rounds towards negative infinity: 950 gives 900, and -250 gives
// -300.
double BarChartView::floorToNextSignificant(double x) {
    if (unchangedBySignificance(x)) {
        return x;
    }
    const double f = significantFactor(x);
    return std::floor(x * f) / f;
}

// Rounds towards positive infinity, so 950 gives 1000 and -250 gives -200.
double BarChartView::ceilToNextSignificant(double x) {
    if (unchangedBySignificance(x)) {
        return x;
    }
    const double f = significantFactor(x);
    return std::ceil(x * f) / f;
}

// Halves move away from zero: -250 is scaled to -2.5, becomes -3 and returns -300.
double BarChartView::roundToNextSignificant(double x) {
    if (unchangedBySignificance(x)) {
        return x;
    }
    const double f = significantFactor(x);
    return roundAway(x * f) / f;
}

// Rounds up to one significant digit, then counts from its logarithm and adds 2: 0.034 becomes
// 0.04, and ceil(1.4) + 2 is 4. Large values give a negative result: 950 becomes 1000 and yields
// -1.
int32_t BarChartView::decimals(double x) {
    if (x == 0) {
        return 0;
    }
    // The magnitude's digits: a negative value has as many as its opposite.
    return static_cast<int32_t>(std::ceil(-std::log10(std::abs(ceilToNextSignificant(x))))) + 2;
}

fnd::Size BarChartView::balloonSizeForContentSize(const fnd::Size& size) {
    return {size.width + 6, size.height + 6 + 6};
}

// Goes down through the whole tree under the layer and outlines each layer in it.
void BarChartView::debugBorder(ui::Layer& layer) {
    layer.setBorderColor(cg::Color(1, 0, 0));
    layer.setBorderWidth(1);
    for (const auto& sublayer : layer.sublayers()) {
        debugBorder(*sublayer);
    }
}

}  // namespace orv
