// The transactions report screen: creation, the view's set-up, the period control, loading,
// appearing, layout and the filter. Sections and rows: ReportTransactionsViewControllerSections;
// export and print: ReportTransactionsViewControllerExport.

#include "app/features/reports/ReportTransactionsViewController.h"

#include <algorithm>

#include "app/core/foundation/objects/NotificationNames.h"
#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/foundation/objects/OVDispatch.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/BDateRange.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/domain/reports/engine/DiagramReportItemLogic.h"
#include "app/domain/reports/export/ExportLogic.h"
#include "app/domain/reports/export/ReportPrinting.h"
#include "app/features/reports/ReportRowCells.h"
#include "app/features/reports/ReportTransactionsHeaderView.h"
#include "app/features/reports/ReportTransactionsTableViewCell.h"
#include "app/features/reports/ReportTransactionsTableViewHeaderView.h"
#include "app/features/reports/ReportTypeButton.h"
#include "app/features/reports/ReportViews.h"
#include "app/core/settings/ProfileSettingsKeys.h"
#include "app/core/settings/ReportFilterSettings.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/kit/uikit/cells/CustomTableView.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/controllers/UIViewActivity.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/pickers/DateRangeView.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/StoryboardSegue.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/ViewControllerTransitioning.h"

namespace orv {

namespace {

using TransactionsScreen = ReportTransactionsViewController;
namespace resize = ui::Autoresizing;
using Keys = ProfileSettingsKeys;

bool transactionsOnPad() { return ui::Environment::current().isPad(); }

// Null when the default handler is not a ReportFilterSettings, so callers test the result before
// they read or write a setting.
std::shared_ptr<ReportFilterSettings> transactionsFilterStore() {
    return std::dynamic_pointer_cast<ReportFilterSettings>(
        BaseSettingsHandler::defaultBaseSettingHandler());
}

// AlwaysOriginal keeps the picture's own colours, where the tab bar would otherwise paint it in
// its tint. A null image stays null.
cg::ImagePtr transactionsUntinted(const cg::ImagePtr& image) {
    return image ? image->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysOriginal) : nullptr;
}

// The filter settings a snapshot compares, by the names the settings answer to.
struct SnapshotKey {
    // Serves as the key in the snapshot dictionary, while the declaration beside it is what reads
    // the stored value.
    const char* name;
    const SettingsKeyDeclaration* declaration;
};

// Planned and ordinary reports keep separate filter settings, so each has its own list.
// saveFilteSettings and isFilterChanged must walk the same one: a setting left out here is not
// compared, and changing it in the filter would not start a reload.
const std::vector<SnapshotKey>& plannedSnapshotKeys() {
    static const std::vector<SnapshotKey> keys = {
        {"reportsPlannedClassType", &Keys::kReportsPlannedClassType},
        {"reportsPlannedCashFlow", &Keys::kReportsPlannedCashFlow},
        {"reportsPlannedPayee", &Keys::kReportsPlannedPayee},
        {"reportsPlannedTransactionType", &Keys::kReportsPlannedTransactionType},
        {"reportsPlannedCategory", &Keys::kReportsPlannedCategory},
        {"reportsPlannedClearedType", &Keys::kReportsPlannedClearedType}};
    return keys;
}

const std::vector<SnapshotKey>& reportSnapshotKeys() {
    static const std::vector<SnapshotKey> keys = {
        {"reportsClassType", &Keys::kReportsClassType},
        {"reportsCashFlow", &Keys::kReportsCashFlow},
        {"reportsPayee", &Keys::kReportsPayee},
        {"reportsTransactionType", &Keys::kReportsTransactionType},
        {"reportsCategory", &Keys::kReportsCategory},
        {"reportsGroup", &Keys::kReportsGroup},
        {"reportsClearedType", &Keys::kReportsClearedType},
        {"reportsUser", &Keys::kReportsUser}};
    return keys;
}

bool transactionsIsPortrait(cg::InterfaceOrientation orientation) {
    return orientation == cg::InterfaceOrientation::Portrait ||
           orientation == cg::InterfaceOrientation::PortraitUpsideDown;
}

}  // namespace

