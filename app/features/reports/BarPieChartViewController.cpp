/*
 * Shows one level of a report as a list of bars or as a ring with a legend, both fed by the same
 * rows. reloadData() starts the computation in reloadDataInBackgroundOperation(); its results come
 * back through deliverRows(), which stores rows, extremes and legend width together on the main
 * thread and redraws with reloadView(). The callbacks of the lists, the ring and the previews then
 * read the rows by index through itemAtIndex(). Ledger changes may wait for the screen to appear,
 * while a change of the decimals setting recomputes at once. Taps on a row or a slice end in
 * showDetailsForItem().
 */
#include "app/features/reports/BarPieChartViewController.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <unordered_map>

#include "app/core/foundation/objects/OVDispatch.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Currency.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/Money.h"
#include "app/core/model/RoundingMethods.h"
#include "app/kit/charts/XYPieChart.h"
#include "app/features/reports/ReportRowCells.h"
#include "app/features/reports/ReportViews.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/core/storage/BaseProvider.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/controllers/PopGestureSource.h"
#include "app/kit/uikit/controllers/UIViewActivity.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "app/kit/uikit/views/UIViewConstraints.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/graphics/Image.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Environment.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/ScreenEdgePanGestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TabBarController.h"

namespace orv {
namespace {

bool barPieOnPad() {
    return ui::Environment::current().isPad();
}

// The picture names the mode a tap leads to, not the one on screen: while the ring is shown the
// button carries the bar chart.
cg::ImagePtr switchPicture(bool pieShown) {
    return cg::Image::imageNamed(pieShown ? "barchart" : "piechart");
}

// Widths of legend value texts measured by one measurer in one font. Another measurer or font
// starts the table afresh; so does a table grown to kMaxTexts texts (amounts change with every
// edit, so it would otherwise only grow).
class LegendTextWidths {
public:
    static constexpr size_t kMaxTexts = 512;

