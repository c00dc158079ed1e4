/*
 * Draws a scrolling budget chart as a strip of places: a column for each place, a bar for each
 * item's factSum, a stepped line for planSum plus rolloverSum, and an underline below the selected
 * column. Item i stands at place indexCompensation_ + i, and nothing is placed while that shift is
 * unset. New lists enter through setItemsArray, which settles the shift; calcPeakValue then sets
 * the drawing area, calcInitialPeakValue fits the scale to the visible items, and drawChart
 * updates the layers. A draw asked for while bars are growing can be held until the last one has
 * finished.
 */
#include "app/kit/charts/UIChartGraphAndLineView.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/core/foundation/dates/OVCalendar.h"
#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/foundation/objects/KeyValueObserver.h"
#include "app/domain/ledger/budgets/BudgetPeriod.h"
#include "app/core/model/RoundingMethods.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "app/kit/uikit/views/UIKitEnvironment.h"
#include "app/kit/uikit/views/UIScreenExtension.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Path.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Label.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/ui/Layer.h"
#include "platform/ui/PreferredFont.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ShapeLayer.h"
#include "platform/ui/TapGestureRecognizer.h"

namespace orv {
namespace {

constexpr double kEpsilon = std::numeric_limits<double>::epsilon();  // 2^-52
constexpr double kBarInsetY = 5;
constexpr double kLabelFadeDuration = 0.2;
constexpr const char* kFadeKey = "kCATransitionFade";

// The default item width every chart writes at set-up and on a split-screen change.
double gWidthItem = 32;

double chartContentsScale() {
    return UIScreenExtension::customMainScreen()->scale();
}

// The theme's tint can be absent; black then stands in for the underline and the axis labels.
cg::Color tintOrBlack() {
    return UIColorOrvane::tintColor().value_or(cg::Color::black());
}

cg::Color columnColor() {
    return UIColorOrvane::budgetWidgetFillColor().value_or(cg::Color::clear());
}

cg::Color selectedColumnColor() {
    return UIColorOrvane::budgetWidgetSelectedFillColor().value_or(cg::Color::clear());
}

// Rounds away from zero to a whole number.
double roundAwayFromZero(double value) {
    // Turns 12.3 into 13 and -4.2 into -5, so a scale rounded this way still contains the values
    // it came from.
    return value < 0 ? std::floor(value) : std::ceil(value);
}

bool isValidIndex(int64_t index, size_t count) {
    // The sign is tested first, because -1, the mark for no selection, would become a huge number
    // when cast to unsigned.
    return index >= 0 && static_cast<uint64_t>(index) < count;
}

}  // namespace

UIChartGraphAndLineView::~UIChartGraphAndLineView() = default;

double UIChartGraphAndLineView::widthItem() {
    return gWidthItem;
}

// Builds the fixed layers from back to front: columns, then bars, then the plan line, so that a
// later one paints over an earlier one. Bars and columns themselves are made on demand while
// drawing.
void UIChartGraphAndLineView::didInit() {
    ui::View::didInit();
    computeDeviceWidths();
    planLineWidth_ = ui::Environment::current().isPad() ? 2 : 1;
    selectedIndex_ = -1;

    auto columns = ui::create<ui::Layer>();
    layer()->addSublayer(columns);
    fillBarLayers_ = columns;
    auto bars = ui::create<ui::Layer>();
    layer()->addSublayer(bars);
    barLayers_ = bars;

    auto line = ui::create<ui::ShapeLayer>();
    line->setLineCap(cg::LineCap::Round);
    line->setLineJoin(cg::LineJoin::Round);
    line->setStrokeColor(UIColorOrvane::planBudgetColor());
    line->setFillColor(cg::Color::clear());
    line->setLineWidth(planLineWidth_);
    line->setContentsScale(chartContentsScale());
    // With this action on the path, createLines only has to set the new shape and the change is
    // animated.
    line->setActions({{"path", defaultAnimation()}});
    layer()->addSublayer(line);
    lineLayer_ = line;

    layer()->setMasksToBounds(true);
    // Until the first list arrives no item has a place; visibility tests, bar drawing and taps
    // check for this mark.
    indexCompensation_ = kUnsetCompensation;

    tap_ = ui::create<ui::TapGestureRecognizer>();
    std::weak_ptr<UIChartGraphAndLineView> weakSelf = self<UIChartGraphAndLineView>();
    tap_->addTarget(self<UIChartGraphAndLineView>(),
                    &UIChartGraphAndLineView::handleLongPressGesture);
    addGestureRecognizer(tap_);
}

// An iPad in split screen counts as a phone here and gets 32-point items. The default width is
// shared by all charts, so a call on one chart changes what insetX compares against in the others,
// while their own itemWidth_ stays as it was.
void UIChartGraphAndLineView::computeDeviceWidths() {
    isiPad_ =
        ui::Environment::current().isPad() && !UIKitEnvironment::shared()->showOnSplitScreen();
    if (isiPad_) {
        gWidthItem = UIViewControllerOrvane::isiPadPro() ? 74 : 58;
    } else {
        gWidthItem = 32;
    }
    itemWidth_ = gWidthItem;
}

double UIChartGraphAndLineView::lineWidth() const {
    auto line = lineLayer();
    return line ? line->lineWidth() : planLineWidth_;
}

std::shared_ptr<ui::BasicAnimation> UIChartGraphAndLineView::defaultAnimation() {
    auto animation = ui::BasicAnimation::animationWithKeyPath("path");
    animation->setDuration(kDefaultAnimationDuration);
    animation->setTimingFunction(ui::TimingFunction::EaseInEaseOut);
    // The delegate is handed over as a weak pointer, so an animation stored in a layer's actions
    // does not keep the chart alive.
    animation->setDelegate(std::weak_ptr<ui::AnimationDelegate>(self<UIChartGraphAndLineView>()));
    return animation;
}

std::shared_ptr<ui::ScrollView> UIChartGraphAndLineView::scrollView() const {
    // The chart expects to be a direct subview of the scroll view; under another parent this is
    // null and callers take their fallback.
    return std::dynamic_pointer_cast<ui::ScrollView>(superview());
}

// The gap on each side of a column. A phone's 32-point item with a gap of 3 leaves a column of 26.
// An iPad Pro whose tab view is wider than tall uses 8; otherwise an iPad uses 10 once the item is
// wider than the shared default, and 6 if not.
double UIChartGraphAndLineView::insetX() const {
    if (!isiPad_) {
        return 3;
    }
    if (UIViewControllerOrvane::isiPadPro()) {
        if (auto tabs = UIKitEnvironment::shared()->mainTabbarControllerView()) {
            if (tabs->frame().width() > tabs->frame().height()) {
                return 8;
            }
        }
    }
    return itemWidth_ > gWidthItem ? 10 : 6;
}

// MARK: Geometry and scale

void UIChartGraphAndLineView::calcPeakValue() {
    // Sets the area that bars and line are drawn in. With a height of 100 the inset leaves 93, one
    // more point is taken off, and the graph gets 90, from y 3 to y 93. It must run before
    // calcInitialPeakValue, whose visibility test is built on graphRect_.
    const fnd::Rect b = bounds();
    const size_t n = itemsArray_->size();
    // With three items or fewer the area is narrowed to the four item widths in the middle: a
    // width of 480 and items of 32 give round((480 - 128) / 2) = 176 on each side.
    const double m = n > 3 ? 0 : std::round((b.width() - 4 * itemWidth_) / 2);
    fnd::Rect border = cg::insetBy(b, m, 3.5);
    border.origin.y = 2;
    border.size.height -= 1;
    graphRect_ =
        fnd::Rect(border.origin.x, border.origin.y + 1, border.width(), border.height() - 2);
    // A sixth of the height, the counterpart of dy_, which is a sixth of the value range.
    dHeight_ = static_cast<float>(graphRect_.height() / 6);
}

// The scroll offset is used directly as a chart coordinate, which holds while the chart's frame
// starts at x 0 in the scroll view.
fnd::Rect UIChartGraphAndLineView::visibleRect() const {
    if (auto scroll = scrollView()) {
        return fnd::Rect(scroll->contentOffset().x, 0, scroll->frame().width(), frame().height());
    }
    return fnd::Rect(0, 0, bounds().width(), frame().height());
}

bool UIChartGraphAndLineView::itemIsVisible(int64_t index) const {
    if (indexCompensation_ == kUnsetCompensation) {
        return false;
    }
    // The test uses the column without its side gaps. At 32 points with a gap of 3 and the graph
    // starting at x 0, place 4 runs from 131 to 157, so an item whose gap alone is showing does
    // not count.
    return cg::intersects(fillRectForItemAtIndex(indexCompensation_ + index), visibleRect());
}

// Fits the scale to the items in view only, so it depends on the scroll offset and has to be
// repeated when scrolling ends. It also renews the total label and tries to attach the width
// observer.
void UIChartGraphAndLineView::calcInitialPeakValue() {
    // For double, min() is the smallest positive normal number, not the most negative one. So
    // totalMax_ cannot end below zero: with visible values of -5 and -20 it keeps this start value
    // and is set to 0 after the loop, which leaves the zero line on the scale.
    totalMax_ = std::numeric_limits<double>::min();
    totalMin_ = std::numeric_limits<double>::max();
    float planTotal = 0;
    float factTotal = 0;
    const auto& items = *itemsArray_;
    for (size_t i = 0; i < items.size(); ++i) {
        if (!itemIsVisible(static_cast<int64_t>(i))) {
            continue;
        }
        const double plan = items[i]->planSum() + items[i]->rolloverSum();
        const double fact = items[i]->factSum();
        totalMax_ = std::max({totalMax_, fact, plan});
        totalMin_ = std::min({totalMin_, fact, plan});
        planTotal += static_cast<float>(plan);
        factTotal += static_cast<float>(fact);
    }
    if (std::fabs(totalMax_ - std::numeric_limits<double>::min()) < kEpsilon) {
        totalMax_ = 0;
    }
    // With no item in view both start values are still there and both become 0; the equal-bounds
    // case below then makes the range -1 to 1.
    if (std::fabs(totalMin_ - std::numeric_limits<double>::max()) < kEpsilon) {
        totalMin_ = 0;
    }
    empty_ = std::fabs(planTotal) < kEpsilon && std::fabs(factTotal) < kEpsilon;
    totalMax_ = roundAwayFromZero(totalMax_);
    totalMin_ = roundAwayFromZero(totalMin_);
    // Equal bounds are pushed apart. If every visible value is 50 they become 51 and 49, and the
    // branch for a minimum of zero or more then makes the scale run from 0 to 51.
    if (std::fabs(totalMax_ - totalMin_) < kEpsilon) {
        totalMax_ += 1;
        totalMin_ -= 1;
    }
    // Zero always belongs to the scale: -20 and 100 give a total_ of 120, while 30 and 100 give
    // 100 with the bottom moved to 0.
    if (totalMin_ < 0) {
        total_ = totalMax_ - totalMin_;
    } else {
        total_ = totalMax_;
        totalMin_ = 0;
    }
    dy_ = std::fabs(total_ / 6);
    // valueY divides by dy_, so it must not reach zero.
    if (dy_ < kEpsilon) {
        dy_ = 1;
    }
    maxSignYValue_ = static_cast<float>(totalMax_);
    setTotalLabelValue();
    // Called from here because the superview may not exist at set-up; the first calculation that
    // finds an observable one attaches the observer.
    changeWidthItemIfNeed();
}

// Maps a value to a y that grows downwards. With totalMin_ -20, total_ 120 and a graph from y 3 to
// y 63, dHeight_ is 10 and dy_ is 20, so 100 lands at 63 - 120 * 10 / 20 = 3, zero at 53 and -20
// at 63.
double UIChartGraphAndLineView::valueY(double value) const {
    return cg::maxY(graphRect_) - (value - totalMin_) * static_cast<double>(dHeight_) / dy_;
}

// Takes a place on the strip, not an item's index. The two ItemIndex variants further down add
// indexCompensation_ first, so passing an already shifted number to them would shift it twice.
fnd::Rect UIChartGraphAndLineView::rectForItemAtIndex(int64_t slot) const {
    return fnd::Rect(graphRect_.origin.x + static_cast<double>(slot) * itemWidth_,
                     graphRect_.origin.y, itemWidth_, graphRect_.height());
}

fnd::Rect UIChartGraphAndLineView::fillRectForItemAtIndex(int64_t slot) const {
    return cg::insetBy(rectForItemAtIndex(slot), insetX(), 0);
}

// Bars take only x and width from this rectangle, since their height comes from the values; the
// vertical inset matters for the visibility test and drawedChartRect_.
fnd::Rect UIChartGraphAndLineView::barRectForItemAtIndex(int64_t slot) const {
    return cg::insetBy(rectForItemAtIndex(slot), insetX(), kBarInsetY);
}

fnd::Rect UIChartGraphAndLineView::rectForItemAtItemIndex(int64_t index) const {
    return rectForItemAtIndex(indexCompensation_ + index);
}

fnd::Rect UIChartGraphAndLineView::fillRectForItemAtItemIndex(int64_t index) const {
    return fillRectForItemAtIndex(indexCompensation_ + index);
}

// MARK: Drawing requests

void UIChartGraphAndLineView::calcBorderAndDrawIfPossible(bool drawNow) {
    // Area first, then scale, since the scale reads the area. The numbers are renewed even when
    // the draw itself has to wait for growing bars.
    calcPeakValue();
    calcInitialPeakValue();
    if (drawNow || countStartAnimation_ <= 0) {
        drawChart();
    } else {
        needDrawAfterCompleteAnimation_ = true;
    }
}

void UIChartGraphAndLineView::reloadBudgetItem(const std::shared_ptr<void>&) {
    calcBorderAndDrawIfPossible(true);
}

// Counts the bars whose growth has been queued. On reaching zero it runs the one draw that was
// held back, however many were asked for meanwhile.
void UIChartGraphAndLineView::setCountStartAnimation(int64_t count) {
    countStartAnimation_ = count;
    if (count == 0 && needDrawAfterCompleteAnimation_) {
        // Cleared before drawing, because drawChart may start new growing bars and raise the count
        // again.
        needDrawAfterCompleteAnimation_ = false;
        drawChart();
    }
}

void UIChartGraphAndLineView::drawChartIfPossible() {
    if (countStartAnimation_ <= 0) {
        drawChart();
    } else {
        needDrawAfterCompleteAnimation_ = true;
    }
}

void UIChartGraphAndLineView::drawChartIfPossibleAndRecalcBorder() {
    // While this flag is set the scale stays as it is, so bars do not change height during the
    // scroll; the draw is still requested.
    if (!needDrawAfterStopScrolling_) {
        calcInitialPeakValue();
    }
    drawChartIfPossible();
}

void UIChartGraphAndLineView::setNeedDrawAfterStopScrolling(bool need) {
    if (needDrawAfterStopScrolling_ != need) {
        needDrawAfterStopScrolling_ = need;
    }
}

void UIChartGraphAndLineView::setChartMode(int64_t mode) {
    if (chartMode_ == mode) {
        return;
    }
    chartMode_ = mode;
    calcPeakValue();
    drawChartIfPossibleAndRecalcBorder();
}

// Forgets place and selection but keeps the items. The next different list is centred again and
// gets its middle item selected; handing in the same list object returns before either happens.
void UIChartGraphAndLineView::clearChart() {
    selectedIndex_ = -1;
    indexCompensation_ = kUnsetCompensation;
}

// The item width and the line width both depend on isiPad_, so computeDeviceWidths has to come
// first.
void UIChartGraphAndLineView::configureForSplitScreen() {
    computeDeviceWidths();
    planLineWidth_ = isiPad_ ? 2 : 1;
    if (auto line = lineLayer()) {
        line->setLineWidth(planLineWidth_);
    }
    drawChartIfPossibleAndRecalcBorder();
}

// MARK: Drawing

void UIChartGraphAndLineView::drawChart() {
    createFillBarItems();
    createBarItems();
    createLines();
}

void UIChartGraphAndLineView::createFillBarItems() {
    auto columns = fillBarLayers();
    if (!columns || maximimuCountItem_ < 1) {
        return;
    }
    const fnd::Rect b = bounds();
    // Both an existing item and a known shift are needed. Otherwise selectedSlot is -1, which
    // matches no place in the loop.
    const bool hasSelection = isValidIndex(selectedIndex_, itemsArray_->size()) &&
                              indexCompensation_ != kUnsetCompensation;
    const int64_t selectedSlot = hasSelection ? selectedIndex_ + indexCompensation_ : -1;
    const cg::Color pale = columnColor();
    const double ix = insetX();
    for (int64_t s = 0; s < maximimuCountItem_; ++s) {
        std::shared_ptr<ui::ShapeLayer> column;
        // Columns belong to places, so sublayer s is reused for place s and only missing ones are
        // created.
        if (static_cast<size_t>(s) < columns->sublayers().size()) {
            column = std::dynamic_pointer_cast<ui::ShapeLayer>(columns->sublayers()[s]);
        }
        if (!column) {
            column = ui::create<ui::ShapeLayer>();
            column->setLineCap(cg::LineCap::Round);
            column->setLineJoin(cg::LineJoin::Round);
            column->setLineWidth(2);
            column->setContentsScale(chartContentsScale());
            column->setFrame(b);
            column->setFillColor(pale);
            columns->addSublayer(column);
        }
        const fnd::Rect c = cg::insetBy(rectForItemAtIndex(s), ix, 0);
        // The layer covers the whole chart, so its path can be given in the chart's own
        // coordinates.
        column->setFrame(b);
        column->setPath(cg::Path::rect(c));
        column->setFillColor(pale);
        if (s != selectedSlot) {
            continue;
        }
        column->setFillColor(selectedColumnColor());
        // The underline layer is made the first time a selected column is drawn and added last,
        // above the plan line.
        auto selection = selectionLayer();
        if (!selection) {
            selection = ui::create<ui::ShapeLayer>();
            selection->setLineCap(cg::LineCap::Round);
            selection->setLineJoin(cg::LineJoin::Round);
            selection->setStrokeColor(tintOrBlack());
            selection->setLineWidth(2);
            selection->setContentsScale(chartContentsScale());
            layer()->addSublayer(selection);
            selectionLayer_ = selection;
        }
        selection->setFrame(b);
        if (selection->actions().empty()) {
            selection->setActions({{"path", defaultAnimation()}});
        }
        // The underline is 2 points shorter than the column at each end. In a chart 100 high the
        // column ends at y 93 and the underline covers 98 to 99, just inside the bounds the chart
        // is clipped to.
        selection->setPath(
            cg::Path::rect(fnd::Rect(c.origin.x + 2, cg::maxY(c) + 5, c.width() - 4, 1)));
    }
}

// Type 0 goes by the item's income flag, 1 and 2 use one colour for every item, and 3 goes by the
// sign of factSum, with zero counted as positive. Other types give a clear bar.
cg::Color UIChartGraphAndLineView::colorBarForItem(const BudgetReportItem& item) const {
    switch (contentType_) {
        case 0:
            return item.isIncome() ? UIColorOrvane::positiveValueColor()
                                   : UIColorOrvane::negativeValueColor();
        case 1:
            return UIColorOrvane::positiveValueColor();
        case 2:
            return UIColorOrvane::negativeValueColor();
        case 3:
            return item.factSum() < 0 ? UIColorOrvane::negativeValueColor()
                                      : UIColorOrvane::positiveValueColor();
        default:
            return cg::Color::clear();
    }
}

// Grows a new bar from its lower edge in two separate turns of the main queue. The flat path is
// set in the first and the full one in the second, so the bar's path action has a flat shape to
// start from.
void UIChartGraphAndLineView::growBar(const std::shared_ptr<ui::ShapeLayer>& bar, int64_t slot,
                                      fnd::Rect target) {
    // Counted before anything is queued, so a draw requested in between already sees a growing bar
    // and can wait.
    setCountStartAnimation(countStartAnimation_ + 1);
    std::weak_ptr<UIChartGraphAndLineView> weakSelf = self<UIChartGraphAndLineView>();
    std::weak_ptr<ui::ShapeLayer> weakBar = bar;
    fnd::OperationQueue::mainQueue().addOperationWithBlock([weakSelf, weakBar, slot, target] {
        auto chart = weakSelf.lock();
        if (!chart) {
            return;
        }
        if (auto layer = weakBar.lock()) {
            // The x is read again in each turn because the item width may have changed since
            // queueing; the other measures stay as captured.
            const double x = chart->barRectForItemAtIndex(slot).origin.x;
            layer->setPath(cg::Path::rect(fnd::Rect(x, cg::maxY(target), target.width(), 0)));
        }
        fnd::OperationQueue::mainQueue().addOperationWithBlock([weakSelf, weakBar, slot, target] {
            auto chart = weakSelf.lock();
            if (!chart) {
                return;
            }
            if (auto layer = weakBar.lock()) {
                fnd::Rect grown = target;
                grown.origin.x = chart->barRectForItemAtIndex(slot).origin.x;
                layer->setPath(cg::Path::rect(grown));
            }
            // Outside the layer check on purpose: a bar removed in the meantime must still be
            // counted off, or held draws would never run.
            chart->setCountStartAnimation(chart->countStartAnimation_ - 1);
        });
    });
}

// Matches bars to items by index, unlike columns, which go by place. That is why a change at the
// front of the list also has to add or remove front bars.
void UIChartGraphAndLineView::createBarItems() {
    auto bars = barLayers();
    if (!bars) {
        return;
    }
    const auto& items = *itemsArray_;
    const fnd::Rect b = bounds();
    const fnd::Rect v = visibleRect();
    const bool placed = indexCompensation_ != kUnsetCompensation;
    std::optional<size_t> lastVisible;
    for (size_t i = 0; placed && i < items.size(); ++i) {
        const int64_t s = indexCompensation_ + static_cast<int64_t>(i);
        const fnd::Rect f = barRectForItemAtIndex(s);
        const double fact = items[i]->factSum();
        // Positive and negative values share one formula. With zero at y 53 in a graph from 3 to
        // 63, a fact at the top of the scale runs from 3 to 53, and one at the bottom from 53 to
        // 63. Items out of view may exceed the scale, so the top is held inside the graph.
        const double top =
            std::clamp(valueY(std::max(fact, 0.0)), cg::minY(graphRect_), cg::maxY(graphRect_));
        const double bottom = std::min(valueY(std::min(fact, 0.0)), cg::maxY(graphRect_));
        const fnd::Rect target(f.origin.x, top, f.width(), std::fabs(top - bottom));

        std::shared_ptr<ui::ShapeLayer> bar;
        if (i < bars->sublayers().size()) {
            bar = std::dynamic_pointer_cast<ui::ShapeLayer>(bars->sublayers()[i]);
        }
        if (!bar) {
            bar = ui::create<ui::ShapeLayer>();
            bar->setContentsScale(chartContentsScale());
            bar->setMasksToBounds(true);
            bar->setDelegate(std::weak_ptr<ui::LayerDelegate>(self<UIChartGraphAndLineView>()));
            bar->setActions({{"path", defaultAnimation()}});
            bars->addSublayer(bar);
        }
        bar->setFillColor(colorBarForItem(*items[i]));
        bar->setFrame(b);
        // A bar without a path has never been shown and grows from flat; one with a path moves
        // through its own action.
        if (!bar->path()) {
            growBar(bar, s, target);
        } else {
            bar->setPath(cg::Path::rect(target));
        }
        if (cg::intersects(f, v)) {
            // Overwritten by each later match, so it ends as the rightmost visible item, whose
            // period the label names.
            lastVisible = i;
        }
    }

    auto label = periodLabel();
    if (lastVisible && label) {
        showPeriodLabel();
        std::string title;
        if (auto period = budgetPeriod()) {
            const auto& item = *items[*lastVisible];
            title = periodTitle(*period, item.date(), item.endDate());
        }
        // The fade runs only when the text really changes; otherwise it would restart with each
        // draw.
        if (label->text() != title) {
            addAnimationForLabel(*label);
            label->setText(title);
        }
    } else if (label) {
        hidePeriodLabel();
    }

    // A shorter list leaves spare bars at the end, and these are dropped so that bar i keeps
    // standing for item i.
    while (bars->sublayers().size() > items.size()) {
        bars->sublayers().back()->removeFromSuperlayer();
    }
    if (placed && !items.empty()) {
        const fnd::Rect first = barRectForItemAtIndex(indexCompensation_);
        const fnd::Rect last =
            barRectForItemAtIndex(indexCompensation_ + static_cast<int64_t>(items.size()) - 1);
        drawedChartRect_ = fnd::Rect(first.origin.x, first.origin.y,
                                     cg::maxX(last) - first.origin.x, last.height());
    }
}

std::string UIChartGraphAndLineView::periodTitle(BudgetPeriod& period, fnd::Date start,
                                                 fnd::Date end) {
    // Formatting a title is costly and the rightmost period rarely changes between two draws
    // while the user scrolls: the last title is kept with what it was made from.
    TitleKey key{&period, period.periodicityType(), period.startDate(), start, end};
    if (lastTitle_ && lastTitle_->first == key) {
        return lastTitle_->second;
    }
    std::string title = period.titleForStartDate(start, end).value_or("");
    lastTitle_ = std::make_pair(key, title);
    return title;
}

// Draws the plan as one connected path with a level stretch across each place. Neighbouring
// stretches meet at the same x, so the line between them is a vertical step.
void UIChartGraphAndLineView::createLines() {
    auto line = lineLayer();
    if (!line) {
        return;
    }
    const auto& items = *itemsArray_;
    line->setStrokeColor(items.empty() ? cg::Color::clear() : UIColorOrvane::planBudgetColor());
    cg::Path path;
    const double zero = valueY(0);
    const bool placed = indexCompensation_ != kUnsetCompensation;
    for (int64_t s = 0; s < maximimuCountItem_; ++s) {
        const fnd::Rect r = rectForItemAtIndex(s);
        // Places before the first item and after the last one run along the zero line.
        double y = zero;
        if (placed && s >= indexCompensation_) {
            const int64_t j = s - indexCompensation_;
            if (isValidIndex(j, items.size())) {
                const auto& item = *items[static_cast<size_t>(j)];
                // The scale is fitted to visible items, so a plan out of view can lie beyond it
                // and is held at the graph's edge.
                y = std::clamp(valueY(item.planSum() + item.rolloverSum()), cg::minY(graphRect_),
                               cg::maxY(graphRect_));
            }
        }
        if (s == 0) {
            path.moveTo({cg::minX(r), y});
        } else {
            path.lineTo({cg::minX(r), y});
        }
        path.lineTo({cg::maxX(r), y});
    }
    line->setPath(path);
}

void UIChartGraphAndLineView::redrawColumns() {
    createFillBarItems();
}

// MARK: Labels

void UIChartGraphAndLineView::hidePeriodLabel() {
    // Fades to alpha 0 and hides the label only when the fade has finished. Hiding it at the start
    // would cut the fade short.
    auto label = periodLabel();
    if (!label || label->isHidden()) {
        return;
    }
    std::weak_ptr<ui::Label> weakLabel = label;
    ui::View::animateWithDuration(
        kLabelFadeDuration, 0, ui::AnimationOptions{},
        [weakLabel] {
            if (auto l = weakLabel.lock()) {
                l->setAlpha(0);
            }
        },
        [weakLabel](bool) {
            if (auto l = weakLabel.lock()) {
                l->setHidden(true);
            }
        });
}

void UIChartGraphAndLineView::showPeriodLabel() {
    auto label = periodLabel();
    // Full alpha counts as already shown, even if the label is hidden; hidePeriodLabelIfNeed
    // therefore clears the hidden flag itself.
    if (!label || label->alpha() >= 1) {
        return;
    }
    label->setAlpha(0);
    label->setHidden(false);
    std::weak_ptr<ui::Label> weakLabel = label;
    ui::View::animateWithDuration(kLabelFadeDuration, [weakLabel] {
        if (auto l = weakLabel.lock()) {
            l->setAlpha(1);
        }
    });
}

void UIChartGraphAndLineView::addAnimationForLabel(ui::Label& label) {
    // The fade of the old text into the new one, shown as the label's layer fading in.
    auto fade = ui::BasicAnimation::animationWithKeyPath("opacity");
    fade->setDuration(isiPad_ ? 0.25 : 0.5);
    fade->setTimingFunction(ui::TimingFunction::EaseInEaseOut);
    fade->setFromValue(ui::AnimationValue(0.0));
    // A fixed key means that a new fade replaces one still running instead of adding to it.
    label.layer()->addAnimation(fade, kFadeKey);
}

// Hides the period label while the selected item's bar is in view, and brings it back once the bar
// is scrolled out or nothing is selected.
void UIChartGraphAndLineView::hidePeriodLabelIfNeed() {
    if (isValidIndex(selectedIndex_, itemsArray_->size()) &&
        indexCompensation_ != kUnsetCompensation &&
        cg::intersects(barRectForItemAtIndex(selectedIndex_ + indexCompensation_), visibleRect())) {
        hidePeriodLabel();
        return;
    }
    if (auto label = periodLabel()) {
        label->setHidden(false);
    }
    showPeriodLabel();
}

// Off the main thread this does nothing, so a scale computed there leaves the label's text as it
// was.
void UIChartGraphAndLineView::setTotalLabelValue() {
    if (!fnd::isMainThread()) {
        return;
    }
    if (auto label = totalLabel()) {
        addAnimationForLabel(*label);
    }
    reloadTotalLabelValue();
}

void UIChartGraphAndLineView::reloadTotalLabelValue() {
    auto label = totalLabel();
    if (!label) {
        return;
    }
    if (empty_ && itemsArray_->empty()) {
        label->setText("");
        return;
    }
    // When the visible sums are zero the scale has been widened to 1, so the label takes 0 here
    // and not the widened top.
    const double top = empty_ ? 0 : static_cast<double>(maxSignYValue_);
    label->setText(RoundingMethods::bankingRoundingString(
        top, currency_.get(), AppWideSettings::alwaysDisplayDecimalFractionPartOnBudget()));
}

// Columns, bars and the line get their colours during a draw; the underline gets its own only when
// created, so it is renewed here.
void UIChartGraphAndLineView::applyTheme() {
    if (auto selection = selectionLayer()) {
        selection->setStrokeColor(tintOrBlack());
    }
    drawChartIfPossible();
}

// MARK: Changing the periods

void UIChartGraphAndLineView::setItemsArray(BudgetItemList items) {
    setItemsArray(std::move(items), true);
}

// The flag arrives in the full version as drawNow: true draws at once, false waits for growing
// bars.
void UIChartGraphAndLineView::setItemsArray(BudgetItemList items, bool animated) {
    setItemsArray(std::move(items), animated, true);
}

void UIChartGraphAndLineView::setItemsArray(BudgetItemList items, bool drawNow,
                                            bool correctIndexCompensation) {
    if (!items) {
        items = std::make_shared<const std::vector<BudgetReportItemPtr>>();
    }
    // Lists are compared by pointer, so a different list object with equal contents is still
    // processed.
    if (items == itemsArray_) {
        return;
    }
    if (indexCompensation_ == kUnsetCompensation) {
        // Centre the old list's count on the strip, computed signed and kept so that the new
        // list fits: a long old list must not push the places below 0 or past the end.
        const int64_t oldCount = static_cast<int64_t>(itemsArray_->size());
        const int64_t newCount = static_cast<int64_t>(items->size());
        const int64_t centred = (maximimuCountItem_ - oldCount) / 2;
        // On 15 places, a first list of 6 gives (15 - 0) / 2 = 7 and takes places 7 to 12. A first
        // list of 12 is limited to 15 - 12 = 3, so its last item is on place 14.
        indexCompensation_ =
            std::clamp<int64_t>(centred, 0, std::max<int64_t>(0, maximimuCountItem_ - newCount));
    }
    if (correctIndexCompensation) {
        // Needs both lists, so it has to run before itemsArray_ is replaced.
        correctCompensationIndex(itemsArray_, items);
    }
    itemsArray_ = std::move(items);
    // Also catches a selection whose item was dropped at the front, since the correction has made
    // its index negative. Five items select index 2.
    if (selectedIndex_ < 0 && !itemsArray_->empty()) {
        selectedIndex_ = static_cast<int64_t>(itemsArray_->size() / 2);
    }
    calcBorderAndDrawIfPossible(drawNow);
}

// Keeps each period on its place when the list starts at another date. It counts whole periods
// between the two first dates and moves shift, selection and bars by that number.
void UIChartGraphAndLineView::correctCompensationIndex(const BudgetItemList& oldArray,
                                                       const BudgetItemList& newArray) {
    if (oldArray->empty() || newArray->empty()) {
        return;
    }
    const fnd::Date oldFirst = oldArray->front()->date();
    const fnd::Date newFirst = newArray->front()->date();
    if (oldFirst == newFirst) {
        return;
    }
    auto period = budgetPeriod();
    if (!period) {
        return;
    }
    const uint64_t unit = period->calendarUnit();
    const int64_t length = period->calendarLength();
    if (length == 0) {
        return;
    }
    const auto components =
        OVCalendar::cachedCurrentCalendar()->components(unit, oldFirst, newFirst);
    // The distance in calendar units divided by the units in a period: six months with a length of
    // 3 are 2 periods. Less than one period gives 0 and moves nothing.
    const int64_t d = OVDateBounds::calendarComponents(components, unit) / length;
    if (d == 0) {
        return;
    }
    // If the new list starts two periods later, old item 2 becomes item 0. Adding 2 to the shift
    // leaves it on its place, and taking 2 from the selection keeps the same item selected.
    indexCompensation_ += d;
    selectedIndex_ -= d;
    for (int64_t i = 0; i < std::abs(d); ++i) {
        // A later start drops the bars of the removed items; an earlier one adds bars without a
        // path, which createBarItems then grows.
        if (d > 0) {
            removeFrontBarLayer();
        } else {
            insertBarLayerAtFront();
        }
    }
}

void UIChartGraphAndLineView::insertBarLayerAtFront() {
    auto bars = barLayers();
    if (!bars) {
        return;
    }
    auto bar = ui::create<ui::ShapeLayer>();
    bar->setContentsScale(chartContentsScale());
    bar->setMasksToBounds(true);
    bar->setDelegate(std::weak_ptr<ui::LayerDelegate>(self<UIChartGraphAndLineView>()));
    bar->setActions({{"path", defaultAnimation()}});
    bars->insertSublayer(bar, 0);
}

void UIChartGraphAndLineView::removeFrontBarLayer() {
    auto bars = barLayers();
    if (bars && !bars->sublayers().empty()) {
        bars->sublayers().front()->removeFromSuperlayer();
    }
}

void UIChartGraphAndLineView::insertItemsLeft(std::vector<BudgetReportItemPtr> items) {
    // Away from the main thread the call queues itself there and returns at once, so the list is
    // not yet longer when the caller goes on.
    if (!fnd::isMainThread()) {
        std::weak_ptr<UIChartGraphAndLineView> weakSelf = self<UIChartGraphAndLineView>();
        fnd::DispatchQueue::main().async([weakSelf, items = std::move(items)]() mutable {
            if (auto chart = weakSelf.lock()) {
                chart->insertItemsLeft(std::move(items));
            }
        });
        return;
    }
    // Copied and not moved, because the size of `items` drives the loop below.
    auto list = std::make_shared<std::vector<BudgetReportItemPtr>>(items);
    list->insert(list->end(), itemsArray_->begin(), itemsArray_->end());
    for (size_t i = 0; i < items.size(); ++i) {
        if (indexCompensation_ != kUnsetCompensation) {
            // Each item added in front moves the shift back by one and the selection forward by
            // one, so the items already there keep their places.
            indexCompensation_ -= 1;
        }
        selectedIndex_ += 1;
        insertBarLayerAtFront();
    }
    // The last argument turns the date correction off; the loop has already made that shift, and a
    // second one would move everything twice.
    setItemsArray(std::move(list), false, false);
}

void UIChartGraphAndLineView::insertItemsRight(std::vector<BudgetReportItemPtr> items) {
    if (!fnd::isMainThread()) {
        std::weak_ptr<UIChartGraphAndLineView> weakSelf = self<UIChartGraphAndLineView>();
        fnd::DispatchQueue::main().async([weakSelf, items = std::move(items)]() mutable {
            if (auto chart = weakSelf.lock()) {
                chart->insertItemsRight(std::move(items));
            }
        });
        return;
    }
    // Adding at the end changes no existing index, so neither the shift, the selection nor the
    // bars in front need adjusting.
    auto list = std::make_shared<std::vector<BudgetReportItemPtr>>(*itemsArray_);
    list->insert(list->end(), items.begin(), items.end());
    setItemsArray(std::move(list), false, false);
}

// Keeps the earlier half and sets the shift to half the count. Of 10 items, 0 to 4 remain and take
// places 5 to 9; the first date is unchanged, so no correction follows.
void UIChartGraphAndLineView::offsetItemsLeft() {
    const size_t half = itemsArray_->size() / 2;
    indexCompensation_ = static_cast<int64_t>(half);
    auto kept = std::make_shared<std::vector<BudgetReportItemPtr>>(
        itemsArray_->begin(), itemsArray_->begin() + static_cast<std::ptrdiff_t>(half));
    setItemsArray(std::move(kept), false);
}

// Keeps the later half; with an odd count it has one item more. Starting from a shift of 0, the
// date correction adds the dropped periods: for 10 consecutive ones, items 5 to 9 end on places 5
// to 9.
void UIChartGraphAndLineView::offsetItemsRight() {
    const size_t half = itemsArray_->size() / 2;
    indexCompensation_ = 0;
    auto kept = std::make_shared<std::vector<BudgetReportItemPtr>>(
        itemsArray_->begin() + static_cast<std::ptrdiff_t>(half), itemsArray_->end());
    setItemsArray(std::move(kept), false);
}

// MARK: Width adaptation

void UIChartGraphAndLineView::changeWidthItemIfNeed() {
    // One observer is enough for the chart's life, although this is reached with each scale
    // calculation.
    if (observer_) {
        return;
    }
    auto observable = std::dynamic_pointer_cast<fnd::KeyValueObservable>(superview());
    if (!observable) {
        return;
    }
    std::weak_ptr<UIChartGraphAndLineView> weakSelf = self<UIChartGraphAndLineView>();
    observer_ = KeyValueObserver::observeObject(observable, "bounds",
                                                [weakSelf](const KeyValueObserver::Change&) {
                                                    if (auto chart = weakSelf.lock()) {
                                                        chart->superviewBoundsChanged();
                                                    }
                                                });
}

// Chooses a new item width for the scroll view's width, then resizes the strip and keeps the place
// at the left edge where it was.
void UIChartGraphAndLineView::superviewBoundsChanged() {
    auto scroll = scrollView();
    if (!scroll) {
        return;
    }
    const double w = scroll->frame().width();
    const bool padDevice = ui::Environment::current().isPad();
    double c = 0;
    if (UIViewControllerOrvane::isiPadPro() && w > 1300) {
        c = 76;
    } else if (UIViewControllerOrvane::isiPadPro() && w > 915) {
        c = 74;
    } else if (padDevice && w < 700) {
        c = 54;
    } else {
        // A width of 390 on a phone gives round(390 / 9) = 43, and one of 667 gives round(667 /
        // 13) = 51.
        const double d = (w > 450 || padDevice) ? 13 : 9;
        c = std::round(w / d);
    }
    if (std::fabs(c - itemWidth_) < kEpsilon) {
        return;
    }
    // The place under the left edge has to be found before itemWidth_ changes, while the offset
    // still matches the old widths.
    int64_t g = -1;
    const double left = scroll->contentOffset().x;
    for (int64_t s = 0; s < maximimuCountItem_; ++s) {
        const fnd::Rect r = rectForItemAtIndex(s);
        if (cg::contains(r, fnd::Point{left, cg::midY(r)})) {
            g = s;
        }
    }
    itemWidth_ = c;
    const double h = scroll->frame().height();
    const fnd::Size content(itemWidth_ * static_cast<double>(maximimuCountItem_) + 1, h);
    if (scroll->contentSize() != content) {
        scroll->setContentSize(content);
        const fnd::Rect chartFrame(0, 0, itemWidth_ * static_cast<double>(maximimuCountItem_), h);
        if (frame() != chartFrame) {
            setFrame(chartFrame);
            // setFrame recalculates only when there are items; this call sets the area for an
            // empty list as well.
            calcPeakValue();
        }
    }
    if (g >= 0 && g < maximimuCountItem_ && !itemsArray_->empty()) {
        std::weak_ptr<UIChartGraphAndLineView> weakSelf = self<UIChartGraphAndLineView>();
        // Put off to a later turn of the main queue, so the scroll runs after the current bounds
        // change has been handled.
        fnd::DispatchQueue::main().async([weakSelf, g] {
            auto chart = weakSelf.lock();
            auto scroll = chart ? chart->scrollView() : nullptr;
            if (!scroll) {
                return;
            }
            const fnd::Rect r = chart->rectForItemAtIndex(g);
            auto delegate = scroll->delegate();
            // The delegate is taken off during the scroll so that this programmatic move is not
            // reported as the user's, then put back.
            scroll->setDelegate(std::weak_ptr<ui::ScrollViewDelegate>());
            scroll->scrollRectToVisible(fnd::Rect(r.origin.x - (chart->isiPad_ ? 0 : 1), r.origin.y,
                                                  scroll->frame().width(), r.height()),
                                        false);
            scroll->setDelegate(delegate);
            // The new offset shows other items, so the scale is fitted again before drawing.
            chart->calcInitialPeakValue();
            chart->drawChart();
        });
    } else {
        drawChart();
    }
}

// MARK: Scrolling, hit tests and taps

std::vector<BudgetReportItemPtr> UIChartGraphAndLineView::visibleItems() const {
    std::vector<BudgetReportItemPtr> result;
    const auto& items = *itemsArray_;
    for (size_t i = 0; i < items.size(); ++i) {
        if (itemIsVisible(static_cast<int64_t>(i))) {
            result.push_back(items[i]);
        }
    }
    return result;
}

// Only the point's x counts, as the probe is put at mid-height of the graph. A miss gives nothing
// when `exactly` is set; otherwise the first item's date is the fallback.
std::optional<fnd::Date> UIChartGraphAndLineView::nearestItemForPoint(fnd::Point point,
                                                                      bool exactly) const {
    const auto& items = *itemsArray_;
    if (indexCompensation_ != kUnsetCompensation) {
        const fnd::Point probe{point.x, cg::midY(graphRect_)};
        for (size_t i = 0; i < items.size(); ++i) {
            if (cg::contains(rectForItemAtItemIndex(static_cast<int64_t>(i)), probe)) {
                return items[i]->date();
            }
        }
    }
    if (exactly || items.empty()) {
        return std::nullopt;
    }
    return items.front()->date();
}

int64_t UIChartGraphAndLineView::countFromItemAtIndex(int64_t index, fnd::Point point) const {
    const fnd::Rect r = rectForItemAtItemIndex(index);
    if (cg::contains(r, point)) {
        return 0;
    }
    double distance = 0;
    if (point.x < cg::minX(r)) {
        distance = cg::minX(r) - point.x;
    } else if (point.x > cg::maxX(r)) {
        distance = point.x - cg::maxX(r);
    }
    // The distance in default widths, rounded down, plus one: 40 points past the edge at a width
    // of 32 give 1 + 1 = 2.
    return static_cast<int64_t>(distance / gWidthItem) + 1;
}

bool UIChartGraphAndLineView::finishScroll(int32_t direction) {
    return finishScroll(direction, true, true);
}

// Snaps the strip to a whole place when a scroll ends. Direction 1 looks at the left edge and 2 at
// the right; other values return false without a redraw. The result tells whether a place was
// found under that edge.
bool UIChartGraphAndLineView::finishScroll(int32_t direction, bool needRedraw, bool animated) {
    if (direction != 1 && direction != 2) {
        return false;
    }
    auto scroll = scrollView();
    bool result = false;
    if (scroll) {
        const double offsetX = scroll->contentOffset().x;
        const double probe = direction == 2 ? offsetX + scroll->frame().width() : offsetX;
        for (int64_t s = 0; s < maximimuCountItem_; ++s) {
            fnd::Rect r = rectForItemAtIndex(s);
            if (!isiPad_) {
                // Phones widen each place by a point towards the scroll's direction, so an
                // edge that lies exactly between two places snaps too.
                if (direction == 1) {
                    r.origin.x -= 1;
                }
                r.size.width += 1;
            }
            if (cg::contains(r, fnd::Point{probe, cg::midY(r)})) {
                scroll->scrollRectToVisible(r, animated);
                result = true;
            }
        }
    }
    if (needRedraw) {
        std::weak_ptr<UIChartGraphAndLineView> weakSelf = self<UIChartGraphAndLineView>();
        // Queued so that the scroll request has been made before the scale is fitted to the items
        // in view.
        fnd::DispatchQueue::main().async([weakSelf] {
            if (auto chart = weakSelf.lock()) {
                chart->drawChartIfPossibleAndRecalcBorder();
            }
        });
    }
    return result;
}

void UIChartGraphAndLineView::handleLongPressGesture(ui::GestureRecognizer& recognizer) {
    selectItemAtPoint(recognizer.locationInView(this));
}

void UIChartGraphAndLineView::selectItemAtPoint(fnd::Point point) {
    auto columns = fillBarLayers();
    if (!columns || indexCompensation_ == kUnsetCompensation) {
        return;
    }
    // A copy of the pointer keeps this list alive if the callback replaces the chart's items.
    const auto items = itemsArray_;
    const int64_t columnCount = static_cast<int64_t>(columns->sublayers().size());
    for (size_t i = 0; i < items->size(); ++i) {
        const int64_t slot = indexCompensation_ + static_cast<int64_t>(i);
        // Places without a column yet cannot be hit. The point's y counts here too, so a tap above
        // or below the graph selects nothing.
        if (slot >= columnCount || !cg::contains(rectForItemAtIndex(slot), point)) {
            continue;
        }
        selectedIndex_ = static_cast<int64_t>(i);
        redrawColumns();
        hidePeriodLabel();
        if (selectBudgetItem_) {
            // Called last, when the selection and label are already updated, so the receiver may
            // change the chart.
            selectBudgetItem_((*items)[i], static_cast<int64_t>(i));
        }
        return;
    }
}

// MARK: Axis labels

fnd::Font UIChartGraphAndLineView::smallTextFont() {
    return ui::PreferredFont::preferredFontForTextStyle(ui::FontTextStyle::Footnote);
}

std::shared_ptr<ui::Label> UIChartGraphAndLineView::createLabel(double value) {
    auto label = ui::create<ui::Label>();
    label->setBackgroundColor(cg::Color::clear());
    label->setTextColor(tintOrBlack());
    const fnd::Font font = UIFontOrvane::titleCellFont();
    label->setFont(font);
    label->setMinimumScaleFactor(0.5);
    label->setAdjustsFontSizeToFitWidth(true);
    label->setTextAlignment(fnd::TextAlignment::Left);
    label->setText("");
    const double lineHeight =
        std::round(fnd::TextMeasurer::shared()->sizeOfString("1", font).height);
    // Lifted by one line height, so the text stands on the value's line instead of hanging below
    // it.
    label->setFrame(fnd::Rect(0, valueY(value) - lineHeight, label->frame().size.width,
                              label->frame().size.height));
    if (auto strip = signYView()) {
        strip->addSubview(label);
    }
    return label;
}

std::shared_ptr<ui::Label> UIChartGraphAndLineView::signYLabelAtIndex(size_t index, double value) {
    if (index < signYLabelArray_.size()) {
        // An existing label is returned as it is and `value` is ignored; an index past the end
        // adds just one label at the end.
        return signYLabelArray_[index];
    }
    auto label = createLabel(value);
    signYLabelArray_.push_back(label);
    return label;
}

// The argument is the number of labels to keep: with 5 labels, an index of 2 leaves labels 0 and
// 1.
void UIChartGraphAndLineView::removeSignYLabelAfterIndex(size_t index) {
    while (signYLabelArray_.size() > index) {
        signYLabelArray_.back()->removeFromSuperview();
        signYLabelArray_.pop_back();
    }
}

void UIChartGraphAndLineView::setRectSignYLabel(ui::Label& label, double value,
                                                const fnd::Rect& backgroundRect) {
    fnd::Rect placed = backgroundRect;
    placed.origin.y = valueY(value) - backgroundRect.size.height;
    // A label with an all-zero frame has no earlier position to slide from, so it is placed at
    // once; others move with an animation.
    if (label.frame() == fnd::Rect()) {
        label.setFrame(placed);
        return;
    }
    std::weak_ptr<ui::Label> weakLabel =
        std::static_pointer_cast<ui::Label>(label.self<ui::Label>());
    ui::View::animateWithDuration(kDefaultAnimationDuration, [weakLabel, placed] {
        if (auto l = weakLabel.lock()) {
            l->setFrame(placed);
        }
    });
}

void UIChartGraphAndLineView::scrollViewDidEndDecelerating(ui::ScrollView&) {
    drawChartIfPossibleAndRecalcBorder();
}

void UIChartGraphAndLineView::scrollViewDidEndDragging(ui::ScrollView&, bool willDecelerate) {
    // If the strip goes on decelerating, the draw is left to scrollViewDidEndDecelerating, where
    // the final offset is known.
    if (!willDecelerate) {
        drawChartIfPossibleAndRecalcBorder();
    }
}

// MARK: View overrides

void UIChartGraphAndLineView::setFrame(const fnd::Rect& newFrame) {
    const fnd::Rect old = frame();
    ui::View::setFrame(newFrame);
    // The old frame was saved before the base call; an unchanged one skips the work. Drawing is
    // left to layoutSubviews.
    if (old != newFrame && !itemsArray_->empty()) {
        calcPeakValue();
        calcInitialPeakValue();
    }
}

void UIChartGraphAndLineView::layoutSubviews() {
    ui::View::layoutSubviews();
    drawChartIfPossible();
}

std::optional<std::shared_ptr<ui::BasicAnimation>> UIChartGraphAndLineView::actionForLayer(
    ui::Layer& target, const std::string& key) {
    // The bars have this chart as their delegate, so their requests arrive here beside those of
    // the view's own layer.
    if (&target == layer().get()) {
        return ui::View::actionForLayer(target, key);
    }
    if (needDrawAfterStopScrolling_) {
        // A null animation inside the optional means none at all, so bars jump to their new path
        // while scrolling; nullopt below leaves the choice to the layer's own actions.
        return std::shared_ptr<ui::BasicAnimation>();
    }
    return std::nullopt;
}

void UIChartGraphAndLineView::drawLayer(ui::Layer& target, cg::Context& context) {
    // Calls made for a bar stop here, since the base class would treat them as drawing of the view
    // itself.
    if (&target == layer().get()) {
        ui::View::drawLayer(target, context);
    }
}

void UIChartGraphAndLineView::layerBoundsDidChange(ui::Layer& target, const fnd::Rect& oldBounds) {
    // Likewise, a bar's new bounds must not be handled as a change in the size of the view.
    if (&target == layer().get()) {
        ui::View::layerBoundsDidChange(target, oldBounds);
    }
}

}  // namespace orv
