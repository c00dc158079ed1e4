/*
 * Drives a histogram that scrolls sideways over a fixed number of places, of which only a part
 * holds periods at a time. Set-up puts one chart into the scroll view, hands it the labels and
 * watches the view's width. While the user scrolls, the delegate methods compare the visible part
 * with the drawn part and ask the host, through the swipe callbacks, for more periods; at either
 * end of the content the items are shifted and the position jumps back. The end of a scroll is
 * recognised by a delegate call or by a timer that each scroll event restarts, and is passed on
 * through the stop callback. The scroll flags are shared by all instances.
 */
#include "app/kit/charts/HistogramView.h"

#include <algorithm>
#include <cmath>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/foundation/dates/OVDatePeriods.h"
#include "app/core/foundation/objects/KeyValueObserver.h"
#include "app/domain/ledger/budgets/BudgetPeriod.h"
#include "app/kit/charts/HistogramCell.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "app/kit/uikit/views/UIKitEnvironment.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/DelayedPerform.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Layouts.h"

namespace orv {
namespace {

constexpr double kHideLabelsDuration = 0.2;
constexpr double kLabelHeight = 18;
constexpr double kLabelInset = 4;
// The band above the chart that holds the labels.
constexpr double kLabelBand = 22;

// The scroll state every histogram shares (one is scrolled at a time).
struct ScrollFlags {
    bool dragging = false;
    bool decelerating = false;
    // Set once the chart's finishScroll returns true. It holds back the end-of-scroll work, which
    // is then left to the animation-end or timer call, and it is cleared by the next drag.
    bool snapped = false;
};

// One instance for the whole process, so a reset made by one histogram also changes what
// isDragging() and its siblings report for the others.
ScrollFlags& flags() {
    static ScrollFlags shared;
    return shared;
}

// Turns a distance in points into a number of places, a started place counting as a whole one:
// with items 40 wide, 90 points give 2.25 and so 3. The cast to float comes before the rounding
// up, so a tiny excess such as 3.0000000001 stays 3 and doesn't become 4.
int64_t roundedUpCount(double distance) {
    return static_cast<int64_t>(
        std::ceil(static_cast<float>(distance / UIChartGraphAndLineView::widthItem())));
}

}  // namespace

// Builds the "HistogramView" layout (the label strip with its width constraint, the scroll view
// and the two labels) and the "HistogramCell" layout, a row holding one histogram.
struct HistogramLayout {
    // Serves both the standalone layout and the table row. The scroll view is made a direct child
    // of the histogram, which matters later: layoutSubviews only places it in that case, and
    // awakeFromNib watches the bounds of its parent.
    static std::shared_ptr<HistogramView> buildHistogram(ui::LayoutContext& context,
                                                         const fnd::Rect& frame) {
        auto view = context.make<HistogramView>(frame);
        auto strip = context.make<ui::View>(fnd::Rect(0, 0, 20, frame.height()));
        view->addSubview(strip);
        view->signYView_ = strip;
        // 20 is only the starting width; awakeFromNib replaces it with widthSignY(), and
        // layoutSubviews reads the constant back from this constraint.
        auto width = strip->widthAnchor().constraintEqualToConstant(20);
        width->setActive(true);
        view->widthSignYConstraints_ = width;

        auto scroll = context.make<HistogramScrollView>(
            fnd::Rect(20, kLabelBand, frame.width() - 20, frame.height() - kLabelBand));
        view->addSubview(scroll);
        view->scrollView_ = scroll;

        auto total = context.make<ui::Label>();
        total->setAccessibilityIdentifier("histogram.total");
        view->addSubview(total);
        view->totalLabel_ = total;
        auto period = context.make<ui::Label>();
        period->setAccessibilityIdentifier("histogram.period");
        view->addSubview(period);
        view->periodLabel_ = period;
        return view;
    }

    static ui::Layouts::TopLevelObjects buildView(ui::LayoutContext& context) {
        return {buildHistogram(context, fnd::Rect(0, 0, 375, HistogramCell::rowHeight()))};
    }

