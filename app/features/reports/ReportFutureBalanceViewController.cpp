/*
 * Computes the future balance lines in a queued operation and serves them to a line chart.
 * loadData cancels earlier work, blanks the chart and queues the operation, which fetches its
 * engine on the main queue, does the computing, and posts the lines back to the main queue. The
 * chart then pulls counts, values, labels and colours from itemsArray_, with isEmpty_ hiding old
 * lines during a load. Reloads that come up while the screen is not showing are kept as flags and
 * carried out in viewDidAppear. A snapshot of the filter settings, taken when the filter is
 * configured, tells later whether a new load is needed.
 */
#include "app/features/reports/ReportFutureBalanceViewController.h"

#include <algorithm>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/foundation/objects/OVDispatch.h"
#include "app/core/foundation/text/OVStringFormat.h"
#include "app/core/model/BDateRange.h"
#include "app/core/model/Balance.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/kit/charts/LineChartView.h"
#include "app/domain/reports/engine/DiagramReportItemLogic.h"
#include "app/domain/reports/filters/BalanceFilterDataSource.h"
#include "app/features/lists/guides/GuideFilterListViewController.h"
#include "app/core/settings/ReportFilterSettings.h"
#include "app/core/storage/BaseProvider.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/pickers/DateRangeView.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Environment.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/StoryboardSegue.h"

namespace orv {
namespace {

// Null when the default settings handler is not a ReportFilterSettings, so each caller checks the
// result before using it.
std::shared_ptr<ReportFilterSettings> futureSettings() {
    return std::dynamic_pointer_cast<ReportFilterSettings>(
        BaseSettingsHandler::defaultBaseSettingHandler());
}

bool sameKeys(const ReportFutureBalanceViewController::Accounts& a,
              const ReportFutureBalanceViewController::Accounts& b) {
    // Compares keys in order, and the four-iterator form also compares lengths: keys 1, 2 differ
    // from 2, 1 and from 1, 2, 3. Two null entries are equal, while a null and an object are not.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x && y ? x->primaryKey() == y->primaryKey() : x == y;
    });
}

}  // namespace

std::shared_ptr<ReportFutureBalanceViewController>
ReportFutureBalanceViewController::instantiate() {
    auto screen = ui::create<ReportFutureBalanceViewController>();
    screen->awakeFromNib();
    return screen;
}

// Asks for the line kind of the shared chart scene, which lineChartView() counts on when it casts
// the chart.
void ReportFutureBalanceViewController::registerLayouts() {
    registerSceneLayout(kClassName, ChartKind::Line);
}

// Null when there is no chart or it is of another kind. Callers check for that.
std::shared_ptr<LineChartView> ReportFutureBalanceViewController::lineChartView() const {
    return std::dynamic_pointer_cast<LineChartView>(chartView());
}

// MARK: Computation

std::optional<int64_t> ReportFutureBalanceViewController::maskIndexForLines(const Lines& lines,
                                                                            fnd::Date today) {
    // Three outcomes: no value without a first line, -1 when that line has no points, and
    // otherwise the index worked out from its dates and today.
    if (lines.empty() || !lines.front()) {
        return std::nullopt;
    }
    std::vector<fnd::Date> dates;
    // Only the first line is read, so its points stand for the dates of all the lines.
    for (const auto& point : lines.front()->valueArray()) {
        dates.push_back(point->date());
    }
    if (dates.empty()) {
        return -1;
    }
    return maskIndex(dates, today);
}

// Does in one go the steps that loadData spreads out between its cancellation checks. A change to
// the steps or their order belongs in both places.
ReportFutureBalanceViewController::Computed ReportFutureBalanceViewController::compute(
    DiagramReportItemLogic& engine, bool merge, fnd::Date today) {
    Computed made;
    made.engineLines = engine.dataFutureBalance();
    // The merged lines are a separate result, and engineLines keeps the unmerged ones either way.
    made.lines = merge ? engine.dataMergeFutureBalance(made.engineLines) : made.engineLines;
    made.maskIndex = maskIndexForLines(made.lines, today);
    return made;
}