// The screen's interface: the period control at the top, the table below it and the no-data
// view over the table.
struct ReportTransactionsScreenLayout {
    static ui::Layouts::TopLevelObjects build(ui::LayoutContext& context) {
        auto root = context.make<ui::View>(fnd::Rect(0, 0, 375, 667));
        auto range = ui::Layouts::firstOfClass<DateRangeView>(DateRangeView::kClassName);
        // The registered layout is preferred. The plain view made here as a fallback means that
        // the owner still gets a period control when that layout yields nothing.
        if (!range) {
            range = context.make<DateRangeView>();
        }
        range->setFrame(fnd::Rect(0, 0, 375, DateRangeView::kBarHeight));
        range->setAutoresizingMask(resize::FlexibleWidth);
        range->setAccessibilityIdentifier("report.dateRange");
        root->addSubview(range);
        // The table and the no-data view share this rectangle, which begins where the period bar
        // ends. Their masks stretch both along with the root from the 375 by 667 starting size.
        const fnd::Rect below(0, DateRangeView::kBarHeight, 375, 667 - DateRangeView::kBarHeight);
        auto table = context.make<CustomTableView>(below);
        table->setAutoresizingMask(resize::FlexibleWidth | resize::FlexibleHeight);
        table->setAccessibilityIdentifier("report.table");
        root->addSubview(table);
        auto noData = ui::Layouts::firstOfClass<ReportNoDataView>(ReportNoDataView::kClassName);
        if (noData) {
            noData->setFrame(below);
            noData->setAutoresizingMask(resize::FlexibleWidth | resize::FlexibleHeight);
            // Hidden until reloadView finds that a finished load has produced no sections, so the
            // view does not flash up during the first load.
            noData->setHidden(true);
            noData->setAccessibilityIdentifier("report.noData");
            root->addSubview(noData);
        }
        if (auto owner = context.ownerAs<TransactionsScreen>()) {
            owner->tableView_ = table;
            owner->dateRangeView_ = range;
            owner->noDataView_ = noData;
        }
        return {root};
    }
};

std::shared_ptr<ReportTransactionsViewController> ReportTransactionsViewController::instantiate() {
    auto screen = ui::create<ReportTransactionsViewController>();
    // awakeFromNib takes a weak pointer to the screen, so it has to run once create has returned
    // an owning pointer and cannot be called from the constructor.
    screen->awakeFromNib();
    return screen;
}

// Has to run before a screen loads its view, because configureTableView refers to the row and
// section header layouts by the names registered here.
void ReportTransactionsViewController::registerLayouts() {
    ui::Layouts::add(kClassName, &ReportTransactionsScreenLayout::build);
    ReportTransactionsTableViewCell::registerLayout();
    ReportTransactionsHeaderView::registerLayout();
    ReportTransactionsTableViewHeaderView::registerLayout();
}

ReportTransactionsViewController::ReportTransactionsViewController() = default;

ReportTransactionsViewController::~ReportTransactionsViewController() {
    // The member is tested directly because the loadDataQueue() accessor would create a queue just
    // to cancel nothing in it.
    if (loadDataQueue_) {
        loadDataQueue_->cancelAllOperations();
    }
    exportLogic_.reset();
    // The logic is held weakly and can outlive the screen, so the token added in viewDidLoad is
    // taken back here. If the logic is already gone there is nothing to remove.
    if (auto logic = transactionLogic_.lock(); logic && transactionTarget_) {
        logic->removeTarget(transactionTarget_);
    }
    UIViewControllerOrvane::removeThemeTarget(*this);
}

fnd::OperationQueue& ReportTransactionsViewController::loadDataQueue() {
    // Created on first use. With one operation at a time, a new load waits until a cancelled one
    // has reached its next cancellation check and returned, so two loads do not group rows side by
    // side.
    if (!loadDataQueue_) {
        loadDataQueue_ = fnd::OperationQueue::make(kClassName);
        loadDataQueue_->setMaxConcurrentOperationCount(1);
    }
    return *loadDataQueue_;
}

