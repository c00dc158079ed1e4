/*
 * Runs the main budget screen: it ties the category grids, the containers that open over them, the
 * histogram and the period title to the open profile. Once a profile is available, initialViewLoad
 * wires the callbacks and initialData resets the screen to a closed, empty state with the period
 * and show type from the settings. After that, data changes reported by the logics, period changes
 * and swipes end in loadArrays or a histogram update. Three pieces of state steer this:
 * needReloadData_ says how much must be reloaded, budgetContentType_ says which container is open,
 * and period_ is shared with the grid and the histogram.
 */
#include "app/features/budget/BaseMainBudgetViewController.h"

#include "app/core/foundation/objects/NotificationNames.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/foundation/objects/KeyValueObserver.h"
#include "app/domain/ledger/budgets/BudgetPeriod.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/domain/ledger/budgets/PlanItemLogic.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/kit/charts/HistogramView.h"
#include "app/features/budget/BudgetCategoryContainer.h"
#include "app/features/budget/period/BudgetSettingsFilterPeriodNavigationItemTitleView.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/kit/uikit/controllers/UIViewActivity.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/views/UIKitEnvironment.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Environment.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/TableView.h"

namespace orv {

namespace {

// Null while no model environment exists or it has no open provider, so callers test the result
// before using it.
std::shared_ptr<BaseProvider> openProfile() {
    auto environment = ModelEnvironment::shared();
    return environment ? environment->openProfileProvider() : nullptr;
}

bool splitScreen() {
    auto environment = UIKitEnvironment::shared();
    return environment && environment->showOnSplitScreen();
}

}  // namespace

BaseMainBudgetViewController::~BaseMainBudgetViewController() {
    // The notification callbacks capture a raw this, so they are disconnected before the rest of
    // the screen is torn down.
    connections_.disconnect();
    profileConnections_.disconnect();
    collectionViewEditingValueObserver_.reset();
    parentCollectionViewEditingValueObserver_.reset();
    // The members are tested directly because going through loadDataQueue() or
    // loadHistogramQueue() would create a queue just to cancel it.
    if (loadDataQueue_) {
        loadDataQueue_->cancelAllOperations();
    }
    if (loadHistogramQueue_) {
        loadHistogramQueue_->cancelAllOperations();
    }
    // A deletion's database work holds the screen until it has run.
}

// Created on first use. With a limit of one concurrent operation, loads run one at a time and two
// of them never fill the screen's data at once.
fnd::OperationQueue& BaseMainBudgetViewController::loadDataQueue() {
    if (!loadDataQueue_) {
        loadDataQueue_ = fnd::OperationQueue::make(className());
        loadDataQueue_->setMaxConcurrentOperationCount(1);
    }
    return *loadDataQueue_;
}

// A separate queue from loadDataQueue(), so histogram fills and data loads do not wait in the same
// line; within this queue the fills still run one by one.
fnd::OperationQueue& BaseMainBudgetViewController::loadHistogramQueue() {
    if (!loadHistogramQueue_) {
        loadHistogramQueue_ = fnd::OperationQueue::make(className());
        loadHistogramQueue_->setMaxConcurrentOperationCount(1);
    }
    return *loadHistogramQueue_;
}

// MARK: - life cycle

void BaseMainBudgetViewController::awakeFromNib() {
    ViewController::awakeFromNib();
    setNeedApplyTitleTextAttributesTheme(true);
    updateTabbarImages();
    // The localize handler is stored outside this object, so it holds a weak reference: it neither
    // keeps the screen alive nor touches it after it is gone.
    std::weak_ptr<BaseMainBudgetViewController> weak = self<BaseMainBudgetViewController>();
    UIViewControllerOrvane::setTabbarLocalizeHandler(*this, [weak] {
        if (auto screen = weak.lock()) {
            screen->budgetTabBarItem()->setTitle(localizedText("InOutcomePageTitle"));
        }
    });
    UIViewControllerOrvane::addThemeTarget(*this);
    connections_.observe(DatabaseProvider::kDidLoadDataProviderNotification,
                         [this](const fnd::Notification&) { updateTabbarImages(); });
}

void BaseMainBudgetViewController::didMoveToParentViewController(ui::ViewController* parent) {
    ViewController::didMoveToParentViewController(parent);
    // The parent is null when the controller is being removed; the cast then fails and the tab bar
    // item is left alone. Other kinds of parent are skipped the same way.
    if (dynamic_cast<ui::NavigationController*>(parent)) {
        budgetTabBarItem()->setTitle(localizedText("InOutcomePageTitle"));
        updateTabbarImages();
    }
}

void BaseMainBudgetViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    view()->setClipsToBounds(true);
    navigationItem()->setHidesBackButton(true);
    if (auto table = categoryTableView()) {
        table->setClipsToBounds(false);
    }
    // This fires for each provider loaded while the screen lives, so initialViewLoad can run many
    // times and everything in it must bear being repeated.
    connections_.observe(DatabaseProvider::kDidLoadDataProviderNotification,
                         [this](const fnd::Notification&) { initialViewLoad(); });
    connections_.observe(notifications::kChangeSplitScreenModeNotification,
                         [this](const fnd::Notification&) { configureForSplitScreen(); });
    connections_.observe(
        notifications::kOVDecimalSettingsDidChangedNotification,
        [this](const fnd::Notification&) { decimalSettingsDidChangedNotificationHandler(); });
    // A profile opened before the view loaded will not announce itself again, so setup runs at
    // once. Otherwise it waits for the notification observed above.
    if (openProfile()) {
        initialViewLoad();
    }
}