// MARK: Set-up

void ReportFutureBalanceViewController::viewDidLoad() {
    ReportChartScreen::viewDidLoad();
    setReportType(kReportType);
    setReportTitle("FutureBalanceReportTitle");
    updateFilterButtonImage();
    if (auto chart = lineChartView()) {
        chart->setDataSource(std::static_pointer_cast<LineChartViewDataSource>(
            self<ReportFutureBalanceViewController>()));
        chart->setShowColorRectInPopup(true);
    }
    if (auto store = futureSettings()) {
        // The date view keeps this callback, so it holds the screen weakly and does nothing once
        // the screen is gone.
        std::weak_ptr<ReportFutureBalanceViewController> weak =
            self<ReportFutureBalanceViewController>();
        configureDateRangeView(
            BDateRange::factPeriodTypes(), store->reportsPeriodType(),
            store->savedReportBeginDate(), store->savedReportEndDate(),
            [weak](std::optional<fnd::Date> start, std::optional<fnd::Date> end, int64_t type) {
                if (auto screen = weak.lock()) {
                    screen->periodChanged(start, end, type);
                }
            });
    }
    // A changed transaction just sets a flag. The load waits for viewDidAppear, so many changes in
    // a row cost one load.
    observeTransactions([this] { setNeedReloadData(); });
    // A new language needs new texts but no new data, so the period control and the chart are
    // redrawn from the lines already held.
    UIViewControllerOrvane::setLocalizeHandler(*this, connections().guarded([this] {
        if (auto range = dateRangeView()) {
            range->reloadData();
        }
        reloadView();
    }));
    readFlags();
    loadData();
    // Unlike a transaction change, a change of the decimal settings starts a load straight away.
    observeDecimalSettings([this] { loadData(); });
}

void ReportFutureBalanceViewController::readFlags() {
    // Without report settings the flags keep their former values.
    if (auto store = futureSettings()) {
        showMergedData_ = store->futureBalanceShowMergedData();
        reportsShowHiddenAccounts_ = store->reportsShowHiddenAccounts();
    }
}

void ReportFutureBalanceViewController::periodChanged(std::optional<fnd::Date> start,
                                                      std::optional<fnd::Date> end,
                                                      int64_t periodType) {
    auto store = futureSettings();
    if (!store) {
        return;
    }
    // Picked dates are kept for type 0 alone. With any other type both are cleared, so the stores
    // below also wipe custom dates saved earlier.
    if (periodType != 0) {
        start.reset();
        end.reset();
    }
    store->setReportsPeriodType(periodType);
    store->setReportsCustomBeginDate(start);
    store->setReportsCustomEndDate(end);
    std::weak_ptr<ReportFutureBalanceViewController> weak =
        self<ReportFutureBalanceViewController>();
    // The settings are written above before the load is queued, because the load reads the period
    // from them. Queuing it lets the date view's callback return first.
    dispatchAsyncOnMainQueue([weak] {
        if (auto screen = weak.lock()) {
            screen->loadData();
        }
    });
}

// MARK: Loading

void ReportFutureBalanceViewController::showEmptyState() {
    // With this flag set the chart is told there are no lines or points, so the old lines vanish
    // without being thrown away. It also keeps the no-data notice hidden during the load.
    isEmpty_ = true;
    showActivityIndicator(true);
    reloadView();
}