std::vector<std::string> ReportTransactionsViewController::settingsKeys() const {
    std::vector<std::string> names;
    for (const auto& key : isPlannedReport() ? plannedSnapshotKeys() : reportSnapshotKeys()) {
        names.emplace_back(key.name);
    }
    return names;
}

// MARK: Creation and the view

void ReportTransactionsViewController::awakeFromNib() {
    ReportViewController::awakeFromNib();
    updateTabbarImages();
    UIViewControllerOrvane::addThemeTarget(*this);
    // A weak pointer keeps the handler from prolonging the screen's life. Once the screen is gone
    // the lock fails and no title is set.
    std::weak_ptr<TransactionsScreen> weak = self<TransactionsScreen>();
    UIViewControllerOrvane::setTabbarLocalizeHandler(*this, [weak] {
        auto screen = weak.lock();
        auto navigation = screen ? screen->navigationController() : nullptr;
        if (navigation) {
            navigation->tabBarItem()->setTitle(localizedText("ReportsPageTitle"));
        }
    });
}

void ReportTransactionsViewController::updateTabbarImages() {
    auto navigation = navigationController();
    // On a tablet the tab item to change is that of the enclosing navigation controller. On a
    // phone, or on a tablet without such a controller, it is the screen's own.
    auto item = transactionsOnPad() && navigation ? navigation->tabBarItem() : tabBarItem();
    if (!item) {
        return;
    }
    item->setImage(transactionsUntinted(UIImageOrvane::tabBarReportsImage()));
    item->setSelectedImage(transactionsUntinted(UIImageOrvane::tabBarReportsActiveImage()));
}

void ReportTransactionsViewController::viewDidLoad() {
    ReportViewController::viewDidLoad();
    configureNavigationItem();
    configureTableView();
    // With no open profile both logics stay empty. The screen still works:
    // loadDataFromDatabaseInOperation then goes on with an empty list.
    if (auto provider = ModelEnvironment::shared()->openProfileProvider()) {
        diagramLogic_ = provider->getLogic<DiagramReportItemLogic>();
        transactionLogic_ = provider->getLogic<TransactionLogic>();
    }
    if (auto logic = transactionLogic_.lock()) {
        // A bare object used as the subscription's token. The screen has to keep this pointer,
        // since the destructor passes the same one to removeTarget.
        transactionTarget_ = std::make_shared<fnd::Object>();
        logic->addTarget(transactionTarget_, connections().guarded([this] { setNeedReloadData(); }));
    }
    configureDateRangeView();
    loadData();
    connections().observe(
        notifications::kOVDecimalSettingsDidChangedNotification,
        [this](const fnd::Notification&) { decimalSettingsDidChangedNotificationHandler(); });
    std::weak_ptr<TransactionsScreen> weak = self<TransactionsScreen>();
    UIViewControllerOrvane::setLocalizeHandler(*this, [weak] {
        if (auto screen = weak.lock()) {
            screen->localize();
        }
    });
}

void ReportTransactionsViewController::configureNavigationItem() {
    // The type button takes the place of the title where it can be embedded. Otherwise the screen
    // falls back to a plain title.
    if (auto button = ReportTypeButton::embedIn(*this)) {
        dropDownButton_ = button;
    } else {
        updateNavigationTitle();
    }
    auto store = transactionsFilterStore();
    const bool filterSet = store && store->isReportFilterSetted(reportType());
    filterButton_ = ui::BarButtonItem::itemWithImage(
        cg::Image::imageNamed(filterSet ? "toolbar_filter_active" : "toolbar_filter"),
        ui::BarButtonItemStyle::Plain);
    filterButton_->setAccessibilityIdentifier("report.filter");
    exportButton_ = ui::BarButtonItem::itemWithImage(cg::Image::imageNamed("upload-outline"),
                                                     ui::BarButtonItemStyle::Plain);
    exportButton_->setAccessibilityIdentifier("report.export");
    exportButton_->setTintColor(UIColorOrvane::tintColor());
    exportButton_->setAction(
        connections().guarded([this](ui::BarButtonItem&) { exportBarButtonItemClick(); }));
    if (!transactionsOnPad()) {
        filterButton_->setAction(
            connections().guarded([this](ui::BarButtonItem&) { filterButtonClick(); }));
    }
    // On the tablet the base points the filter button at its popover.
    setFilterBarButtonItem(filterButton_);
    navigationItem()->setRightBarButtonItems({filterButton_, exportButton_});
    exportBarButtonItem_ = exportButton_;
}

