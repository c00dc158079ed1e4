/*
 * Forwards the budget screen's histogram calls to a live view and keeps the one process-wide
 * factory that makes such forwarders. Each call that needs the view locks the weak pointer for its
 * own duration, so the view can't be destroyed halfway through a call. Calls about bars, dates and
 * scrolling go to the view itself, while content type, currency, rollover and drawing go one step
 * further, to the view's graph. Once the view is gone, getters that read from it return an empty
 * value and setters drop their argument.
 */
#include "app/features/budget/BudgetHistogramChart.h"

#include <utility>

#include "app/kit/charts/HistogramView.h"
#include "app/kit/charts/UIChartGraphAndLineView.h"

namespace orv {

namespace {
// The slot is built on first use, so a registration made during static initialisation still finds
// it. It starts as an empty std::function, and calling that throws, so test the factory before
// calling it.
BudgetHistogramChart::Factory& factorySlot() {
    static BudgetHistogramChart::Factory slot;
    return slot;
}
}  // namespace

// A later registration replaces the earlier one; charts already made keep working, since they hold
// no link to the factory.
void BudgetHistogramChart::registerFactory(Factory factory) {
    factorySlot() = std::move(factory);
}

// The reference is to the slot itself, so a caller that keeps it sees later registrations too.
const BudgetHistogramChart::Factory& BudgetHistogramChart::registeredFactory() {
    return factorySlot();
}

BudgetHistogramChart::Factory HistogramViewChart::factory() {
    return [](const std::shared_ptr<HistogramView>& view) -> std::shared_ptr<BudgetHistogramChart> {
        // A null view gives a null chart rather than a forwarder with nothing behind it, so
        // callers can test the result once.
        return view ? std::make_shared<HistogramViewChart>(view) : nullptr;
    };
}

HistogramBars HistogramViewChart::itemsArray() const {
    auto view = view_.lock();
    return view ? view->itemsArray() : HistogramBars();
}

void HistogramViewChart::setItemsArray(HistogramBars items, bool animated) {
    if (auto view = view_.lock()) {
        view->setItemsArray(std::move(items), animated);
    }
}

std::optional<fnd::Date> HistogramViewChart::firstShowChartDate(bool exactly) const {
    auto view = view_.lock();
    return view ? view->firstShowChartDate(exactly) : std::nullopt;
}

std::optional<fnd::Date> HistogramViewChart::lastShowChartDate(bool exactly) const {
    auto view = view_.lock();
    return view ? view->lastShowChartDate(exactly) : std::nullopt;
}

int64_t HistogramViewChart::numberOfVisibleItems() const {
    auto view = view_.lock();
    return view ? view->numberOfVisibleItems() : 0;
}

std::vector<BudgetReportItemPtr> HistogramViewChart::visibleArray() {
    auto view = view_.lock();
    return view ? view->visibleArray() : std::vector<BudgetReportItemPtr>();
}

int32_t HistogramViewChart::scrollDirection() const {
    auto view = view_.lock();
    return view ? view->scrollDirection() : 0;
}

void HistogramViewChart::clearChart() {
    if (auto view = view_.lock()) {
        view->clearChart();
    }
}

void HistogramViewChart::setHidden(bool hidden) {
    if (auto view = view_.lock()) {
        view->setHidden(hidden);
    }
}

// The width comes from a static function of the graph class, so it needs no view and is still
// answered after the view has gone.
double HistogramViewChart::widthItem() const {
    return UIChartGraphAndLineView::widthItem();
}

namespace {
// Null has two causes here: the view is gone, or it has no graph. Callers test only the result,
// and the returned pointer keeps the graph alive for their call.
std::shared_ptr<UIChartGraphAndLineView> graphOf(const std::weak_ptr<HistogramView>& weak) {
    auto view = weak.lock();
    return view ? view->graphView() : nullptr;
}
}  // namespace

void HistogramViewChart::setContentType(int32_t type) {
    if (auto graph = graphOf(view_)) {
        graph->setContentType(type);
    }
}

void HistogramViewChart::setBudgetPeriod(const std::shared_ptr<BudgetPeriod>& period) {
    // The view finds the selected bar by its own period, the chart labels by its own: both
    // follow the screen's.
    if (auto view = view_.lock()) {
        view->setPeriod(period);
    }
    // The graph is looked up separately, after the view has its period, so a view without a graph
    // still gets the new period.
    if (auto graph = graphOf(view_)) {
        graph->setBudgetPeriod(period);
    }
}

void HistogramViewChart::setCurrency(std::shared_ptr<Currency> currency) {
    if (auto graph = graphOf(view_)) {
        graph->setCurrency(std::move(currency));
    }
}

void HistogramViewChart::setRolloverOn(bool on) {
    if (auto graph = graphOf(view_)) {
        graph->setRolloverOn(on);
    }
}

void HistogramViewChart::reloadBudgetItem(const BudgetReportItemPtr& item) {
    if (auto graph = graphOf(view_)) {
        graph->reloadBudgetItem(item);
    }
}

void HistogramViewChart::insertItemsLeft(std::vector<BudgetReportItemPtr> items) {
    if (auto view = view_.lock()) {
        view->insertItemsLeft(std::move(items));
    }
}

void HistogramViewChart::insertItemsRight(std::vector<BudgetReportItemPtr> items) {
    if (auto view = view_.lock()) {
        view->insertItemsRight(std::move(items));
    }
}

// Without a graph the answer is false: there is nothing waiting to be drawn.
bool HistogramViewChart::needDrawAfterStopScrolling() const {
    auto graph = graphOf(view_);
    return graph && graph->needDrawAfterStopScrolling();
}

void HistogramViewChart::setNeedDrawAfterStopScrolling(bool need) {
    if (auto graph = graphOf(view_)) {
        graph->setNeedDrawAfterStopScrolling(need);
    }
}

void HistogramViewChart::calcBorderAndDrawIfPossible(bool force) {
    if (auto graph = graphOf(view_)) {
        graph->calcBorderAndDrawIfPossible(force);
    }
}

}  // namespace orv