    double width(const std::string& text, const fnd::Font& font) {
        const auto measurer = fnd::TextMeasurer::shared();
        // The measurer is fetched on each call, so a replaced one is noticed. The lock covers the
        // measuring too, so two threads cannot mix widths of different fonts in one table.
        std::lock_guard lock(mutex_);
        // A measurer that has been destroyed locks to null and so differs from the current one;
        // the first call takes the same way. The size is tested before the lookup: with 512 texts
        // stored, even a known text empties the table and is measured again.
        if (measurer_.lock() != measurer || !(font_ == font) || widths_.size() >= kMaxTexts) {
            widths_.clear();
            measurer_ = measurer;
            font_ = font;
        }
        const auto known = widths_.find(text);
        if (known != widths_.end()) {
            return known->second;
        }
        const double width = measurer->sizeOfString(text, font).width;
        widths_.emplace(text, width);
        return width;
    }

private:
    std::mutex mutex_;
    std::weak_ptr<const fnd::TextMeasurer> measurer_;
    fnd::Font font_;
    std::unordered_map<std::string, double> widths_;
};

}  // namespace

double BarPieChartViewController::legendValueTextWidth(const std::string& text) {
    // Made once on first use and never deleted, so a computation still running while the process
    // ends does not meet a destroyed table.
    static auto* widths = new LegendTextWidths;
    // With digits of equal width, amounts that differ just in their digits come out equally wide.
    return widths->width(
        text, UIFontOrvane::monospacedDigitFont(UIFontOrvane::pieChartLegendValueFont()));
}

BarPieChartViewController::~BarPieChartViewController() {
    // The ledger logic and the notification centre can outlive the screen and would keep its
    // registrations, so both are taken back here.
    stopObservingLedger();
    if (decimalsObserver_) {
        fnd::NotificationCenter::defaultCenter().removeObserver(decimalsObserver_);
    }
    // The member is tested directly, since loadQueue() would create a queue merely to cancel it.
    if (loadQueue_) {
        loadQueue_->cancelAllOperations();
    }
}

void BarPieChartViewController::stopObservingLedger() {
    // Can be called without a registration, twice, or after the logic has gone; in those cases
    // just the token is dropped.
    if (auto logic = transactionLogic_.lock(); logic && ledgerObserver_) {
        logic->removeTarget(ledgerObserver_);
    }
    ledgerObserver_.reset();
}

// Belongs before viewDidLoad(), which hands the data sources and delegates to these views. A null
// outlet is accepted by configurePieChart() and reloadView(), which skip it.
void BarPieChartViewController::setOutlets(const Outlets& outlets) {
    tableView_ = outlets.tableView;
    pieChartView_ = outlets.pieChartView;
    pieChartLegend_ = outlets.pieChartLegend;
    noDataView_ = outlets.noDataView;
    pieChartTotalPlaceholder_ = outlets.pieChartTotalPlaceholder;
    pieChartTotalValueLabel_ = outlets.pieChartTotalValueLabel;
    pieChartTotalTitleLabel_ = outlets.pieChartTotalTitleLabel;
    pieChartPlaceholder_ = outlets.pieChartPlaceholder;
    tableViewPlaceholder_ = outlets.tableViewPlaceholder;
    placeholderHeight_ = outlets.pieChartPlaceholderHeight;
}

bool BarPieChartViewController::alwaysDisplayDecimalFractionPart() const {
    return showFromBalanceTab_ ? AppWideSettings::alwaysDisplayDecimalFractionPartOnBalance()
                               : AppWideSettings::alwaysDisplayDecimalFractionPartOnReports();
}

size_t BarPieChartViewController::stackDepth() const {
    auto navigation = navigationController();
    return navigation ? navigation->viewControllers().size() : 0;
}

// viewDidDisappear() uses this to tell a popped screen from one that is merely covered.
bool BarPieChartViewController::isInNavigationStack() const {
    auto navigation = navigationController();
    if (!navigation) {
        return false;
    }
    const auto& stack = navigation->viewControllers();
    return std::any_of(stack.begin(), stack.end(),
                       [this](const auto& screen) { return screen.get() == this; });
}

// The first report is the bottom of the stack on the iPad and sits on one other screen on the
// phone. Without a navigation controller the depth is 0, so neither this nor the next test holds.
bool BarPieChartViewController::isFirstReportLevel() const {
    return stackDepth() == (barPieOnPad() ? 1u : 2u);
}

bool BarPieChartViewController::isBelowFirstReportLevel() const {
    return stackDepth() > (barPieOnPad() ? 1u : 2u);
}

// The null matters: a row or slice index may date from before the latest delivery, when there were
// more rows, and the callers then do nothing.
ReportItemPtr BarPieChartViewController::itemAtIndex(int64_t index) const {
    if (index < 0 || index >= static_cast<int64_t>(reportItems_.size())) {
        return nullptr;
    }
    return reportItems_[static_cast<size_t>(index)];
}

// Made on first use. One operation at a time keeps the computations of a screen from overlapping.
fnd::OperationQueue& BarPieChartViewController::loadQueue() {
    if (!loadQueue_) {
        loadQueue_ = fnd::OperationQueue::make(className());
        loadQueue_->setMaxConcurrentOperationCount(1);
    }
    return *loadQueue_;
}

// MARK: Set-up

void BarPieChartViewController::viewDidLoad() {
    ReportViewController::viewDidLoad();
    setNeedApplyTitleTextAttributesTheme(true);
    pieChartEmpty_ = false;
    if (auto navigation = navigationController()) {
        auto source = std::dynamic_pointer_cast<PopGestureSource>(navigation->delegate());
        auto bars = tableView();
        if (source && source->popRecognizer() && bars && bars->panGestureRecognizer()) {
            // The list's pan waits until the pop recognizer has failed, so a swipe back that
            // begins on the list closes the screen and does not scroll the rows.
            bars->panGestureRecognizer()->requireGestureRecognizerToFail(
                std::static_pointer_cast<ui::GestureRecognizer>(source->popRecognizer()));
        }
    }
    // The empty title leaves just the arrow on the screen pushed over this one.
    navigationItem()->setBackBarButtonItem(
        ui::BarButtonItem::itemWithTitle("", ui::BarButtonItemStyle::Plain));
    // The mode may have been chosen before the view was loaded, when there was no button to
    // update, so the picture is taken from the flag here.
    switchButton_ = ui::BarButtonItem::itemWithImage(switchPicture(showPieChart_),
                                                     ui::BarButtonItemStyle::Plain);
    switchButton_->setAccessibilityIdentifier("report.switch");
    switchButton_->setAction(
        connections().guarded([this](ui::BarButtonItem&) { switchChartType(); }));
    // A button already placed on the right keeps the first position and the switch joins it.
    if (auto existing = navigationItem()->rightBarButtonItem()) {
        navigationItem()->setRightBarButtonItems({existing, switchButton_});
    } else {
        navigationItem()->setRightBarButtonItem(switchButton_);
    }
    if (auto provider = ModelEnvironment::shared()->openProfileProvider()) {
        auto logic = provider->getLogic<TransactionLogic>();
        transactionLogic_ = logic;
        if (logic) {
            // An object made just to identify the registration: the logic gets it in addTarget()
            // and stopObservingLedger() gives the same one to removeTarget().
            ledgerObserver_ = std::make_shared<fnd::Object>();
            logic->addTarget(ledgerObserver_,
                             connections().guarded([this] { setNeedReloadData(); }));
        }
    }
    configurePieChart();
    configureTableViews();
    UIViewConstraints::updateRTLConstraintsIsNeed(*view());
    // A full reload, because the width of the legend's value column comes with the delivered rows;
    // redrawing the cells alone would fit the new texts into the old width.
    decimalsObserver_ = fnd::NotificationCenter::defaultCenter().addObserver(
        AppWideSettings::kDecimalSettingsDidChangedNotification, nullptr,
        &fnd::OperationQueue::mainQueue(),
        connections().guarded([this](const fnd::Notification&) { reloadData(); }));
}

// Runs from viewDidLoad() and again with each applyTheme() on a loaded view, so it must stay
// repeatable: it sets values and adds nothing.
void BarPieChartViewController::configurePieChart() {
    auto self = std::dynamic_pointer_cast<BarPieChartViewController>(
        std::const_pointer_cast<fnd::Object>(shared_from_this()));
    if (auto pie = pieChartView()) {
        pie->setDataSource(std::static_pointer_cast<XYPieChartDataSource>(self));
        pie->setDelegate(std::static_pointer_cast<XYPieChartDelegate>(self));
        pie->setShowPercentage(true);
        pie->setLabelColor(UIColorOrvane::sumTextColor());
        pie->setLabelFont(UIFontOrvane::pieChartLabelFont());
    }
    if (auto total = pieChartTotalPlaceholder()) {
        total->layer()->setBorderColor(UIColorOrvane::pieChartTotalBorderColor());
        total->layer()->setBorderWidth(4);
        total->setBackgroundColor(UIColorOrvane::pieChartTotalBackgroundColor());
        // Half the width makes a circle of a square view. It is worked out from the present
        // bounds, so a later change of size needs a new call.
        total->layer()->setCornerRadius(total->bounds().width() / 2);
    }
    for (const auto& label : {pieChartTotalTitleLabel(), pieChartTotalValueLabel()}) {
        if (label) {
            label->setTextColor(UIColorOrvane::tintColor().value_or(cg::Color::white()));
        }
    }
    // The screen serves both tables; tableViewCellForRowAtIndexPath() tells them apart by
    // comparing addresses.
    for (const auto& table : {tableView(), pieChartLegend()}) {
        if (table) {
            table->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
            table->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
        }
    }
}

void BarPieChartViewController::applyTheme() {
    ReportViewController::applyTheme();
    // Before loading there is nothing to colour, and viewDidLoad() calls configurePieChart()
    // itself.
    if (!isViewLoaded()) {
        return;
    }
    configurePieChart();
    for (const auto& table : {tableView(), pieChartLegend()}) {
        if (table) {
            UITableViewOVReusableCell::applyTheme(*table);
            table->reloadData();
        }
    }
    if (auto pie = pieChartView()) {
        // The values are the same and just the colours differ, so the ring changes in place.
        pie->reloadDataWithoutAnimation();
    }
}

// MARK: Loading

void BarPieChartViewController::setNeedReloadData() {
    needReloadData_ = true;
    // On screen, or with a deeper stack, the reload starts now; otherwise the flag waits for
    // viewDidAppear(). The depth is that of the whole stack: on the phone a first report covered
    // by its details counts 3 screens, more than 2, and reloads at once, while one hidden by
    // another tab counts 2 and waits.
    if (isViewAppeared() || isBelowFirstReportLevel()) {
        needReloadData_ = false;
        reloadData();
    }
}

void BarPieChartViewController::setNeedReloadView() {
    // Cleared before the call, since reloadView() sets it again when the view is not loaded. The
    // other order would lose that request.
    needReloadView_ = false;
    reloadView();
}

void BarPieChartViewController::reloadData() {
    // Waiting operations will not compute any more; one already running is just marked, and its
    // computation has to look at the mark itself.
    loadQueue().cancelAllOperations();
    ++reloadsRun_;
    // With a root item the computation runs right here on the calling thread, and the null
    // operation means there is nothing to check for cancellation.
    if (rootItem_) {
        reloadDataInBackgroundOperation(nullptr);
        return;
    }
    // The operation hands itself to the computation, so that it can check for cancellation;
    // it holds itself weakly and the screen weakly (a screen gone computes nothing).
    auto holder = std::make_shared<std::weak_ptr<fnd::Operation>>();
    std::weak_ptr<BarPieChartViewController> weak = self<BarPieChartViewController>();
    auto operation = fnd::BlockOperation::make([holder, weak] {
        auto running = holder->lock();
        auto screen = weak.lock();
        // The two locked pointers keep the operation and the screen alive until the computation
        // returns.
        if (running && screen && !running->isCancelled()) {
            screen->reloadDataInBackgroundOperation(running);
        }
    });
    *holder = operation;
    // Added after the holder is filled: the operation may start at once on another thread, and
    // with an empty holder it would return without computing.
    loadQueue().addOperation(operation);
}

// Does nothing by itself. An override computes the rows and passes them to deliverRows(), from
// whichever thread it runs on; it must accept a null operation.
void BarPieChartViewController::reloadDataInBackgroundOperation(
    const std::shared_ptr<fnd::Operation>& /*operation*/) {}

void BarPieChartViewController::deliverRows(Delivery delivery) {
    std::weak_ptr<BarPieChartViewController> weak = self<BarPieChartViewController>();
    auto apply = [weak, delivery = std::move(delivery)]() mutable {
        auto screen = weak.lock();
        if (!screen) {
            return;
        }
        // isEmpty_ stands for "still waiting for rows", not for "no rows": a delivery without
        // items clears it too, and reloadView() then shows the no-data view.
        screen->isEmpty_ = false;
        if (auto view = screen->viewIfLoaded()) {
            UIViewActivity::hideActivityIndicator(*view);
        }
        // Without the flag the present root item stays. Once one is set, later calls of
        // reloadData() compute in place and no longer on the queue.
        if (delivery.setsRootItem) {
            screen->rootItem_ = delivery.rootItem;
        }
        screen->maxValue_ = delivery.maxValue;
        screen->minValue_ = delivery.minValue;
        screen->legendMaxValueWidth_ = delivery.legendMaxValueWidth;
        screen->reportItems_ = std::move(delivery.items);
        // Comes last, because the redraw reads the fields stored above.
        screen->setNeedReloadView();
    };
    // On the main thread the rows are in place when this returns. From another thread they arrive
    // later, and the weak pointer drops them if the screen has gone by then.
    if (fnd::isMainThread()) {
        apply();
    } else {
        fnd::DispatchQueue::main().async(std::move(apply));
    }
}

// The waiting state: both lists report no sections and the ring no slices, though reportItems_
// keeps its earlier rows until the next delivery.
void BarPieChartViewController::loadEmptyData() {
    isEmpty_ = true;
    if (auto view = viewIfLoaded()) {
        UIViewActivity::showActivityIndicatorOnCenter(*view);
    }
    setNeedReloadView();
}

void BarPieChartViewController::reloadView() {
    // Remembered for viewDidAppear(), as there are no views to fill yet.
    if (!isViewLoaded()) {
        needReloadView_ = true;
        return;
    }
    auto pie = pieChartView();
    auto total = pieChartTotalPlaceholder();
    auto noData = noDataView();
    const bool hasRows = !reportItems_.empty();
    // With rows, the no-data view is hidden and the ring appears in ring mode unless the screen is
    // waiting. Without rows the ring stays hidden, and the no-data view shows once the waiting is
    // over.
    bool pieHidden = true;
    if (hasRows) {
        if (noData) {
            noData->setHidden(true);
        }
        pieHidden = isEmpty_ || !showPieChart_;
    } else if (noData) {
        noData->setHidden(isEmpty_);
    }
    if (pie) {
        pie->setHidden(pieHidden);
    }
    if (total) {
        total->setHidden(pieHidden);
    }
    if (auto bars = tableView()) {
        UITableViewOVReusableCell::reloadDataAndCellsTransparent(*bars);
    }
    if (pie) {
        // The ring animates just when the user can see it.
        pie->reloadData(isViewAppeared());
    }
    if (auto legend = pieChartLegend()) {
        UITableViewOVReusableCell::reloadDataAndCellsTransparent(*legend);
    }
    if (barPieOnPad()) {
        if (auto root = view()) {
            root->setNeedsLayout();
        }
    }
    updatePieChartTotal();
    // Bars on the first report level grow in with the steps of a push transition: the preparation
    // sets the starting state and so has to precede the animation, and the last step runs on
    // completion. Ring mode and an empty report skip this.
    if (isViewAppeared() && !showPieChart_ && isFirstReportLevel() && hasRows) {
        prepareToTransitionForOperation(NavigationOperation::Push);
        std::weak_ptr<BarPieChartViewController> weak = self<BarPieChartViewController>();
        ui::View::animateWithDuration(
            kGrowInDuration, 0, 1, 0, 0,
            [weak] {
                if (auto screen = weak.lock()) {
                    screen->animationBlockToTransitionForOperation(NavigationOperation::Push);
                }
            },
            [weak](bool) {
                if (auto screen = weak.lock()) {
                    screen->performAfterToTransitionForOperation(NavigationOperation::Push);
                }
            });
    }
}

// MARK: Appearance

void BarPieChartViewController::applyModeVisibility() {
    // Sets the flag to its own value for the sake of the button, whose picture is brought in line
    // with the mode.
    setShowPieChart(showPieChart_);
    if (auto bars = tableView()) {
        bars->setHidden(showPieChart_);
    }
    if (auto placeholder = tableViewPlaceholder()) {
        placeholder->setHidden(showPieChart_);
    }
    if (auto container = pieChartPlaceholder()) {
        container->setHidden(!showPieChart_);
    }
    if (auto pie = pieChartView()) {
        pie->setHidden(!showPieChart_);
    }
    if (auto total = pieChartTotalPlaceholder()) {
        // Stricter than the ring above: the total needs rows as well, while a ring without slices
        // may stay visible.
        total->setHidden(!(showPieChart_ && !reportItems_.empty() && !isEmpty_));
    }
}

void BarPieChartViewController::viewWillAppear(bool animated) {
    ReportViewController::viewWillAppear(animated);
    // Repeated at each appearance, since the mode can have changed while the screen was away.
    applyModeVisibility();
}

void BarPieChartViewController::viewDidAppear(bool animated) {
    ReportViewController::viewDidAppear(animated);
    // The data reload comes first and replaces the view reload: its delivery redraws and clears
    // needReloadView_ as well.
    if (needReloadData_) {
        needReloadData_ = false;
        reloadData();
    } else if (needReloadView_) {
        needReloadView_ = false;
        reloadView();
    }
}

void BarPieChartViewController::viewWillDisappear(bool animated) {
    ReportViewController::viewWillDisappear(animated);
}

void BarPieChartViewController::viewDidDisappear(bool animated) {
    ReportViewController::viewDidDisappear(animated);
    // Popped: the parent of the same class takes the mode chosen here.
    auto navigation = navigationController();
    // Still in the stack means that another screen or tab covers this one, so there is no choice
    // to hand back yet.
    if (isInNavigationStack() || !navigation) {
        return;
    }
    auto top = navigation->topViewController();
    // The names must match exactly, so a report of another kind underneath keeps its own mode.
    if (!top || top->className() != className()) {
        return;
    }
    if (auto parent = std::dynamic_pointer_cast<BarPieChartViewController>(top)) {
        parent->setShowPieChart(showPieChart_);
        parent->setShowFromBalanceTab(showFromBalanceTab_);
        // The views are switched before the redraw. The redraw is needed because the ring reports
        // no slices in bar mode and would stay empty after a change to the ring.
        parent->applyModeVisibility();
        parent->reloadView();
    }
}

void BarPieChartViewController::setShowPieChart(bool show) {
    showPieChart_ = show;
    // Before viewDidLoad() there is no button; it then takes its picture from the flag.
    if (switchButton_) {
        switchButton_->setImage(switchPicture(show));
    }
}

// MARK: Lists

int64_t BarPieChartViewController::numberOfSectionsInTableView(ui::TableView& /*table*/) {
    // Depends on the waiting state alone: a loaded report without rows still has one section, with
    // 0 rows.
    return isEmpty_ ? 0 : 1;
}

int64_t BarPieChartViewController::tableViewNumberOfRowsInSection(ui::TableView& /*table*/,
                                                                  int64_t /*section*/) {
    return isEmpty_ ? 0 : static_cast<int64_t>(reportItems_.size());
}

ui::TableViewCellPtr BarPieChartViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
    // Both tables use the identifier "Cell", each for its own cell type; the casts below leave a
    // cell of an unexpected type unfilled.
    auto cell = table.dequeueReusableCellWithIdentifier("Cell");
    if (!cell) {
        return cell;
    }
    if (&table == pieChartLegend().get()) {
        if (auto legend = std::dynamic_pointer_cast<PieChartLegendTableViewCell>(cell)) {
            configurePieChartLegendCell(*legend, indexPath);
        }
        cell->setAccessibilityIdentifier("report.legend." + std::to_string(indexPath.row));
    } else {
        if (auto bar = std::dynamic_pointer_cast<ReportFactTableViewCell>(cell)) {
            configureBarReportCell(*bar, indexPath);
        }
        cell->setAccessibilityIdentifier("report.bar." + std::to_string(indexPath.row));
    }
    // Rows that open their details say so; the others (a total without groups, an item with
    // nothing under it) do not.
    if (auto row = std::dynamic_pointer_cast<BaseTableCell>(cell)) {
        auto item = itemAtIndex(indexPath.row);
        row->setAccessoryType(item && opensDetailsForItem(*item)
                                  ? ui::TableViewCellAccessoryType::DisclosureIndicator
                                  : ui::TableViewCellAccessoryType::None);
    }
    return cell;
}