void ReportTransactionsViewController::updateNavigationTitle() {
    setTitle(localizedText(isPlannedReport() ? "notification_planned_channel_name"
                                             : "TransactionsPageTitle"));
}

void ReportTransactionsViewController::configureTableView() {
    auto table = tableView();
    if (!table) {
        return;
    }
    table->registerHeaderFooterLayout(ReportTransactionsTableViewHeaderView::kClassName,
                                      kSectionHeaderIdentifier);
    table->registerCellLayout(ReportTransactionsTableViewCell::kCellLayout, kCellIdentifier);
    table->registerCellLayout(ReportTransactionsTableViewCell::kTransferCellLayout,
                              kTransferCellIdentifier);
    table->registerCellLayout(ReportTransactionsTotalTableViewCell::kClassName,
                              kTotalCellIdentifier);
    table->setAllowsSelection(false);
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    table->setDataSource(self<TransactionsScreen>());
    table->setDelegate(self<TransactionsScreen>());
    // The reset makes the call below build the attributes afresh, and this is done before the two
    // row heights are measured.
    cellStringAttributes_.reset();
    cellStringAttributes();
    // The heights come from sample strings, so they depend on the cell font and not on the
    // report's data. A dot with a line break stands for the normal row, three dotted lines for the
    // tallest one, and both get 10 points more.
    table->setRowHeight(heightOfString(".\n", 100) + 10);
    tableViewMaxRowHeight_ = heightOfString(".\n.\n.", 100) + 10;
    table->setScrollIndicatorInsets(cg::EdgeInsets{0, 0, 0, -3});
}

// MARK: Period

ReportTransactionsViewController::PlannedRange ReportTransactionsViewController::plannedRange(
    int64_t storedPeriodType, std::optional<fnd::Date> customBegin,
    std::optional<fnd::Date> customEnd, fnd::Date now) {
    PlannedRange range;
    // A stored -1 is replaced by the default planned period. Other values, Custom among them, pass
    // through unchanged and are handed back for the period control to show.
    range.periodType = storedPeriodType == -1 ? kDefaultPlannedPeriodType : storedPeriodType;
    std::optional<fnd::Date> start;
    std::optional<fnd::Date> end;
    if (range.periodType != BDateRange::Custom) {
        // A period type without a preset leaves both ends empty, and the limits below then turn
        // the range into today.
        if (auto preset = BDateRange::dateRangeWithPeriodType(range.periodType)) {
            start = preset->startDate();
            end = preset->endDate();
        }
    } else {
        start = customBegin;
        end = customEnd;
    }
    // Neither end may lie before today, and a missing end is treated like a past one. Called on
    // day 10 at 14:30, custom days 3 to 20 give the start of day 10 to day 20. Days 3 to 8 give
    // the start to the end of day 10.
    const fnd::Date startOfToday = OVDateBounds::startOfDay(now);
    range.startDate = start && !(*start < startOfToday) ? *start : startOfToday;
    range.endDate = end && !(*end < startOfToday) ? *end : OVDateBounds::endOfDay(now);
    return range;
}

