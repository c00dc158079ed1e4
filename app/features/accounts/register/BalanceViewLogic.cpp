/*
 * Runs an account's register: loads its transactions off the main thread and feeds the register,
 * search and summary tables. A load copies its inputs on the main thread, fetches and measures on
 * a one-at-a-time queue, then passes the result to the main queue, where install swaps in rows,
 * running balances and column width together. Starting a load cancels the previous one, and the
 * steps on both queues test for that. didLoad wires the views before loadInterface looks up the
 * profile's logics. Tables read through currentList, which chooses the full, uncleared or search
 * list and can report nothing while isEmpty_ is set.
 */
#include "app/features/accounts/register/BalanceViewLogic.h"

#include <algorithm>
#include <cmath>

#include "app/core/foundation/objects/NotificationNames.h"
#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/foundation/dates/OVDatePeriods.h"
#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/foundation/objects/OVDispatch.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/LastImportedLine.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/BDateRange.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Currency.h"
#include "app/core/model/CurrencyFormatter.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/OnlineBankAccount.h"
#include "app/core/model/Transaction.h"
#include "app/features/accounts/views/AccountsScreenHooks.h"
#include "app/features/accounts/views/BalanceStatusView.h"
#include "app/features/accounts/views/BalanceViewCell.h"
#include "app/kit/ledger/rows/BalanceBillsTableViewCell.h"
#include "app/kit/ledger/rows/BillsTableViewCell.h"
#include "app/kit/ledger/rows/ImportedBalanceBillsTableViewCell.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/core/storage/BaseProvider.h"
#include "app/kit/uikit/cells/CustomTableView.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/controllers/UIViewActivity.h"
#include "app/kit/uikit/pickers/DateRangeView.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIKitEnvironment.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/foundation/UnicodeString.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RefreshControl.h"
#include "platform/ui/SegmentedControl.h"