void BarPieChartViewController::configureBarReportCell(ReportFactTableViewCell& cell,
                                                       const ui::IndexPath& indexPath) {
    auto item = itemAtIndex(indexPath.row);
    // A row that has no item any more leaves the cell as it was dequeued.
    if (!item) {
        return;
    }
    const double value = displayedValue(*item);
    auto currency = ModelEnvironment::shared()->defaultCurrency();
    cell.setName(item->name());
    cell.setSumString(RoundingMethods::bankingRoundingString(
        value, dynamic_cast<const Currency*>(currency.get()), alwaysDisplayDecimalFractionPart()));
    double share = 0;
    // The share is relative to the largest value: 50 with a maximum of 200 fills 0.25 of the bar.
    // Zero and negative values get no bar, and a maximum that counts as zero in Money gives a full
    // bar where the division would have no sense.
    if (value > 0) {
        share = Money(maxValue_).isZero() ? 1 : value / maxValue_;
    }
    cell.setFactPercent(share);
    if (auto pie = pieChartView()) {
        // The colour comes from the ring's slice of the same index, so a row keeps its colour when
        // the mode changes.
        cell.setBarColor(colorForSliceAtIndex(*pie, static_cast<uint64_t>(indexPath.row))
                             .value_or(cg::Color::clear()));
    }
}