void ReportTransactionsViewController::configureDateRangeView() {
    auto range = dateRangeView();
    auto store = transactionsFilterStore();
    if (!range || !store) {
        return;
    }
    if (isPlannedReport()) {
        const PlannedRange planned = plannedRange(store->planTransactionsReportPeriodType(),
                                                  store->planTransactionsReportCustomBeginDate(),
                                                  store->planTransactionsReportCustomEndDate(),
                                                  fnd::Date::now());
        // Sets in the control the lower bound that plannedRange applies to the stored dates, so
        // that the user does not pick a period already over.
        range->setMinimumDate(OVDateBounds::today());
        range->setPeriodType(planned.periodType);
        range->setStartDate(planned.startDate);
        range->setEndDate(planned.endDate);
        range->setShowMorePeriodTypes(BDateRange::planPeriodTypes());
    } else {
        range->setShowMorePeriodTypes(BDateRange::factPeriodTypes());
        range->setPeriodType(store->reportsPeriodType());
        range->setStartDate(store->savedReportBeginDate());
        range->setEndDate(store->savedReportEndDate());
    }
    range->setShowMore(true);
    range->setParentViewController(self<TransactionsScreen>());
    std::weak_ptr<TransactionsScreen> weak = self<TransactionsScreen>();
    // Installed after the stored period has been put into the control, so that on first set-up
    // those calls cannot reach this handler and write the values back as if the user had chosen
    // them.
    range->setRangeChanged(
        [weak](std::optional<fnd::Date> start, std::optional<fnd::Date> end, int64_t periodType) {
            auto screen = weak.lock();
            auto store = transactionsFilterStore();
            // While disableObservers_ is set, a change in the control is neither stored nor
            // followed by a load.
            if (!screen || !store || screen->disableObservers_) {
                return;
            }
            // A preset is stored by its type alone. Going from a custom range to a preset
            // therefore clears the custom dates saved earlier, so no old dates remain beside the
            // new type.
            if (periodType != BDateRange::Custom) {
                start.reset();
                end.reset();
            }
            if (screen->isPlannedReport()) {
                store->setPlanTransactionsReportPeriodType(periodType);
                store->setPlanTransactionsReportCustomBeginDate(start);
                store->setPlanTransactionsReportCustomEndDate(end);
            } else {
                store->setReportsPeriodType(periodType);
                store->setReportsCustomBeginDate(start);
                store->setReportsCustomEndDate(end);
            }
            // The load is posted so that the control can finish its callback first. The screen may
            // be gone by the time the block runs, so the weak pointer is locked again there.
            dispatchAsyncOnMainQueue([weak] {
                if (auto later = weak.lock()) {
                    later->loadData();
                }
            });
        });
    range->reloadData();
}

// MARK: Loading

void ReportTransactionsViewController::onMainThread(std::function<void()> block) {
    // On the main thread the block has finished when this method returns. From another thread it
    // is merely posted, so such a caller must not count on its effects yet.
    if (fnd::isMainThread()) {
        block();
        return;
    }
    dispatchAsyncOnMainQueue(std::move(block));
}

void ReportTransactionsViewController::currencyDidChanged() { setNeedReloadData(); }

void ReportTransactionsViewController::decimalSettingsDidChangedNotificationHandler() {
    loadData();
}

void ReportTransactionsViewController::showEmptyData() {
    // Marks a load in progress, not a report without rows. sections_ keeps its old content until
    // the new load delivers, so code that reads the sections has to look at this flag as well.
    isEmpty_ = true;
    if (auto table = tableView()) {
        UITableViewOVReusableCell::reloadDataAndCellsTransparent(*table);
        UIViewActivity::showActivityIndicatorOnTop(*table);
    }
}

// Restarts loading, and the last request wins. When the period changes twice in quick succession,
// the first load is cancelled and drops its result at its next check, while the second one fills
// the table.
void ReportTransactionsViewController::loadData() {
    loadDataQueue().cancelAllOperations();
    showEmptyData();
    if (auto button = exportBarButtonItem()) {
        // Export stays off until the final block of a load that was not cancelled turns it on
        // again. A cancelled load leaves that to its successor.
        button->setEnabled(false);
    }
    // The operation hands itself to the load so that each stage can check for cancellation;
    // it holds itself and the screen weakly.
    auto holder = std::make_shared<std::weak_ptr<fnd::Operation>>();
    std::weak_ptr<TransactionsScreen> weak = self<TransactionsScreen>();
    auto operation = fnd::BlockOperation::make([holder, weak] {
        auto running = holder->lock();
        auto screen = weak.lock();
        if (running && screen && !running->isCancelled()) {
            screen->loadDataFromDatabaseInOperation(running);
        }
    });
    *holder = operation;
    // The holder has to be filled before the operation is queued. An operation that started with
    // an empty holder would find no running operation and return without loading.
    loadDataQueue().addOperation(operation);
}