namespace orv {

// What one load asks for, read on the main thread when it starts.
struct LoadRequest {
    std::shared_ptr<Balance> account;
    // Selects the source of the rows: the last import, the duplicates or, for other values, the
    // ordinary register.
    int32_t contentType = 0;
    std::optional<fnd::Date> from;
    // Start of the last day in the range, not the moment the date picker holds.
    std::optional<fnd::Date> to;
    // Affects just the measured column width. The load still returns the cleared rows, and the
    // filter is applied when a table reads them.
    bool unclearedOnly = false;
    bool alwaysDecimals = false;
};

// What the load queue hands to the main queue.
struct BalanceViewLogic::Loaded {
    // The unfiltered list, even when the uncleared filter is on, so that switching the filter
    // needs no new load.
    TransactionList rows;
    double width = 0;
    // The account the load was started for, which may no longer be balance_ by the time the result
    // arrives.
    std::shared_ptr<Balance> account;
    // The rows' running balances, in their order, when the register shows them.
    std::optional<std::vector<double>> balances;
};

namespace {

// Compares by primary key, so two objects for one account count as the same. Two nulls are the
// same as well, while a null and an account are not.
bool sameAccount(const std::shared_ptr<Balance>& a, const std::shared_ptr<Balance>& b) {
    if (!a || !b) {
        return a == b;
    }
    return a->primaryKey() == b->primaryKey();
}

}  // namespace

BalanceViewLogic::~BalanceViewLogic() {
    connections_.disconnect();
    if (loadDataQueue_) {
        loadDataQueue_->cancelAllOperations();
    }
    if (latestLoad_) {
        latestLoad_->cancel();
    }
    // The class name pins the call to this version, the one a destructor would reach anyway. No
    // shared owner is left by now, so stopObservingLogics gets a null from its weak pointer and
    // skips removing targets, but it still detaches the search delegate.
    BalanceViewLogic::clearTargets();
}

// Creates the queue on first use. The limit of one operation keeps two loads from running side by
// side, so a replaced load ends before its successor starts.
fnd::OperationQueue& BalanceViewLogic::loadDataQueue() {
    if (!loadDataQueue_) {
        loadDataQueue_ = fnd::OperationQueue::make(kClassName);
        loadDataQueue_->setMaxConcurrentOperationCount(1);
    }
    return *loadDataQueue_;
}

fnd::DispatchQueue& BalanceViewLogic::q_loadData() {
    if (!q_loadData_) {
        q_loadData_ = fnd::DispatchQueue::makeSerial(std::string(kClassName) + ".loadData");
    }
    return *q_loadData_;
}

// Blocks until the background part of the loads has finished. It does not wait for install, which
// is posted to the main queue and may still be pending on return.
void BalanceViewLogic::waitForLoads() {
    // A load hands work to the serial queue and back: a few rounds drain the chain.
    for (int round = 0; round < 3; ++round) {
        if (loadDataQueue_) {
            loadDataQueue_->waitUntilAllOperationsAreFinished();
        }
        if (q_loadData_) {
            // An empty synchronous block on a serial queue returns once the blocks queued before
            // it are done.
            q_loadData_->sync([] {});
        }
    }
}

bool BalanceViewLogic::onPadWithoutSplit() const {
    if (!ui::Environment::current().isPad()) {
        return false;
    }
    auto environment = UIKitEnvironment::shared();
    // A missing environment counts as not split, so a tablet then gets the full-screen behaviour.
    return !(environment && environment->showOnSplitScreen());
}

// An account without an online link shows running balances. An online one does so if its balance
// is calculated or its own setting asks for it. With no account the rows belong to many accounts,
// and one running figure would mean nothing.
bool BalanceViewLogic::showsRunningBalance(const std::shared_ptr<Balance>& account) {
    if (!account) {
        return false;
    }
    auto* online = account->onlineBankAccount();
    return !online || online->isCalculated() || online->showRunningBalance();
}

bool BalanceViewLogic::reconciles() const {
    return balance_ && balance_->useReconcile();
}

// MARK: Life cycle

void BalanceViewLogic::didLoad() {
    ViewLogic::didLoad();
    if (balance_) {
        if (auto* online = balance_->onlineBankAccount();
            online && AccountsScreenHooks::shared()->needShowActivityIndicator(*online)) {
            // Marks the activity spinner as wanted from the start. The foreground, background and
            // disappear handlers test this flag before they touch the spinner.
            isRefreshingStart_ = true;
        }
    }
    balanceCount_ = 0;
    swipedCellIndexPaths_.clear();
    searchBarIndent_ = 5.0;
    if (auto tint = UIColorOrvane::tintColor(); tint && textLabel) {
        textLabel->setTextColor(*tint);
    }
    if (clearButton) {
        clearButton->setAccessibilityIdentifier("register.clear");
        connections_.onAction(*clearButton, ui::ControlEvent::TouchUpInside,
                              [this] { clearButtonClick(); });
    }
    if (transactionTableView) {
        auto table = transactionTableView;
        // The three layouts are registered before the data source is set, because the table
        // creates its cells from these identifiers once it starts asking for rows.
        table->registerCellLayout(BillsTableViewCell::kClassName, kTransactionCell);
        table->registerCellLayout(ImportedBalanceBillsTableViewCell::kClassName, kImportedCell);
        table->registerCellLayout(BalanceBillsTableViewCell::kClassName, kBalanceTransactionCell);
        // An empty footer is the usual way to stop a plain table from drawing filler rows under
        // the last real one.
        table->setTableFooterView(ui::create<ui::View>());
        table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
        // shared_from_this needs an object already held by a shared pointer, so this setup cannot
        // move into the constructor. The cast result shares that same ownership.
        table->setDataSource(std::dynamic_pointer_cast<ui::TableViewDataSource>(shared_from_this()));
        table->setDelegate(std::dynamic_pointer_cast<ui::TableViewDelegate>(shared_from_this()));
    }
    if (balanceTableView) {
        balanceTableView->registerCellLayout(BalanceViewCell::kClassName, kSummaryCell);
        balanceTableView->setScrollEnabled(false);
        balanceTableView->setDataSource(
            std::dynamic_pointer_cast<ui::TableViewDataSource>(shared_from_this()));
        balanceTableView->setDelegate(
            std::dynamic_pointer_cast<ui::TableViewDelegate>(shared_from_this()));
        // The summary cell is taken from the table once and kept, so that other methods can give
        // it an account and ask for its height without going through the table.
        infoCell_ = std::dynamic_pointer_cast<BalanceViewCell>(
            balanceTableView->dequeueReusableCellWithIdentifier(kSummaryCell,
                                                                ui::IndexPath::forRow(0, 0)));
        if (infoCell_) {
            infoCell_->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
            infoCell_->setAccessibilityIdentifier("register.summary");
            infoCell_->setStatusHanler(
                connections_.guarded([this](const std::shared_ptr<Balance>&) { statusButtonClick(); }));
        }
    }
    if (dateRangeView) {
        dateRangeView->setShowMorePeriodTypes(BDateRange::factPeriodTypes());
        dateRangeView->setShowMore(true);
        dateRangeView->setPeriodType(1);
        dateRangeView->setStartDate(OVDatePeriods::defaultMonthBeginDate());
        dateRangeView->setEndDate(OVDatePeriods::defaultMonthEndDate());
        dateRangeView->setParentViewController(viewController());
        dateRangeView->setRangeChanged(connections_.guarded(
            [this](std::optional<fnd::Date>, std::optional<fnd::Date>, int64_t) {
                // A new range is just noted here. The load waits for the close handler below, so
                // trying several ranges before closing costs one load, and closing without a
                // change costs none.
                isDataChanged_ = true;
            }));
        dateRangeView->setCloseHandler(connections_.guarded([this] {
            if (!isDataChanged_) {
                return;
            }
            isDataChanged_ = false;
            // Blanks the table and shows the activity indicator first, so rows of the old range
            // are not on view while the new ones load.
            loadEmptyArray();
            loadTransactionArray();
        }));
    }
    connections_.observe(ui::kApplicationDidBecomeActiveNotification,
                         [this](const fnd::Notification&) {
                             auto* online = balance_ ? balance_->onlineBankAccount() : nullptr;
                             // The spinner restarts on activation when the account is online, its
                             // update is still running, the spinner is idle and the start flag is
                             // set. Failing one of these, nothing changes.
                             if (!online || !refreshControll_ ||
                                 !AccountsScreenHooks::shared()->needShowActivityIndicator(*online) ||
                                 refreshControll_->isRefreshing() || !isRefreshingStart_) {
                                 return;
                             }
                             refreshControll_->beginRefreshing();
                             if (transactionTableView) {
                                 // The offset is negative, which pulls the content down far enough
                                 // to uncover the spinner and, for a reconciled account, the
                                 // filter bar.
                                 transactionTableView->setContentOffset(contentOffset(), false);
                             }
                         });
    connections_.observe(ui::kApplicationDidEnterBackgroundNotification,
                         [this](const fnd::Notification&) {
                             // Ends a spinner the screen started and clears the flag, so the
                             // activation handler above leaves it alone until the flag is set
                             // again.
                             if (refreshControll_ && refreshControll_->isRefreshing() &&
                                 isRefreshingStart_) {
                                 refreshControll_->endRefreshing();
                                 isRefreshingStart_ = false;
                             }
                         });
    // The filter bar, the search views and the scope.
    if (tableHeader) {
        tableHeader->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    }
    if (segmentControll) {
        segmentControll->setSelectedSegmentIndex(0);
        segmentControll->setAccessibilityIdentifier("register.filter");
        connections_.onAction(*segmentControll, ui::ControlEvent::ValueChanged,
                              [this] { segmentControlValueChaged(); });
    }
    // Runs here without an account-specific reload; reloadBalance calls it again, since the bar's
    // place depends on whether the account reconciles.
    placeFilterBar();
    createSearchViews();
    if (transactionTableView) {
        transactionTableView->setContentInset(startEdgeInsets());
    }
    if (ui::Environment::current().isPad()) {
        connections_.observe(ui::kKeyboardDidHideNotification,
                             [this](const fnd::Notification&) { keyboardDidHide(); });
    }
    showModeBars();
    localize();
    // With no open profile the views stay wired but unloaded; processChangeProfile calls
    // loadInterface later.
    if (ModelEnvironment::shared()->openProfileProvider()) {
        loadInterface();
    }
    connections_.observe(
        notifications::kOVDecimalSettingsDidChangedNotification, [this](const fnd::Notification&) {
            // The search table is converted to the base type so that the three fit one list.
            // Tables that do not exist are skipped.
            for (const auto& table : {balanceTableView, transactionTableView,
                                      std::shared_ptr<ui::TableView>(searchTableView_)}) {
                if (table) {
                    UITableViewOVReusableCell::reloadDataAndCellsTransparent(*table);
                }
            }
            reloadHeaderForBalance();
        });
}

// Connects the screen to the logics of the open profile and starts the first load. It can run
// again after a profile change, once the old logics have been released by stopObservingLogics.
void BalanceViewLogic::loadInterface() {
    ViewLogic::loadInterface();
    auto provider = ModelEnvironment::shared()->openProfileProvider();
    if (!provider) {
        return;
    }
    // The logics are kept as weak references, so each use has to lock them and cope with a profile
    // that has closed.
    transactionLogic_ = provider->getLogic<TransactionLogic>();
    balanceLogic_ = provider->getLogic<BalanceLogic>();
    addTransactionLogicTarget();
    if (auto accounts = balanceLogic_.lock()) {
        // A change in the accounts refreshes the summary cell alone. Rows are reloaded through the
        // transaction target.
        accounts->addTarget(shared_from_this(), connections_.guarded([this] {
            if (infoCell_) {
                infoCell_->setBalance(balance_);
            }
        }));
    }
    // Passing the current account back in counts as the same account, so the filter choice is kept
    // while the summary, the layout and the rows are refreshed.
    reloadBalance(balance_);
}

void BalanceViewLogic::addTransactionLogicTarget() {
    auto logic = transactionLogic_.lock();
    // The flag prevents a second registration, which would start a load twice for one change.
    if (!logic || observingTransactions_) {
        return;
    }
    observingTransactions_ = true;
    logic->addTarget(shared_from_this(), connections_.guarded([this] {
        // During a search the query is run again, and the register behind it is reloaded too, so
        // it is current when the search closes.
        if (isSearch_ && searchBar_) {
            searchTransactionWithSearchText(searchBar_->text());
        }
        loadTransactionArrayIfNeed();
    }));
}

void BalanceViewLogic::removeTransactionLogicTarget() {
    if (auto logic = transactionLogic_.lock(); logic && observingTransactions_) {
        logic->removeTarget(shared_from_this());
    }
    // Cleared even when the logic is already gone; otherwise addTransactionLogicTarget would
    // refuse to register with the next one.
    observingTransactions_ = false;
}

void BalanceViewLogic::willAppear() {
    ViewLogic::willAppear();
    // Coming back to a search in progress restores the cancel button and, except on an unsplit
    // tablet, hides the navigation bar again.
    if (isSearch_ && searchBar_) {
        searchBar_->setShowsCancelButton(true, false);
        enableCancelButton(*searchBar_);
        // The search bar stands in for the navigation bar while the layer is up.
        auto screen = viewController();
        auto navigation = screen ? screen->navigationController() : nullptr;
        if (navigation && !onPadWithoutSplit()) {
            navigation->setNavigationBarHidden(true, false);
            if (auto bar = navigation->navigationBar()) {
                bar->setShadowImage(nullptr);
            }
        }
    }
    dispatchAfterOnMainQueue(0.1, connections_.guarded([this] { updateOBBalanceRefreshControll(false); }));
    if (balanceTableView) {
        balanceTableView->reloadData();
    }
    // Catches up on a change that loadTransactionArrayIfNeed had to put off. The flag is cleared
    // before the load starts, so a change arriving later can set it again.
    if (needReloadData() && isLoadInterface() && canLoadData()) {
        setNeedReloadData(false);
        loadTransactionArray();
    }
}

void BalanceViewLogic::didAppear() {
    ViewLogic::didAppear();
}

void BalanceViewLogic::didDisappear() {
    ViewLogic::didDisappear();
    // Stops a spinner started by this screen, and clears the flag so that a later activation does
    // not bring it back.
    if (refreshControll_ && isRefreshingStart_) {
        refreshControll_->endRefreshing();
        isRefreshingStart_ = false;
    }
}

void BalanceViewLogic::processChangeProfile() {
    // On a tablet the owner is told about the change and an open search is closed properly, before
    // the search flag is cleared for both kinds of device.
    if (ui::Environment::current().isPad()) {
        if (auto owner = delegate()) {
            owner->profileDidChanged();
        }
        if (isSearch_) {
            cancelSearch();
        }
    }
    isSearch_ = false;
    // The previous profile's logics go with it; the backup observer stays.
    stopObservingLogics();
    // Must follow stopObservingLogics: it overwrites the weak references, after which the old
    // logics could no longer be reached to remove this object.
    loadInterface();
    // The old account belongs to the previous profile. Reloading with none cancels the load that
    // loadInterface just started with it and lists the registered and imported transactions of the
    // whole profile.
    reloadBalance(nullptr);
}

void BalanceViewLogic::localize() {
    ViewLogic::localize();
    if (dateRangeView) {
        dateRangeView->reloadData();
    }
    if (balanceTableView) {
        balanceTableView->reloadData();
    }
    if (transactionTableView) {
        UITableViewOVReusableCell::reloadDataAndCellsTransparent(*transactionTableView);
    }
    // The titles go to segments 0 and 1, so a control with fewer than two is left alone.
    if (segmentControll && segmentControll->numberOfSegments() >= 2) {
        segmentControll->setTitle(localizedText("FiltrTypeAllTitle"), 0);
        segmentControll->setTitle(localizedText("UnClearedCellTitle"), 1);
    }
    if (cashSegmentControll_ && cashSegmentControll_->numberOfSegments() >= 2) {
        cashSegmentControll_->setTitle(localizedText("CashFilterTitleAll"), 0);
        cashSegmentControll_->setTitle(localizedText("CashFilterTitleCurrent"), 1);
    }
    if (textLabel && contentType_ != kContentRegister) {
        textLabel->setText(localizedText(contentType_ == kContentLastImported
                                             ? "LastImportedHeaderTitle"
                                             : "DuplicatesHeaderTitle"));
    }
    localizeSearchBar();
}

void BalanceViewLogic::applyTheme() {
    ViewLogic::applyTheme();
    // Before the view is loaded its subviews may not exist yet, so the theme is not applied to
    // them.
    if (!isViewLoaded()) {
        return;
    }
    for (const auto& table : {balanceTableView, transactionTableView,
                              std::shared_ptr<ui::TableView>(searchTableView_)}) {
        if (table) {
            UITableViewOVReusableCell::applyTheme(*table);
        }
    }
    const auto tint = UIColorOrvane::tintColor();
    if (textLabel && tint) {
        textLabel->setTextColor(*tint);
    }
    // Four control types are converted to their common view type for one loop. A null pointer
    // stays null through the cast and is skipped below.
    for (const auto& control : {std::static_pointer_cast<ui::View>(segmentControll),
                                std::static_pointer_cast<ui::View>(cashSegmentControll_),
                                std::static_pointer_cast<ui::View>(clearButton),
                                std::static_pointer_cast<ui::View>(searchBar_)}) {
        if (control) {
            control->setTintColor(tint);
        }
    }
    localizeSearchBar();
}

void BalanceViewLogic::willChangeInterfaceOrientation() {
    ViewLogic::willChangeInterfaceOrientation();
    // A layout pass closes the status popup.
    if (currentStatusView_) {
        currentStatusView_->close();
        currentStatusView_.reset();
    }
}

void BalanceViewLogic::didChangeInterfaceOrientation() {
    ViewLogic::didChangeInterfaceOrientation();
    // Rows are rebuilt just on an unsplit tablet; on a phone or in a split window this step does
    // nothing.
    if (onPadWithoutSplit()) {
        for (const auto& table : {transactionTableView, std::shared_ptr<ui::TableView>(searchTableView_)}) {
            if (table) {
                UITableViewOVReusableCell::reloadCellsAndSectionsTransparent(*table);
            }
        }
    }
}

void BalanceViewLogic::clearTargets() {
    ViewLogic::clearTargets();
    stopObservingLogics();
}

void BalanceViewLogic::stopObservingLogics() {
    // Observers are held weakly: during destruction there is nothing left to remove.
    auto me = weak_from_this().lock();
    if (auto logic = transactionLogic_.lock()) {
        if (observingTransactions_ && me) {
            logic->removeTarget(me);
        }
        // Results of a search in flight must not reach this object.
        if (logic->delegate().get() == static_cast<TransactionLogicDelegate*>(this)) {
            // Reached when this object is still the search delegate. If another screen has taken
            // the logic over, its search keeps running and its delegate stays in place.
            logic->cancelSearch();
            logic->setDelegate({});
        }
    }
    observingTransactions_ = false;
    if (auto accounts = balanceLogic_.lock(); accounts && me) {
        accounts->removeTarget(me);
    }
}

// Redraws the summary and the rows from the data already held, without starting a load.
void BalanceViewLogic::liteDataReload() {
    ViewLogic::liteDataReload();
    if (infoCell_) {
        infoCell_->setBalance(balance_);
    }
    if (balanceTableView) {
        balanceTableView->reloadData();
    }
    if (transactionTableView) {
        UITableViewOVReusableCell::reloadDataAndCheckOpened(*transactionTableView);
        UITableViewOVReusableCell::reloadCellsAndSectionsTransparent(*transactionTableView);
    }
    fnd::DispatchQueue::main().async(
        connections_.guarded([this] { updateOBBalanceRefreshControll(false); }));
}

// MARK: Account and mode

void BalanceViewLogic::setBalance(const std::shared_ptr<Balance>& account) {
    // Replaces the account and settles the refresh control, but neither loads rows nor updates the
    // summary cell. Callers that need these go through reloadBalance.
    balance_ = account;
    if (!refreshControll_) {
        return;
    }
    auto* online = account ? account->onlineBankAccount() : nullptr;
    auto hooks = AccountsScreenHooks::shared();
    // The pull-to-refresh control belongs in the table just for an online account that can be
    // updated or is being updated. Otherwise it is removed, in case the previous account had it.
    if (online && transactionTableView &&
        (hooks->needShowUpdateButton(*online) || hooks->needShowActivityIndicator(*online))) {
        transactionTableView->addSubview(refreshControll_);
    } else {
        refreshControll_->removeFromSuperview();
    }
}

// Switches the mode, its title and its bars. The rows stay as they are until the caller starts a
// load, as clearButtonClick does.
void BalanceViewLogic::setContentType(int32_t type) {
    contentType_ = type;
    if (textLabel && type != kContentRegister) {
        textLabel->setText(localizedText(type == kContentLastImported ? "LastImportedHeaderTitle"
                                                                      : "DuplicatesHeaderTitle"));
    }
    showModeBars();
}

void BalanceViewLogic::showModeBars() {
    // Review modes get the title and the clear button, and the register gets the date range. Both
    // sets are hidden during a search, so this has to be called again whenever the mode or the
    // search state changes.
    const bool review = contentType_ == kContentLastImported || contentType_ == kContentDuplicates;
    if (textView) {
        textView->setHidden(!review || isSearch_);
    }
    if (clearButton) {
        clearButton->setHidden(!review || isSearch_);
    }
    if (dateRangeView) {
        dateRangeView->setHidden(contentType_ != kContentRegister || isSearch_);
    }
}

void BalanceViewLogic::clearButtonClick() {
    // The mode has to change before the load, because the load copies contentType_ into its
    // request.
    setContentType(kContentRegister);
    loadEmptyArray();
    loadTransactionArray();
}

// Shows another account, or the same one afresh. The steps depend on order: compare with the old
// account, replace it, size the summary, then load, because the load reads balance_.
void BalanceViewLogic::reloadBalance(const std::shared_ptr<Balance>& account) {
    const bool same = sameAccount(account, balance_);
    // Choosing the same account again on an unsplit tablet keeps the rows and the scroll position
    // until the new list arrives. In other cases the table is blanked and the saved position
    // dropped.
    if (!(same && onPadWithoutSplit())) {
        loadEmptyArray();
        tableContentOffset_ = {0, 0};
    }
    // Moving from one account to another returns the filter to its first segment and drops the
    // cached uncleared rows. The first account shown after none keeps the current segment.
    if (balance_ && !same && segmentControll) {
        segmentControll->setSelectedSegmentIndex(0);
        filteredArray_.reset();
    }
    setBalance(account);
    if (infoCell_) {
        infoCell_->setBalance(account);
    }
    if (balanceTableView && infoCell_) {
        // Read after the cell received its account, since an account that neither reconciles nor
        // is a credit card has an empty summary row.
        balanceTableView->setRowHeight(infoCell_->cellHeight());
        balanceTableView->setAllowsSelection(infoCell_->canOpenStatus());
    }
    reloadHeaderForBalance();
    if (balanceTableView) {
        balanceTableView->reloadData();
    }
    // The date range sits right under the summary row of a reconciled account or a credit card;
    // other accounts have an empty summary row, and the range keeps a margin from the top.
    const bool belowSummary = account && (account->useReconcile() ||
                                          account->balanceType() == Balance::kCreditCard);
    const double summaryHeight = infoCell_ ? infoCell_->cellHeight() : 0;
    // The range overlaps the summary row by one point: a row 60 points high puts it at 59.
    // Accounts with an empty summary row use the fixed tablet margin instead.
    dateViewTopConstraint_ = belowSummary ? summaryHeight - 1 : kPadDateRangeTop;
    dateRangeTopiPhoneConstraint_ = belowSummary ? 0 : kPhoneDateRangeTop;
    // Asking an unloaded controller for its view would load it, so the layout request is made just
    // when the view is there.
    if (auto screen = viewController(); screen && screen->isViewLoaded()) {
        screen->view()->setNeedsLayout();
    }
    loadTransactionArray();
    if (isSearch_) {
        if (auto logic = transactionLogic_.lock()) {
            // The search logic can serve other screens, so this object claims the delegate again
            // before it sends the query for the new account.
            logic->setDelegate(std::dynamic_pointer_cast<TransactionLogicDelegate>(shared_from_this()));
        }
        loadEmptyArray();
        searchTransactionWithSearchText(searchBar_ ? searchBar_->text() : std::string());
    }
    // Depends on the account set above, because the bar is shown for a reconciled account and
    // removed for others.
    placeFilterBar();
}

void BalanceViewLogic::placeFilterBar() {
    if (!tableHeader || !transactionTableView) {
        return;
    }
    if (reconciles()) {
        const double height = tableHeader->frame().height();
        // Places the bar above the table's first row, outside the normal scroll range. A 44-point
        // bar sits at y = -44 and comes into view when the table is pulled down.
        tableHeader->setFrame(fnd::Rect(0, -height, transactionTableView->bounds().width(), height));
        tableHeader->setBackgroundColor(cg::Color::clear());
        transactionTableView->addSubview(tableHeader);
    } else {
        tableHeader->removeFromSuperview();
    }
}

// MARK: Loading

void BalanceViewLogic::loadTransactionArrayIfNeed() {
    if (!fnd::isMainThread()) {
        // Change notices can arrive on other threads, while the flags and views below belong to
        // the main one. The weak reference lets the screen close before the block runs.
        std::weak_ptr<fnd::Object> weakSelf = weak_from_this();
        fnd::DispatchQueue::main().async([weakSelf] {
            if (auto self = std::dynamic_pointer_cast<BalanceViewLogic>(weakSelf.lock())) {
                self->loadTransactionArrayIfNeed();
            }
        });
        return;
    }
    // When loading is not possible now, the request is remembered and willAppear carries it out.
    if (!canLoadData()) {
        setNeedReloadData(true);
        return;
    }
    loadTransactionArray();
}

// Call it on the main thread: it reads the date range and the filter from their views. Repeated
// calls are cheap, as each cancels the load before it.
void BalanceViewLogic::loadTransactionArray() {
    auto& queue = loadDataQueue();
    queue.cancelAllOperations();
    // The queue cancels only what it still holds: a load whose list is already on its way to
    // the main queue is cancelled here, so that it installs nothing.
    if (latestLoad_) {
        latestLoad_->cancel();
    }
    LoadRequest request;
    request.account = balance_;
    request.contentType = contentType_;
    if (dateRangeView) {
        request.from = dateRangeView->startDate();
        if (dateRangeView->endDate()) {
            // The time of day is dropped, so an end of 31 March 18:30 is passed on as 31 March
            // 00:00.
            request.to = OVDateBounds::startOfDay(*dateRangeView->endDate());
        }
    }
    request.unclearedOnly = segmentControll && segmentControll->selectedSegmentIndex() == 1;
    request.alwaysDecimals = AppWideSettings::alwaysDisplayDecimalFractionPartForTransaction();
    // The operation reaches itself through a weak holder to test its own cancellation.
    auto holder = std::make_shared<std::weak_ptr<fnd::Operation>>();
    std::weak_ptr<fnd::Object> weakSelf = weak_from_this();
    // Capturing the operation strongly would make it own a block that owns it in turn, and neither
    // would be freed. The screen is held weakly so that a waiting load does not keep it alive.
    auto operation = fnd::BlockOperation::make([holder, weakSelf, request] {
        auto running = holder->lock();
        auto self = std::dynamic_pointer_cast<BalanceViewLogic>(weakSelf.lock());
        if (!running || !self) {
            return;
        }
        self->loadTransactionArrayWithOperation(running, request);
        // A register closed meanwhile goes on the main queue, not on this one.
        fnd::DispatchQueue::main().async([self = std::move(self)] {});
    });
    *holder = operation;
    latestLoad_ = operation;
    // Queued last, because the block may start at once. Were the holder still empty then, the lock
    // would fail and the load would end without a result.
    queue.addOperation(operation);
}

// The background half of a load. It fetches the rows, records the last import, measures the amount
// column and works out running balances, then posts the result to the main queue. A cancelled load
// returns early and posts nothing.
void BalanceViewLogic::loadTransactionArrayWithOperation(
    const std::shared_ptr<fnd::Operation>& operation, const LoadRequest& request) {
    if (operation->isCancelled()) {
        return;
    }
    // Locking keeps both logics alive until this load ends, even if the profile closes meanwhile.
    auto transactions = transactionLogic_.lock();
    auto accounts = balanceLogic_.lock();
    if (!transactions || !accounts) {
        return;
    }
    auto loaded = std::make_shared<Loaded>();
    loaded->account = request.account;
    auto hooks = AccountsScreenHooks::shared();
    switch (request.contentType) {
        case kContentLastImported:
            loaded->rows = request.account ? hooks->lastImportedTransactionsArray(request.account)
                                           : TransactionList{};
            break;
        case kContentDuplicates:
            loaded->rows = request.account ? hooks->duplicateTransactionArray(request.account)
                                           : TransactionList{};
            break;
        default:
            if (request.account) {
                loaded->rows = transactions->getTransactionArrayByBalance(
                    request.account, request.from, request.to, true);
            } else {
                // Without an account the list covers the registered and imported transactions of
                // the period across the profile.
                loaded->rows = transactions->getTransactionArrayOfTypes(
                    {Transaction::kClassRegistered, Transaction::kClassImported}, request.from,
                    request.to, true);
            }
            break;
    }
    if (request.contentType == kContentLastImported) {
        std::vector<LastImportedLine> lines;
        lines.reserve(loaded->rows.size());
        for (const auto& row : loaded->rows) {
            // A null row still gets a line, so the lines match the rows in number and order; its
            // income mark is then false.
            lines.push_back({row, LastImportedLine::Kind::Transaction, row && row->isIncome()});
        }
        accounts->setLastImportedArray(std::move(lines));
    } else {
        // The other modes empty the shared list, so lines from an earlier import review do not
        // linger.
        accounts->setLastImportedArray({});
    }
    // Tested before the costly part, where amounts are formatted and balances are computed.
    if (operation->isCancelled()) {
        return;
    }
    if (request.unclearedOnly) {
        // Measures the rows the filter will show, so that a long cleared amount does not widen the
        // column. The list in loaded->rows stays complete.
        TransactionList uncleared;
        for (const auto& row : loaded->rows) {
            if (row && !row->isCleared()) {
                uncleared.push_back(row);
            }
        }
        loaded->width = maxDisplayedSumFromArray(uncleared, true) + 1;
    } else {
        loaded->width = maxDisplayedSumFromArray(loaded->rows, true) + 1;
    }
    // The pass writes no row: its values are applied on the main queue with the list.
    if (request.account && request.contentType == kContentRegister &&
        showsRunningBalance(request.account)) {
        loaded->balances = accounts->runningBalancesForTransactionsInArray(
            loaded->rows, request.account, operation.get());
        // A missing result ends the load like a cancellation does: the old list stays, rather than
        // new rows appearing without their balances.
        if (!loaded->balances || operation->isCancelled()) {
            return;
        }
    }
    // The operation outlives its queue's hold on it: the main queue's steps test whether a
    // newer load cancelled it.
    std::weak_ptr<fnd::Object> weakSelf = weak_from_this();
    fnd::DispatchQueue::main().async([weakSelf, operation, loaded] {
        if (auto self = std::dynamic_pointer_cast<BalanceViewLogic>(weakSelf.lock())) {
            self->install(loaded, operation);
        }
    });
}

// The main-thread half of a load. It swaps in the new data, takes down the activity indicator and
// reloads the table, unless a newer load has cancelled this one.
void BalanceViewLogic::install(const std::shared_ptr<Loaded>& loaded,
                               const std::shared_ptr<fnd::Operation>& operation) {
    if (transactionTableView) {
        transactionTableView->setContentInset(startEdgeInsets());
    }
    if (operation->isCancelled()) {
        return;
    }
    // The new list and its width replace the old ones together, before any table reads them.
    transactionArray_ = loaded->rows;
    // Values and rows are matched by position, so the list must be the one the balances were
    // computed from.
    if (loaded->balances) {
        applyRunningBalances(loaded->rows, *loaded->balances);
    }
    // This cache was built from the old list. It has to go before checkEmptyTransactionArray,
    // which rebuilds it when the uncleared filter is on.
    filteredArray_.reset();
    // The stored paths point at positions in the old list and would mark the wrong rows in the new
    // one.
    swipedCellIndexPaths_.clear();
    maxDisplyedSum_ = loaded->width;
    ++installedLoads_;
    checkEmptyTransactionArray();
    if (infoCell_) {
        infoCell_->setBalance(balance_);
    }
    // Lets currentList return rows again; it must come before the reloads below, or the table
    // would still count none.
    isEmpty_ = false;
    if (transactionTableView && !isSearch_) {
        hideActivity(*transactionTableView);
    }
    if (operation->isCancelled()) {
        return;
    }
    showModeBars();

    std::weak_ptr<fnd::Object> weakSelf = weak_from_this();
    auto reload = [weakSelf, operation](bool restoreOffset) {
        auto self = std::dynamic_pointer_cast<BalanceViewLogic>(weakSelf.lock());
        // Checked at the moment of the reload, because it may run a quarter of a second later,
        // when the screen has closed or a newer load has begun.
        if (!self || operation->isCancelled() || !self->transactionTableView) {
            return;
        }
        UITableViewOVReusableCell::reloadDataAndCheckOpened(*self->transactionTableView);
        UITableViewOVReusableCell::reloadCellsAndSectionsTransparent(*self->transactionTableView);
        if (restoreOffset) {
            self->scrollTableToCurrentOffset();
        }
    };
    // A list without running balances is reloaded after a short delay and keeps its current scroll
    // position; other lists reload at once and return to the saved one.
    if (loaded->account && !showsRunningBalance(loaded->account)) {
        fnd::DispatchQueue::main().asyncAfter(0.25, [reload] { reload(false); });
        return;
    }
    reload(true);
}

void BalanceViewLogic::applyRunningBalances(const TransactionList& rows,
                                            const std::vector<double>& values) {
    // Stops at the shorter of the two lists. A null row is skipped but still uses up its position,
    // which keeps later values on their own rows.
    for (size_t index = 0; index < rows.size() && index < values.size(); ++index) {
        if (rows[index]) {
            rows[index]->setBalance(values[index]);
            rows[index]->setCalculateBalance(true);
        }
    }
}

void BalanceViewLogic::loadEmptyArray() {
    if (!fnd::isMainThread()) {
        std::weak_ptr<fnd::Object> weakSelf = weak_from_this();
        fnd::DispatchQueue::main().async([weakSelf] {
            if (auto self = std::dynamic_pointer_cast<BalanceViewLogic>(weakSelf.lock())) {
                self->loadEmptyArray();
            }
        });
        return;
    }
    // The rows are hidden, not discarded: transactionArray_ keeps them, and clearing this flag in
    // hideActivity brings them back without a load.
    isEmpty_ = true;
    filteredArray_.reset();
    // During a search the blanking and the indicator go to the search table, and the register
    // behind it is left untouched.
    if (isSearch_ && searchTableView_) {
        searchTableView_->reloadData();
        UIViewActivity::showSearchIndicator(*searchTableView_);
        return;
    }
    if (!transactionTableView) {
        return;
    }
    transactionTableView->reloadData();
    // An unsplit tablet shows no indicator while balanceCount_ is still zero, as didLoad leaves
    // it.
    if (!(onPadWithoutSplit() && balanceCount_ < 1)) {
        UIViewActivity::showActivityIndicatorOnTop(*transactionTableView);
    }
}

void BalanceViewLogic::hideActivity() {
    if (auto table = tableInUse()) {
        hideActivity(*table);
    }
}

void BalanceViewLogic::hideActivity(ui::TableView& table) {
    // Has to be cleared before the reload below, which would otherwise still find an empty list.
    isEmpty_ = false;
    if (isSearchTable(table)) {
        UIViewActivity::hideSearchIndicator(table);
        checkSearchByEmpty();
    } else {
        UIViewActivity::hideActivityIndicator(table);
    }
    table.reloadData();
    scrollTableToCurrentOffset();
}

void BalanceViewLogic::checkEmptyTransactionArray() {
    if (!fnd::isMainThread()) {
        std::weak_ptr<fnd::Object> weakSelf = weak_from_this();
        fnd::DispatchQueue::main().async([weakSelf] {
            if (auto self = std::dynamic_pointer_cast<BalanceViewLogic>(weakSelf.lock())) {
                self->checkEmptyTransactionArray();
            }
        });
        return;
    }
    if (!transactionTableView) {
        return;
    }
    const bool uncleared = segmentControll && segmentControll->selectedSegmentIndex() == 1;
    // Looks at the lists themselves and not through currentList, because segmentControlValueChaged
    // calls this while isEmpty_ is set and would otherwise get the empty-list label for a full
    // register.
    const bool empty = uncleared ? filteredList().empty() : transactionArray_.empty();
    if (empty) {
        auto label = UIViewActivity::emptyLabel(*transactionTableView);
        label->setText(localizedText("NoTransactionsTitle"));
        // Falls back to a middle grey when the theme has no tint; either colour is then shown at
        // half strength.
        auto tint = UIColorOrvane::tintColor().value_or(cg::Color::white(0.5));
        label->setTextColor(tint.colorWithAlphaComponent(0.5));
        UIViewActivity::showEmptyLabelOnTop(*transactionTableView);
    } else {
        UIViewActivity::hideEmptyLabel(*transactionTableView);
    }
}

void BalanceViewLogic::setNotCalcBalanceValues() {
    // Marks the loaded rows' balances as not calculated. Review modes and an open search are left
    // alone; applyRunningBalances sets the mark again with the next values.
    if (contentType_ != kContentRegister || isSearch_) {
        return;
    }
    for (const auto& row : transactionArray_) {
        if (row) {
            row->setCalculateBalance(false);
        }
    }
}

void BalanceViewLogic::reloadTransactionTable() {
    if (transactionTableView) {
        UITableViewOVReusableCell::reloadDataAndCellsTransparent(*transactionTableView);
    }
}

// Runs the rotation pair without a rotation, for its effects: an open status popup is closed and,
// on an unsplit tablet, the visible rows are rebuilt.
void BalanceViewLogic::reloadHeaderForBalance() {
    willChangeInterfaceOrientation();
    didChangeInterfaceOrientation();
}

void BalanceViewLogic::scrollTableToCurrentOffset() {
    if (!transactionTableView || transactionTableView->isHidden()) {
        return;
    }
    // A zero offset stands for no saved position, so the table stays where it is and is not forced
    // to the top.
    if (tableContentOffset_.x == 0 && tableContentOffset_.y == 0) {
        return;
    }
    transactionTableView->setContentOffset(tableContentOffset_, false);
}

// Switches between all and uncleared rows using the list in memory. The table is blanked, the
// column is measured again, and hideActivity shows the chosen rows a moment later.
void BalanceViewLogic::segmentControlValueChaged() {
    loadEmptyArray();
    if (transactionTableView) {
        loadMaxDisplayedSum(*transactionTableView);
    }
    checkEmptyTransactionArray();
    dispatchAfterOnMainQueue(0.01, connections_.guarded([this] { hideActivity(); }));
    if (transactionTableView) {
        // The animation captures copies of the table pointer and the insets, so it does not depend
        // on this object while it runs.
        auto table = transactionTableView;
        const auto insets = startEdgeInsets();
        ui::View::animateWithDuration(0.2, 0, ui::AnimationOption::CurveEaseOut,
                                      [table, insets] { table->setContentInset(insets); }, nullptr);
    }
}

// MARK: Rows

bool BalanceViewLogic::isSearchTable(const ui::TableView& table) const {
    // Compares addresses, so the answer is false for other tables and while no search table
    // exists.
    return searchTableView_ && &table == searchTableView_.get();
}

std::shared_ptr<ui::TableView> BalanceViewLogic::tableInUse() const {
    if (isSearch_ && searchTableView_) {
        return searchTableView_;
    }
    return transactionTableView;
}

// Builds the uncleared list on first use and keeps it. The returned reference holds until
// filteredArray_ is reset, so don't store it across a load or a filter change; code that alters
// the list must reset the cache.
const BalanceViewLogic::TransactionList& BalanceViewLogic::filteredList() {
    if (!filteredArray_) {
        TransactionList uncleared;
        for (const auto& row : transactionArray_) {
            if (row && !row->isCleared()) {
                uncleared.push_back(row);
            }
        }
        filteredArray_ = std::move(uncleared);
    }
    return *filteredArray_;
}

const BalanceViewLogic::TransactionList& BalanceViewLogic::searchList() {
    // A shared empty list, so that a reference can be returned when there are no results.
    static const TransactionList none;
    if (!searchResultItems_) {
        return none;
    }
    const bool thisAccount = cashSegmentControll_ && cashSegmentControll_->selectedSegmentIndex() == 1;
    // Without an account the narrower scope has nothing to match, so the full results are
    // returned.
    if (!thisAccount || !balance_) {
        return *searchResultItems_;
    }
    if (!searchFilterResultItems_) {
        const auto& key = balance_->primaryKey();
        TransactionList touching;
        for (const auto& row : *searchResultItems_) {
            // A row belongs to the account if one of its four keys matches. A transfer with the
            // account as its second cash flow is therefore kept, though its first names another
            // account.
            if (row && (row->cashFlowPrimaryKey() == key || row->secondCashFlowPrimaryKey() == key ||
                        row->assetsPrimaryKey() == key || row->liabilitiesPrimaryKey() == key)) {
                touching.push_back(row);
            }
        }
        searchFilterResultItems_ = std::move(touching);
    }
    return *searchFilterResultItems_;
}

// The one place where a table is matched to its rows, so row counts and cells agree. The search
// table ignores the cleared filter, which applies to the register. Pass checkEmpty as false to
// reach the rows while the table is blanked.
const BalanceViewLogic::TransactionList& BalanceViewLogic::currentList(const ui::TableView& table,
                                                                       bool checkEmpty) {
    static const TransactionList none;
    if (checkEmpty && isEmpty_) {
        return none;
    }
    if (isSearchTable(table)) {
        return searchList();
    }
    if (segmentControll && segmentControll->selectedSegmentIndex() == 1) {
        return filteredList();
    }
    return transactionArray_;
}

// Returns a copy, which stays valid after a reload, unlike the reference from currentList.
BalanceViewLogic::TransactionList BalanceViewLogic::currentArray(const ui::TableView& table,
                                                                 bool checkEmpty) {
    return currentList(table, checkEmpty);
}

std::shared_ptr<Transaction> BalanceViewLogic::objectAtIndexPath(const ui::IndexPath& path,
                                                                 const ui::TableView& table) {
    // The summary table holds an account, not transactions, so a path in it has no row here.
    if (balanceTableView && &table == balanceTableView.get()) {
        return nullptr;
    }
    const auto& rows = currentList(table, true);
    // A path kept from before a reload may lie past the end of the new list. It yields null, as
    // does every path while the tables are blanked, so callers must check.
    if (path.row < 0 || size_t(path.row) >= rows.size()) {
        return nullptr;
    }
    return rows[size_t(path.row)];
}

// Finds the column width by formatting each amount and measuring just the text with the most
// characters, which saves a measurement per row. "1,250.00" with 8 characters is chosen over
// "980.00" with 6; on a tie the earlier row stays.
double BalanceViewLogic::maxDisplayedSumFromArray(const TransactionList& rows,
                                                  bool checkBalanceSum) const {
    // Searching all accounts: each amount in the default currency.
    const bool allAccounts = !checkBalanceSum || !balance_;
    auto defaultCurrency =
        std::dynamic_pointer_cast<Currency>(ModelEnvironment::shared()->defaultCurrency());
    const auto accountCurrency = balance_ ? balance_->currency() : nullptr;
    std::string longest;
    size_t longestLength = 0;
    bool first = true;
    for (const auto& row : rows) {
        if (!row) {
            continue;
        }
        std::string text;
        if (allAccounts) {
            text = CurrencyFormatter::stringFromDouble(float(row->sum()), defaultCurrency.get());
        } else {
            text = CurrencyFormatter::stringFromDouble(float(row->sumFromBalance(balance_)),
                                                      accountCurrency.get());
        }
        const size_t length = fnd::UnicodeString::length(text);
        // The flag makes the first row count even if its text is empty; after that a text has to
        // be strictly longer.
        if (first || length > longestLength) {
            longest = text;
            longestLength = length;
            first = false;
        }
    }
    const double width =
        fnd::TextMeasurer::shared()->widthOfString(longest, BillsTableViewCell::transactionAmountFont());
    // Rounds to whole points and adds one for slack: a text 71.6 wide gives 72, then 73.
    return std::round(width) + 1;
}

void BalanceViewLogic::loadMaxDisplayedSum(const ui::TableView& table) {
    // The default currency is used just for a search across accounts. The register, and a search
    // limited to this account, measure in the account's currency.
    const bool allAccounts = isSearchTable(table) && cashSegmentControll_ &&
                             cashSegmentControll_->selectedSegmentIndex() == 0;
    // Reads the list even while it is blanked, as it is during a filter change. The extra point
    // matches the one a load adds, so a measured 73 becomes 74 on both paths.
    maxDisplyedSum_ = std::round(maxDisplayedSumFromArray(currentList(table, false), !allAccounts)) + 1;
}

fnd::Point BalanceViewLogic::contentOffset() const {
    // The scroll position that uncovers the spinner: with a 60-point control and a 44-point filter
    // bar, y is -104. Without either it is zero.
    double y = -(refreshControll_ ? refreshControll_->frame().height() : 0);
    if (reconciles() && tableHeader) {
        y -= tableHeader->frame().height();
    }
    return {0, y};
}

cg::EdgeInsets BalanceViewLogic::startEdgeInsets() const {
    cg::EdgeInsets insets;
    // The register and the search layer pull the content up by one point; review modes start flush
    // with the top. The result depends on the mode, so it is applied again after a load or a
    // filter change.
    insets.top = (contentType_ == kContentRegister || isSearch_) ? -1 : 0;
    return insets;
}

}  // namespace orv
