/*
 * Shows net worth over the saved report period as a bar chart and keeps it current. Changes to
 * transactions, accounts, filter or period lead to loadData, which computes the series in a queued
 * operation and hands it to the main thread, where reloadView shows either the bars or the no-data
 * notice. While the screen is not in view, change notices just set flags, and viewDidAppear acts
 * on them. The filter is watched by taking a snapshot of its settings when it opens and comparing
 * it later.
 */
#include "app/features/reports/ReportNetWorthViewController.h"

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/foundation/objects/OVDispatch.h"
#include "app/core/foundation/text/OVStringFormat.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/core/model/BDateRange.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/kit/charts/BarChartView.h"
#include "app/domain/reports/engine/DiagramReportItemLogic.h"
#include "app/domain/reports/filters/BalanceFilterDataSource.h"
#include "app/features/lists/guides/GuideFilterListViewController.h"
#include "app/features/reports/ReportFilterSnapshot.h"
#include "app/core/settings/ProfileSettingsKeys.h"
#include "app/core/settings/ReportFilterSettings.h"
#include "app/core/storage/BaseProvider.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/pickers/DateRangeView.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Environment.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/StoryboardSegue.h"

namespace orv {
namespace {

// Null when the current settings handler is not a ReportFilterSettings, so callers check the
// result before using it.
std::shared_ptr<ReportFilterSettings> netWorthSettings() {
    return std::dynamic_pointer_cast<ReportFilterSettings>(
        BaseSettingsHandler::defaultBaseSettingHandler());
}

// The settings that count as this report's filter. Both the snapshot and the comparison use this
// list, so a filter setting left out of it could change without causing a reload.
const std::vector<const SettingsKeyDeclaration*>& netWorthFilterDeclarations() {
    static const std::vector<const SettingsKeyDeclaration*> keys = {
        &ProfileSettingsKeys::kNetWorthBalanceArray,
        &ProfileSettingsKeys::kReportsShowHiddenAccounts};
    return keys;
}

// Two missing dates are equal, and a missing one differs from a present one. Otherwise the time of
// day is ignored: 09:00 and 23:00 of the same day match.
bool sameDay(const std::optional<fnd::Date>& a, const std::optional<fnd::Date>& b) {
    if (!a || !b) {
        return a.has_value() == b.has_value();
    }
    return OVDateBounds::startOfDay(*a) == OVDateBounds::startOfDay(*b);
}

}  // namespace

// The account logic is held weakly and may be gone already; if it still exists, the target
// registered in viewDidLoad is taken off it.
ReportNetWorthViewController::~ReportNetWorthViewController() {
    if (auto logic = balanceLogic_.lock(); logic && balanceTarget_) {
        logic->removeTarget(balanceTarget_);
    }
}

std::shared_ptr<ReportNetWorthViewController> ReportNetWorthViewController::instantiate() {
    auto screen = ui::create<ReportNetWorthViewController>();
    screen->awakeFromNib();
    return screen;
}

void ReportNetWorthViewController::registerLayouts() {
    registerSceneLayout(kClassName, ChartKind::Bar);
}

std::shared_ptr<BarChartView> ReportNetWorthViewController::barChartView() const {
    return std::dynamic_pointer_cast<BarChartView>(chartView());
}

// MARK: Set-up

void ReportNetWorthViewController::viewDidLoad() {
    ReportChartScreen::viewDidLoad();
    setReportType(kReportType);
    setReportTitle("BalanceTotalTitle");
    updateFilterButtonImage();
    if (auto chart = barChartView()) {
        chart->setDataSource(
            std::static_pointer_cast<BarChartViewDataSource>(self<ReportNetWorthViewController>()));
    }
    if (auto store = netWorthSettings()) {
        // The callback captures the screen weakly, so the date range view does not keep alive the
        // screen it belongs to.
        std::weak_ptr<ReportNetWorthViewController> weak = self<ReportNetWorthViewController>();
        configureDateRangeView(
            BDateRange::factPeriodTypes(), store->reportsPeriodType(),
            store->savedReportBeginDate(), store->savedReportEndDate(),
            [weak](std::optional<fnd::Date> start, std::optional<fnd::Date> end, int64_t type) {
                if (auto screen = weak.lock()) {
                    screen->periodChanged(start, end, type);
                }
            });
    }
    observeTransactions([this] { setNeedReloadData(); });
    if (auto provider = ModelEnvironment::shared()->openProfileProvider()) {
        if (auto logic = provider->getLogic<BalanceLogic>()) {
            // A plain object serves as the registration's identity; it is kept in a field so that
            // the destructor can remove exactly this registration.
            balanceTarget_ = std::make_shared<fnd::Object>();
            logic->addTarget(balanceTarget_,
                             connections().guarded([this] { setNeedReloadData(); }));
            balanceLogic_ = logic;
        }
    }
    // Called directly, not through setNeedReloadData, which would put the load off until the
    // screen has appeared. If the result comes before that, setNeedReloadView marks it and
    // viewDidAppear draws it.
    loadData();
    // Amount texts only: the series stays as it is.
    observeDecimalSettings([this] { reloadView(); });
}

void ReportNetWorthViewController::periodChanged(std::optional<fnd::Date> start,
                                                 std::optional<fnd::Date> end, int64_t periodType) {
    auto store = netWorthSettings();
    if (!store) {
        return;
    }
    // Custom dates are kept for period type 0 alone. With another type both are cleared, so the
    // store holds no custom dates beside it.
    if (periodType != 0) {
        start.reset();
        end.reset();
    }
    store->setReportsPeriodType(periodType);
    store->setReportsCustomBeginDate(start);
    store->setReportsCustomEndDate(end);
    std::weak_ptr<ReportNetWorthViewController> weak = self<ReportNetWorthViewController>();
    // The load starts in a later turn of the main queue, after the settings are stored and this
    // callback has returned. The screen may be gone by then, hence the weak pointer.
    dispatchAsyncOnMainQueue([weak] {
        if (auto screen = weak.lock()) {
            screen->loadData();
        }
    });
}

// MARK: Loading

ReportNetWorthViewController::Series ReportNetWorthViewController::computeSeries(
    DiagramReportItemLogic& engine) {
    // No result from the engine becomes an empty series, which reloadView then shows as no data.
    return engine.dataNetWorthReport().value_or(Series{});
}

// The operation moves between threads: set-up runs on the main thread while the operation waits,
// the computation runs in the operation itself, and the result goes back to the main thread
// without waiting. Fields of the screen are touched just in the main-thread parts.
void ReportNetWorthViewController::loadData() {
    enqueueLoad([](ReportChartScreen& base, const fnd::Operation& operation) {
        auto& screen = static_cast<ReportNetWorthViewController&>(base);
        std::weak_ptr<ReportNetWorthViewController> weak =
            screen.self<ReportNetWorthViewController>();
        std::shared_ptr<DiagramReportItemLogic> engine;
        // The block may capture the local variables by reference because the call does not return
        // until the block has finished. If the screen or the profile provider is gone, engine
        // stays null and the operation ends below.
        dispatchSyncOnMainQueue([&] {
            auto alive = weak.lock();
            auto provider = ModelEnvironment::shared()->openProfileProvider();
            if (!alive || !provider) {
                return;
            }
            alive->loadEmptyData();
            engine = provider->getLogic<DiagramReportItemLogic>();
            // The saved period is settled here, on the main thread, before the engine reads it.
            if (auto store = netWorthSettings()) {
                store->savedReportBeginDate();
            }
        });
        if (!engine || operation.isCancelled()) {
            return;
        }
        Series series = computeSeries(*engine);
        // Checked again because the load may have been cancelled during the computation; an
        // outdated series must not replace the one from a newer load.
        if (operation.isCancelled()) {
            return;
        }
        // The lambda is mutable so that the series can be moved into the screen; otherwise the
        // captured vector would be const and be copied.
        fnd::DispatchQueue::main().async([weak, series = std::move(series)]() mutable {
            auto alive = weak.lock();
            if (!alive) {
                return;
            }
            alive->itemsArray_ = std::move(series);
            // From here on an empty series means that the period has no data, not that nothing has
            // been loaded yet.
            alive->isEmpty_ = false;
            alive->showActivityIndicator(false);
            alive->setNeedReloadView();
        });
    });
}

void ReportNetWorthViewController::loadEmptyData() {
    showActivityIndicator(true);
}

void ReportNetWorthViewController::reloadView() {
    // Before the view is loaded there is no chart to update, so the request is remembered for
    // viewDidAppear.
    if (!isViewLoaded()) {
        needReloadView_ = true;
        return;
    }
    auto chart = barChartView();
    // The chart keeps its old bars on a load of none: an empty series hides it instead.
    const bool empty = itemsArray_.empty() && !isEmpty_;
    if (chart) {
        chart->setHidden(empty);
    }
    if (auto notice = noDataView()) {
        notice->setHidden(!empty);
    }
    if (chart && !empty) {
        chart->reloadData();
    }
}

// Notices that arrive while the screen is out of view collapse into one flag: five changed
// transactions lead to one load on return, not five.
void ReportNetWorthViewController::setNeedReloadData() {
    if (isViewAppeared()) {
        needReloadData_ = false;
        loadData();
    } else {
        needReloadData_ = true;
    }
}

// Works like setNeedReloadData, but for drawing: it redraws from the series at hand and starts no
// computation.
void ReportNetWorthViewController::setNeedReloadView() {
    if (isViewAppeared()) {
        needReloadView_ = false;
        reloadView();
    } else {
        needReloadView_ = true;
    }
}

void ReportNetWorthViewController::clearChartSelection() {
    if (auto chart = barChartView()) {
        chart->setSelectedBarItem(nullptr);
    }
}

// MARK: Appearance

void ReportNetWorthViewController::viewDidAppear(bool animated) {
    ReportChartScreen::viewDidAppear(animated);
    // The filter comparison comes before the flag checks, so if setNeedReloadData does no more
    // than set its flag, the load still starts in this same pass.
    if (filterSettings_ && isFilterChanged()) {
        filterSettings_.reset();
        setNeedReloadData();
    }
    updateFilterButtonImage();
    if (needReloadData_) {
        needReloadData_ = false;
        loadData();
    }
    if (needReloadView_) {
        needReloadView_ = false;
        reloadView();
    }
    resetDateRangeIfMoved();
}

void ReportNetWorthViewController::resetDateRangeIfMoved() {
    // Another report may have chosen another period meanwhile: the period is shared.
    auto range = dateRangeView();
    auto store = netWorthSettings();
    if (!range || !store) {
        return;
    }
    const auto begin = store->savedReportBeginDate();
    const auto end = store->savedReportEndDate();
    // The date range view is touched only if one of the days differs, so an unchanged period does
    // not reload it on each appearance.
    if (!sameDay(range->startDate(), begin) || !sameDay(range->endDate(), end)) {
        range->setPeriodType(store->reportsPeriodType());
        range->setStartDate(begin);
        range->setEndDate(end);
        range->reloadData();
    }
}

// MARK: Filter

bool ReportNetWorthViewController::isFilterActive() const {
    auto store = netWorthSettings();
    return store && store->isReportFilterSetted(kReportType);
}

void ReportNetWorthViewController::saveFilteSettings() {
    if (auto store = netWorthSettings()) {
        filterSettings_ = reportFilterSnapshot(*store, netWorthFilterDeclarations());
    }
}

// False when no snapshot is held, that is, when the filter has not been opened or its change has
// already been dealt with.
bool ReportNetWorthViewController::isFilterChanged() const {
    auto store = netWorthSettings();
    return store && filterSettings_ &&
           reportFilterChangedSince(*filterSettings_, *store, netWorthFilterDeclarations());
}

void ReportNetWorthViewController::updateFilterBarItem() {
    updateFilterButtonImage();
    if (filterSettings_ && isFilterChanged()) {
        // The snapshot is dropped once a change is found, so the same check in viewDidAppear does
        // not start a second load for it.
        filterSettings_.reset();
        setNeedReloadData();
    }
}

void ReportNetWorthViewController::configureFilterViewController(ui::ViewController& filter) {
    if (auto list = dynamic_cast<GuideFilterListViewController*>(&filter)) {
        list->setFilterDataSource(BalanceFilterDataSource::initWithReportType(kReportType));
        list->setReportType(kReportType);
        // On iPad the screen becomes the list's delegate, so that viewControllerDidDismiss can
        // compare the filter when the list is dismissed.
        if (ui::Environment::current().isPad()) {
            list->setDelegate(std::static_pointer_cast<ViewControllerDelegate>(
                self<ReportNetWorthViewController>()));
        }
    }
    // Taken before the user can change anything in the list, so the later comparison runs against
    // the settings as they were on opening.
    saveFilteSettings();
}

// The fade is removed for whichever controller was dismissed; the filter is compared only if that
// was the filter list.
void ReportNetWorthViewController::viewControllerDidDismiss(ViewController& controller) {
    UIViewControllerOrvane::setFadeView(*this, false);
    if (dynamic_cast<GuideFilterListViewController*>(&controller)) {
        updateFilterBarItem();
    }
}

// MARK: Bar chart

int64_t ReportNetWorthViewController::numberOfBarsInBarChartView(BarChartView& /*view*/) {
    return static_cast<int64_t>(itemsArray_.size());
}

double ReportNetWorthViewController::valueForBar(BarChartView& /*view*/, int64_t index) {
    // The index is signed, so it is tested for being negative before the cast to size_t, which
    // would turn -1 into a huge position.
    if (index < 0 || index >= static_cast<int64_t>(itemsArray_.size())) {
        return 0;
    }
    return itemsArray_[static_cast<size_t>(index)]->value();
}

std::optional<std::string> ReportNetWorthViewController::labelForBarAtIndex(BarChartView& /*view*/,
                                                                            int64_t index) {
    if (index < 0 || index >= static_cast<int64_t>(itemsArray_.size())) {
        return std::string();
    }
    const auto& item = itemsArray_[static_cast<size_t>(index)];
    return rangeLabel(item->date(), item->endDate());
}

// The first line is the bar's value; income and expense each add a line only if the item has a
// caption for them. With the income caption "In" and no expense caption, the text has two lines,
// the second being "In: " followed by the formatted income.
std::optional<std::string> ReportNetWorthViewController::infoStringForBarAtIndex(
    BarChartView& /*view*/, int64_t index) {
    if (index < 0 || index >= static_cast<int64_t>(itemsArray_.size())) {
        return std::string();
    }
    const auto& item = itemsArray_[static_cast<size_t>(index)];
    std::string text = amountText(item->value());
    if (!item->incomeString().empty()) {
        text += "\n" + OVStringFormat::stringWithFormat(
                           "%@: %@", {item->incomeString(), amountText(item->incomeValue())});
    }
    if (!item->expenseString().empty()) {
        text += "\n" + OVStringFormat::stringWithFormat(
                           "%@: %@", {item->expenseString(), amountText(item->expenseValue())});
    }
    return text;
}

}  // namespace orv