// Runs on the load queue in three stages: fetch, group, deliver. Cancellation is tested after the
// fetch, after the grouping and once more in the delivery block, because a newer load can begin
// between posting that block and running it. The results are assigned to the screen's members in
// that block, on the main thread, which also draws from them.
void ReportTransactionsViewController::loadDataFromDatabaseInOperation(
    const std::shared_ptr<fnd::Operation>& operation) {
    auto engine = diagramLogic_.lock();
    // The planned report lists its occurrences as views of the records they come from: it
    // only shows them (its rows are not selectable), so no record is made for each date.
    Rows list;
    // Without an engine the list stays empty but the load still runs to its end, so the activity
    // indicator is taken down and does not spin on.
    if (engine) {
        list = isPlannedReport() ? engine->dataForPlannedOccurrences()
                                 : rowsOfTransactions(engine->dataTransactions());
    }
    if (operation && operation->isCancelled()) {
        return;
    }
    std::weak_ptr<TransactionsScreen> weak = self<TransactionsScreen>();
    // The call waits for the main thread, so the table has been reset to its loading state before
    // the grouping below begins.
    dispatchSyncOnMainQueue([weak] {
        if (auto screen = weak.lock()) {
            screen->showEmptyData();
        }
    });
    Sections sorted = sectionsForRows(list, operation);
    if (operation && operation->isCancelled()) {
        return;
    }
    // Posted after the width blocks of the grouping and the totals, so it runs after them.
    dispatchAsyncOnMainQueue([weak, operation, list = std::move(list),
                              sorted = std::move(sorted)]() mutable {
        auto screen = weak.lock();
        if (!screen || (operation && operation->isCancelled())) {
            return;
        }
        // Rows, sections and the loading flag change within one main-thread block and before the
        // redraw, so the table cannot draw new sections while the flag still says that a load is
        // going on.
        screen->transactions_ = std::move(list);
        screen->sections_ = std::move(sorted);
        screen->isEmpty_ = false;
        screen->setNeedReloadView();
        if (auto button = screen->exportBarButtonItem()) {
            button->setEnabled(true);
        }
        if (auto table = screen->tableView()) {
            UIViewActivity::hideActivityIndicator(*table);
        }
    });
}

void ReportTransactionsViewController::setNeedReloadView() {
    // A screen that has not appeared is not redrawn. The flag leaves the work to viewDidAppear,
    // and an immediate redraw clears it so that the next appearance does not repeat the work.
    if (isViewAppeared()) {
        needReloadView_ = false;
        reloadView();
        return;
    }
    needReloadView_ = true;
}

void ReportTransactionsViewController::reloadView() {
    if (auto none = noDataView()) {
        // The no-data view shows when there are no sections and no load is running. With sections_
        // empty and isEmpty_ true the answer is still unknown, so it stays hidden.
        none->setHidden(!(sections_.empty() && !isEmpty_));
    }
    if (auto table = tableView()) {
        UITableViewOVReusableCell::reloadDataAndCellsTransparent(*table);
    }
}

// MARK: Appearing and layout

void ReportTransactionsViewController::viewDidAppear(bool animated) {
    ReportViewController::viewDidAppear(animated);
    // Catches a filter that was changed while another screen covered this one. The snapshot is
    // dropped once it has been found out of date, so the same change is not counted again at the
    // next appearance.
    if (filterSettings_ && isFilterChanged()) {
        filterSettings_.reset();
        setNeedReloadData();
    }
    updateFilterButtonImage();
    if (needReloadData_) {
        // The flag is cleared before the work starts, here and for the redraw below, so a request
        // raised during that work is kept and not wiped out afterwards.
        needReloadData_ = false;
        loadData();
    }
    if (needReloadView_) {
        needReloadView_ = false;
        reloadView();
    }
}