    static ui::Layouts::TopLevelObjects buildCell(ui::LayoutContext& context) {
        auto cell =
            context.make<HistogramCell>(ui::TableViewCellStyle::Default, HistogramCell::kClassName);
        // The cell gets its size before the content view's bounds are read, so the histogram
        // starts out at the size of the row.
        cell->setFrame(fnd::Rect(0, 0, 375, HistogramCell::rowHeight()));
        auto content = cell->contentView();
        auto histogram = buildHistogram(context, content->bounds());
        histogram->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                       ui::Autoresizing::FlexibleHeight);
        content->addSubview(histogram);
        // The cell keeps only a weak pointer, so the histogram lives through its place in the
        // content view, which it must have before this method returns.
        cell->histogramView_ = histogram;
        return {cell};
    }
};

void HistogramCell::awakeFromNib() {
    BaseTableCell::awakeFromNib();
    setUseCustomSelection(false);
}

void HistogramView::registerLayouts() {
    ui::Layouts::add(kClassName, &HistogramLayout::buildView);
    ui::Layouts::add(HistogramCell::kClassName, &HistogramLayout::buildCell);
}

// Finds the layout by class name, so registerLayouts() has to run before the first call.
std::shared_ptr<HistogramView> HistogramView::loadFromNib() {
    return ui::Layouts::firstOfClass<HistogramView>(kClassName);
}

HistogramView::~HistogramView() {
    // The width observation ends first, before anything it reads goes.
    observer_.reset();
    // Delayed calls are filed under the raw `this`, so they are dropped before the address can
    // belong to another object.
    ui::DelayedPerform::cancelPreviousPerformRequests(this);
}

bool HistogramView::isDragging() {
    return flags().dragging;
}

bool HistogramView::isDecelerating() {
    return flags().decelerating;
}

bool HistogramView::isSnapped() {
    return flags().snapped;
}

std::shared_ptr<ui::ScrollViewDelegate> HistogramView::selfAsDelegate() {
    return self<HistogramView>();
}

// MARK: Set-up

void HistogramView::didInit() {
    BoundsObservableView::didInit();
    // In a view built from a layout the scroll view and labels aren't assigned yet at this point.
    // Running the set-up now would create a second scroll view, so it waits for awakeFromNib.
    if (!isFromLayout()) {
        commonInit();
    }
}

void HistogramView::commonInit() {
    if (!scrollView_) {
        scrollView_ = ui::create<HistogramScrollView>(fnd::Rect());
        addSubview(scrollView_);
    }
    scrollView_->setShowsHorizontalScrollIndicator(false);
    createGraphViewIfNeed();
    hideLabels(true);
    // The delegate is set last, so the first jump to the middle made by createGraphViewIfNeed()
    // isn't taken for a scroll by the user.
    scrollView_->setDelegate(std::weak_ptr<ui::ScrollViewDelegate>(selfAsDelegate()));
}

// Does nothing once the chart exists, so both the set-up and setChartMode() may call it.
void HistogramView::createGraphViewIfNeed() {
    if (graphView_ || !scrollView_) {
        return;
    }
    scrollView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    auto chart = ui::create<UIChartGraphAndLineView>();
    chart->setTranslatesAutoresizingMaskIntoConstraints(false);
    chart->setMaximimuCountItem(kPlaces);
    // A tap on a bar chooses its period.
    chart->setAccessibilityIdentifier("histogram.chart");
    const double h = scrollView_->frame().height();
    chart->setFrame(fnd::Rect(0, 0, minimumGraphWidht(), h));
    scrollView_->addSubview(chart);
    graphView_ = chart;
    scrollView_->setContentSize(chart->frame().size);
    // Starts in the middle so that there is room to scroll both ways: a chart 1000 wide in a
    // window of 300 begins at offset 500.
    scrollView_->scrollRectToVisible(
        fnd::Rect(cg::midX(chart->frame()), 0, scrollView_->frame().width(), h), false);
    // scrollViewDidScroll tells the direction by comparing with this value, so it has to match the
    // starting position.
    offset_ = scrollView_->contentOffset();
}

