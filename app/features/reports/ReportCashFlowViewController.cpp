/*
 * Shows cash flow as a line chart built from the stored period and filter. A load cancels earlier
 * ones, empties the chart and runs as an operation: it reads the settings on the main queue,
 * queries the rows, then posts them back to the main queue. The chart pulls its points from
 * itemsArray_ through the data source methods, while isEmpty_ hides the old rows until new ones
 * arrive. Changes that come while the screen is not showing are kept in needReloadData_ and
 * needReloadView_ and served in viewDidAppear.
 */
#include "app/features/reports/ReportCashFlowViewController.h"

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/foundation/dates/OVDateFormatters.h"
#include "app/core/foundation/objects/OVDispatch.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/domain/ledger/budgets/CategoryReportHooks.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/ClassType.h"
#include "app/core/model/Payee.h"
#include "app/core/model/TransactionType.h"
#include "app/core/model/User.h"
#include "app/core/model/BDateRange.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/kit/charts/LineChartView.h"
#include "app/domain/reports/filters/FilterDataSource.h"
#include "app/features/reports/ReportFilterSnapshot.h"
#include "app/features/reports/ReportFilterViewController.h"
#include "app/core/settings/ProfileSettingsKeys.h"
#include "app/core/settings/ReportFilterSettings.h"
#include "app/core/storage/BaseProvider.h"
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
#include "platform/ui/StoryboardSegue.h"

namespace orv {
namespace {

using CashFlowKeys = ProfileSettingsKeys;

// Null when the default handler is of another type, so each caller tests the result before use.
std::shared_ptr<ReportFilterSettings> cashFlowSettings() {
    return std::dynamic_pointer_cast<ReportFilterSettings>(
        BaseSettingsHandler::defaultBaseSettingHandler());
}

// The snapshot and the later comparison both take this list, so they cover the same keys. A filter
// setting left out of it could change without a reload when the filter closes. The period is not
// in it, as periodChanged starts its own load.
const std::vector<const SettingsKeyDeclaration*>& cashFlowFilterDeclarations() {
    static const std::vector<const SettingsKeyDeclaration*> keys = {
        &CashFlowKeys::kReportsClassType,
        &CashFlowKeys::kFutureBalanceArray,
        &CashFlowKeys::kReportsPayee,
        &CashFlowKeys::kReportsTransactionType,
        &CashFlowKeys::kReportsCategory,
        &CashFlowKeys::kReportsGroup,
        &CashFlowKeys::kReportsClearedType,
        &CashFlowKeys::kReportsUser,
        &CashFlowKeys::kReportsShowHiddenAccounts};
    return keys;
}

}  // namespace

// Built from the declarations on the first call and then shared, so the names keep the order of
// that list.
const std::vector<std::string>& ReportCashFlowViewController::filterKeys() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> made;
        for (const auto* key : cashFlowFilterDeclarations()) {
            made.emplace_back(key->name);
        }
        return made;
    }();
    return names;
}

std::shared_ptr<ReportCashFlowViewController> ReportCashFlowViewController::instantiate() {
    auto screen = ui::create<ReportCashFlowViewController>();
    screen->awakeFromNib();
    return screen;
}

void ReportCashFlowViewController::registerLayouts() {
    registerSceneLayout(kClassName, ChartKind::Line);
}

// Null when the chart view is absent or of another kind; callers skip the chart work then.
std::shared_ptr<LineChartView> ReportCashFlowViewController::lineChartView() const {
    return std::dynamic_pointer_cast<LineChartView>(chartView());
}

// MARK: Set-up