void BarPieChartViewController::configurePieChartLegendCell(PieChartLegendTableViewCell& cell,
                                                            const ui::IndexPath& indexPath) {
    auto item = itemAtIndex(indexPath.row);
    auto pie = pieChartView();
    // The ring is needed too, since the colour is asked for its slice.
    if (!item || !pie) {
        return;
    }
    auto defaultCurrency =
        std::dynamic_pointer_cast<Currency>(ModelEnvironment::shared()->defaultCurrency());
    // The iPad formats with the default currency itself; the phone replaces it below.
    std::shared_ptr<Currency> currency = defaultCurrency;
    if (!barPieOnPad()) {
        // The phone's legend shows bare amounts with the default currency's decimals.
        currency = Currency::create();
        if (defaultCurrency) {
            currency->setDecimalPlaces(defaultCurrency->decimalPlaces());
        }
    }
    // Each legend row gets the same width, the one delivered with the rows, so the amounts share a
    // column.
    cell.setValueLabelWith(legendMaxValueWidth_);
    cell.setColor(colorForSliceAtIndex(*pie, static_cast<uint64_t>(indexPath.row))
                      .value_or(cg::Color::clear()),
                  item->name(),
                  RoundingMethods::bankingRoundingString(displayedValue(*item), currency.get(),
                                                         alwaysDisplayDecimalFractionPart()));
}

void BarPieChartViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                                 const ui::IndexPath& indexPath) {
    table.deselectRowAtIndexPath(indexPath, true);
    auto item = itemAtIndex(indexPath.row);
    if (!item) {
        return;
    }
    // The iPad remembers where the details popover should point: the bar or the title of the
    // tapped cell, with the rectangle in that view's own coordinates.
    if (barPieOnPad()) {
        auto cell = table.cellForRowAtIndexPath(indexPath);
        std::shared_ptr<ui::View> anchor;
        if (auto bar = std::dynamic_pointer_cast<ReportFactTableViewCell>(cell)) {
            anchor = bar->barView();
        } else if (auto legend = std::dynamic_pointer_cast<PieChartLegendTableViewCell>(cell)) {
            anchor = legend->titleLabel();
        }
        if (anchor) {
            popoverRect_ = anchor->bounds();
            popoverView_ = anchor;
        }
    }
    showDetailsLater(item);
}

// Opens the details in a later turn of the main queue, after the tap's callback has returned. The
// item is held, so a reload in between cannot take it away; the screen is held weakly, so a closed
// one opens nothing.
void BarPieChartViewController::showDetailsLater(const ReportItemPtr& item) {
    std::weak_ptr<BarPieChartViewController> weak = self<BarPieChartViewController>();
    dispatchAsyncOnMainQueue([weak, item] {
        if (auto screen = weak.lock()) {
            screen->showDetailsForItem(item);
        }
    });
}