void HistogramView::awakeFromNib() {
    BoundsObservableView::awakeFromNib();
    // Comes before the labels are handed over, because it creates the chart that the calls below
    // use without a check.
    commonInit();
    auto total = totalLabel();
    auto period = periodLabel();
    const cg::Color tint = UIColorOrvane::tintColor().value_or(cg::Color::black());
    if (total) {
        total->setTextAlignment(fnd::TextAlignment::Left);
        total->setTextColor(tint);
    }
    if (period) {
        period->setTextAlignment(fnd::TextAlignment::Right);
        period->setTextColor(tint);
    }
    graphView_->setSignYView(signYView_);
    graphView_->setPeriodLabel(periodLabel_);
    graphView_->setTotalLabel(totalLabel_);
    if (auto width = widthSignYConstraints()) {
        width->setConstant(widthSignY());
    }
    if (period) {
        period->setFont(UIFontOrvane::categoryCellFont());
    }
    if (total) {
        total->setFont(UIFontOrvane::monospacedDigitFont(UIFontOrvane::categoryCellFont()));
    }
    std::weak_ptr<HistogramView> weakSelf = self<HistogramView>();
    // The parent is watched, not the scroll view: the scroll view's own bounds change with every
    // scroll step, while only a new width matters here. The callback holds a weak pointer because
    // the view owns the observer.
    auto observable = std::dynamic_pointer_cast<fnd::KeyValueObservable>(scrollView_->superview());
    observer_ = KeyValueObserver::observeObject(observable, "bounds",
                                                [weakSelf](const KeyValueObserver::Change&) {
                                                    if (auto histogram = weakSelf.lock()) {
                                                        histogram->widthDidChange();
                                                    }
                                                });
}

void HistogramView::layoutSubviews() {
    BoundsObservableView::layoutSubviews();
    // The label strip takes the width of its constraint; the scroll view the rest below a band
    // that holds the labels, the total at the left and the period at the right.
    const fnd::Rect b = bounds();
    auto width = widthSignYConstraints();
    const double stripWidth = width ? width->constant() : widthSignY();
    if (auto strip = signYView()) {
        strip->setFrame(fnd::Rect(0, 0, stripWidth, b.height()));
    }
    // A scroll view that sits in some other parent is left where it is, since this frame is in the
    // histogram's own coordinates.
    if (scrollView_ && scrollView_->superview().get() == this) {
        scrollView_->setFrame(
            fnd::Rect(stripWidth, kLabelBand, b.width() - stripWidth, b.height() - kLabelBand));
    }
    // Each label takes half of what the strip leaves, less the inset: for a width of 375 and a
    // strip of 20 that is 355 / 2 - 4 = 173.5. The total then ends at 197.5, just where the period
    // begins. The lower bound of zero covers a view narrower than its strip.
    const double labelsWidth = std::max(0.0, (b.width() - stripWidth) / 2 - kLabelInset);
    if (auto total = totalLabel()) {
        total->setFrame(fnd::Rect(stripWidth + kLabelInset, 2, labelsWidth, kLabelHeight));
    }
    if (auto period = periodLabel()) {
        period->setFrame(
            fnd::Rect(b.width() - labelsWidth - kLabelInset, 2, labelsWidth, kLabelHeight));
    }
}

double HistogramView::minimumGraphWidht() const {
    return UIChartGraphAndLineView::widthItem() * static_cast<double>(kPlaces);
}

double HistogramView::widthSignY() const {
    // The wide strip of 50 is used only on an iPad that isn't sharing its screen; in every other
    // case it is 20.
    const bool fullScreenPad =
        ui::Environment::current().isPad() && !UIKitEnvironment::shared()->showOnSplitScreen();
    return fullScreenPad ? 50 : 20;
}

// MARK: Content size, list and position

void HistogramView::setGraphViewRect(const fnd::Rect&) {
    if (!scrollView_ || !graphView_) {
        return;
    }
    const double h = scrollView_->frame().height();
    // The content is one point wider than the chart. As createGraphViewIfNeed() sets it without
    // that point, the first call here gets past the comparison below even when the height is the
    // same.
    const fnd::Size content(minimumGraphWidht() + 1, h);
    if (scrollView_->contentSize() == content) {
        return;
    }
    scrollView_->setContentSize(content);
    const fnd::Rect chartFrame(0, 0, minimumGraphWidht(), h);
    if (graphView_->frame() != chartFrame) {
        graphView_->setFrame(chartFrame);
    }
}