void ReportCashFlowViewController::viewDidLoad() {
    ReportChartScreen::viewDidLoad();
    setReportType(kReportType);
    setReportTitle("ReportTypeBudgetName");
    updateFilterButtonImage();
    auto store = cashFlowSettings();
    if (store) {
        // The handler holds the screen weakly, so the period view does not keep the screen alive
        // and a late call finds nothing to act on.
        std::weak_ptr<ReportCashFlowViewController> weak = self<ReportCashFlowViewController>();
        configureDateRangeView(
            BDateRange::factPeriodTypes(), store->reportsPeriodType(),
            store->savedReportBeginDate(), store->savedReportEndDate(),
            [weak](std::optional<fnd::Date> start, std::optional<fnd::Date> end, int64_t type) {
                if (auto screen = weak.lock()) {
                    screen->periodChanged(start, end, type);
                }
            });
    }
    if (auto chart = lineChartView()) {
        chart->setDataSource(std::static_pointer_cast<LineChartViewDataSource>(
            self<ReportCashFlowViewController>()));
        chart->setShowColorRectInPopup(false);
    }
    observeTransactions([this] { setNeedReloadData(); });
    // A language change redraws the period view and the chart from the rows at hand, without a new
    // query.
    UIViewControllerOrvane::setLocalizeHandler(*this, connections().guarded([this] {
        if (auto range = dateRangeView()) {
            range->reloadData();
        }
        reloadView();
    }));
    // The first load starts before the screen has appeared. If its rows arrive early,
    // setNeedReloadView leaves the redraw to viewDidAppear.
    loadData();
    observeDecimalSettings([this] { reloadView(); });
}

void ReportCashFlowViewController::periodChanged(std::optional<fnd::Date> start,
                                                 std::optional<fnd::Date> end, int64_t periodType) {
    auto store = cashFlowSettings();
    if (!store) {
        return;
    }
    // Type 0 is the custom period and the one that carries its own dates. For any other the given
    // dates are dropped: a call with type 3 passes 3 and two empty dates to the store.
    if (periodType != 0) {
        start.reset();
        end.reset();
    }
    // Without dates the store keeps the custom ones for a later custom period.
    store->setReportsPeriodType(periodType);
    store->setReportsCustomBeginDate(start);
    store->setReportsCustomEndDate(end);
    std::weak_ptr<ReportCashFlowViewController> weak = self<ReportCashFlowViewController>();
    // The load waits for a later turn of the main queue, so the picker's callback returns first
    // and the load reads the settings written above.
    dispatchAsyncOnMainQueue([weak] {
        if (auto screen = weak.lock()) {
            screen->loadData();
        }
    });
}

CategoryReports::CashFlowGraphFilter ReportCashFlowViewController::cashFlowFilter(
    ReportFilterSettings& store, BaseProvider& provider) {
    CategoryReports::CashFlowGraphFilter filter;
    // An absent list counts as empty and null records are skipped: three records with one null
    // give two keys. The decay_t strips the const reference from the list's type so that an empty
    // list can be made as the fallback.
    auto keys = [](const auto& records) {
        std::vector<std::string> made;
        for (const auto& record : records.value_or(std::decay_t<decltype(*records)>{})) {
            if (record) {
                made.push_back(record->primaryKey());
            }
        }
        return made;
    };
    filter.accounts = store.futureBalanceArray().value_or(Accounts{});
    filter.categories = store.reportsCategory().value_or(Categories::List{});
    filter.payeeKeys = keys(store.reportsPayee());
    filter.userKeys = keys(store.reportsUser());
    filter.classTypeKeys = keys(store.reportsClassType());
    for (const auto& type :
         store.reportsTransactionType().value_or(std::vector<std::shared_ptr<TransactionType>>{})) {
        if (type) {
            filter.transactionTypes.push_back(type->identifier());
        }
    }
    filter.clearedTransaction = static_cast<int32_t>(store.reportsClearedType());
    // Reached when the user has chosen no account. The hook is optional; without it the account
    // list stays empty.
    if (filter.accounts.empty()) {
        if (const auto hooks = CategoryReportHooks::current(); hooks.reportAccounts) {
            filter.accounts = hooks.reportAccounts(provider, kReportType);
        }
    }
    // Must follow the filling of categories. With none chosen, transactions without a category are
    // allowed; choosing a single category turns this off.
    filter.allowEmptyCategory = filter.categories.empty();
    if (auto currencies = provider.getLogic<CurrencyLogic>()) {
        filter.currency = currencies->getDefaultCurrency();
    }
    filter.startFromZeroValue = true;
    return filter;
}