void BaseMainBudgetViewController::initialViewLoad() {
    // Closes whatever container state the previous profile left, before the new callbacks and data
    // are put in place.
    setBudgetContentType(kContentNone);
    if (auto histogram = histogramView()) {
        // Mode 0 is used only on an iPad outside split screen. An iPad in split screen gets 1, and
        // so does a phone whatever splitScreen() returns.
        histogram->setChartMode(ui::Environment::current().isPad() ? (splitScreen() ? 1 : 0) : 1);
        if (auto graph = histogram->graphView()) {
            graph->setSelectBudgetItem(connections_.guarded(
                [this](const BudgetReportItemPtr& item, int64_t index) {
                    selectBudgetItem(item, index);
                }));
        }
        histogram->setStartSwipe(
            connections_.guarded([this] { cancelHistogramFills(); }));
        histogram->setSwipeLeft(
            connections_.guarded([this](int64_t count) { swipeHistogramLeft(count); }));
        histogram->setSwipeRight(
            connections_.guarded([this](int64_t count) { swipeHistogramRight(count); }));
        histogram->setStopSwipe(connections_.guarded([this] { stopSwipeHistogram(); }));
        histogram->setReloadForSplitScreen(
            connections_.guarded([this] { updateVisibleHistogramItems(); }));
    }
    // Period, show type and logics are set before the grids are configured below.
    initialData();
    configureCollectionView();
    configureParentCollectionView();
    registerTableViewCell();

    if (auto header = headerCategoryContainer()) {
        header->setCloseHandler(connections_.guarded([this] { headerContainerCloseHandler(); }));
        // The header can be asked to close its parent at two depths. With a parent open, that
        // parent closes. With a category open, the choice depends on the category: one that has a
        // parentCategory() goes through the parent's close path, while a top-level one, or no open
        // budget at all, goes through the category's.
        header->setCloseParentHandler(connections_.guarded([this] {
            auto grid = collectionView();
            if (budgetContentType_ == kContentParent) {
                parentCategoryContainerCloseHandler();
            } else if (budgetContentType_ == kContentCategory) {
                auto open = grid ? grid->containerBudget : nullptr;
                auto category = open ? open->category() : nullptr;
                if (category && category->parentCategory()) {
                    parentCategoryContainerCloseHandler();
                } else {
                    categoryContainerCloseHandler();
                }
            }
        }));
    }
    if (auto parent = parentCategoryContainer()) {
        // With a category open above the parent, this closes the category and leaves the parent.
        // With the parent itself on top, it acts only in editing mode, where it opens the popover
        // for editing the parent.
        parent->setCloseParentHandler(connections_.guarded([this] {
            auto grid = parentCategoryCollectionView();
            if (budgetContentType_ == kContentCategory) {
                categoryContainerCloseHandler();
            } else if (budgetContentType_ == kContentParent && grid && grid->editingMode) {
                updateAnchorPopoverView();
                recordOpened("edit parent");
            }
        }));
    }
    if (auto category = categoryContainer()) {
        category->setCloseHandler(connections_.guarded([this] { categoryContainerCloseHandler(); }));
    }
    // What each container keeps in step with its flight.
    if (auto header = headerCategoryContainer()) {
        header->setShowTransitionObjectHandler(
            connections_.guarded([this] { showTransitionObjectHeaderContainer(); }));
        header->setHideTransitionObjectHandler(
            connections_.guarded([this] { hideTransitionObjectHeaderContainer(); }));
    }
    if (auto parent = parentCategoryContainer()) {
        parent->setShowTransitionObjectHandler(
            connections_.guarded([this] { showTransitionObjectParentContainer(); }));
        parent->setHideTransitionObjectHandler(
            connections_.guarded([this] { hideTransitionObjectParentContainer(); }));
    }
    if (auto category = categoryContainer()) {
        category->setShowTransitionObjectHandler(
            connections_.guarded([this] { showTransitionObjectCategoryContainer(); }));
        category->setHideTransitionObjectHandler(
            connections_.guarded([this] { hideTransitionObjectCategoryContainer(); }));
    }

    // Each opened profile replaces the observers the previous one made.
    profileConnections_.disconnect();
    profileConnections_.observe(DatabaseProvider::kRestoreBackupNotification,
                                [this](const fnd::Notification&) { initialData(); });
    localize();
    setConstraints();
    if (titleButton_) {
        titleButton_->setPickerAction(profileConnections_.guarded(
            [this](const BudgetPeriod& picked) {
                // The picked period arrives by reference, so it is copied into an object this
                // screen owns and can share with its views.
                pickPeriod(std::make_shared<BudgetPeriod>(picked));
            }));
        titleButton_->setCloseAction(profileConnections_.guarded([this] {
            // Closing the picker while the activity indicator is still spinning keeps editing off,
            // since a load is still under way.
            if (view() && UIViewActivity::activityIndicator(*view())->isAnimating()) {
                enableEditButton(false);
            }
        }));
    }
    profileConnections_.observe(
        SettingsHandler::kDidChangeBudgetPeriodNotification, [this](const fnd::Notification&) {
            // A new period is built and configured from the saved type instead of changing period_
            // in place, so the views receive it through setPeriod like a picked one.
            auto changed = std::make_shared<BudgetPeriod>(openProfileSettings());
            if (auto settings = openProfileSettings()) {
                changed->configurePeriodForType(static_cast<int32_t>(settings->budgetFiltrPeriod()));
            }
            pickPeriod(std::move(changed));
        });
    if (titleButton_ && period_) {
        titleButton_->setPeriod(*period_);
    }
    // The split-screen notification reports only later mode changes, so a screen that starts out
    // split has to be configured here.
    if (splitScreen()) {
        configureForSplitScreen();
    }
}