BudgetItemList HistogramView::itemsArray() const {
    return graphView_ ? graphView_->itemsArray() : nullptr;
}

void HistogramView::setItemsArray(BudgetItemList items) {
    setItemsArray(std::move(items), true);
}

void HistogramView::setItemsArray(BudgetItemList items, bool animated) {
    if (!graphView_) {
        return;
    }
    setGraphViewRect();
    const int64_t before = graphView_->selectedIndex();
    graphView_->setItemsArray(std::move(items), animated);
    const int64_t after = graphView_->selectedIndex();
    // Scrolls only when a selection appears where there was none. With a selection already
    // present, a new list leaves the position alone, so loading more periods doesn't pull the user
    // back.
    if (before < 0 && after >= 0) {
        scrollToIndex(after);
    }
}

void HistogramView::insertItemsLeft(std::vector<BudgetReportItemPtr> items) {
    setGraphViewRect();
    if (graphView_) {
        graphView_->insertItemsLeft(std::move(items));
    }
}

void HistogramView::insertItemsRight(std::vector<BudgetReportItemPtr> items) {
    setGraphViewRect();
    if (graphView_) {
        graphView_->insertItemsRight(std::move(items));
    }
}

int64_t HistogramView::selectedIndex() const {
    return graphView_ ? graphView_->selectedIndex() : -1;
}

// Selects and redraws but doesn't move the chart; bringing the bar into view is left to
// scrollToIndex().
void HistogramView::setSelectedIndex(int64_t index) {
    if (!graphView_) {
        return;
    }
    graphView_->setSelectedIndex(index);
    graphView_->drawChartIfPossible();
}

int64_t HistogramView::chartMode() const {
    return graphView_ ? graphView_->chartMode() : 0;
}

void HistogramView::setChartMode(int64_t mode) {
    createGraphViewIfNeed();
    if (graphView_) {
        graphView_->setChartMode(mode);
    }
}

void HistogramView::clearChart() {
    if (!graphView_ || !scrollView_) {
        return;
    }
    graphView_->clearChart();
    // Without the delegate the jump to the middle can't start the end-of-scroll timer or ask the
    // host for periods. It is put back as soon as the jump is made.
    scrollView_->setDelegate(std::weak_ptr<ui::ScrollViewDelegate>());
    scrollView_->scrollRectToVisible(
        fnd::Rect(cg::midX(graphView_->frame()), 0, scrollView_->frame().width(),
                  scrollView_->frame().height()),
        false);
    scrollView_->setDelegate(std::weak_ptr<ui::ScrollViewDelegate>(selfAsDelegate()));
}

void HistogramView::scrollToIndex(int64_t index) {
    if (!graphView_ || !scrollView_) {
        return;
    }
    const auto items = graphView_->itemsArray();
    if (index < 0 || static_cast<size_t>(index) >= items->size()) {
        return;
    }
    const fnd::Rect slot = graphView_->rectForItemAtItemIndex(index);
    // Negative for a slot narrower than the window, so the inset widens it to the window's width
    // with the slot in the middle: a slot of 40 in a window of 300 gives -130 and a rectangle of
    // 300. Cutting to whole points keeps the offset off fractions.
    const double dx = std::trunc((slot.width() - scrollView_->frame().width()) / 2);
    scrollView_->scrollRectToVisible(cg::insetBy(slot, dx, 0), false);
}

int64_t HistogramView::selectedIndex(fnd::Date date) const {
    const auto items = itemsArray();
    if (!items) {
        return kNotFound;
    }
    const double seconds = OVDatePeriods::timeInterval(date);
    for (size_t i = 0; i < items->size(); ++i) {
        const auto& item = *(*items)[i];
        // Both ends count as inside the period, and the first match wins where periods touch.
        if (OVDatePeriods::timeInterval(item.date()) <= seconds &&
            seconds <= OVDatePeriods::timeInterval(item.endDate())) {
            return static_cast<int64_t>(i);
        }
    }
    return kNotFound;
}