void ReportFutureBalanceViewController::loadData() {
    // Cancelling does not stop an operation that is already running. It ends at its next
    // isCancelled check, which is why there is one after each slow step.
    loadDataQueue().cancelAllOperations();
    showEmptyState();
    enqueueLoad([](ReportChartScreen& base, const fnd::Operation& operation) {
        // The cast relies on enqueueLoad passing back the same screen that queued the operation.
        auto& screen = static_cast<ReportFutureBalanceViewController&>(base);
        std::weak_ptr<ReportFutureBalanceViewController> weak =
            screen.self<ReportFutureBalanceViewController>();
        std::shared_ptr<DiagramReportItemLogic> engine;
        bool merge = false;
        // The call blocks until the block has run, so capturing the local variables by reference
        // is fine. The main thread must not wait for this operation in turn, or the two would
        // block each other.
        dispatchSyncOnMainQueue([&] {
            auto alive = weak.lock();
            auto provider = ModelEnvironment::shared()->openProfileProvider();
            if (!alive || !provider) {
                return;
            }
            // An earlier load may have posted its lines to the main queue before it was cancelled,
            // which clears isEmpty_, so the empty state is set again.
            alive->showEmptyState();
            engine = provider->getLogic<DiagramReportItemLogic>();
            // The saved period is settled here, on the main thread, before the engine reads it.
            if (auto store = futureSettings()) {
                store->savedReportBeginDate();
                // Copied into a local on the main thread, so the rest of the operation works with
                // one fixed value even if the setting changes meanwhile.
                merge = store->futureBalanceShowMergedData();
            }
        });
        // The engine is still null when the screen has gone or no profile is open.
        if (!engine || operation.isCancelled()) {
            return;
        }
        Lines engineLines = engine->dataFutureBalance();
        if (operation.isCancelled()) {
            return;
        }
        // Works on the unmerged lines, which are kept as well and delivered next to the result.
        Lines lines = merge ? engine->dataMergeFutureBalance(engineLines) : engineLines;
        if (operation.isCancelled()) {
            return;
        }
        const std::optional<int64_t> mask = maskIndexForLines(lines, OVDateBounds::today());
        if (operation.isCancelled()) {
            return;
        }
        // The screen's members are changed in this main-queue block, not in the operation. Both
        // sets of lines are moved in, so nothing is shared between the two.
        fnd::DispatchQueue::main().async(
            [weak, engineLines = std::move(engineLines), lines = std::move(lines), mask]() mutable {
                auto alive = weak.lock();
                if (!alive) {
                    return;
                }
                if (auto chart = alive->lineChartView()) {
                    // Set before the redraw at the end of this block, so the new lines are not
                    // drawn with the old mask.
                    chart->setMaskIndexNumber(mask);
                }
                alive->futureBalanceData_ = std::move(engineLines);
                alive->itemsArray_ = std::move(lines);
                // Must be cleared before the reload is requested, since the counts stay at zero
                // while it is set.
                alive->isEmpty_ = false;
                alive->showActivityIndicator(false);
                alive->setNeedReloadView();
            });
    });
}

void ReportFutureBalanceViewController::reloadView() {
    // Without a view there is nothing to draw yet, so the request is kept for viewDidAppear.
    if (!isViewLoaded()) {
        needReloadView_ = true;
        return;
    }
    auto chart = lineChartView();
    if (auto notice = noDataView()) {
        const int64_t points = chart ? numberOfPointsInLineChartView(*chart) : 0;
        // The notice shows when a finished load gives fewer than two points, too few for a line.
        // With 1 point it shows, with 2 it hides, and during a load it hides even though the count
        // is 0.
        notice->setHidden(points >= 2 || isEmpty_);
    }
    if (chart) {
        // A selection refers to point indexes of the old lines, so it goes before the new ones are
        // read.
        chart->clearSelection();
        chart->reloadData();
    }
}

void ReportFutureBalanceViewController::setNeedReloadData() {
    // Only notes the wish; the load itself happens in viewDidAppear, even if the screen is showing
    // now.
    needReloadData_ = true;
}

void ReportFutureBalanceViewController::setNeedReloadView() {
    // Draws at once on a visible screen. Otherwise the flag makes viewDidAppear draw, and several
    // requests before that end in one redraw.
    if (isViewAppeared()) {
        needReloadView_ = false;
        reloadView();
    } else {
        needReloadView_ = true;
    }
}

void ReportFutureBalanceViewController::clearChartSelection() {
    if (auto chart = lineChartView()) {
        chart->clearSelection();
    }
}

// MARK: Appearance