void ReportTransactionsViewController::viewDidLayoutSubviews() {
    ReportViewController::viewDidLayoutSubviews();
    // Follows the base call so that the column widths are refitted after the base class has done
    // its own layout.
    recalulateColumnWidths();
}

void ReportTransactionsViewController::viewWillTransitionToSize(
    const fnd::Size& size, const std::shared_ptr<ui::TransitionCoordinator>& coordinator) {
    ReportViewController::viewWillTransitionToSize(size, coordinator);
    auto application = ui::Application::sharedApplication();
    const cg::InterfaceOrientation before =
        application ? application->statusBarOrientation() : cg::InterfaceOrientation::Portrait;
    const bool portraitBefore = transactionsIsPortrait(before);
    // Without a coordinator the shape of the new size decides: 400 by 800 counts as portrait, 800
    // by 400 as landscape, and a square as portrait.
    const bool portraitAfter = coordinator
                                   ? transactionsIsPortrait(static_cast<cg::InterfaceOrientation>(
                                         UIViewControllerOrvane::orientationFromTransform(
                                             coordinator->targetTransform())))
                                   : size.height >= size.width;
    // A resize that keeps the orientation needs nothing more here, since viewDidLayoutSubviews
    // refits the columns after the layout it causes.
    if (portraitBefore == portraitAfter) {
        return;
    }
    std::weak_ptr<TransactionsScreen> weak = self<TransactionsScreen>();
    auto refit = [weak](const ui::TransitionCoordinator&) {
        if (auto screen = weak.lock()) {
            screen->recalulateColumnWidths();
        }
    };
    // The refit is passed as the completion, with no animation block, so it runs when the rotation
    // has ended. Without a coordinator, or when the coordinator does not take the block, it is
    // posted to the main queue and runs after this call has returned.
    if (!coordinator || !coordinator->animateAlongsideTransition(nullptr, refit)) {
        dispatchAsyncOnMainQueue([weak] {
            if (auto screen = weak.lock()) {
                screen->recalulateColumnWidths();
            }
        });
    }
}

// MARK: Theme and language

void ReportTransactionsViewController::applyTheme() {
    ReportViewController::applyTheme();
    updateTabbarImages();
    if (auto table = tableView()) {
        table->reloadData();
    }
}

void ReportTransactionsViewController::localize() {
    if (auto range = dateRangeView()) {
        range->reloadData();
    }
    if (!transactionsOnPad()) {
        updateNavigationTitle();
    }
    for (const auto& section : sections_) {
        // The widths are cleared first so that nothing measured for the previous language carries
        // over. The rows are then measured again, and the section's total follows after them.
        section->setColumnWidths({});
        for (const Row& row : section->transactions()) {
            calculateColumnWidthForTransaction(row, section);
        }
        calculateTotalInSectionModel(section);
    }
    if (auto table = tableView()) {
        table->reloadData();
    }
}

// MARK: Filter

void ReportTransactionsViewController::saveFilteSettings() {
    auto store = transactionsFilterStore();
    if (!store) {
        return;
    }
    // Records the filter as it stands when the filter screen opens, for isFilterChanged to compare
    // against later. Without a settings store the method has already returned, and an earlier
    // snapshot stays in place.
    fnd::Value::Dictionary snapshot;
    for (const auto& key : isPlannedReport() ? plannedSnapshotKeys() : reportSnapshotKeys()) {
        snapshot[key.name] = store->stored(*key.declaration);
    }
    filterSettings_ = std::move(snapshot);
}