int64_t HistogramView::indexForSelectedPeriod() const {
    if (!period_ || !period_->startDate()) {
        return kNotFound;
    }
    return selectedIndex(*period_->startDate());
}

std::optional<fnd::Date> HistogramView::firstShowChartDate(bool exactly) const {
    if (!graphView_ || !scrollView_) {
        return std::nullopt;
    }
    return graphView_->nearestItemForPoint(scrollView_->contentOffset(), exactly);
}

std::optional<fnd::Date> HistogramView::lastShowChartDate(bool exactly) const {
    if (!graphView_) {
        return std::nullopt;
    }
    return graphView_->nearestItemForPoint(endGraphPoint(), exactly);
}

fnd::Point HistogramView::endGraphPoint() const {
    const fnd::Point offset = scrollView_->contentOffset();
    return {offset.x + scrollView_->frame().width(), offset.y};
}

int64_t HistogramView::numberOfVisibleItems() const {
    return static_cast<int64_t>(std::ceil(
        static_cast<float>(scrollView_->frame().width() / UIChartGraphAndLineView::widthItem())));
}

// MARK: Gaps in the visible part

std::vector<BudgetReportItemPtr> HistogramView::checkNeedAddItems(bool insert) {
    std::vector<BudgetReportItemPtr> result;
    if (!graphView_ || !scrollView_) {
        return result;
    }
    const auto visible = graphView_->visibleItems();
    if (visible.empty() || static_cast<int64_t>(visible.size()) >= numberOfVisibleItems()) {
        return result;
    }
    if (!firstShowChartDate(true)) {
        const int64_t count = graphView_->countFromItemAtIndex(0, scrollView_->contentOffset());
        if (count > 0) {
            auto left = addItemsAtLeft(count);
            if (insert && !left.empty()) {
                graphView_->insertItemsLeft(left);
            }
            result.insert(result.end(), left.begin(), left.end());
        }
    }
    if (!lastShowChartDate(true)) {
        // The index is one past the last item. The size is read only now, because an insertion on
        // the left may have lengthened the list.
        const int64_t count = graphView_->countFromItemAtIndex(
            static_cast<int64_t>(graphView_->itemsArray()->size()), endGraphPoint());
        if (count > 0) {
            auto right = addItemsAtRight(count);
            if (insert && !right.empty()) {
                graphView_->insertItemsRight(right);
            }
            result.insert(result.end(), right.begin(), right.end());
        }
    }
    return result;
}

// Walks back from the earliest period, each new one ending on the day before the one that follows
// it. With months, a first period from 1 May and a count of 2, it makes April (1 to 30) and then
// March (1 to 31).
std::vector<BudgetReportItemPtr> HistogramView::addItemsAtLeft(int64_t count) const {
    std::vector<BudgetReportItemPtr> result;
    const auto items = itemsArray();
    if (!period_ || !items || items->empty() || count <= 0) {
        return result;
    }
    const uint64_t unit = period_->calendarUnit();
    const int64_t length = period_->calendarLength();
    // checkNeedAddItems() calls this just when the edge has no exact item, so there the walk
    // starts from the first item of the list.
    fnd::Date previous = firstShowChartDate(true).value_or(items->front()->date());
    for (int64_t i = 0; i < count; ++i) {
        auto item = BudgetReportItem::create();
        item->setIsFillData(false);
        item->setDate(OVDateBounds::dateByAddingCalendarUnit(previous, unit, -length));
        item->setEndDate(OVDateBounds::endOfPreviousDay(previous));
        previous = item->date();
        result.push_back(std::move(item));
    }
    // The periods were made from the latest to the earliest, while the list runs by rising date.
    std::reverse(result.begin(), result.end());
    return result;
}

