// The budget screen's histogram: which periods it shows, how a bar's figures are computed, the
// cached arrays per content type, the fills on the histogram queue, scrolling and the patch
// after a transaction saved from a list the screen opened.

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/objects/OVDispatch.h"
#include "app/domain/ledger/budgets/BudgetPeriod.h"
#include "app/domain/ledger/budgets/PlanItemLogic.h"
#include "app/core/model/BudgetInfo.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Currency.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/Money.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "app/kit/charts/UIChartGraphAndLineView.h"
#include "app/features/budget/BaseMainBudgetViewController.h"
#include "app/features/budget/BudgetCategoryContainer.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/views/UIKitEnvironment.h"
#include "app/kit/uikit/controllers/UIViewActivity.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/ui/Environment.h"

namespace orv {

namespace {

// Builds the bars of plan and actual sums for a run of budget periods, computes their figures in
// the background and keeps one array per content type. loadHistogramArray shows a cached array or
// creates unfilled bars and queues their fills. A fill calculates on the histogram queue from
// values copied beforehand and writes to the bar on the main queue, so cache and chart, which
// share the bar objects, both see the result. histogramGeneration_ ties a result to the moment it
// was requested: cancelHistogramFills raises it, and late results are dropped. Swipes extend the
// array at one end, and a saved transaction is added to the cached facts directly, followed by a
// refresh of the plans.
int64_t seconds(fnd::Date date) {
    return static_cast<int64_t>(std::floor(date.timeIntervalSince1970()));
}

bool between(fnd::Date date, fnd::Date from, fnd::Date to) {
    return seconds(date) >= seconds(from) && seconds(date) <= seconds(to);
}

// Gives null when there is no model environment or its default currency is not a Currency, so
// callers have to cope with a missing currency.
std::shared_ptr<Currency> profileDefaultCurrency() {
    auto environment = ModelEnvironment::shared();
    return environment ? std::dynamic_pointer_cast<Currency>(environment->defaultCurrency())
                       : nullptr;
}

// A bar of the period starting at `date`: it ends at the end of the day before the next one.
BudgetReportItemPtr makeBar(fnd::Date date, const BudgetPeriod& period) {
    auto bar = BudgetReportItem::create();
    bar->setDate(date);
    // Going one whole step forward and then one day back gets months of different length right: a
    // monthly bar from 1 March steps to 1 April and ends on 31 March at the end of the day.
    const fnd::Date next =
        OVDateBounds::dateByAddingCalendarUnit(date, period.calendarUnit(), period.calendarLength());
    bar->setEndDate(
        OVDateBounds::endOfDay(OVDateBounds::dateByAddingCalendarUnit(next, fnd::CalendarUnitDay, -1)));
    // Marks the bar as lacking figures. Visible bars in this state are computed when scrolling
    // stops, and a plan-only refresh leaves them alone.
    bar->setIsFillData(false);
    return bar;
}

// Compares the pointers, so two separate bars for the same period count as different.
bool containsBar(const std::vector<BudgetReportItemPtr>& list, const BudgetReportItemPtr& bar) {
    return std::find(list.begin(), list.end(), bar) != list.end();
}

}  // namespace

// MARK: - values

int32_t BaseMainBudgetViewController::sumContentType(int64_t contentType) {
    // The result is the last argument of the sum methods of PlanItemLogic: 1 asks for income and 2
    // for expenses, 0 goes with an explicit list of categories, and 3 covers the budget as a
    // whole. The chart receives the same number as its content type.
    switch (contentType) {
        case kContentExpenseHeader:
            return 2;
        case kContentIncomeHeader:
            return 1;
        case kContentParent:
        case kContentCategory:
            return 0;
        default:
            return 3;
    }
}

// Stands in for the chart's width when the chart has no usable date range yet. The iPad Pro test
// has to come before the general iPad test, which would catch those devices too. A missing tab bar
// view gives 0, and then just the current period's bar is loaded.
double BaseMainBudgetViewController::histogramReferenceWidth() {
    auto environment = UIKitEnvironment::shared();
    const bool split = environment->showOnSplitScreen();
    if (UIViewControllerOrvane::isiPadPro()) {
        if (!split) {
            return 1306;
        }
        auto tabs = environment->mainTabbarControllerView();
        return tabs ? std::floor(tabs->bounds().size.width) : 0;
    }
    if (ui::Environment::current().isPad()) {
        return split ? 290 : 844;
    }
    return 290;
}

// Number of bars on either side of the current one, rounded up so that the edges are covered. A
// width of 290 with items of 40 gives 3.625, so 4 on each side and 9 bars in all. An item width of
// zero or less returns 0 instead of dividing by it.
int64_t BaseMainBudgetViewController::histogramHalfCount(double width, double widthItem) {
    if (widthItem <= 0) {
        return 0;
    }
    return static_cast<int64_t>(std::ceil(static_cast<float>(width / widthItem * 0.5)));
}

// Lists the indexes from the middle outwards, right before left: 5 gives 2, 3, 1, 4, 0 and 4 gives
// 2, 3, 1, 0. The two bounds checks let the longer side finish alone, so the result has each index
// once.
std::vector<size_t> BaseMainBudgetViewController::middleOutOrder(size_t count) {
    std::vector<size_t> order;
    if (count == 0) {
        return order;
    }
    const auto middle = static_cast<int64_t>(count / 2);
    order.push_back(static_cast<size_t>(middle));
    for (int64_t k = 1; order.size() < count; ++k) {
        if (middle + k < static_cast<int64_t>(count)) {
            order.push_back(static_cast<size_t>(middle + k));
        }
        if (middle - k >= 0) {
            order.push_back(static_cast<size_t>(middle - k));
        }
    }
    return order;
}

// The categories whose sums make up a bar. An open parent gives its subcategories and an open
// category gives itself; the whole budget and the two headers give an empty list and are told
// apart by the sum type instead.
BaseMainBudgetViewController::CategoryList BaseMainBudgetViewController::histogramCategories(
    int64_t contentType) const {
    auto grid = collectionView();
    if (!grid) {
        return {};
    }
    if (contentType == kContentParent) {
        auto parent = grid->parentContainerBudget ? grid->parentContainerBudget->category() : nullptr;
        if (!parent) {
            return {};
        }
        // A parent without subcategories stands for itself, as an empty list would leave its bars
        // with no category to sum.
        if (parent->hasSubcategoriesStrong()) {
            return parent->categoryArrayForBudget();
        }
        return {parent};
    }
    if (contentType == kContentCategory) {
        auto category = grid->containerBudget ? grid->containerBudget->category() : nullptr;
        return category ? CategoryList{category} : CategoryList{};
    }
    return {};
}

// The open record whose currency the bars use. Null for the whole budget and the headers, which
// makes fillCurrency fall back to the profile's currency.
BaseMainBudgetViewController::Record BaseMainBudgetViewController::histogramRolloverBudget(
    int64_t contentType) const {
    auto grid = collectionView();
    if (!grid) {
        return nullptr;
    }
    if (contentType == kContentCategory) {
        return grid->containerBudget;
    }
    if (contentType == kContentParent) {
        return grid->parentContainerBudget;
    }
    return nullptr;
}

// The category's currency comes before the record's, and the profile's default is the last resort.
// The result can still be null if the profile has none.
std::shared_ptr<Currency> BaseMainBudgetViewController::fillCurrency(const Record& rollover) {
    if (rollover) {
        auto category = rollover->category();
        if (category && category->currency()) {
            return category->currency();
        }
        if (rollover->currency()) {
            return rollover->currency();
        }
    }
    return profileDefaultCurrency();
}

// MARK: - one bar

BaseMainBudgetViewController::HistogramFigures
BaseMainBudgetViewController::computeHistogramFigures(PlanItemLogic& logic, fnd::Date from,
                                                      fnd::Date to,
                                                      const CategoryList& categories,
                                                      int64_t contentType,
                                                      const std::shared_ptr<Currency>& currency,
                                                      int32_t loadType) {
    // Runs on the histogram queue as well as on the caller's thread, so it works from its
    // arguments alone and reads no member of the screen.
    HistogramFigures figures;
    figures.currency = currency;
    const int32_t sumType = sumContentType(contentType);
    // Outside the run from kContentExpenseHeader to kContentCategory the bar shows the budget as a
    // whole and needs both sides. With an income plan of 1000 and an expense plan of 800, planSum
    // is 200. The test relies on the order of the constants, so a new content type has to be
    // placed with care.
    if (contentType < kContentExpenseHeader || contentType > kContentCategory) {
        figures.sides = true;
        figures.planOutcomeSum = logic.planSumForCategoryArray(categories, from, to, currency, 2);
        figures.planIncomeSum = logic.planSumForCategoryArray(categories, from, to, currency, 1);
        figures.planSum = figures.planIncomeSum - figures.planOutcomeSum;
    } else {
        figures.planSum = logic.planSumForCategoryArray(categories, from, to, currency, sumType);
    }
    // In a plan-only run hasFact stays false, which tells applyHistogramFigures to keep the fact
    // the bar already has.
    if (loadType == kFillAll) {
        figures.hasFact = true;
        figures.factSum = logic.factSumForCategoryArray(categories, from, to, currency, sumType);
    }
    // One income category is enough to mark the bar as income; for an empty list the answer is
    // false.
    figures.isIncome = std::any_of(categories.begin(), categories.end(),
                                   [](const auto& category) { return category && category->isIncome(); });
    return figures;
}

void BaseMainBudgetViewController::applyHistogramFigures(BudgetReportItem& bar,
                                                         const HistogramFigures& figures,
                                                         int32_t loadType) {
    // A plan-only refresh never marks a bar filled whose fact was never computed: the next
    // visible fill computes both.
    if (loadType == kFillPlanOnly && !bar.isFillData()) {
        return;
    }
    // Bars of the whole budget receive the two plan sides separately; the others get a single
    // plan.
    if (figures.sides) {
        bar.setPlanOutcomeSum(figures.planOutcomeSum);
        bar.setPlanIncomeSum(figures.planIncomeSum);
    } else {
        bar.setPlanSum(figures.planSum);
    }
    if (figures.hasFact) {
        bar.setFactIncomeSum(figures.factSum);
        bar.setFactSum(figures.factSum);
    }
    bar.setIsIncome(figures.isIncome);
    // From here on the bar counts as computed: later visible loads skip it, and plan-only
    // refreshes may update it.
    bar.setIsFillData(true);
    bar.setCurrency(figures.currency);
}

// The immediate variant: it calculates on the calling thread and the bar is filled on return, with
// no generation check. Without a bar or a PlanItemLogic nothing changes.
void BaseMainBudgetViewController::fillBudgetReportItem(const BudgetReportItemPtr& bar,
                                                        const CategoryList& categories,
                                                        int64_t contentType,
                                                        const Record& rolloverBudgetItem,
                                                        int32_t loadType) {
    auto logic = planItemLogic();
    if (!bar || !logic) {
        return;
    }
    applyHistogramFigures(*bar,
                          computeHistogramFigures(*logic, bar->date(), bar->endDate(), categories,
                                                  contentType, fillCurrency(rolloverBudgetItem),
                                                  loadType),
                          loadType);
}

// Two measures are needed. Cancelling stops operations that are waiting or still running, while
// the new generation number discards results that finished operations have already posted to the
// main queue.
void BaseMainBudgetViewController::cancelHistogramFills() {
    ++histogramGeneration_;
    loadHistogramQueue().cancelAllOperations();
}

// Computes one bar in the background. The operation works with copies of the dates, categories and
// currency, and the bar is written on the main queue, so the background thread does not touch an
// object the chart may be drawing.
void BaseMainBudgetViewController::queueHistogramFill(const BudgetReportItemPtr& bar,
                                                      const CategoryList& categories,
                                                      int64_t contentType,
                                                      const Record& rolloverBudgetItem,
                                                      int32_t loadType) {
    auto logic = planItemLogic();
    if (!bar || !logic) {
        return;
    }
    // Everything the fill reads is taken here, on the main thread.
    const fnd::Date from = bar->date();
    const fnd::Date to = bar->endDate();
    auto currency = fillCurrency(rolloverBudgetItem);
    const uint64_t generation = histogramGeneration_;
    // Weak references let the screen and its logic go away while fills are still waiting; a fill
    // that finds them gone ends without effect.
    std::weak_ptr<BaseMainBudgetViewController> weak = self<BaseMainBudgetViewController>();
    std::weak_ptr<PlanItemLogic> weakLogic = logic;
    // The operation is created empty and gets its block afterwards, because the block needs a
    // reference to its own operation to ask whether it was cancelled. That reference is weak,
    // since a strong one would form a cycle.
    auto operation = fnd::BlockOperation::make({});
    std::weak_ptr<fnd::BlockOperation> weakOperation = operation;
    operation->addExecutionBlock([weak, weakLogic, weakOperation, bar, from, to, categories,
                                  contentType, currency, loadType, generation] {
        auto store = weakLogic.lock();
        if (!store) {
            return;
        }
        HistogramFigures figures;
        try {
            figures = computeHistogramFigures(*store, from, to, categories, contentType, currency,
                                              loadType);
        } catch (const std::exception& error) {
            // The failure ends with this operation. A bar that had no figures stays unfilled, so
            // the next visible load can try it again.
            OV_LOG_DEBUG(std::string("histogram fill: ") + error.what());
            return;
        }
        // The calculation itself is not interrupted; a cancellation that came in meanwhile is
        // noticed here, before anything is posted.
        auto running = weakOperation.lock();
        if (!running || running->isCancelled()) {
            return;
        }
        fnd::DispatchQueue::main().async([weak, bar, figures, contentType, loadType, generation] {
            auto screen = weak.lock();
            // The number was taken when the fill was queued. If it was 7 and a swipe has since
            // raised it to 8, the result is thrown away.
            if (!screen || generation != screen->histogramGeneration_) {
                return;
            }
            applyHistogramFigures(*bar, figures, loadType);
            // The bar gets its figures even if the user has moved on to another content type, as
            // it still sits in that type's cache. Redrawing is limited to the type on display.
            if (screen->budgetContentType_ == contentType && screen->histogramChart_) {
                screen->histogramChart_->reloadBudgetItem(bar);
            }
        });
    });
    loadHistogramQueue().addOperation(operation);
}

// MARK: - arrays and caches

void BaseMainBudgetViewController::setHistogramChart(std::shared_ptr<BudgetHistogramChart> chart) {
    histogramChart_ = std::move(chart);
}

// Null means that nothing is cached and makes loadHistogramArray build the bars, whereas an empty
// array counts as a cached result. The arrays live in different places, and a grid or container
// that does not exist reads as null.
HistogramBars BaseMainBudgetViewController::cashedArray(int64_t contentType) const {
    auto grid = collectionView();
    switch (contentType) {
        case kContentNone:
            return grid ? grid->chartArray() : nullptr;
        case kContentExpenseHeader:
            return headerExpenseChartArray_;
        case kContentIncomeHeader:
            return headerIncomeChartArray_;
        case kContentParent: {
            auto parent = parentCategoryContainer();
            return parent ? parent->chartArray() : nullptr;
        }
        case kContentCategory: {
            auto category = categoryContainer();
            return category ? category->chartArray() : nullptr;
        }
        default:
            return nullptr;
    }
}

// Writes to the same places cashedArray reads from. When the grid or container that would hold the
// array is missing, the array is dropped without notice, so a caller cannot count on reading it
// back.
void BaseMainBudgetViewController::setCashedArray(int64_t contentType, HistogramBars items) {
    switch (contentType) {
        case kContentNone:
            if (auto grid = collectionView()) {
                grid->chartArray() = std::move(items);
            }
            break;
        case kContentExpenseHeader:
            headerExpenseChartArray_ = std::move(items);
            break;
        case kContentIncomeHeader:
            headerIncomeChartArray_ = std::move(items);
            break;
        case kContentParent:
            if (auto parent = parentCategoryContainer()) {
                parent->setChartArray(std::move(items));
            }
            break;
        case kContentCategory:
            if (auto category = categoryContainer()) {
                category->setChartArray(std::move(items));
            }
            break;
        default:
            break;
    }
}

// Replaces a missing cache by an empty array so that callers can iterate without a null check.
HistogramBars BaseMainBudgetViewController::currentCashedArray() const {
    auto cache = cashedArray(budgetContentType_);
    return cache ? cache : std::make_shared<const std::vector<BudgetReportItemPtr>>();
}

// Without a chart nothing is stored, so an existing cache is not overwritten with nothing.
void BaseMainBudgetViewController::cashHistogramArray() {
    if (budgetContentType_ < kContentNone || budgetContentType_ > kContentCategory ||
        !histogramChart_) {
        return;
    }
    setCashedArray(budgetContentType_, histogramChart_->itemsArray());
}

void BaseMainBudgetViewController::clearHistogramArray() {
    clearCashedHistogramArray();
}

void BaseMainBudgetViewController::clearCashedHistogramArray() {
    // Counts through the content types as integers, so they have to be consecutive from
    // kContentNone to kContentCategory. Queued fills are not cancelled by this; that is the job of
    // cancelHistogramFills.
    for (int64_t type = kContentNone; type <= kContentCategory; ++type) {
        setCashedArray(type, nullptr);
    }
}

// Shows the bars for the current content type, from the cache if there is one. Otherwise it
// settles the first and last period, creates the bars, caches them and shows them while their
// figures are still being computed.
void BaseMainBudgetViewController::loadHistogramArray() {
    const int64_t type = budgetContentType_;
    if (type >= kContentNone && type <= kContentCategory) {
        // A cached array is shown as it is, without new sums. After changes that are not patched
        // into the bars, the cache must be cleared first.
        if (auto cache = cashedArray(type)) {
            setHistogramItems(cache, true);
            return;
        }
    }
    if (!period_ || !period_->startDate()) {
        return;
    }
    fnd::Date from;
    fnd::Date to;
    std::optional<fnd::Date> first;
    std::optional<fnd::Date> last;
    if (histogramChart_) {
        first = histogramChart_->firstShowChartDate(false);
        last = histogramChart_->lastShowChartDate(false);
    }
    // The dates the chart shows are reused so that a change of content type keeps the visible
    // range. Missing or equal dates do not describe a range, and then the range is laid out around
    // the current period.
    if (first && last && seconds(*first) != seconds(*last)) {
        from = *first;
        to = *last;
    } else {
        // Before a chart exists, the default item width of the chart class is used for the
        // estimate.
        const double widthItem =
            histogramChart_ ? histogramChart_->widthItem() : UIChartGraphAndLineView::widthItem();
        const int64_t half = histogramHalfCount(histogramReferenceWidth(), widthItem);
        const fnd::Date start = *period_->startDate();
        const uint64_t unit = period_->calendarUnit();
        const int64_t length = period_->calendarLength();
        // The count of bars is multiplied by the period's length. For a monthly period starting 1
        // May and a half count of 4 the range runs from 1 January to 1 September, nine bars; with
        // a length of 3 months it reaches 12 months either way.
        from = OVDateBounds::dateByAddingCalendarUnit(start, unit, -half * length);
        to = OVDateBounds::dateByAddingCalendarUnit(start, unit, half * length);
    }
    if (type < kContentNone || type > kContentCategory) {
        return;
    }
    auto items = loadHistogramArrays(histogramCategories(type), type, from, to);
    // The cache and the chart receive the same array, so figures that arrive later need to be
    // written once.
    setCashedArray(type, items);
    if (budgetContentType_ == type) {
        setHistogramItems(items, true);
    }
}

HistogramBars BaseMainBudgetViewController::loadHistogramArrays(const CategoryList& categories,
                                                                int64_t contentType,
                                                                fnd::Date from, fnd::Date to) {
    auto bars = std::make_shared<std::vector<BudgetReportItemPtr>>();
    // Without a period the result is an empty array, not null.
    if (!period_) {
        return bars;
    }
    const Record opened = histogramRolloverBudget(contentType);
    auto openedCategory = opened ? opened->category() : nullptr;
    // A period without a calendar step (a custom range) has only its own bar.
    const bool steps = period_->calendarUnit() != 0 && period_->calendarLength() > 0;
    // The end date is included. The loop has no step of its own in its header because a period
    // without a calendar step leaves after one bar.
    for (fnd::Date date = from; seconds(date) <= seconds(to);) {
        auto bar = makeBar(date, *period_);
        // With no calendar step, the end date makeBar derived has no meaning, so the period's own
        // end replaces it.
        if (!steps) {
            if (auto end = period_->endDate()) {
                bar->setEndDate(*end);
            }
        }
        // Set before the figures arrive, so that the bar is already known as income or expense
        // while it waits.
        if (contentType == kContentCategory && openedCategory) {
            bar->setIsIncome(openedCategory->isIncome());
        }
        bars->push_back(bar);
        // Adding a step of zero would leave the date where it is and the loop would not end.
        if (!steps) {
            break;
        }
        date = OVDateBounds::dateByAddingCalendarUnit(date, period_->calendarUnit(),
                                                      period_->calendarLength());
    }
    // Fills are queued from the centre outwards. In a range laid out around the current period,
    // that period's bar is thus first in line.
    for (size_t index : middleOutOrder(bars->size())) {
        queueHistogramFill((*bars)[index], categories, contentType, opened, kFillAll);
    }
    return bars;
}

// Sets up the chart for the current content type, notes on the grid whether there is anything to
// show, and hands over the bars. Type, period and currency go to the chart before the array, so
// they are in place when it takes the bars.
void BaseMainBudgetViewController::setHistogramItems(const HistogramBars& items, bool animated) {
    const int64_t type = budgetContentType_;
    auto grid = collectionView();
    auto chart = histogramChart_;
    if (chart) {
        chart->setContentType(sumContentType(type));
        chart->setBudgetPeriod(period_);
        std::shared_ptr<Currency> currency;
        std::shared_ptr<Categories> opened;
        if (grid && type == kContentParent && grid->parentContainerBudget) {
            opened = grid->parentContainerBudget->category();
        } else if (grid && type == kContentCategory && grid->containerBudget) {
            opened = grid->containerBudget->category();
        }
        if (opened) {
            currency = opened->currency();
        }
        chart->setCurrency(currency ? currency : profileDefaultCurrency());
        // Rollover applies to a single open category; for the other content types it is switched
        // off, also when an earlier one had it on.
        chart->setRolloverOn(type == kContentCategory && opened && opened->rolloverWithSubItem());
        // This compares the array pointers, not the contents. An array the chart already holds is
        // not set a second time, and the grid's emptyChart flag then keeps its value too.
        if (chart->itemsArray() == items) {
            chart->setHidden(false);
            return;
        }
    }
    bool empty = true;
    if (items) {
        for (const auto& bar : *items) {
            // One bar with a plan or a fact other than zero, judged as Money, is enough. A null
            // array, one without bars and one of zero sums all count as empty.
            if (bar && (!Money(bar->planSum()).isZero() || !Money(bar->factSum()).isZero())) {
                empty = false;
                break;
            }
        }
    }
    if (grid) {
        // Recorded even when there is no chart, since the grid has its own use for the flag.
        grid->emptyChart = empty;
    }
    if (!chart) {
        return;
    }
    // A null array is turned into an empty one, so the chart is cleared and does not receive null.
    chart->setItemsArray(items ? items : std::make_shared<const std::vector<BudgetReportItemPtr>>(),
                         animated);
    // The chart is laid out for its final size when it takes the first array, so the phone
    // needs no second, unanimated layout: replayed here, clearing the chart would scroll it
    // back to its middle and hide its labels for the end-of-scroll delay.
    firstLoadHistogram_ = true;
    chart->setHidden(false);
}

// Empties the chart, shows the activity indicator and blocks editing until a full reload has
// brought new data. needReloadData_ has to be set before loadArrays so that the load finds it.
void BaseMainBudgetViewController::updateVisibleHistogramItems() {
    if (histogramChart_) {
        histogramChart_->setItemsArray(std::make_shared<const std::vector<BudgetReportItemPtr>>(),
                                       true);
    }
    if (view()) {
        UIViewActivity::showActivityIndicator(*view());
    }
    enableEditButton(false);
    if (histogramChart_) {
        histogramChart_->clearChart();
    }
    needReloadData_ = kReloadFull;
    loadArrays(true);
}

// MARK: - scrolling

void BaseMainBudgetViewController::swipeHistogramLeft(int64_t count) {
    // Appends count later periods at the right end. Running fills are cancelled before the checks
    // below, so even a swipe that adds nothing drops them; bars left unfilled are taken up again
    // by stopSwipeHistogram.
    isSwipeHistogram_ = true;
    cancelHistogramFills();
    auto chart = histogramChart_;
    auto items = chart ? chart->itemsArray() : nullptr;
    if (!items || items->empty() || !period_ || count <= 0) {
        return;
    }
    // How many of the present bars remain in view. With 7 visible and a swipe of 2, the last 5 are
    // kept and 2 new ones join them, which makes 7 again. A swipe as wide as the view or wider
    // leaves just the new bars.
    const int64_t keep = chart->numberOfVisibleItems() - count;
    std::vector<BudgetReportItemPtr> lastShow;
    if (keep > 0) {
        const auto size = static_cast<int64_t>(items->size());
        const int64_t begin = size <= keep ? 0 : size - keep;
        lastShow.assign(items->begin() + begin, items->end());
    }
    std::vector<BudgetReportItemPtr> added;
    BudgetReportItemPtr previous = items->back();
    for (int64_t i = 0; i < count; ++i) {
        // Stepping from the bar before, not from the period's start, continues the array without
        // gaps. This is why an empty array was turned away above.
        auto bar = makeBar(OVDateBounds::dateByAddingCalendarUnit(
                               previous->date(), period_->calendarUnit(), period_->calendarLength()),
                           *period_);
        added.push_back(bar);
        lastShow.push_back(bar);
        previous = bar;
    }
    // Kept for loadVisibleHistogramItemIfNeed, which fills these bars even if the chart does not
    // yet list them as visible.
    lastShowArray_ = std::move(lastShow);
    chart->insertItemsRight(std::move(added));
    setHistogramItems(chart->itemsArray(), true);
    // Stored after the insertion, so the cache covers the added periods and returning to this
    // content type keeps them.
    cashHistogramArray();
}

void BaseMainBudgetViewController::swipeHistogramRight(int64_t count) {
    // The mirror image of the left swipe: earlier periods are added in front, and the bars kept in
    // view come from the start of the array.
    isSwipeHistogram_ = true;
    cancelHistogramFills();
    auto chart = histogramChart_;
    auto items = chart ? chart->itemsArray() : nullptr;
    if (!items || items->empty() || !period_ || count <= 0) {
        return;
    }
    const int64_t keep = chart->numberOfVisibleItems() - count;
    std::vector<BudgetReportItemPtr> lastShow;
    if (keep > 0) {
        const auto take = std::min<int64_t>(keep, static_cast<int64_t>(items->size()));
        lastShow.assign(items->begin(), items->begin() + take);
    }
    std::vector<BudgetReportItemPtr> added;
    BudgetReportItemPtr following = items->front();
    for (int64_t i = 0; i < count; ++i) {
        auto bar = makeBar(OVDateBounds::dateByAddingCalendarUnit(following->date(),
                                                                  period_->calendarUnit(),
                                                                  -period_->calendarLength()),
                           *period_);
        // Each new bar is older than the last, so inserting at the front keeps the dates
        // ascending. From a first bar of 1 March and a count of 2, February and then January are
        // made, and added ends up as January, February.
        added.insert(added.begin(), bar);
        // The order in this list does not matter, because it is sorted by date before use.
        lastShow.push_back(bar);
        following = bar;
    }
    lastShowArray_ = std::move(lastShow);
    chart->insertItemsLeft(std::move(added));
    setHistogramItems(chart->itemsArray(), false);
    cashHistogramArray();
}

// The flag is cleared first, since the blocks posted by the load draw just when the chart no
// longer waits for scrolling to stop.
void BaseMainBudgetViewController::stopSwipeHistogram() {
    if (histogramChart_) {
        histogramChart_->setNeedDrawAfterStopScrolling(false);
    }
    loadVisibleHistogramItemIfNeed(false);
}

// Computes the visible bars that still lack figures, as one operation. With redrawEach the chart
// is redrawn for bars that were already filled too; without it they cause at most one redraw at
// the end.
void BaseMainBudgetViewController::loadVisibleHistogramItemIfNeed(bool redrawEach) {
    std::weak_ptr<BaseMainBudgetViewController> weak = self<BaseMainBudgetViewController>();
    // Deferred to a later turn of the main queue, so the content type, the visible bars and the
    // generation are those valid then, not at the time of the call.
    dispatchAsyncOnMainQueue([weak, redrawEach] {
        auto screen = weak.lock();
        auto chart = screen ? screen->histogramChart_ : nullptr;
        auto logic = screen ? screen->planItemLogic() : nullptr;
        if (!chart || !logic) {
            return;
        }
        const int64_t type = screen->budgetContentType_;
        if (type < kContentNone || type > kContentCategory) {
            return;
        }
        std::vector<BudgetReportItemPtr> list = chart->visibleArray();
        for (const auto& bar : screen->lastShowArray_) {
            // Bars from the last swipe may also be in the visible list; skipping those keeps them
            // from being computed twice.
            if (!containsBar(list, bar)) {
                list.push_back(bar);
            }
        }
        // The list order is the order of calculation, so the scroll direction decides whether the
        // earliest or the latest bars get their figures first.
        const bool ascending = chart->scrollDirection() == 2;
        std::stable_sort(list.begin(), list.end(), [ascending](const auto& a, const auto& b) {
            return ascending ? seconds(a->date()) < seconds(b->date())
                             : seconds(a->date()) > seconds(b->date());
        });
        // What the operation needs, read here: which bars lack figures, the list, the currency.
        struct Job {
            BudgetReportItemPtr bar;
            fnd::Date from;
            fnd::Date to;
            bool unfilled;
        };
        std::vector<Job> jobs;
        for (const auto& bar : list) {
            if (bar) {
                // Dates and fill state are copied here on the main queue, which spares the
                // operation from reading the bars while they may be changing. Empty entries are
                // left out.
                jobs.push_back({bar, bar->date(), bar->endDate(), !bar->isFillData()});
            }
        }
        const auto categories = screen->histogramCategories(type);
        const auto currency = fillCurrency(screen->histogramRolloverBudget(type));
        const uint64_t generation = screen->histogramGeneration_;
        std::weak_ptr<PlanItemLogic> weakLogic = logic;
        auto operation = fnd::BlockOperation::make({});
        std::weak_ptr<fnd::BlockOperation> weakOperation = operation;
        operation->addExecutionBlock([weak, weakLogic, weakOperation, jobs, categories, currency,
                                      type, redrawEach, generation] {
            auto store = weakLogic.lock();
            auto running = weakOperation.lock();
            if (!store || !running) {
                return;
            }
            bool filledAny = false;
            for (const auto& job : jobs) {
                // One operation handles many bars, so cancellation is checked before and after
                // each calculation. After a swipe the rest of the list is given up and at most the
                // current sum is finished in vain.
                if (running->isCancelled()) {
                    return;
                }
                // Stays empty for a bar that already has figures; the posted block then redraws
                // without writing to the bar.
                std::optional<HistogramFigures> figures;
                if (job.unfilled) {
                    figures = computeHistogramFigures(*store, job.from, job.to, categories, type,
                                                      currency, kFillAll);
                    filledAny = true;
                }
                if (running->isCancelled()) {
                    return;
                }
                if (job.unfilled || redrawEach) {
                    // Results are posted bar by bar, so the chart fills up gradually and does not
                    // wait for the whole list.
                    fnd::DispatchQueue::main().async([weak, job, figures, generation] {
                        auto screen = weak.lock();
                        if (!screen || generation != screen->histogramGeneration_) {
                            return;
                        }
                        if (figures) {
                            applyHistogramFigures(*job.bar, *figures, kFillAll);
                        }
                        auto chart = screen->histogramChart_;
                        // While the chart waits for scrolling to stop, the figures are still
                        // stored, but drawing is left out.
                        if (chart && !chart->needDrawAfterStopScrolling()) {
                            chart->calcBorderAndDrawIfPossible(true);
                        }
                    });
                }
            }
            // No bar needed figures and none was redrawn, so nothing has been posted so far. This
            // one redraw makes sure that the chart is up to date after the scroll.
            if (!redrawEach && !filledAny) {
                fnd::DispatchQueue::main().async([weak, generation] {
                    auto screen = weak.lock();
                    if (!screen || generation != screen->histogramGeneration_) {
                        return;
                    }
                    auto chart = screen->histogramChart_;
                    if (chart && !chart->needDrawAfterStopScrolling()) {
                        chart->calcBorderAndDrawIfPossible(true);
                    }
                });
            }
        });
        screen->loadHistogramQueue().addOperation(operation);
    });
}

// Brings the other content types' caches up to the periods the current one has gained by swiping.
// Types without a cache are skipped; they get their bars when they are first loaded.
void BaseMainBudgetViewController::fillCashArrayAfterSwipe() {
    const int64_t current = budgetContentType_;
    auto source = cashedArray(current);
    if (!source) {
        return;
    }
    for (int64_t type : {kContentNone, kContentParent, kContentCategory, kContentIncomeHeader,
                         kContentExpenseHeader}) {
        auto cache = cashedArray(type);
        if (!cache || cache == source) {
            continue;
        }
        auto merged = newChartArray(source, cache, histogramCategories(type),
                                    histogramRolloverBudget(type), type);
        // Merging adds bars and removes none, so an equal size means nothing was missing and the
        // old array can stay.
        if (merged->size() != cache->size()) {
            setCashedArray(type, merged);
        }
    }
}

// Returns a copy of the cache with the periods it lacks, taken from the grown array. Existing bars
// are shared with the cache and keep their figures; added ones start unfilled and are queued right
// away. Neither input array is changed.
HistogramBars BaseMainBudgetViewController::newChartArray(const HistogramBars& grown,
                                                          const HistogramBars& cache,
                                                          const CategoryList& categories,
                                                          const Record& rolloverBudgetItem,
                                                          int64_t contentType) {
    auto result = std::make_shared<std::vector<BudgetReportItemPtr>>(
        cache ? *cache : std::vector<BudgetReportItemPtr>());
    if (!grown || !period_) {
        return result;
    }
    for (size_t i = 0; i < grown->size(); ++i) {
        const auto& model = (*grown)[i];
        // Periods are matched by start date in whole seconds, because bars of different content
        // types are separate objects.
        const bool present = std::any_of(result->begin(), result->end(), [&](const auto& bar) {
            return bar && seconds(bar->date()) == seconds(model->date());
        });
        if (present) {
            continue;
        }
        auto bar = BudgetReportItem::create();
        bar->setDate(model->date());
        bar->setEndDate(model->endDate());
        bar->setIsFillData(false);
        // Past the end the bar goes last, and the scan goes on from there.
        if (i > result->size()) {
            i = result->size();
        }
        result->insert(result->begin() + static_cast<std::ptrdiff_t>(i), bar);
        queueHistogramFill(bar, categories, contentType, rolloverBudgetItem, kFillAll);
    }
    return result;
}

// MARK: - the patch after a saved transaction

void BaseMainBudgetViewController::changeHistogramArrayAfterSaveTransaction(
    const std::shared_ptr<Transaction>& transaction, const std::shared_ptr<Transaction>& old) {
    // Brings the grid's records, the header, the containers and the cached bars in line with a
    // saved transaction, without a full reload. Either version may be missing; an unregistered one
    // is treated as missing and adds or removes nothing.
    std::shared_ptr<Transaction> saved = transaction;
    std::shared_ptr<Transaction> before = old;
    if (!saved || !saved->isRegistered()) {
        OV_LOG_DEBUG("transaction is not registered");
        saved = nullptr;
    }
    if (!before || !before->isRegistered()) {
        OV_LOG_DEBUG("oldTransaction is not registered");
        before = nullptr;
    }
    auto grid = collectionView();
    std::shared_ptr<Transaction> savedInPeriod;
    std::shared_ptr<Transaction> beforeInPeriod;
    if (period_ && period_->startDate()) {
        const fnd::Date start = *period_->startDate();
        const auto end = period_->endDate();
        auto inPeriod = [&](const std::shared_ptr<Transaction>& t) {
            // A transaction without a date, or a period without an end, counts as outside. This
            // filter is for the grid, which shows one period; the histogram further down gets the
            // unfiltered versions, as its bars cover other periods too.
            return t && t->date() && end && between(*t->date(), start, *end);
        };
        savedInPeriod = inPeriod(saved) ? saved : nullptr;
        beforeInPeriod = inPeriod(before) ? before : nullptr;
    }
    if (grid && (savedInPeriod || beforeInPeriod)) {
        grid->changeArrayAfterSaveTransaction(savedInPeriod, beforeInPeriod);
        bool updateHeader = false;
        // If the category was opened from a header, the parent's grid is not involved and the
        // header needs new sums. Otherwise the parent's grid is patched as well, and the header
        // follows if the parent had been opened from it.
        if (previousCategoryBudgetContentType_ == kContentExpenseHeader ||
            previousCategoryBudgetContentType_ == kContentIncomeHeader) {
            updateHeader = true;
        } else {
            if (auto parentGrid = parentCategoryCollectionView()) {
                parentGrid->changeArrayAfterSaveTransaction(savedInPeriod, beforeInPeriod);
            }
            updateHeader = previousParentCategoryBudgetContentType_ == kContentExpenseHeader ||
                           previousParentCategoryBudgetContentType_ == kContentIncomeHeader;
        }
        double planIncome = 0;
        double factIncome = 0;
        double planExpense = 0;
        double factExpense = 0;
        // The totals are summed again from the records after the patch above, so they cannot drift
        // from what the tiles show. Amounts are in the default currency, which makes records in
        // different currencies addable.
        const auto& sections = grid->dataArray();
        for (size_t i = 0; i < sections.size(); ++i) {
            for (const auto& item : sections[i]) {
                // Items that are not records, such as the add tile, carry no sums and are passed
                // over.
                const auto* record = std::get_if<std::shared_ptr<BudgetInfo>>(&item);
                if (!record || !*record) {
                    continue;
                }
                if (static_cast<int64_t>(i) == grid->indexSectionIncome) {
                    planIncome += (*record)->planRolloverDefaultCurrencySum();
                    factIncome += (*record)->factDefaultCurrencySum();
                } else if (static_cast<int64_t>(i) == grid->indexSectionExpense) {
                    planExpense += (*record)->planRolloverDefaultCurrencySum();
                    factExpense += (*record)->factDefaultCurrencySum();
                }
            }
        }
        grid->factExpenseSum = factExpense;
        grid->factIncomeSum = factIncome;
        grid->planExpenseSum = planExpense;
        grid->planIncomeSum = planIncome;
        if (updateHeader && grid->headerBudget) {
            auto header = grid->headerBudget;
            auto category = header->category();
            // A header without a category or with another flow is treated as the expense header.
            const bool income = category && category->flowType() == Categories::kIncome;
            header->setPlanSum(income ? grid->planIncomeSum : grid->planExpenseSum);
            header->setFactSum(income ? grid->factIncomeSum : grid->factExpenseSum);
            if (auto container = headerCategoryContainer()) {
                container->setBudgetInfo(header);
                container->updateUI();
            }
        }
    }
    // The open containers are refreshed even when neither version of the transaction lies in the
    // current period.
    if (auto container = categoryContainer()) {
        container->updateUI();
    }
    if (auto container = parentCategoryContainer()) {
        container->updateUI();
    }
    for (int64_t type : {kContentNone, kContentParent, kContentCategory, kContentIncomeHeader,
                         kContentExpenseHeader}) {
        // The patch adds to the sums the bars already hold, so it must run once per save; a second
        // run would count the transaction twice.
        if (auto cache = cashedArray(type)) {
            recalcHistogramArray(cache, type, saved, before);
        }
    }
    // The plans of the cached periods are refreshed after whatever load is queued; the caches,
    // lists and budgets they need are read on the main queue when the turn comes.
    std::weak_ptr<BaseMainBudgetViewController> weak = self<BaseMainBudgetViewController>();
    auto operation = fnd::BlockOperation::make({});
    std::weak_ptr<fnd::BlockOperation> weakOperation = operation;
    operation->addExecutionBlock([weak, weakOperation] {
        auto running = weakOperation.lock();
        if (!running || running->isCancelled()) {
            return;
        }
        fnd::DispatchQueue::main().async([weak] {
            if (auto screen = weak.lock()) {
                screen->loadOnlyPlanCashedHistogramArrays();
            }
        });
    });
    loadDataQueue().addOperation(operation);
}

// Adds the new amount to the bar that holds the new date and takes the old amount from the bar
// that held the old one. An edit from 40 to 55 within one month changes that bar by 15; moved from
// March to April, March loses 40 and April gains 55.
void BaseMainBudgetViewController::recalcHistogramArray(
    const HistogramBars& items, int64_t contentType, const std::shared_ptr<Transaction>& saved,
    const std::shared_ptr<Transaction>& before) {
    if (!items) {
        return;
    }
    auto grid = collectionView();
    auto amountOf = [&](const std::shared_ptr<Transaction>& t) -> double {
        if (!t) {
            return 0;
        }
        if (contentType == kContentParent) {
            auto parent = grid && grid->parentContainerBudget
                              ? grid->parentContainerBudget->category()
                              : nullptr;
            double sum = 0;
            // A transaction can be split over several categories, so for an open parent the shares
            // of its subcategories are added up.
            if (parent) {
                for (const auto& category : parent->categoryArrayForBudget()) {
                    if (category) {
                        sum += t->defaultCurrencySumForCategoryPrimaryKey(category->primaryKey());
                    }
                }
            }
            return sum;
        }
        if (contentType == kContentCategory) {
            auto category =
                grid && grid->containerBudget ? grid->containerBudget->category() : nullptr;
            if (!category) {
                return 0;
            }
            if (!category->hidden()) {
                return t->defaultCurrencySumForCategoryPrimaryKey(category->primaryKey());
            }
            // The hidden (uncategorized) tile stands for the lines without a category; matching
            // its empty key by parent would take every top-level category's lines too.
            double sum = 0;
            for (const auto& line : t->splitArray()) {
                auto held = line ? line->category() : nullptr;
                if (line && (!held || held->primaryKey().empty())) {
                    sum += t->defaultCurrencySplitSum(line);
                }
            }
            return sum;
        }
        return t->defaultCurrencySum();
    };
    const double savedAmount = amountOf(saved);
    const double beforeAmount = amountOf(before);
    auto standard = profileDefaultCurrency();
    auto apply = [&](BudgetReportItem& bar, const Transaction& t, double amount, double sign) {
        double x = amount;
        const auto& currency = bar.currency();
        // Amounts arrive in the default currency and are converted to the bar's own. A bar without
        // a currency, or in the default one, takes the amount unchanged.
        if (currency && !currency->isDefault() && standard) {
            x = currency->convertSum(amount, *standard);
        }
        x *= sign;
        switch (contentType) {
            case kContentParent:
            case kContentCategory:
                bar.setFactSum(bar.factSum() + x);
                break;
            case kContentExpenseHeader:
                // A header's bar takes transactions of its own side. The test is made for each
                // version separately: if an expense was changed into income, the expense header
                // loses the old amount and does not receive the new one.
                if (!t.isIncome()) {
                    bar.setFactSum(bar.factSum() + x);
                }
                break;
            case kContentIncomeHeader:
                if (t.isIncome()) {
                    bar.setFactSum(bar.factSum() + x);
                }
                break;
            default:
                // The whole budget keeps income and expenses apart, so the amount goes to one of
                // the two sides.
                if (t.isIncome()) {
                    bar.setFactIncomeSum(bar.factIncomeSum() + x);
                } else {
                    bar.setFactOutcomeSum(bar.factOutcomeSum() + x);
                }
                break;
        }
    };
    for (const auto& bar : *items) {
        if (!bar) {
            continue;
        }
        bool changed = false;
        // Both versions are tested against each bar, since they may fall into the same period or
        // into different ones. The fill flag is not changed here, so a bar still waiting for its
        // figures gets them from a later fill.
        if (saved && saved->date() && between(*saved->date(), bar->date(), bar->endDate())) {
            apply(*bar, *saved, savedAmount, 1);
            changed = true;
        }
        if (before && before->date() && between(*before->date(), bar->date(), bar->endDate())) {
            apply(*bar, *before, beforeAmount, -1);
            changed = true;
        }
        if (changed && contentType == budgetContentType_ && histogramChart_) {
            histogramChart_->reloadBudgetItem(bar);
        }
    }
}

// Refreshes the plans in the caches that exist. The facts are left out because
// recalcHistogramArray has already adjusted them after the save.
void BaseMainBudgetViewController::loadOnlyPlanCashedHistogramArrays() {
    auto grid = collectionView();
    if (!grid) {
        return;
    }
    if (auto cache = grid->chartArray()) {
        reloadBudgetPlanFromArray(cache, {}, nullptr, kContentNone);
    }
    if (auto cache = cashedArray(kContentParent)) {
        auto parent =
            grid->parentContainerBudget ? grid->parentContainerBudget->category() : nullptr;
        reloadBudgetPlanFromArray(cache, parent ? parent->categoryArrayForBudget() : CategoryList{},
                                  grid->parentContainerBudget, kContentParent);
    }
    if (auto cache = cashedArray(kContentCategory)) {
        auto category = grid->containerBudget ? grid->containerBudget->category() : nullptr;
        // With no category open there is nothing to sum, so its cached bars keep their plans.
        if (category) {
            reloadBudgetPlanFromArray(cache, {category}, grid->containerBudget, kContentCategory);
        }
    }
    if (auto cache = headerIncomeChartArray_) {
        reloadBudgetPlanFromArray(cache, {}, nullptr, kContentIncomeHeader);
    }
    if (auto cache = headerExpenseChartArray_) {
        reloadBudgetPlanFromArray(cache, {}, nullptr, kContentExpenseHeader);
    }
}

// Queues one plan-only fill for each bar, in array order. Null entries are turned away by
// queueHistogramFill, and bars without computed facts are skipped when the result is applied, so
// they stay marked as unfilled.
void BaseMainBudgetViewController::reloadBudgetPlanFromArray(const HistogramBars& items,
                                                             const CategoryList& categories,
                                                             const Record& rolloverBudgetItem,
                                                             int64_t contentType) {
    if (!items) {
        return;
    }
    for (const auto& bar : *items) {
        queueHistogramFill(bar, categories, contentType, rolloverBudgetItem, kFillPlanOnly);
    }
}

}  // namespace orv