void BarPieChartViewController::showDetailsForItem(const ReportItemPtr& /*item*/) {}

std::shared_ptr<ui::ViewController> BarPieChartViewController::detailsViewControllerForItem(
    const ReportItemPtr& /*item*/) {
    // Null stands for "no details", and the previewing code then offers no preview.
    return nullptr;
}

void BarPieChartViewController::totalViewClick() {
    // A screen without a root item has no report above it to return to, so the tap on the total is
    // ignored.
    if (!rootItem_) {
        return;
    }
    if (auto navigation = navigationController()) {
        navigation->popViewControllerAnimated(true);
    }
}

// MARK: Scrolling

double BarPieChartViewController::snappedOffset(double targetY, double rowHeight,
                                                double contentHeight, double frameHeight,
                                                double topInset, double bottomInset) {
    // Without a positive row height there are no rows to snap to, and the division below would
    // fail.
    if (rowHeight <= 0) {
        return targetY;
    }
    // Single precision, halves away from zero, as the lists always snapped.
    const float s = static_cast<float>(rowHeight) *
                    std::round(static_cast<float>(targetY) / static_cast<float>(rowHeight));
    // The furthest offset, which equals content height minus frame height plus bottom inset. With
    // rows of 44, content 1000, frame 400 and no insets it is 600: a target of 100 rounds to 2
    // rows, 88, while 598 rounds to 14 rows, 616, and is held at 600. A top inset of 20 turns the
    // 88 into 68, which puts the row's edge just under the inset.
    const double largest = contentHeight - (frameHeight - topInset - bottomInset) - topInset;
    return s >= largest ? largest : s - topInset;
}

void BarPieChartViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
    if (auto table = dynamic_cast<ui::TableView*>(&scrollView)) {
        // Rows that scroll in may be reused or new cells, so the transparency is applied again
        // while the list moves.
        UITableViewOVReusableCell::reloadCellsAndSectionsTransparent(*table);
    }
}

void BarPieChartViewController::scrollViewWillEndDragging(ui::ScrollView& scrollView,
                                                          const fnd::Point& /*velocity*/,
                                                          fnd::Point& targetContentOffset) {
    auto table = dynamic_cast<ui::TableView*>(&scrollView);
    // The iPad keeps the offset the scroll view proposed.
    if (barPieOnPad() || !table) {
        return;
    }
    const cg::EdgeInsets insets = table->contentInset();
    // The offset is an in-out parameter: the value written here is where the scrolling comes to
    // rest, so the list stops on a row's edge.
    targetContentOffset.y =
        snappedOffset(targetContentOffset.y, table->rowHeight(), table->contentSize().height,
                      table->frame().height(), insets.top, insets.bottom);
}

void BarPieChartViewController::scrollViewDidEndDragging(ui::ScrollView& scrollView,
                                                         bool willDecelerate) {
    // If the list keeps rolling, scrollViewDidEndDecelerating() does this work at the end.
    if (willDecelerate) {
        return;
    }
    if (auto table = dynamic_cast<ui::TableView*>(&scrollView)) {
        UITableViewOVReusableCell::reloadCellsAndSectionsTransparent(*table);
    }
}

void BarPieChartViewController::scrollViewDidEndDecelerating(ui::ScrollView& scrollView) {
    if (auto table = dynamic_cast<ui::TableView*>(&scrollView)) {
        UITableViewOVReusableCell::reloadCellsAndSectionsTransparent(*table);
    }
}