std::vector<BudgetReportItemPtr> HistogramView::addItemsAtRight(int64_t count) const {
    std::vector<BudgetReportItemPtr> result;
    const auto items = itemsArray();
    if (!period_ || !items || items->empty() || count <= 0) {
        return result;
    }
    const uint64_t unit = period_->calendarUnit();
    const int64_t length = period_->calendarLength();
    // The walk goes by start dates: from a last month starting on 1 May the next one starts on 1
    // June, and its end is the day before 1 July. That is why the length is added twice for the
    // end date.
    fnd::Date previous = lastShowChartDate(true).value_or(items->back()->date());
    for (int64_t i = 0; i < count; ++i) {
        auto item = BudgetReportItem::create();
        item->setIsFillData(false);
        const fnd::Date date = OVDateBounds::dateByAddingCalendarUnit(previous, unit, length);
        item->setDate(date);
        item->setEndDate(OVDateBounds::endOfPreviousDay(
            OVDateBounds::dateByAddingCalendarUnit(date, unit, length)));
        previous = date;
        result.push_back(std::move(item));
    }
    return result;
}

// Not a plain getter: it may insert placeholders into the chart and then lets the chart finish the
// scroll for the new list. The result holds the items that were already visible first and the
// added ones after them.
std::vector<BudgetReportItemPtr> HistogramView::visibleArray() {
    if (!graphView_) {
        return {};
    }
    auto result = graphView_->visibleItems();
    const auto added = checkNeedAddItems(true);
    result.insert(result.end(), added.begin(), added.end());
    if (!added.empty()) {
        graphView_->finishScroll(scrollDirection_, true, true);
    }
    return result;
}

void HistogramView::visibleArray(std::function<void(std::vector<BudgetReportItemPtr>)> block) {
    // The views may only be read on the main thread, so a call from elsewhere is sent there. If
    // the histogram is gone by then, the block is never called.
    if (!fnd::isMainThread()) {
        std::weak_ptr<HistogramView> weakSelf = self<HistogramView>();
        fnd::DispatchQueue::main().async([weakSelf, block = std::move(block)]() mutable {
            if (auto histogram = weakSelf.lock()) {
                histogram->visibleArray(std::move(block));
            }
        });
        return;
    }
    auto list = visibleArray();
    if (block) {
        // The list is collected on the main thread but the block runs on a background queue, so a
        // block that touches views has to go back to the main thread itself.
        fnd::DispatchQueue::global().async(
            [block = std::move(block), list = std::move(list)] { block(list); });
    }
}

// MARK: Labels, theme and split screen

void HistogramView::hideLabels(bool animated) {
    auto label = periodLabel();
    if (!label || label->isHidden()) {
        return;
    }
    if (!animated) {
        label->setHidden(true);
        label->setAlpha(1);
        return;
    }
    std::weak_ptr<ui::Label> weakLabel = label;
    ui::View::animateWithDuration(
        kHideLabelsDuration, 0, ui::AnimationOptions{},
        [weakLabel] {
            if (auto l = weakLabel.lock()) {
                l->setAlpha(0);
            }
        },
        [weakLabel](bool) {
            if (auto l = weakLabel.lock()) {
                l->setHidden(true);
                l->setAlpha(1);
            }
        });
}

void HistogramView::configureForSplitScreen() {
    if (auto width = widthSignYConstraints()) {
        width->setConstant(widthSignY());
        // The frames are worked out in layoutSubviews from the constraint's constant, so a new
        // constant shows only after another layout pass.
        setNeedsLayout();
    }
    if (graphView_) {
        graphView_->configureForSplitScreen();
    }
}

void HistogramView::applyTheme() {
    const cg::Color tint = UIColorOrvane::tintColor().value_or(cg::Color::black());
    if (auto period = periodLabel()) {
        period->setTextColor(tint);
    }
    if (auto total = totalLabel()) {
        total->setTextColor(tint);
    }
    if (graphView_) {
        graphView_->applyTheme();
    }
}