std::vector<std::shared_ptr<DateReportItem>> ReportCashFlowViewController::cashFlowRows(
    CategoryLogic& logic, CategoryReports::CashFlowGraphFilter filter, fnd::Date from,
    fnd::Date to) {
    // The filter is a copy, so the caller's stays as it was. The span is measured in seconds: 30
    // days are 2,592,000, below 5,270,400, and give daily rows, while 90 days are 7,776,000 and
    // give monthly ones. Near the limit a clock change matters: 61 local days that lose an hour
    // come to 5,266,800 and stay daily.
    filter.filtrPeriod =
        to.timeIntervalSince1970() - from.timeIntervalSince1970() >= kMonthlyFromSeconds
            ? CategoryReports::kCashFlowMonth
            : CategoryReports::kCashFlowDay;
    auto rows = logic.getArrayForCashFlowGraphFrom(from, to, filter);
    return {rows.begin(), rows.end()};
}

// MARK: Loading

void ReportCashFlowViewController::loadData() {
    // Must come before the new load is queued, or that one would be cancelled too. A query already
    // running goes on to its end, and its operation then drops the rows at the second isCancelled
    // test.
    loadDataQueue().cancelAllOperations();
    loadEmptyData();
    enqueueLoad([](ReportChartScreen& screen, const fnd::Operation& operation) {
        // The cast is unchecked, so the load must be queued on a screen of this class.
        static_cast<ReportCashFlowViewController&>(screen).loadDataFromDatabaseInOperation(
            operation);
    });
}

void ReportCashFlowViewController::loadEmptyData() {
    // Set before the redraw, which reads it: the chart then counts no lines and no points, though
    // itemsArray_ still holds the old rows.
    isEmpty_ = true;
    // The chart empties and the notice goes while loading.
    reloadView();
    showActivityIndicator(true);
}

void ReportCashFlowViewController::loadDataFromDatabaseInOperation(
    const fnd::Operation& operation) {
    // An operation cancelled while it waited leaves before it touches the screen or the settings.
    if (operation.isCancelled()) {
        return;
    }
    std::weak_ptr<ReportCashFlowViewController> weak = self<ReportCashFlowViewController>();
    // The block below fills these locals by reference. That works because the dispatch is
    // synchronous; an asynchronous one could write to them after this method had returned.
    std::optional<fnd::Date> from;
    std::optional<fnd::Date> to;
    std::shared_ptr<CategoryLogic> logic;
    CategoryReports::CashFlowGraphFilter filter;
    // The loading state shows before the query; the period and the logic are read there too,
    // since reading the saved period may store a default.
    dispatchSyncOnMainQueue([&] {
        auto screen = weak.lock();
        auto store = cashFlowSettings();
        auto provider = ModelEnvironment::shared()->openProfileProvider();
        if (!screen || !store || !provider) {
            return;
        }
        screen->loadEmptyData();
        from = store->savedReportBeginDate();
        to = store->savedReportEndDate();
        logic = provider->getLogic<CategoryLogic>();
        filter = cashFlowFilter(*store, *provider);
    });
    // One test covers every way the block can fall short: if the screen, settings or provider is
    // missing it returns before setting the dates, and the logic may be null on its own.
    if (!from || !to || !logic) {
        return;
    }
    // The period is widened to whole days: from 10 March 15:00 to 12 March 09:00 covers all of 10,
    // 11 and 12 March.
    auto rows =
        cashFlowRows(*logic, filter, OVDateBounds::startOfDay(*from), OVDateBounds::endOfDay(*to));
    // The query may have taken long enough for a newer load to cancel this one, so its rows are
    // dropped here.
    if (operation.isCancelled()) {
        return;
    }
    // The rows are moved into the block, and mutable lets it move them on into the screen instead
    // of copying them.
    fnd::DispatchQueue::main().async([weak, items = std::move(rows)]() mutable {
        auto screen = weak.lock();
        if (!screen) {
            return;
        }
        // The rows and isEmpty_ change on the main queue before the redraw is asked for. With
        // isEmpty_ still true the chart would count no lines.
        screen->itemsArray_ = std::move(items);
        screen->isEmpty_ = false;
        screen->showActivityIndicator(false);
        screen->setNeedReloadView();
    });
}