// MARK: Ring

uint64_t BarPieChartViewController::numberOfSlicesInPieChart(XYPieChart& /*pieChart*/) {
    // The slices go away while the screen waits for rows and in bar mode. Otherwise there is one
    // per row, so a slice's index is also its row's index.
    if (isEmpty_ || !showPieChart_ || pieChartEmpty_) {
        return 0;
    }
    return reportItems_.size();
}

double BarPieChartViewController::valueForSliceAtIndex(XYPieChart& /*pieChart*/, uint64_t index) {
    auto item = itemAtIndex(static_cast<int64_t>(index));
    if (!item) {
        return 0;
    }
    // A slice cannot be negative, yet it must not be left out either: values 30, -5 and 20 give
    // slices of 30, 0 and 20, and index 2 still means the third row.
    return std::max(0.0, displayedValue(*item));
}

void BarPieChartViewController::didSelectSliceAtIndex(XYPieChart& pieChart, uint64_t index) {
    // No slice stays pushed out.
    pieChart.setSliceDeselectedAtIndex(static_cast<int64_t>(index));
    // The tap then goes the same way as one on a row, with the slice's rectangle as the popover's
    // anchor on the iPad.
    auto item = itemAtIndex(static_cast<int64_t>(index));
    if (!item) {
        return;
    }
    if (barPieOnPad()) {
        popoverRect_ = pieChart.rectForPopoverAtIndex(static_cast<int64_t>(index));
        popoverView_ = pieChart.self<ui::View>();
    }
    showDetailsLater(item);
}

// MARK: Previews

std::shared_ptr<ui::ViewController>
BarPieChartViewController::previewingContextViewControllerForLocation(
    ui::PreviewingContext& context, const fnd::Point& location) {
    ReportItemPtr item;
    fnd::Rect source;
    auto root = view();
    if (!root) {
        return nullptr;
    }
    // Finds the row of one table under the finger and fills item and source from it. The answer
    // tells whether an item was found, so a miss in the legend lets the ring be tried.
    auto rowAt = [&](const std::shared_ptr<ui::TableView>& table) -> bool {
        if (!table || table->isHidden()) {
            return false;
        }
        const fnd::Point point = table->convertPointFromView(location, root.get());
        // A touch outside the table's bounds must not match a row that lies scrolled out of view.
        if (!table->pointInside(point)) {
            return false;
        }
        auto path = table->indexPathForRowAtPoint(point);
        if (!path) {
            return false;
        }
        item = itemAtIndex(path->row);
        if (auto cell = table->cellForRowAtIndexPath(*path)) {
            // Converted to the root view's coordinates, the ones the touch location is given in.
            source = root->convertRectFromView(cell->bounds(), cell.get());
        }
        return item != nullptr;
    };
    if (showPieChart_) {
        if (!rowAt(pieChartLegend())) {
            auto pie = pieChartView();
            if (pie && pie->pieView()) {
                // The slice is looked up in the coordinates of the inner pie view, while the
                // rectangle to lift is that of the whole chart.
                const fnd::Point point = pie->pieView()->convertPointFromView(location, root.get());
                const int64_t index = pie->getCurrentSelectedOnTouch(point);
                item = itemAtIndex(index);
                source = root->convertRectFromView(pie->bounds(), pie.get());
            }
        }
    } else {
        rowAt(tableView());
    }
    if (!item) {
        return nullptr;
    }
    auto preview = detailsViewControllerForItem(item);
    if (auto screen = std::dynamic_pointer_cast<ViewController>(preview)) {
        // Marks the screen as a mere preview until previewingContextCommitViewController() clears
        // it.
        screen->setIsPreviewing(true);
    }
    if (preview) {
        // Set just when there is something to preview, so a refused preview leaves the context
        // untouched.
        context.setSourceRect(source);
    }
    return preview;
}

void BarPieChartViewController::previewingContextCommitViewController(
    ui::PreviewingContext& /*context*/, ui::ViewController& controller) {
    if (auto screen = dynamic_cast<ViewController*>(&controller)) {
        // Cleared before the push, so the screen already counts as a normal one when it appears in
        // the stack.
        screen->setIsPreviewing(false);
    }
    if (auto navigation = navigationController()) {
        navigation->pushViewController(controller.self<ui::ViewController>(), true);
    }
}

}  // namespace orv