// Shared path for a period chosen in the title and one changed in the settings. The old bars are
// emptied before loading, so they are not shown under the new period's title.
void BaseMainBudgetViewController::pickPeriod(std::shared_ptr<BudgetPeriod> picked) {
    setPeriod(std::move(picked));
    if (histogramChart_) {
        histogramChart_->setItemsArray(std::make_shared<const std::vector<BudgetReportItemPtr>>(),
                                       true);
        histogramChart_->clearChart();
    }
    if (view()) {
        UIViewActivity::showActivityIndicator(*view());
    }
    enableEditButton(false);
    // Must be set before loadArrays, because a plan-only or finished state would not match a
    // period whose data has not been loaded. Unlike reloadData(), this path does not ask
    // allowLoadArrays().
    needReloadData_ = kReloadFull;
    loadArrays(true);
}

// Puts the screen back to its starting state for the current profile, both on setup and after a
// backup is restored. It does not call loadArrays itself: with the grid emptied, needReloadData()
// turns a finished state into kReloadFull, and viewWillAppear loads from there.
void BaseMainBudgetViewController::initialData() {
    firstLoad_ = true;
    auto settings = openProfileSettings();
    budgetShowType_ = settings ? settings->budgetShowType() : 0;
    setBudgetShowType(budgetShowType_);
    auto fresh = std::make_shared<BudgetPeriod>(openProfileSettings());
    fresh->configurePeriodForType(settings ? static_cast<int32_t>(settings->budgetFiltrPeriod())
                                           : 0);
    setPeriod(fresh);
    registerWithLogics();
    clearArrays();
    if (auto grid = collectionView()) {
        // These point at budgets from the data just cleared, so they are dropped with it, and the
        // remembered scroll offset returns to the origin.
        grid->headerBudget.reset();
        grid->parentContainerBudget.reset();
        grid->containerBudget.reset();
        grid->endScrollingContentOffset = fnd::Point();
    }
    setBudgetContentType(kContentNone);
    if (auto header = headerCategoryContainer()) {
        header->setHidden(true);
        header->updateUI();
    }
    if (auto category = categoryContainer()) {
        category->setHidden(true);
    }
    if (auto parent = parentCategoryContainer()) {
        parent->setHidden(true);
    }
    setParentCategoryCollectionViewHidden(true);
    setCategoryTableViewHidden(true);
    if (auto grid = collectionView()) {
        grid->setHidden(false);
    }
    if (histogramChart_) {
        histogramChart_->setHidden(false);
        histogramChart_->setItemsArray(std::make_shared<const std::vector<BudgetReportItemPtr>>(),
                                       true);
        histogramChart_->clearChart();
    }
    if (view()) {
        UIViewActivity::showActivityIndicator(*view());
    }
    enableEditButton(false);
    setEditMode(false, false);
}

