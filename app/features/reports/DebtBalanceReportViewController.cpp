/*
 * Draws the debt balance chart and keeps it in step with its filter, the ledger and the settings.
 * A change ends in loadData, which blanks the chart, computes the rows off the main thread and
 * hands them back to the main queue. There reloadView makes the chart pull its lines, points,
 * labels and colours from itemsArray_ through the data source methods. While isEmpty_ is set those
 * counts answer 0, whatever rows are still held. Work asked for while the screen is hidden is kept
 * in needReloadData_ and needReloadView_ and done in viewDidAppear.
 */
#include "app/features/reports/DebtBalanceReportViewController.h"

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/foundation/dates/OVDateFormatters.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/foundation/objects/OVDispatch.h"
#include "app/core/foundation/text/OVStringFormat.h"
#include "app/core/model/BDateRange.h"
#include "app/core/model/Balance.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/kit/charts/LineChartView.h"
#include "app/domain/reports/engine/DiagramReportItemLogic.h"
#include "app/domain/reports/filters/FilterDataSource.h"
#include "app/domain/reports/filters/FixedListFilterDataSource.h"
#include "app/features/reports/ReportViews.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/pickers/DateRangeView.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/DateComponents.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Environment.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverPresentationController.h"

namespace orv {

std::shared_ptr<DebtBalanceReportViewController> DebtBalanceReportViewController::instantiate() {
    auto screen = ui::create<DebtBalanceReportViewController>();
    screen->awakeFromNib();
    return screen;
}

void DebtBalanceReportViewController::registerLayouts() {
    registerSceneLayout(kClassName, ChartKind::Line);
}

std::shared_ptr<LineChartView> DebtBalanceReportViewController::lineChartView() const {
    // Null when there is no chart view or it is of another class, so callers test the result
    // before using it.
    return std::dynamic_pointer_cast<LineChartView>(chartView());
}

// MARK: Set-up

void DebtBalanceReportViewController::viewDidLoad() {
    ReportChartScreen::viewDidLoad();
    setReportType(kReportType);
    auto provider = std::dynamic_pointer_cast<DatabaseProvider>(
        ModelEnvironment::shared()->openProfileProvider());
    // Created before the date range set-up and the first load, because both read the filter and
    // its period from it.
    reportFilterController_ = DebtBalanceReportFilterController::initWithProvider(provider);
    reportFilterController_->setDelegate(
        std::static_pointer_cast<DebtBalanceReportFilterControllerDelegate>(
            self<DebtBalanceReportViewController>()));
    setReportTitle("DebtBalanceTitle");
    updateFilterButtonImage();
    if (auto chart = lineChartView()) {
        chart->setDataSource(std::static_pointer_cast<LineChartViewDataSource>(
            self<DebtBalanceReportViewController>()));
        chart->setShowColorRectInPopup(true);
    }
    configureDateRange();
    // Ledger changes go through setNeedReloadData, so several of them behind a hidden screen cost
    // one load when it appears.
    observeTransactions([this] { setNeedReloadData(); });
    if (auto filter = reportFilterController_->reportFilter()) {
        showMergedData_ = filter->showMergedData();
    }
    // The screen opens its own filter, on the phone and on the tablet.
    if (auto button = filterButton()) {
        button->setAction(connections().guarded([this](ui::BarButtonItem& item) {
            showFilterViewController(item.self<ui::BarButtonItem>());
        }));
    }
    // New texts need no new rows: the period view and the chart are redrawn from the data already
    // held, and the chart asks for its labels again.
    UIViewControllerOrvane::setLocalizeHandler(*this, connections().guarded([this] {
        if (auto range = dateRangeView()) {
            range->reloadData();
        }
        reloadView();
    }));
    loadData();
    observeDecimalSettings([this] { loadData(); });
}

void DebtBalanceReportViewController::configureDateRange() {
    auto filter = reportFilterController_ ? reportFilterController_->reportFilter() : nullptr;
    auto range = filter ? filter->dateRange() : nullptr;
    // The callback holds the screen weakly, so it does not keep it alive, and a period picked
    // after the screen is gone does nothing.
    std::weak_ptr<DebtBalanceReportViewController> weak = self<DebtBalanceReportViewController>();
    // Without a filter controller the view starts at kind 7, the kind the controller itself reads
    // back when no period is stored.
    configureDateRangeView(
        DebtBalanceReportFilterController::supportedDateRangeTypes(),
        reportFilterController_ ? reportFilterController_->dateRangeType() : 7,
        range ? range->startDate() : std::nullopt, range ? range->endDate() : std::nullopt,
        [weak](std::optional<fnd::Date> start, std::optional<fnd::Date> end, int64_t type) {
            auto screen = weak.lock();
            if (!screen || !screen->reportFilterController_) {
                return;
            }
            // Kind 0 is the custom period, the only one whose picked dates matter. For any other
            // kind only the kind is passed on and the controller works out the dates.
            if (type != 0) {
                screen->reportFilterController_->setDateRangeType(type);
            } else {
                screen->reportFilterController_->setBeginDate(start, end);
            }
        });
}

// MARK: Loading

void DebtBalanceReportViewController::showEmptyData() {
    // Blanks the chart by flag only: itemsArray_ keeps its old rows until new ones arrive. The
    // flag also keeps the "no data" notice hidden during a load.
    isEmpty_ = true;
    showActivityIndicator(true);
    reloadView();
}

void DebtBalanceReportViewController::loadData() {
    // Earlier loads are cancelled before a new one is queued. A running one notices only at its
    // next isCancelled check, so the checks stand around the slow engine call.
    loadDataQueue().cancelAllOperations();
    showEmptyData();
    enqueueLoad([](ReportChartScreen& base, const fnd::Operation& operation) {
        auto& screen = static_cast<DebtBalanceReportViewController&>(base);
        std::weak_ptr<DebtBalanceReportViewController> weak =
            screen.self<DebtBalanceReportViewController>();
        std::shared_ptr<DiagramReportItemLogic> engine;
        std::shared_ptr<DebtBalanceReportFilter> filter;
        // The filter is swapped on the main thread, so it is taken there.
        dispatchSyncOnMainQueue([&] {
            // The call blocks until this block has run, which is why it may write to locals by
            // reference. If the screen, the provider or the controller is gone, engine and filter
            // stay null and the load ends below.
            auto alive = weak.lock();
            auto provider = ModelEnvironment::shared()->openProfileProvider();
            if (!alive || !provider || !alive->reportFilterController_) {
                return;
            }
            // Blanked a second time, as rows of an earlier load may have reached the main queue
            // since loadData did it, clearing isEmpty_ and the activity indicator.
            alive->showEmptyData();
            engine = provider->getLogic<DiagramReportItemLogic>();
            filter = alive->reportFilterController_->reportFilter();
            alive->hasDebts_ = filter && !filter->balances().empty();
        });
        if (!engine || !filter || operation.isCancelled()) {
            return;
        }
        Lines rows = engine->dataDebtBalanceReportWithFilter(*filter);
        if (operation.isCancelled()) {
            return;
        }
        // The dates of the first line stand for all lines. No rows leave the mask unset, a first
        // line without points gives -1, and otherwise maskIndex places today among the dates to
        // find where fading begins.
        std::optional<int64_t> mask;
        if (!rows.empty() && rows.front()) {
            std::vector<fnd::Date> dates;
            for (const auto& point : rows.front()->valueArray()) {
                dates.push_back(point->date());
            }
            mask = dates.empty() ? std::optional<int64_t>(-1)
                                 : maskIndex(dates, OVDateBounds::today());
        }
        if (operation.isCancelled()) {
            return;
        }
        // The members the chart reads are replaced on the main queue only, so a redraw there never
        // meets a half-changed set of rows.
        fnd::DispatchQueue::main().async([weak, rows = std::move(rows), mask]() mutable {
            auto alive = weak.lock();
            if (!alive) {
                return;
            }
            if (auto chart = alive->lineChartView()) {
                chart->setMaskIndexNumber(mask);
            }
            // Copy first, move second: in the other order reportData_ would receive the emptied
            // vector.
            alive->reportData_ = rows;
            alive->itemsArray_ = std::move(rows);
            // Must be cleared before the redraw below, or the counts would still answer 0 and the
            // chart would stay blank.
            alive->isEmpty_ = false;
            alive->showActivityIndicator(false);
            alive->setNeedReloadView();
        });
    });
}

void DebtBalanceReportViewController::reloadView() {
    // Before the view exists there is nothing to draw, so the request is only noted for
    // viewDidAppear.
    if (!isViewLoaded()) {
        needReloadView_ = true;
        return;
    }
    auto chart = lineChartView();
    if (auto notice = noDataView()) {
        const int64_t points = chart ? numberOfPointsInLineChartView(*chart) : 0;
        // A line needs two points. A finished load with one point shows the notice, while a load
        // still running has 0 points but keeps it hidden through isEmpty_.
        notice->setHidden(points >= 2 || isEmpty_);
        if (auto text = std::dynamic_pointer_cast<ReportNoDataView>(notice)) {
            if (auto label = text->label()) {
                label->setText(localizedText(hasDebts_ ? "NoTransactionsTitle" : "NoDebtsTitle"));
            }
        }
    }
    if (chart) {
        // The selection belongs to the old points, and the new rows may have fewer, so it is
        // dropped before the chart reads them.
        chart->clearSelection();
        chart->reloadData();
    }
}

void DebtBalanceReportViewController::setNeedReloadData() {
    // On display the new filter or ledger shows at once; a hidden screen waits.
    if (isViewAppeared()) {
        // Cleared so that viewDidAppear does not repeat a load that has already started.
        needReloadData_ = false;
        loadData();
    } else {
        needReloadData_ = true;
    }
}

void DebtBalanceReportViewController::setNeedReloadView() {
    // Same rule as for the data, but only the drawing is repeated: rows that arrive while the
    // screen is hidden are kept and drawn when it appears.
    if (isViewAppeared()) {
        needReloadView_ = false;
        reloadView();
    } else {
        needReloadView_ = true;
    }
}

void DebtBalanceReportViewController::clearChartSelection() {
    if (auto chart = lineChartView()) {
        chart->clearSelection();
    }
}

// MARK: Appearance

void DebtBalanceReportViewController::viewWillAppear(bool animated) {
    ReportChartScreen::viewWillAppear(animated);
    // A filter other than the default asks for a load at each appearance. It starts here if the
    // screen already counts as appeared, otherwise in viewDidAppear through the flag.
    if (isFilterChanged()) {
        if (auto filter = reportFilterController_->reportFilter()) {
            showMergedData_ = filter->showMergedData();
        }
        setNeedReloadData();
    }
}

void DebtBalanceReportViewController::viewDidAppear(bool animated) {
    ReportChartScreen::viewDidAppear(animated);
    clearChartSelection();
    updateFilterButtonImage();
    // Also picks up a currency change, which only sets this flag. A redraw that is still pending
    // afterwards shows the blank chart, and the new rows bring their own redraw.
    if (needReloadData_) {
        needReloadData_ = false;
        loadData();
    }
    if (needReloadView_) {
        needReloadView_ = false;
        reloadView();
    }
}

// MARK: Filter

bool DebtBalanceReportViewController::isFilterActive() const {
    return reportFilterController_ && !reportFilterController_->isDefault();
}

bool DebtBalanceReportViewController::isFilterChanged() const {
    // Compares with the default filter, not with the one last loaded, so a non-default filter
    // answers true on every call, however long ago it was set.
    return reportFilterController_ && !reportFilterController_->isDefault();
}

void DebtBalanceReportViewController::updateFilterBarItem() {
    updateFilterButtonImage();
    // Loads at once, without asking whether the screen is on display. A return to the default is
    // not loaded here but through the filter controller's delegate call.
    if (isFilterChanged()) {
        if (auto filter = reportFilterController_->reportFilter()) {
            showMergedData_ = filter->showMergedData();
        }
        loadData();
    }
}

void DebtBalanceReportViewController::showFilterViewController(
    const std::shared_ptr<ui::BarButtonItem>& sender) {
    // If the registry yields no screen of this class, nothing opens.
    auto filter = std::dynamic_pointer_cast<ReportFilterViewController>(
        ControllerRegistry::instantiate(ReportFilterViewController::kClassName));
    if (!filter) {
        return;
    }
    configureFilterViewController(*filter);
    // The phone shows the filter screen directly and is done; everything below is for the tablet's
    // popover.
    if (!ui::Environment::current().isPad()) {
        showViewController(filter, self<DebtBalanceReportViewController>());
        return;
    }
    auto navigation = ui::create<ui::NavigationController>(filter);
    navigation->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
    navigation->setPreferredContentSize(kFilterPopoverSize);
    if (auto popover = navigation->popoverPresentationController()) {
        if (sender) {
            popover->setBarButtonItem(sender);
        }
        popover->setDelegate(std::static_pointer_cast<ui::PopoverPresentationControllerDelegate>(
            self<DebtBalanceReportViewController>()));
        popover->setBackgroundColor(UIColorOrvane::popoverColor());
        popover->setPermittedArrowDirections(ui::PopoverArrowDirections::Up);
    }
    filter->setDelegate(
        std::static_pointer_cast<ViewControllerDelegate>(self<DebtBalanceReportViewController>()));
    presentViewController(navigation, true, nullptr);
}

void DebtBalanceReportViewController::configureFilterViewController(ui::ViewController& filter) {
    auto screen = dynamic_cast<ReportFilterViewController*>(&filter);
    if (!screen) {
        return;
    }
    screen->setReportType(kReportType);
    // Built anew on each call, so calling this method again after a reset refills an open filter
    // screen with the current choices.
    auto fields = FilterItemsFactory::filterDataSourcesForReportType(kReportType);
    auto current = reportFilterController_ ? reportFilterController_->reportFilter() : nullptr;
    for (const auto& field : fields) {
        auto periodicity = std::dynamic_pointer_cast<PeriodicityFilterDataSource>(field);
        // Only a different choice is stored: the automatic step stays automatic.
        if (periodicity && current && !periodicity->isItemSelected(current->periodicityType())) {
            periodicity->selectItem(current->periodicityType());
        }
    }
    screen->setSettingsDataSource(std::move(fields));
    screen->setFilterDelegate(std::static_pointer_cast<ReportFilterViewControllerDelegate>(
        self<DebtBalanceReportViewController>()));
    // Comes last, since the filter screen then reads the fields and may ask its delegate whether
    // the filter is the default.
    screen->reloadData();
}

void DebtBalanceReportViewController::viewControllerDidDismiss(ViewController& /*controller*/) {
    UIViewControllerOrvane::setFadeView(*this, false);
    updateFilterBarItem();
}

// Runs on the main queue, a turn after the filter was rebuilt. The first build is not announced,
// which is why viewDidLoad reads that filter itself. The period view takes kind and dates
// together, so a picked kind shows the dates worked out for it.
void DebtBalanceReportViewController::debtBalanceReportFilterControllerDidUpdateReportFilter(
    DebtBalanceReportFilterController& controller) {
    if (auto range = dateRangeView()) {
        auto filter = controller.reportFilter();
        auto dates = filter ? filter->dateRange() : nullptr;
        range->setPeriodType(controller.dateRangeType());
        range->setStartDate(dates ? dates->startDate() : std::nullopt);
        range->setEndDate(dates ? dates->endDate() : std::nullopt);
        range->reloadData();
    }
    updateFilterButtonImage();
    if (auto filter = controller.reportFilter()) {
        showMergedData_ = filter->showMergedData();
    }
    setNeedReloadData();
}

std::optional<bool> DebtBalanceReportViewController::reportFilterViewControllerResetFilter(
    ReportFilterViewController& filter) {
    // The reset keeps the chosen period. The fields are refilled right away, while the chart
    // follows later through the controller's update call.
    if (reportFilterController_) {
        reportFilterController_->resetToDefault();
    }
    configureFilterViewController(filter);
    return true;
}

std::optional<bool> DebtBalanceReportViewController::reportFilterViewControllerIsDefaultFilter(
    ReportFilterViewController& /*filter*/) {
    return reportFilterController_ ? reportFilterController_->isDefault() : true;
}

// MARK: Line chart

int64_t DebtBalanceReportViewController::numberOfLinesInLineChartView(LineChartView& /*view*/) {
    return isEmpty_ ? 0 : static_cast<int64_t>(itemsArray_.size());
}

int64_t DebtBalanceReportViewController::numberOfPointsInLineChartView(LineChartView& /*view*/) {
    // The first line gives the count for every line; valueForLine answers 0 where another line is
    // shorter.
    if (isEmpty_ || itemsArray_.empty() || !itemsArray_.front()) {
        return 0;
    }
    return static_cast<int64_t>(itemsArray_.front()->valueArray().size());
}

double DebtBalanceReportViewController::valueForLine(LineChartView& /*view*/, int64_t line,
                                                     int64_t pointIndex) {
    if (line < 0 || line >= static_cast<int64_t>(itemsArray_.size())) {
        return 0;
    }
    const auto& points = itemsArray_[static_cast<size_t>(line)]->valueArray();
    if (pointIndex < 0 || pointIndex >= static_cast<int64_t>(points.size())) {
        return 0;
    }
    return points[static_cast<size_t>(pointIndex)]->value();
}

std::string DebtBalanceReportViewController::labelForPoint(fnd::Date date, fnd::Date endDate) {
    auto calendar = fnd::Calendar::currentCalendar();
    // A period ends at its last second, so one second is added to count it whole. From 1 March
    // 00:00:00 to 31 March 23:59:59 is 0 full months, but up to 1 April 00:00:00 it is 1, so the
    // month label is used. A week stays at 0 and gets its end date.
    const auto months = calendar
                            ->components(fnd::CalendarUnitMonth, date,
                                         fnd::Date(endDate.timeIntervalSince1970() + 1))
                            .month.value_or(0);
    if (months >= 1) {
        return OVDateFormatters::dateFormatterOnlyMonthShortAndYear()->stringFromDate(date);
    }
    return OVDateFormatters::dateFormatterMediumDate()->stringFromDate(endDate);
}

std::string DebtBalanceReportViewController::labelForPointIndex(LineChartView& /*view*/,
                                                                int64_t pointIndex) {
    if (itemsArray_.empty()) {
        return {};
    }
    const auto& points = itemsArray_.front()->valueArray();
    if (pointIndex < 0 || pointIndex >= static_cast<int64_t>(points.size())) {
        return {};
    }
    const auto& point = points[static_cast<size_t>(pointIndex)];
    return labelForPoint(point->date(), point->endDate());
}

cg::Color DebtBalanceReportViewController::colorForLineIndex(LineChartView& /*view*/,
                                                             int64_t line) {
    const auto colors = UIColorOrvane::chartColors();
    // Also keeps the remainder below from dividing by zero.
    if (colors.empty()) {
        return cg::Color::black();
    }
    return colors[static_cast<size_t>(std::max<int64_t>(line, 0)) % colors.size()];
}

std::string DebtBalanceReportViewController::infoStringForLineIndexSet(
    LineChartView& /*view*/, const std::set<int64_t>& lines, int64_t pointIndex) {
    std::string text;
    // The set is walked in ascending order, so the text follows the order of the lines. Lines
    // without this point are skipped.
    for (int64_t line : lines) {
        if (line < 0 || line >= static_cast<int64_t>(itemsArray_.size())) {
            continue;
        }
        const auto& row = itemsArray_[static_cast<size_t>(line)];
        const auto& points = row->valueArray();
        if (pointIndex < 0 || pointIndex >= static_cast<int64_t>(points.size())) {
            continue;
        }
        // A row without an item has no account to name, as with merged data, so it takes the
        // total's title.
        const std::string name =
            row->item() ? row->item()->name() : localizedText("InOutcomeTotalTitle");
        if (!text.empty()) {
            text += "\n";
        }
        text += OVStringFormat::stringWithFormat(
            "%@: %@", {name, amountText(points[static_cast<size_t>(pointIndex)]->value())});
    }
    return text;
}

}  // namespace orv