void ReportCashFlowViewController::reloadView() {
    if (!isViewLoaded()) {
        // There are no views to update yet; viewDidAppear does the redraw.
        needReloadView_ = true;
        return;
    }
    if (auto notice = noDataView()) {
        // Hidden during a load whatever the row count. After one, a single row gives false on both
        // sides, so the notice shows.
        notice->setHidden(itemsArray_.size() >= 2 || isEmpty_);
    }
    if (auto chart = lineChartView()) {
        chart->reloadData();
    }
}

// While the screen is hidden this just raises the flag, so several changes in a row cost one load
// when it appears. On a visible screen the flag is cleared and the load starts at once.
void ReportCashFlowViewController::setNeedReloadData() {
    needReloadData_ = true;
    if (isViewAppeared()) {
        needReloadData_ = false;
        loadData();
    }
}

// Redraws from the rows at hand; unlike setNeedReloadData it starts no query.
void ReportCashFlowViewController::setNeedReloadView() {
    if (isViewAppeared()) {
        needReloadView_ = false;
        reloadView();
    } else {
        needReloadView_ = true;
    }
}

void ReportCashFlowViewController::clearChartSelection() {
    if (auto chart = lineChartView()) {
        chart->clearSelection();
    }
}

// MARK: Appearance

void ReportCashFlowViewController::viewDidAppear(bool animated) {
    ReportChartScreen::viewDidAppear(animated);
    clearChartSelection();
    // Placed before the needReloadData_ test, so a flag raised here is served in the same pass. If
    // setNeedReloadData has already loaded, the flag is down and no second load starts.
    if (filterSettings_ && isFilterChanged()) {
        filterSettings_.reset();
        setNeedReloadData();
    }
    updateFilterButtonImage();
    if (needReloadData_) {
        needReloadData_ = false;
        loadData();
    }
    // Draws what was put off, such as rows that arrived before the screen had appeared.
    if (needReloadView_) {
        needReloadView_ = false;
        reloadView();
    }
}

// MARK: Filter

bool ReportCashFlowViewController::isFilterActive() const {
    auto store = cashFlowSettings();
    return store && store->isReportFilterSetted(kReportType);
}

void ReportCashFlowViewController::saveFilteSettings() {
    if (auto store = cashFlowSettings()) {
        filterSettings_ = reportFilterSnapshot(*store, cashFlowFilterDeclarations());
    }
}

// False without a snapshot, so nothing reloads for a filter that was never opened.
bool ReportCashFlowViewController::isFilterChanged() const {
    auto store = cashFlowSettings();
    return store && filterSettings_ &&
           reportFilterChangedSince(*filterSettings_, *store, cashFlowFilterDeclarations());
}

// Closing the filter can reach this test by several ways, viewDidAppear among them. The first to
// see the change drops the snapshot, so the others find none and one change gives one load.
void ReportCashFlowViewController::updateFilterBarItem() {
    updateFilterButtonImage();
    if (filterSettings_ && isFilterChanged()) {
        filterSettings_.reset();
        setNeedReloadData();
    }
}