void BaseMainBudgetViewController::registerWithLogics() {
    // Runs before the logic members are replaced, while the previous profile's logics can still be
    // reached to remove this target. It also keeps a repeated call from registering twice.
    unregisterFromLogics();
    auto provider = openProfile();
    if (!provider) {
        return;
    }
    categoryLogic_ = provider->getLogic<CategoryLogic>();
    planItemLogic_ = provider->getLogic<PlanItemLogic>();
    transactionLogic_ = provider->getLogic<TransactionLogic>();
    if (auto plans = planItemLogic()) {
        auto me = self<fnd::Object>();
        // Two registrations with different costs: a change in the budget logics asks for a full
        // reload, while the plan logic's own target asks for a plan reload only.
        plans->addTargetForAllBudgetLogic(me, &BaseMainBudgetViewController::reloadData);
        plans->addTarget(me, &BaseMainBudgetViewController::reloadOnlyPlan);
        // The budget logics include the transactions.
        observesTransactions_ = true;
    }
}

void BaseMainBudgetViewController::unregisterFromLogics() {
    auto me = self<fnd::Object>();
    if (auto plans = planItemLogic()) {
        plans->removeTargeForAllBudgetLogic(me);
        plans->removeTarget(me);
    }
    if (auto transactions = transactionLogic()) {
        transactions->removeTarget(me);
    }
    observesTransactions_ = false;
}

void BaseMainBudgetViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    if (needReloadData() != kReloadDone) {
        // disableReload_ skips a single pending reload and is then cleared. needReloadData_ is
        // left as it was, so the next appearance loads.
        if (disableReload_) {
            disableReload_ = false;
        } else {
            loadArrays(true);
        }
    }
    for (const auto& grid : {collectionView(), parentCategoryCollectionView()}) {
        if (grid) {
            grid->createMask();
        }
    }
}

void BaseMainBudgetViewController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    closeTransactionPopover();
    if (auto grid = collectionView()) {
        grid->reloadData();
    }
}

// MARK: - reload rules

int64_t BaseMainBudgetViewController::needReloadData() {
    auto grid = collectionView();
    if (needReloadData_ == kReloadDone && (!grid || grid->dataArray().empty())) {
        needReloadData_ = kReloadFull;
    }
    return needReloadData_;
}