void ReportFutureBalanceViewController::viewWillAppear(bool animated) {
    ReportChartScreen::viewWillAppear(animated);
    // Catches a filter changed while another screen covered this one. Dropping the snapshot makes
    // the next comparison answer false, so one change leads to one load, which viewDidAppear
    // starts.
    if (isFilterChanged()) {
        filteredBalances_.reset();
        snapshotHeld_ = false;
        readFlags();
        setNeedReloadData();
    }
}

void ReportFutureBalanceViewController::viewDidAppear(bool animated) {
    ReportChartScreen::viewDidAppear(animated);
    clearChartSelection();
    updateFilterButtonImage();
    if (needReloadData_) {
        // The flag is cleared before the call, so a request that arrives during the load is not
        // lost.
        needReloadData_ = false;
        loadData();
    }
    if (needReloadView_) {
        needReloadView_ = false;
        reloadView();
    }
}

// MARK: Filter

bool ReportFutureBalanceViewController::isFilterActive() const {
    auto store = futureSettings();
    if (!store) {
        return false;
    }
    const auto accounts = store->futureBalanceArray();
    // A missing and an empty account list both mean no account filter. Merged data alone also
    // counts as an active filter.
    return (accounts && !accounts->empty()) || store->futureBalanceShowMergedData();
}

void ReportFutureBalanceViewController::saveFilteSettings() {
    auto store = futureSettings();
    if (!store) {
        return;
    }
    filteredBalances_ = store->futureBalanceArray();
    // A missing account list is a valid snapshot, so filteredBalances_ alone cannot tell whether
    // one was taken. This flag can.
    snapshotHeld_ = true;
    showMergedData_ = store->futureBalanceShowMergedData();
    reportsShowHiddenAccounts_ = store->reportsShowHiddenAccounts();
}

bool ReportFutureBalanceViewController::isFilterChanged() const {
    auto store = futureSettings();
    // Nothing to compare until the filter was opened.
    if (!store || !snapshotHeld_) {
        return false;
    }
    const auto stored = store->futureBalanceArray();
    // Two lists of the same length can hold different accounts, which the size check further down
    // would miss.
    if (filteredBalances_ && stored && !sameKeys(*filteredBalances_, *stored)) {
        return true;
    }
    // Counts a missing list as 0, so missing against empty is no change, while missing against 2
    // accounts is one.
    const size_t before = filteredBalances_ ? filteredBalances_->size() : 0;
    const size_t now = stored ? stored->size() : 0;
    return before != now || showMergedData_ != store->futureBalanceShowMergedData() ||
           reportsShowHiddenAccounts_ != store->reportsShowHiddenAccounts();
}

void ReportFutureBalanceViewController::updateFilterBarItem() {
    updateFilterButtonImage();
    // Does the same as viewWillAppear on a changed filter, but loads at once, because after a
    // popover this screen is already showing and viewDidAppear may not follow.
    if (isFilterChanged()) {
        filteredBalances_.reset();
        snapshotHeld_ = false;
        readFlags();
        loadData();
    }
}

void ReportFutureBalanceViewController::configureFilterViewController(ui::ViewController& filter) {
    if (auto list = dynamic_cast<GuideFilterListViewController*>(&filter)) {
        list->setFilterDataSource(BalanceFilterDataSource::initWithReportType(kReportType));
        list->setReportType(kReportType);
        // On a tablet the filter reports its dismissal through this delegate. Elsewhere
        // viewWillAppear notices the change.
        if (ui::Environment::current().isPad()) {
            list->setDelegate(std::static_pointer_cast<ViewControllerDelegate>(
                self<ReportFutureBalanceViewController>()));
        }
    }
    // Has to run before the user can change anything, since isFilterChanged compares the settings
    // with this snapshot.
    saveFilteSettings();
}

void ReportFutureBalanceViewController::viewControllerDidDismiss(ViewController& controller) {
    // The fade is lifted for whichever controller was dismissed, while the filter check below is
    // for the list filter alone.
    UIViewControllerOrvane::setFadeView(*this, false);
    if (dynamic_cast<GuideFilterListViewController*>(&controller)) {
        updateFilterBarItem();
    }
}