void ReportCashFlowViewController::configureFilterViewController(ui::ViewController& filter) {
    if (auto screen = dynamic_cast<ReportFilterViewController*>(&filter)) {
        screen->setReportType(kReportType);
    }
    setReportType(kReportType);
    ReportViewController::configureFilterViewController(filter);
    // On a tablet this screen becomes the filter's delegate, so that viewControllerDidDismiss can
    // start the comparison when the filter goes.
    if (auto screen = dynamic_cast<ViewController*>(&filter);
        screen && ui::Environment::current().isPad()) {
        screen->setDelegate(
            std::static_pointer_cast<ViewControllerDelegate>(self<ReportCashFlowViewController>()));
    }
    // Taken last, so the comparison starts from the settings as they stand once the set-up is
    // done.
    saveFilteSettings();
}

void ReportCashFlowViewController::viewControllerDidDismiss(ViewController& controller) {
    // The fade goes for any dismissed controller; the filter test runs just for the report filter.
    UIViewControllerOrvane::setFadeView(*this, false);
    if (dynamic_cast<ReportFilterViewController*>(&controller)) {
        updateFilterBarItem();
    }
}

// MARK: Line chart

int64_t ReportCashFlowViewController::numberOfLinesInLineChartView(LineChartView& /*view*/) {
    if (isEmpty_) {
        return 0;
    }
    // A line needs two points, so a single row gives 0 lines, though the point count below still
    // answers 1.
    return itemsArray_.size() >= 2 ? 1 : 0;
}

int64_t ReportCashFlowViewController::numberOfPointsInLineChartView(LineChartView& /*view*/) {
    return isEmpty_ ? 0 : static_cast<int64_t>(itemsArray_.size());
}

double ReportCashFlowViewController::valueForLine(LineChartView& /*view*/, int64_t /*line*/,
                                                  int64_t pointIndex) {
    // The index is signed, so a negative one is refused before the cast to size_t, which would
    // turn -1 into a huge position.
    if (pointIndex < 0 || pointIndex >= static_cast<int64_t>(itemsArray_.size())) {
        return 0;
    }
    return itemsArray_[static_cast<size_t>(pointIndex)]->value();
}

std::string ReportCashFlowViewController::labelForRow(const DateReportItem& row) {
    auto calendar = fnd::Calendar::currentCalendar();
    const auto days =
        calendar->components(fnd::CalendarUnitDay, row.date(), row.endDate()).day.value_or(0);
    // The kind of row is told from its own length, not from the period in the filter. A row from 1
    // March to 31 March counts 30 days and gets month and year; one within a single day counts 0
    // and gets the full date. A missing day count is taken as 0.
    if (days < 2) {
        return OVDateFormatters::dateFormatterMediumDate()->stringFromDate(row.date());
    }
    return OVDateFormatters::dateFormatterOnlyMonthShortAndYear()->stringFromDate(row.date());
}

std::string ReportCashFlowViewController::labelForPointIndex(LineChartView& /*view*/,
                                                             int64_t pointIndex) {
    if (pointIndex < 0 || pointIndex >= static_cast<int64_t>(itemsArray_.size())) {
        return {};
    }
    return labelForRow(*itemsArray_[static_cast<size_t>(pointIndex)]);
}

cg::Color ReportCashFlowViewController::colorForLineIndex(LineChartView& /*view*/,
                                                          int64_t /*line*/) {
    const auto colors = UIColorOrvane::chartColors();
    // The fallback is needed because front() on an empty list is undefined.
    return colors.empty() ? cg::Color::black() : colors.front();
}

std::string ReportCashFlowViewController::infoStringForLineIndexSet(
    LineChartView& /*view*/, const std::set<int64_t>& /*lines*/, int64_t pointIndex) {
    if (pointIndex < 0 || pointIndex >= static_cast<int64_t>(itemsArray_.size())) {
        return {};
    }
    // A non-const reference, as the text made below is stored in the row itself.
    auto& row = *itemsArray_[static_cast<size_t>(pointIndex)];
    // Made once: a later change of the decimal setting keeps it until the next load.
    if (row.isEmptyTitleString()) {
        row.setTitleString(amountText(row.value()));
    }
    return row.isEmptyTitleString() ? std::string() : row.titleString();
}

}  // namespace orv