void BaseMainBudgetViewController::reloadData() {
    // The request is recorded before asking whether loading is allowed. If it is not, the flag
    // stays set and viewWillAppear picks it up.
    needReloadData_ = kReloadFull;
    if (allowLoadArrays()) {
        loadArrays(true);
    }
}

void BaseMainBudgetViewController::reloadOnlyPlan() {
    // A pending full reload is never lowered to a plan reload, so a plan change arriving after a
    // wider one cannot lose it.
    if (needReloadData_ != kReloadFull) {
        needReloadData_ = kReloadPlan;
    }
    if (allowLoadArrays()) {
        loadArrays(true);
    }
}

void BaseMainBudgetViewController::clearArrays() {
    if (auto grid = collectionView()) {
        grid->setDataArray({});
        grid->reloadData();
    }
}

std::shared_ptr<SettingsHandler> BaseMainBudgetViewController::openProfileSettings() {
    // Prefers the open profile's own settings and falls back to the default handler when no
    // profile is open or a cast fails. The fallback is cast too and can be null, so callers check
    // the result.
    if (auto provider = std::dynamic_pointer_cast<DatabaseProvider>(openProfile())) {
        if (auto settings = std::dynamic_pointer_cast<SettingsHandler>(provider->settingsHandler())) {
            return settings;
        }
    }
    return std::dynamic_pointer_cast<SettingsHandler>(
        BaseSettingsHandler::defaultBaseSettingHandler());
}

int64_t BaseMainBudgetViewController::intervalLoadDate() const {
    // Spans six period lengths: a calendarLength() of 30 gives 180. Without a period the interval
    // is 0.
    return period_ ? 6 * period_->calendarLength() : 0;
}

// MARK: - setters

void BaseMainBudgetViewController::setBudgetContentType(int64_t type) {
    // Remembers where each level was opened from, so closing can return there. Going from none to
    // the expense header, to a parent, to a category stores the expense header as the parent's
    // origin and the parent as the category's. Coming back from the category leaves the parent's
    // origin alone, because old is then kContentCategory. The range test relies on the numeric
    // order of the constants.
    const int64_t old = budgetContentType_;
    if (type == old) {
        return;
    }
    if (type >= kContentExpenseHeader && type <= kContentParent && old != kContentCategory) {
        previousParentCategoryBudgetContentType_ = old;
    }
    if (type == kContentCategory) {
        previousCategoryBudgetContentType_ = old;
    }
    if (type == kContentNone) {
        previousParentCategoryBudgetContentType_ = kContentNone;
        previousCategoryBudgetContentType_ = kContentNone;
    }
    if (isSwipeHistogram_) {
        // The flag is cleared before the call so the fill happens once per swipe, and the fill
        // runs while budgetContentType_ still holds the old type.
        isSwipeHistogram_ = false;
        fillCashArrayAfterSwipe();
    }
    budgetContentType_ = type;
}

void BaseMainBudgetViewController::setPeriod(std::shared_ptr<BudgetPeriod> period) {
    // The grid and histogram are given the new period even when it is null; the title button is
    // skipped then, because it takes the period by reference.
    period_ = std::move(period);
    if (titleButton_ && period_) {
        titleButton_->setPeriod(*period_);
    }
    if (auto grid = collectionView()) {
        grid->setPeriod(period_);
    }
    if (auto histogram = histogramView()) {
        histogram->setPeriod(period_);
    }
}

void BaseMainBudgetViewController::setBudgetShowType(int64_t type) {
    // Grids and containers must show the same type, so it is passed to each of them here; ones
    // that do not exist are skipped.
    budgetShowType_ = type;
    for (const auto& grid : {collectionView(), parentCategoryCollectionView()}) {
        if (grid) {
            grid->setBudgetShowType(type);
        }
    }
    for (const auto& container :
         {categoryContainer(), parentCategoryContainer(), headerCategoryContainer()}) {
        if (container) {
            container->setBudgetShowType(type);
        }
    }
}

void BaseMainBudgetViewController::enableEditButton(bool enable) {
    if (auto button = editButton()) {
        button->setEnabled(enable);
    }
}

}  // namespace orv