void HistogramView::widthDidChange() {
    if (!ui::Environment::current().isPad()) {
        return;
    }
    // Only asks whether places are empty at the new width, without inserting. If some are, the
    // host reloads everything; without a reload callback the method goes on to centre the chosen
    // period.
    const auto added = checkNeedAddItems(false);
    if (!added.empty() && reloadForSplitScreen_) {
        reloadForSplitScreen_();
        return;
    }
    const int64_t index = indexForSelectedPeriod();
    // kNotFound is tested on its own, so the check doesn't depend on whether that constant is
    // negative. A period at index 0 isn't scrolled to.
    if (index >= 1 && index != kNotFound) {
        scrollToIndex(index);
    }
}

// MARK: Scrolling

void HistogramView::cancelDelayedCalls() {
    ui::DelayedPerform::cancelPreviousPerformRequests(this);
}

// Every scroll event cancels the pending call and makes a new one, so endScrollingByTimer() runs
// only after kEndScrollingDelay has passed without movement. This also ends scrolls for which no
// closing delegate call arrives.
void HistogramView::scheduleEndScrolling() {
    std::weak_ptr<HistogramView> weakSelf = self<HistogramView>();
    ui::DelayedPerform::perform(this, kEndScrollingDelay, [weakSelf] {
        if (auto histogram = weakSelf.lock()) {
            histogram->endScrollingByTimer();
        }
    });
}

void HistogramView::recentre(bool leftEnd) {
    if (leftEnd) {
        graphView_->offsetItemsLeft();
    } else {
        graphView_->offsetItemsRight();
    }
    // Show the first kept period at the left edge without hearing the jump; the delegate comes
    // back two turns of the main operation queue later, once the jump has settled.
    scrollView_->setDelegate(std::weak_ptr<ui::ScrollViewDelegate>());
    // Has to be read after the items were shifted above, since the shift moves the drawn part.
    const fnd::Rect drawn = graphView_->drawedChartRect();
    scrollView_->scrollRectToVisible(
        fnd::Rect(cg::minX(drawn), cg::minY(drawn), scrollView_->frame().width(),
                  scrollView_->frame().height()),
        false);
    std::weak_ptr<HistogramView> weakSelf = self<HistogramView>();
    fnd::OperationQueue::mainQueue().addOperationWithBlock([weakSelf] {
        fnd::OperationQueue::mainQueue().addOperationWithBlock([weakSelf] {
            if (auto histogram = weakSelf.lock()) {
                histogram->scrollView_->setDelegate(
                    std::weak_ptr<ui::ScrollViewDelegate>(histogram->selfAsDelegate()));
            }
        });
    });
    // Reaching the left end means the user is moving towards earlier periods, with the finger
    // going right, so swipeRight_ is the one asked for three more.
    if (leftEnd) {
        if (swipeRight_) {
            swipeRight_(3);
        }
    } else if (swipeLeft_) {
        swipeLeft_(3);
    }
}

void HistogramView::scrollViewDidScroll(ui::ScrollView& scrollView) {
    if (!graphView_) {
        return;
    }
    // The host's callbacks below may drop the last outside reference to this view; the local
    // pointer keeps it alive until the method returns.
    const auto keep = self<HistogramView>();
    cancelDelayedCalls();
    scheduleEndScrolling();
    graphView_->setNeedDrawAfterStopScrolling(true);
    const double x = scrollView.contentOffset().x;
    const double width = scrollView.frame().width();
    // The ends come first, and "or beyond" covers an offset pulled past the edge. With content
    // 1001 wide and a window of 300, the right end begins at 701.
    if (x <= 0) {
        recentre(true);
    } else if (x >= scrollView.contentSize().width - width) {
        recentre(false);
    } else {
        const fnd::Rect drawn = graphView_->drawedChartRect();
        // Periods are asked for only while moving towards the empty side. If the drawn part begins
        // at 200 and the window at 110, with items 40 wide, the 90 missing points make a request
        // for 3. The branch for the other side mirrors this with the right edges.
        if (x < offset_.x && x < cg::minX(drawn)) {
            if (swipeRight_) {
                swipeRight_(roundedUpCount(std::fabs(x - cg::minX(drawn))));
            }
        } else if (x > offset_.x && cg::maxX(drawn) < x + width) {
            if (swipeLeft_) {
                swipeLeft_(roundedUpCount(std::fabs(x + width - cg::maxX(drawn))));
            }
        }
    }
    // Read afresh from the scroll view, because recentre() may have moved it; the next event then
    // finds its direction from the new position.
    offset_ = scrollView.contentOffset();
    graphView_->drawChartIfPossibleAndRecalcBorder();
}