// MARK: Line chart

int64_t ReportFutureBalanceViewController::numberOfLinesInLineChartView(LineChartView& /*view*/) {
    return isEmpty_ ? 0 : static_cast<int64_t>(itemsArray_.size());
}

int64_t ReportFutureBalanceViewController::numberOfPointsInLineChartView(LineChartView& /*view*/) {
    // The first line's count is given for the whole chart, so the lines are expected to have
    // equally many points.
    if (isEmpty_ || itemsArray_.empty() || !itemsArray_.front()) {
        return 0;
    }
    return static_cast<int64_t>(itemsArray_.front()->valueArray().size());
}

double ReportFutureBalanceViewController::valueForLine(LineChartView& /*view*/, int64_t line,
                                                       int64_t pointIndex) {
    // A line or point out of range gives 0 instead of failing, which also covers a line shorter
    // than the first.
    if (line < 0 || line >= static_cast<int64_t>(itemsArray_.size())) {
        return 0;
    }
    const auto& points = itemsArray_[static_cast<size_t>(line)]->valueArray();
    if (pointIndex < 0 || pointIndex >= static_cast<int64_t>(points.size())) {
        return 0;
    }
    return points[static_cast<size_t>(pointIndex)]->value();
}

std::string ReportFutureBalanceViewController::labelForPointIndex(LineChartView& /*view*/,
                                                                  int64_t pointIndex) {
    if (itemsArray_.empty()) {
        return {};
    }
    // Labels come from the first line, in step with the point count, and cover the span from the
    // point's date to its end date.
    const auto& points = itemsArray_.front()->valueArray();
    if (pointIndex < 0 || pointIndex >= static_cast<int64_t>(points.size())) {
        return {};
    }
    const auto& point = points[static_cast<size_t>(pointIndex)];
    return rangeLabel(point->date(), point->endDate());
}

cg::Color ReportFutureBalanceViewController::colorForLineIndex(LineChartView& /*view*/,
                                                               int64_t line) {
    const auto colors = UIColorOrvane::chartColors();
    if (colors.empty()) {
        return cg::Color::black();
    }
    return colors[static_cast<size_t>(std::max<int64_t>(line, 0)) % colors.size()];
}

std::string ReportFutureBalanceViewController::infoStringForLineIndexSet(
    LineChartView& /*view*/, const std::set<int64_t>& lines, int64_t pointIndex) {
    std::string text;
    // The set is sorted, so the lines are described in ascending order. A line or point out of
    // range is left out without affecting the others.
    for (int64_t line : lines) {
        if (line < 0 || line >= static_cast<int64_t>(itemsArray_.size())) {
            continue;
        }
        const auto& row = itemsArray_[static_cast<size_t>(line)];
        const auto& points = row->valueArray();
        if (pointIndex < 0 || pointIndex >= static_cast<int64_t>(points.size())) {
            continue;
        }
        const auto& point = points[static_cast<size_t>(pointIndex)];
        // A line without an item of its own is labelled as the total.
        const std::string name =
            row->item() ? row->item()->name() : localizedText("InOutcomeTotalTitle");
        // The break goes before each entry except the first, so the text neither starts nor ends
        // with an empty row.
        if (!text.empty()) {
            text += "\n";
        }
        text += OVStringFormat::stringWithFormat("%@: %@", {name, amountText(point->value())});
        // Income and expense rows appear only when the point has a caption for them. A selected
        // line thus gives one to three rows, and two lines with both captions give six.
        if (!point->incomeString().empty()) {
            text += "\n" + OVStringFormat::stringWithFormat(
                               "%@: %@", {point->incomeString(), amountText(point->incomeValue())});
        }
        if (!point->expenseString().empty()) {
            text +=
                "\n" + OVStringFormat::stringWithFormat(
                           "%@: %@", {point->expenseString(), amountText(point->expenseValue())});
        }
    }
    return text;
}

}  // namespace orv