bool ReportTransactionsViewController::isFilterChanged() const {
    auto store = transactionsFilterStore();
    // With no store or no snapshot there is nothing to compare, which counts as unchanged and so
    // starts no load.
    if (!store || !filterSettings_) {
        return false;
    }
    for (const auto& key : isPlannedReport() ? plannedSnapshotKeys() : reportSnapshotKeys()) {
        auto held = filterSettings_->find(key.name);
        // A key missing from the snapshot is compared as a default Value, so it counts as changed
        // unless the stored setting equals that default.
        const fnd::Value before = held == filterSettings_->end() ? fnd::Value() : held->second;
        if (!(before == store->stored(*key.declaration))) {
            return true;
        }
    }
    return false;
}

void ReportTransactionsViewController::updateFilterButtonImage() {
    auto store = transactionsFilterStore();
    if (filterButton_) {
        const bool set = store && store->isReportFilterSetted(reportType());
        filterButton_->setImage(
            cg::Image::imageNamed(set ? "toolbar_filter_active" : "toolbar_filter"));
    }
}

void ReportTransactionsViewController::updateFilterBarItem() {
    updateFilterButtonImage();
    // One closing of the filter can be reported by filterDidClosed, by viewControllerDidDismiss
    // and by the next viewDidAppear. Dropping the snapshot before the load makes the later reports
    // find nothing to compare, so the change is loaded once.
    if (filterSettings_ && isFilterChanged()) {
        filterSettings_.reset();
        loadData();
    }
}

void ReportTransactionsViewController::filterButtonClick() {
    if (filterButton_) {
        // Keeps a second tap from opening the filter twice. The button is passed on as the segue's
        // sender, and prepareForSegue enables it again.
        filterButton_->setEnabled(false);
    }
    if (!performSegueWithIdentifier(kFilterSegue, filterButton_) && filterButton_) {
        // No filter screen is registered: the button stays usable.
        filterButton_->setEnabled(true);
    }
}

void ReportTransactionsViewController::configureFilterViewController(ui::ViewController& filter) {
    ReportViewController::configureFilterViewController(filter);
    // On a tablet the delegate is set here so that closing the filter reaches
    // viewControllerDidDismiss, which lifts the fade and checks for changes.
    if (auto screen = dynamic_cast<ViewController*>(&filter); screen && transactionsOnPad()) {
        screen->setDelegate(std::static_pointer_cast<ViewControllerDelegate>(self<TransactionsScreen>()));
    }
    // Must be taken while the filter is being set up, before the user can change a setting. A
    // later snapshot would already hold the new values and hide the change.
    saveFilteSettings();
}

void ReportTransactionsViewController::filterDidClosed() { updateFilterBarItem(); }

void ReportTransactionsViewController::viewControllerDidDismiss(ViewController& controller) {
    UIViewControllerOrvane::setFadeView(*this, false);
    // The filter is recognised by comparing its class name with the segue identifier, so the two
    // strings have to stay equal. For other dismissed screens just the fade is removed.
    if (controller.className() == kFilterSegue) {
        updateFilterBarItem();
    }
}

void ReportTransactionsViewController::prepareForSegue(ui::StoryboardSegue& segue,
                                                       const std::shared_ptr<ui::Object>& sender) {
    ReportViewController::prepareForSegue(segue, sender);
    if (segue.identifier() != kFilterSegue) {
        return;
    }
    auto filter = segue.destinationViewController();
    // The filter may arrive wrapped in a navigation controller. The delegate and the configuration
    // belong to the screen inside it, so the wrapper is replaced by its top controller, which can
    // be null and is tested below.
    if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(filter)) {
        filter = navigation->topViewController();
        if (auto screen = std::dynamic_pointer_cast<ViewController>(filter)) {
            screen->setDelegate(std::static_pointer_cast<ViewControllerDelegate>(self<TransactionsScreen>()));
        }
    }
    if (filter) {
        configureFilterViewController(*filter);
    }
    // Undoes the disabling in filterButtonClick. A sender that is not a bar button is left alone.
    if (auto button = std::dynamic_pointer_cast<ui::BarButtonItem>(sender)) {
        button->setEnabled(true);
    }
}

}  // namespace orv