void HistogramView::scrollViewWillBeginDragging(ui::ScrollView& scrollView) {
    if (graphView_) {
        graphView_->setNeedDrawAfterStopScrolling(true);
    }
    if (startSwipe_) {
        startSwipe_();
    }
    flags().dragging = true;
    // A new drag may snap again; were this left set, finishScroll would be skipped at its end.
    flags().snapped = false;
    lastContentOffset_ = scrollView.contentOffset();
    if (auto label = periodLabel(); label && label->isHidden()) {
        // Made transparent before it is unhidden, so the label doesn't pop up at full strength as
        // the drag begins.
        label->setAlpha(0);
        label->setHidden(false);
    }
}

void HistogramView::scrollViewWillEndDragging(ui::ScrollView&, const fnd::Point&,
                                              fnd::Point& targetContentOffset) {
    // lastContentOffset_ still holds the position where the drag began. A target to its left gives
    // 1, one to its right 2 and an equal one 0: from 400 to 250 is 1. The value is kept for
    // finishScroll once the movement ends.
    if (targetContentOffset.x < lastContentOffset_.x) {
        scrollDirection_ = 1;
    } else if (targetContentOffset.x > lastContentOffset_.x) {
        scrollDirection_ = 2;
    } else {
        scrollDirection_ = 0;
    }
    if (lastContentOffset_ != targetContentOffset) {
        lastContentOffset_ = targetContentOffset;
    }
}

void HistogramView::scrollViewWillBeginDecelerating(ui::ScrollView&) {
    if (graphView_) {
        graphView_->setNeedDrawAfterStopScrolling(true);
    }
    flags().decelerating = true;
    if (startSwipe_) {
        startSwipe_();
    }
}

void HistogramView::scrollViewDidEndDragging(ui::ScrollView&, bool willDecelerate) {
    // Acts only if an earlier deceleration is still marked as running, as when a finger catches a
    // moving chart and lifts without a new throw. After a plain slow drag the timer ends the
    // scroll.
    if (!willDecelerate && flags().decelerating && graphView_) {
        cancelDelayedCalls();
        // Once the flag is set, the short circuit keeps finishScroll from being called again for
        // the same gesture.
        flags().snapped =
            flags().snapped || graphView_->finishScroll(scrollDirection_, false, true);
        if (!flags().snapped) {
            hideLabels(true);
            if (stopSwipe_) {
                stopSwipe_();
            }
        }
    }
    // Cleared last, so code called from the block above still sees isDragging() as true.
    flags().dragging = false;
}

void HistogramView::scrollViewDidEndDecelerating(ui::ScrollView&) {
    flags().decelerating = false;
    // A deceleration cut short by a new touch isn't the end of the scroll; the end of that drag
    // takes over.
    if (flags().dragging || !graphView_) {
        return;
    }
    cancelDelayedCalls();
    flags().snapped = flags().snapped || graphView_->finishScroll(scrollDirection_, false, true);
    if (!flags().snapped) {
        hideLabels(true);
        if (stopSwipe_) {
            stopSwipe_();
        }
    }
}

// Ends the scroll whether or not it snapped, which is how a snapped one gets its label hidden and
// its stop callback.
void HistogramView::scrollViewDidEndScrollingAnimation(ui::ScrollView&) {
    cancelDelayedCalls();
    hideLabels(true);
    flags() = ScrollFlags{};
    if (stopSwipe_) {
        stopSwipe_();
    }
}

// The fallback when no further scroll event has come in for a while. Unlike the other endings it
// hides the label at once, without a fade.
void HistogramView::endScrollingByTimer() {
    cancelDelayedCalls();
    hideLabels(false);
    flags() = ScrollFlags{};
    if (stopSwipe_) {
        stopSwipe_();
    }
}

}  // namespace orv
