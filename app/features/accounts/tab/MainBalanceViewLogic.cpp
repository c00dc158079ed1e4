/*
 * Drives the accounts table: reads the open profile's accounts on a background queue, groups them
 * by four kinds and shows the groups that have something to show as sections. A change in an
 * observed ledger logic calls loadData, whose operation reads the lists, passes them to the main
 * queue for installLoad and then asks for sums on a serial queue. liteDataReload recomputes totals
 * and headers from the lists already held. The lists and the section order belong to the main
 * thread, and a change that can empty or fill a list needs reloadSectionLocation before the table
 * reloads. Taps and edits end in the delegate, the hooks or the balance logic.
 */
#include "app/features/accounts/tab/MainBalanceViewLogic.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "app/core/foundation/objects/NotificationNames.h"
#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Currency.h"
#include "app/core/model/OnlineBankAccount.h"
#include "app/core/model/RoundingMethods.h"
#include "app/features/accounts/tab/MainBalanceViewLogicDelegate.h"
#include "app/features/accounts/views/AccountOrder.h"
#include "app/features/accounts/views/AccountsScreenHooks.h"
#include "app/features/accounts/views/BalanceCell.h"
#include "app/features/accounts/views/BalanceHelpView.h"
#include "app/kit/uikit/cells/BalanceSectionHeader.h"
#include "app/features/accounts/views/BalanceStatusView.h"
#include "app/features/accounts/views/BalanceWidgetDetailView.h"
#include "app/features/accounts/tab/BalanceHorizontalWidget.h"
#include "platform/ui/Window.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/BaseProvider.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/controllers/ViewController.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "app/kit/uikit/views/UIKitEnvironment.h"
#include "app/core/foundation/objects/KeyValueObserver.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/UnicodeString.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Environment.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/TableViewCell.h"

namespace orv {

namespace {

// The check mark of a chosen row as a template, drawn in the tint of the view showing it.
cg::ImagePtr checkMarkInTint() {
    auto mark = cg::Image::imageNamed("checkMark-left");
    return mark ? mark->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate) : nullptr;
}

// The kinds of the four sections, in the order a load reads them and shows them.
constexpr std::array<int32_t, 4> kKinds = {0, 1, 2, 3};

bool onPad() {
    return ui::Environment::current().isPad();
}

// Takes the base type because currencyLogic_ is kept as one. A null logic or one of another type
// gives null, and the callers pass that null on to the rounding as the currency.
std::shared_ptr<Currency> defaultCurrencyOf(const std::shared_ptr<BaseLogic>& logic) {
    auto currencies = std::dynamic_pointer_cast<CurrencyLogic>(logic);
    return currencies ? currencies->getDefaultCurrency() : nullptr;
}

// Visible accounts first, then hidden ones, by kind; a kind is shown with visible accounts or,
// when `includeHiddenOnly`, hidden ones. The statement-import mode shows only the cash kinds.
std::vector<int32_t> shownKinds(const MainBalanceViewLogic::SectionLists& visible,
                                const MainBalanceViewLogic::SectionLists& hidden,
                                bool includeHiddenOnly, bool ofxMode) {
    // With visible counts 2, 0, 0, 1 and three hidden accounts of kind 1, the answer is 0, 3 when
    // includeHiddenOnly is false and 0, 1, 3 when it is true.
    std::vector<int32_t> kinds;
    for (int32_t kind : kKinds) {
        // Stopping here instead of skipping works because kKinds ascends: after kind 2 no kind 0
        // or 1 can follow.
        if (ofxMode && kind > 1) {
            break;
        }
        if (!visible[size_t(kind)].empty() ||
            (includeHiddenOnly && !hidden[size_t(kind)].empty())) {
            kinds.push_back(kind);
        }
    }
    return kinds;
}

// The filtered lists keep their place by kind, so a kind whose accounts are all linked stays as an
// empty list. shownKinds then leaves it out, unless hidden accounts are included and it has some.
MainBalanceViewLogic::SectionLists withoutLinkedAccounts(
    const MainBalanceViewLogic::SectionLists& lists) {
    MainBalanceViewLogic::SectionLists filtered;
    for (size_t i = 0; i < lists.size(); ++i) {
        for (const auto& account : lists[i]) {
            if (!account->onlineAccount()) {
                filtered[i].push_back(account);
            }
        }
    }
    return filtered;
}

}  // namespace

MainBalanceViewLogic::MainBalanceViewLogic()
    : loadDataQueue_(fnd::OperationQueue::make(kClassName)),
      loadDataSerialQueue_(fnd::DispatchQueue::makeSerial("MainBalanceViewLogic.q_loadData")) {
    // One operation at a time: a load that follows a cancelled one starts reading only after the
    // cancelled one has returned, so two loads never read the ledger together.
    loadDataQueue_->setMaxConcurrentOperationCount(1);
}

// Cancelling comes first so that a load still reading stops at its next test. The blocks already
// queued hold this object weakly and find nothing to lock.
MainBalanceViewLogic::~MainBalanceViewLogic() {
    loadDataQueue_->cancelAllOperations();
    // Named with its class because a destructor does not dispatch to a derived class: the call
    // would end here in any case.
    MainBalanceViewLogic::clearTargets();
    auto& center = fnd::NotificationCenter::defaultCenter();
    if (decimalObserver_) {
        center.removeObserver(decimalObserver_);
    }
    if (didBecomeActiveObserver_) {
        center.removeObserver(didBecomeActiveObserver_);
    }
}

// Goes through shared_from_this, so it needs a living shared owner. It cannot be used in the
// constructor or the destructor, where removeLogicTargets relies on weak_from_this instead.
std::shared_ptr<MainBalanceViewLogic> MainBalanceViewLogic::self() {
    return std::dynamic_pointer_cast<MainBalanceViewLogic>(shared_from_this());
}

void MainBalanceViewLogic::setTableView(const std::shared_ptr<ui::TableView>& table) {
    // The table is remembered even when null, which detaches this object from the old one for
    // later calls. A real table gets this object as both data source and delegate, so the row
    // counts and the cells come from the same lists.
    tableView_ = table;
    if (!table) {
        return;
    }
    auto me = self();
    table->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(me));
    table->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(me));
}

// MARK: Life cycle

void MainBalanceViewLogic::didLoad() {
    // The flag splits the first load of the view from a later one for another profile. Running the
    // rest twice would add the two notification observers again and lose the tokens needed to
    // remove the first pair.
    if (didLoadOnce_) {
        // Observers, the help view and the registrations stay; only the data is new.
        reloadForOpenedProfile();
        return;
    }
    didLoadOnce_ = true;
    ViewLogic::didLoad();
    setUpWidget();
    if (auto table = tableView()) {
        table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
        table->setAllowsSelectionDuringEditing(true);
        UITableViewOVReusableCell::setTopTransparentOffset(*table, kTopTransparentOffset);
        if (onPad()) {
            table->setTableHeaderView(ui::create<ui::View>(fnd::Rect{0, 0, 320, 15}));
        }
    }
    // The starting frame is the reference for didLayoutSubviews, which does nothing until a frame
    // differs from it.
    if (auto table = tableView()) {
        observedTableFrame_ = table->frame();
    }
    // Puts the table, the totals and the widget in their empty state. The first read of the ledger
    // waits for loadInterface, which didAppear calls.
    loadEmptyData();
    helpView_ = ui::Layouts::firstOfClass<BalanceHelpView>(BalanceHelpView::kClassName);
    // The help view is only sized here. reloadHelpViewFooter puts it under the table when editing
    // begins and takes it away when editing ends.
    if (helpView_) {
        if (auto table = tableView()) {
            helpView_->reloadForWidth(table->bounds().size.width);
        }
    }
    // Both observers capture a weak pointer: the notification centre keeps the blocks, and a
    // strong one would keep this object alive until its destructor, which removes them, could
    // never run.
    std::weak_ptr<fnd::Object> weakSelf = weak_from_this();
    auto& center = fnd::NotificationCenter::defaultCenter();
    // The section sums are kept as finished strings, so a new decimal setting does not show until
    // loadSectionHeaders has run again, here as part of a whole load.
    decimalObserver_ = center.addObserver(
        notifications::kOVDecimalSettingsDidChangedNotification,
        [weakSelf](const fnd::Notification&) {
            if (auto me = std::dynamic_pointer_cast<MainBalanceViewLogic>(weakSelf.lock())) {
                me->loadData();
            }
        });
    // Coming back to the foreground redraws the rows from the lists in memory, without reading the
    // ledger. The block is bound to the main queue because it touches the table.
    didBecomeActiveObserver_ = center.addObserver(
        notifications::kDidBecomeActiveNotification, nullptr, &fnd::OperationQueue::mainQueue(),
        [weakSelf](const fnd::Notification&) {
            if (auto me = std::dynamic_pointer_cast<MainBalanceViewLogic>(weakSelf.lock())) {
                me->reloadTableIfShown();
            }
        });
}

void MainBalanceViewLogic::reloadForOpenedProfile() {
    // Must run before loadInterface, which overwrites the three logic pointers: after that the old
    // profile's logics could no longer be reached to take this target off them, and their changes
    // would go on starting loads here.
    removeLogicTargets();
    if (isLoadInterface()) {
        // The new profile's ledger, observed, and a load.
        loadInterface();
    }
    // Empties everything that belonged to the old profile and loads again. That loadData cancels
    // the load loadInterface may have just started, so one result is installed and not two. With
    // the interface not yet loaded, didAppear later fetches the new logics.
    processChangeProfile();
}

void MainBalanceViewLogic::removeLogicTargets() {
    // weak_from_this is used instead of self() because this also runs from the destructor, where
    // shared_from_this would throw. There the lock gives null and the loop passes over every
    // logic.
    auto me = std::dynamic_pointer_cast<fnd::Object>(weak_from_this().lock());
    for (const auto& logic :
         {std::static_pointer_cast<BaseLogic>(balanceLogic_), transactionLogic_, currencyLogic_}) {
        if (logic && me) {
            logic->removeTarget(me);
        }
    }
}

// The counterpart of addTransactionLogicTarget: between the two calls a change of transactions
// starts no load, while the balance and currency logics stay observed.
void MainBalanceViewLogic::removeTransactionLogicTarget() {
    auto me = std::dynamic_pointer_cast<fnd::Object>(weak_from_this().lock());
    if (transactionLogic_ && me) {
        transactionLogic_->removeTarget(me);
    }
}

void MainBalanceViewLogic::addTransactionLogicTarget() {
    if (transactionLogic_) {
        // Uses the adding call made for a target that may already be there, since loadInterface
        // has normally added this one before and the pair can be called around any piece of work.
        transactionLogic_->addTargetIfNeed(self(), LogicSelector(&MainBalanceViewLogic::loadData));
    }
}

// Without an open profile the provider is null and so is each logic asked for here. The callers
// test for null instead of relying on an open profile.
std::shared_ptr<BaseLogic> MainBalanceViewLogic::logicFor(const std::string& modelClass) const {
    auto provider = ModelEnvironment::shared()->openProfileProvider();
    return provider ? provider->getLogicForType(modelClass) : nullptr;
}

void MainBalanceViewLogic::loadInterface() {
    ViewLogic::loadInterface();
    // The balance logic is kept under its own type because loading, summing, hiding and deleting
    // call it directly. The other two are kept as base logics, mainly to observe them.
    balanceLogic_ = std::dynamic_pointer_cast<BalanceLogic>(logicFor(BalanceLogic::kModelClass));
    transactionLogic_ = logicFor("Transaction");
    currencyLogic_ = logicFor("Currency");
    auto me = self();
    for (const auto& logic :
         {std::static_pointer_cast<BaseLogic>(balanceLogic_), transactionLogic_, currencyLogic_}) {
        if (logic) {
            // All three logics share one selector, so any change among accounts, transactions or
            // currencies leads to a whole new load. A burst of changes stays cheap because each
            // loadData cancels the one before it.
            logic->addTarget(me, LogicSelector(&MainBalanceViewLogic::loadData));
        }
    }
    // The identifiers registered here are the ones the cell and header methods dequeue with, so
    // this has to come before loadData brings in the first sections.
    if (auto table = tableView()) {
        table->registerCellLayout(BalanceCell::kClassName, kCellIdentifier);
        table->registerHeaderFooterLayout(BalanceSectionHeader::kClassName, kHeaderIdentifier);
    }
    loadData();
}

void MainBalanceViewLogic::didAppear() {
    ViewLogic::didAppear();
    // Three cases: the interface has not been set up, so set it up and load; a load was put off
    // while loading was not allowed, so do it now; or the data is current, so refresh the rows and
    // restart the repeating refresh.
    if (!isLoadInterface()) {
        loadInterface();
    } else if (needReloadData()) {
        setNeedReloadData(false);
        loadData();
    } else {
        updateCells();
    }
}

void MainBalanceViewLogic::didDisappear() {
    ViewLogic::didDisappear();
    // Leaving the screen drops the hold that an open swipe puts on table reloads. Otherwise
    // reloadTableIfShown would go on postponing them after the return.
    tryDeleteBalance_ = false;
}

void MainBalanceViewLogic::localize() {
    ViewLogic::localize();
    // The order is that of the kind numbers, because sectionTitles_ is indexed by kind and not by
    // table section: entry 1 is the title of kind 1 even when the table shows it as its first
    // section.
    const char* keys[] = {"BalanceCategoryCashFlow", "BalanceCategoryCreditCard",
                          "BalanceCategoryOtherTotalAssets", "BalanceCategoryOtherLiabilities"};
    for (size_t i = 0; i < 4; ++i) {
        sectionTitles_[i] = InterfaceLanguage::localizedString(keys[i]);
    }
    // Raised just around the table reload below: while it is up, configureCell drops the cached
    // values of each account it shows, so texts made in the old language are built again. Rows
    // configured later keep their caches.
    needResetCachedValue_ = true;
    reloadHelpViewFooter();
    loadSectionHeaders();
    if (auto table = tableView()) {
        table->reloadData();
    }
    needResetCachedValue_ = false;
    if (auto detail = widgetDetailView()) {
        detail->localize();
    }
    loadWidget();
}

void MainBalanceViewLogic::processChangeProfile() {
    isDataLoaded_ = false;
    sectionDataSources_ = {};
    sectionHiddenDataSources_ = {};
    // The chosen path and account point into the old profile's lists. Kept, the path would put the
    // check mark on whatever account of the new profile lands in that row.
    selectedIndexPath_.reset();
    selectedBalance_.reset();
    if (auto table = tableView()) {
        table->reloadData();
    }
    // Runs on the lists just emptied, so the section strings become those of a zero sum and no
    // amount of the old profile remains while the new load is under way.
    loadSectionHeaders();
    loadEmptyData();
    loadData();
}

// Layout passes come often, so the rows' transparency is worked out again only when the table's
// frame has really changed. clearTargets resets the remembered frame, and from then on this does
// nothing.
void MainBalanceViewLogic::didLayoutSubviews() {
    auto table = tableView();
    if (!table || !observedTableFrame_ || *observedTableFrame_ == table->frame()) {
        return;
    }
    observedTableFrame_ = table->frame();
    UITableViewOVReusableCell::reloadCellsAndSectionsTransparent(*table);
}

void MainBalanceViewLogic::clearTargets() {
    ViewLogic::clearTargets();
    observedTableFrame_.reset();
    removeLogicTargets();
}

// Rows take their tints in configureCell, so the table is reloaded for them. The footer and the
// widget lie outside the rows and are refreshed on their own.
void MainBalanceViewLogic::applyTheme() {
    ViewLogic::applyTheme();
    if (auto table = tableView()) {
        table->reloadData();
    }
    reloadHelpViewFooter();
    if (auto widget = horizontalWidget()) {
        widget->applyTheme();
    }
    if (presentingReportController_) {
        // The report's backdrop is a picture of this tab in the old theme.
        if (auto listener = delegate()) {
            // With no delegate the old picture stays and is set again. A null picture leaves the
            // window's background as it was.
            backgroundChartImage_ = listener->createBackgroundChartView();
        }
        auto window = reportWindow();
        if (window && backgroundChartImage_) {
            window->setBackgroundColor(cg::Color::patternImage(backgroundChartImage_));
        }
    }
}

void MainBalanceViewLogic::reloadHelpViewFooter() {
    auto table = tableView();
    if (!table || !helpView_) {
        return;
    }
    // The width comes from the table as it is now, so this is called again after a change of
    // language, theme or editing state. A null footer takes the help view away when editing is
    // off.
    helpView_->reloadForWidth(table->bounds().size.width);
    table->setTableFooterView(isEditing_ ? std::static_pointer_cast<ui::View>(helpView_) : nullptr);
}

// MARK: Loading

void MainBalanceViewLogic::loadEmptyData() {
    // Minus one stands for no chosen action. showStatusView replaces it with the code of the
    // action picked in the status popup.
    balanceButtonIndex_ = -1;
    // Clearing the section order along with the lists leaves the table with no sections at all, so
    // the reload below asks for no cell.
    sectionLocations_.clear();
    isDataLoaded_ = false;
    sectionDataSources_ = {};
    sectionHiddenDataSources_ = {};
    // Both sides count as still calculating until reloadTotalValues has walked real lists, so the
    // zeros set here are not taken for finished totals.
    isCalculatingAssets_ = true;
    isCalculatingLiabilities_ = true;
    totalAssets_ = 0;
    totalLiabilities_ = 0;
    if (auto table = tableView()) {
        table->reloadData();
    }
    if (auto listener = delegate()) {
        listener->clearData();
    }
    loadWidget();
}

void MainBalanceViewLogic::loadData() {
    auto table = tableView();
    // An open swipe marks a deletion in progress. The load still goes ahead, but
    // reloadTableIfShown then only notes that a reload is due, since reloading would close the row
    // the user is acting on.
    if (table) {
        for (const auto& cell : table->visibleCells()) {
            if (cell->isShowingSwipeActions()) {
                tryDeleteBalance_ = true;
            }
        }
    }
    setNeedReloadTable(false);
    // A load that is not allowed now is remembered, not lost: didAppear finds the flag and calls
    // loadData again.
    if (!canLoadData()) {
        setNeedReloadData(true);
        return;
    }
    loadDataQueue_->cancelAllOperations();
    // A load that has finished reading may still have its main-queue step waiting: it is
    // superseded too.
    if (lastLoad_) {
        lastLoad_->cancel();
    }
    setNeedReloadData(false);
    auto operation = std::make_shared<fnd::BlockOperation>();
    // Kept so that the next loadData can cancel this one even after the queue has finished with it
    // and only its main-queue step is waiting.
    lastLoad_ = operation;
    // The block belongs to the operation, so capturing the operation strongly would make it own
    // itself and never be freed.
    std::weak_ptr<fnd::Operation> weakOperation = operation;
    std::weak_ptr<fnd::Object> weakSelf = weak_from_this();
    operation->addExecutionBlock([weakSelf, weakOperation] {
        auto me = std::dynamic_pointer_cast<MainBalanceViewLogic>(weakSelf.lock());
        auto running = weakOperation.lock();
        if (me && running) {
            me->loadDataFromDatabaseInOperation(running);
        }
    });
    loadDataQueue_->addOperation(operation);
}

// Runs on the load queue. It fills a local result and touches neither the lists in use nor the
// table. A cancelled load returns without installing anything, so the screen shows the old lists
// or the new ones, never a mix.
void MainBalanceViewLogic::loadDataFromDatabaseInOperation(
    const std::shared_ptr<fnd::Operation>& operation) {
    // The local copy keeps the logic alive for the whole read, even if a change of profile
    // replaces the member meanwhile.
    auto logic = balanceLogic_;
    if (operation->isCancelled() || !logic) {
        return;
    }
    LoadResult result;
    // Visible lists in the order cash flow, other assets, credit cards, other liabilities,
    // without starting sum computations.
    for (int32_t kind : {0, 2, 1, 3}) {
        // Tested before each kind, so a superseded load costs at most the one query already
        // running.
        if (operation->isCancelled()) {
            return;
        }
        // Stored by kind, not by reading order: the second list read is kind 2 and goes to index
        // 2, where the rest of the class looks for it.
        result.visible[size_t(kind)] = logic->activeAccounts(kind, false);
    }
    for (int32_t kind : kKinds) {
        if (operation->isCancelled()) {
            return;
        }
        result.hidden[size_t(kind)] = logic->arrayHiddenBalance(false, {kind});
    }
    if (operation->isCancelled()) {
        return;
    }
    // The lists are installed on the main thread, after the last cancellation test, so the
    // table never reads a list being replaced.
    std::weak_ptr<fnd::Object> weakSelf = weak_from_this();
    // The operation is captured strongly here so that its cancelled state can still be read after
    // the queue has let it go. The lambda is mutable because the result is moved out of it into
    // installLoad.
    fnd::DispatchQueue::main().async([weakSelf, operation, result = std::move(result)]() mutable {
        auto me = std::dynamic_pointer_cast<MainBalanceViewLogic>(weakSelf.lock());
        // A newer loadData may have run between the read and this step. Without this second test
        // the older lists could be installed over a state that has already been cleared for
        // another profile.
        if (!me || operation->isCancelled()) {
            return;
        }
        me->installLoad(std::move(result));
        // The count of the lists just installed, told in the order the load tells it: before
        // the table and the screen hear of the new data.
        int64_t visibleCount = 0;
        for (const auto& list : me->sectionDataSources_) {
            visibleCount += int64_t(list.size());
        }
        auto listener = me->delegate();
        if (listener) {
            // Counts visible accounts only, and in the statement-import mode only those without a
            // bank link, since installLoad has already filtered the lists.
            listener->balanceCountChange(visibleCount);
        }
        me->reloadTableIfShown();
        if (listener) {
            listener->dataDidChanged();
            // With no visible account there is nothing to browse, so the screen is asked to enter
            // its edit state, unless this object is editing already. The edit button is then
            // disabled by the same count.
            if (visibleCount == 0 && !me->isEditing_) {
                listener->setEditState();
            }
            listener->setEditButtonEnabled(visibleCount > 0);
        }
        // The delegate calls above run other code, which may have started a newer load. That load
        // cancels this operation, and its own step will ask for the sums.
        if (operation->isCancelled()) {
            return;
        }
        me->requestSums(operation);
    });
}

// Runs on the main thread, and its order matters: the lists come first, then the section order
// derived from them, then the loaded flag that lets reloadTotalValues store its result, then the
// headers and the widget that show the figures.
void MainBalanceViewLogic::installLoad(LoadResult result) {
    if (isOfxMode_) {
        // The statement-import mode keeps offering only accounts without a bank link.
        tmpSectionDataSources_ = result.visible;
        sectionDataSources_ = withoutLinkedAccounts(result.visible);
    } else {
        // Outside the mode no set-aside copy may remain, or endOfxMode would put an outdated list
        // back over the current one.
        tmpSectionDataSources_.reset();
        sectionDataSources_ = std::move(result.visible);
    }
    sectionHiddenDataSources_ = std::move(result.hidden);
    reloadSectionLocation(isEditing_);
    isDataLoaded_ = true;
    reloadTotalValues();
    loadSectionHeaders();
    loadWidget();
}

// Chooses what to sum first. If some visible account lacks its sum, the visible ones are computed
// now and the hidden ones wait for liteDataReload. If all visible sums are known, only the hidden
// ones are left to ask for.
void MainBalanceViewLogic::requestSums(const std::shared_ptr<fnd::Operation>& operation) {
    AccountList visible;
    for (const auto& list : sectionDataSources_) {
        visible.insert(visible.end(), list.begin(), list.end());
    }
    // Read here on the main thread, right after installLoad has set both flags through
    // reloadTotalValues, and passed to the queue as a plain value.
    bool calculating = isCalculatingAssets_ || isCalculatingLiabilities_;
    // The queue works on copies: the lists belong to the main thread.
    AccountList hidden = hiddenAccounts();
    std::weak_ptr<fnd::Object> weakSelf = weak_from_this();
    loadDataSerialQueue_->async([weakSelf, operation, visible, hidden, calculating] {
        auto me = std::dynamic_pointer_cast<MainBalanceViewLogic>(weakSelf.lock());
        if (!me || operation->isCancelled() || !me->balanceLogic_) {
            return;
        }
        if (!calculating) {
            me->balanceLogic_->calcSumIfNeed(hidden);
            return;
        }
        me->balanceLogic_->calcSumIfNeed(visible);
        // Tells the next liteDataReload that the hidden accounts still need their sums. They come
        // last because they take no part in the totals or the section sums.
        me->needCalcHideBalance_ = true;
        me->balanceLogic_->calcStatusIfNeed(visible);
    });
}

// The empty block on the serial queue returns only after the blocks queued before it have run. The
// main-queue step of a load is not waited for, so its lists may still be uninstalled when this
// returns.
void MainBalanceViewLogic::waitForLoads() {
    loadDataQueue_->waitUntilAllOperationsAreFinished();
    loadDataSerialQueue_->sync([] {});
}

// Joins the four hidden lists in kind order into a new list, which lets the serial queue work on
// it while the main thread replaces the originals.
MainBalanceViewLogic::AccountList MainBalanceViewLogic::hiddenAccounts() const {
    AccountList hidden;
    for (const auto& list : sectionHiddenDataSources_) {
        hidden.insert(hidden.end(), list.begin(), list.end());
    }
    return hidden;
}

// Computes on the caller's thread, unlike requestSums and liteDataReload, which send the same work
// to the serial queue.
void MainBalanceViewLogic::calcSumForHiddenBalance() {
    if (balanceLogic_) {
        balanceLogic_->calcSumIfNeed(hiddenAccounts());
    }
}

// Maps table sections to kinds. It depends on both sets of lists, on the mode flag and on the
// argument, so it has to run after any of them changes and before the table is reloaded. Callers
// pass isEditing_ so that kinds holding only hidden accounts appear while editing.
void MainBalanceViewLogic::reloadSectionLocation(bool includeHiddenOnly) {
    sectionLocations_ =
        shownKinds(sectionDataSources_, sectionHiddenDataSources_, includeHiddenOnly, isOfxMode_);
}

void MainBalanceViewLogic::reloadTotalValues() {
    // Liabilities are debts, and debts add up: a card's balance counts by what it owes whatever
    // its sign, never against a loan.
    auto sideTotal = [this](int32_t first, int32_t second, bool debts, bool& calculating) {
        calculating = false;
        double total = 0;
        for (int32_t kind : {first, second}) {
            for (const auto& account : sectionDataSources_[size_t(kind)]) {
                if (!account->calculateSum()) {
                    // The partial total stays; the cached one is shown meanwhile.
                    calculating = true;
                    return total;
                }
                const double sum = account->defaultCurrencySum();
                // Card balances of -200 and 150 with a loan of -1000 give liabilities of 200 + 150
                // + 1000 = 1350. On the asset side signs count: 500 and -100 give 400.
                total += debts ? std::fabs(sum) : sum;
            }
        }
        return total;
    };
    // Kinds 0 and 2 make up the assets, kinds 1 and 3 the liabilities.
    totalAssets_ = sideTotal(0, 2, false, isCalculatingAssets_);
    totalLiabilities_ = sideTotal(1, 3, true, isCalculatingLiabilities_);
    // Only complete totals replace the stored ones. The loaded flag matters because lists that
    // were merely cleared pass the sums with both flags false and a total of zero, which would
    // otherwise overwrite the last good figures.
    if (!isCalculatingAssets_ && !isCalculatingLiabilities_ && isDataLoaded_) {
        auto key = profileKey();
        auto& defaults = OVUserDefaults::standardUserDefaults();
        defaults.setObject(fnd::Value::real(totalAssets_), totalAssetsKey(key));
        defaults.setObject(fnd::Value::real(totalLiabilities_), totalLiabilitiesKey(key));
        defaults.synchronize();
    }
}

// Builds the amount shown in each section header, indexed by kind. Signs are kept here, unlike in
// the liabilities total: cards at -200 and 150 show -50 in their header but add 350 to the total.
void MainBalanceViewLogic::loadSectionHeaders() {
    auto currency = defaultCurrencyOf(currencyLogic_);
    bool decimals = AppWideSettings::alwaysDisplayDecimalFractionPartOnBalance();
    for (int32_t kind : kKinds) {
        double sum = 0;
        for (const auto& account : sectionDataSources_[size_t(kind)]) {
            // An account whose full sum is not ready contributes its cash sum, so the header has a
            // figure at once and is corrected when liteDataReload runs again.
            sum += account->calculateSum() ? account->defaultCurrencySum()
                                           : account->defaultCurrencyCashSum();
        }
        sectionStringValues_[size_t(kind)] =
            RoundingMethods::bankingRoundingString(sum, currency.get(), decimals);
    }
}

void MainBalanceViewLogic::liteDataReload() {
    ViewLogic::liteDataReload();
    // Reads nothing from the ledger: the accounts in the lists are the same objects, and only the
    // sums they now hold are added up and formatted again. The figures are refreshed before the
    // widget and the table that display them.
    loadSectionHeaders();
    reloadTotalValues();
    loadWidget();
    reloadTableIfShown();
    if (auto listener = delegate()) {
        listener->loadBalanceData();
    }
    if (needCalcHideBalance_) {
        std::weak_ptr<fnd::Object> weakSelf = weak_from_this();
        // Copied on the main thread, before the block is queued, because the lists may be replaced
        // while the block waits its turn.
        AccountList hidden = hiddenAccounts();
        loadDataSerialQueue_->async([weakSelf, hidden] {
            auto me = std::dynamic_pointer_cast<MainBalanceViewLogic>(weakSelf.lock());
            if (!me) {
                return;
            }
            // Lowered before the sums are requested, so a refresh that follows from them does not
            // queue the same work again.
            me->needCalcHideBalance_ = false;
            if (me->balanceLogic_) {
                me->balanceLogic_->calcSumIfNeed(hidden);
            }
        });
    }
}

// The gate for refreshing rows: it reloads when the screen has appeared and no swipe deletion is
// open, and otherwise records that a reload is owed. reloadTableIfNeed or a later call settles it.
void MainBalanceViewLogic::reloadTableIfShown() {
    auto screen = std::dynamic_pointer_cast<ViewController>(viewController());
    auto table = tableView();
    if (table && screen && screen->isViewAppeared() && !tryDeleteBalance_) {
        setNeedReloadTable(false);
        UITableViewOVReusableCell::reloadDataAndCellsTransparent(*table);
    } else {
        setNeedReloadTable(true);
    }
}

void MainBalanceViewLogic::reloadTableIfNeed() {
    // Does nothing unless a reload was recorded earlier. While a deletion is still open the record
    // simply stays.
    if (needReloadTable() && !tryDeleteBalance_) {
        reloadTableIfShown();
    }
}

void MainBalanceViewLogic::updateCells() {
    // While editing, rows are left alone unless a reload is owed. Returning here also ends the
    // repeating refresh, since nothing is scheduled again; setEditing calls this method when
    // editing ends and so restarts it.
    if (isEditing_ && !needReloadTable()) {
        return;
    }
    reloadTableIfShown();
    // One pending refresh per logic: a later call re-arms it, and the logic is held weakly.
    uint64_t generation = ++updateCellsGeneration_;
    std::weak_ptr<fnd::Object> weakSelf = weak_from_this();
    fnd::DispatchQueue::main().asyncAfter(kCellsRefreshInterval, [weakSelf, generation] {
        auto me = std::dynamic_pointer_cast<MainBalanceViewLogic>(weakSelf.lock());
        if (me && me->updateCellsGeneration_ == generation) {
            // Calls the whole method again, which reloads and schedules the next round, so the
            // rows refresh every kCellsRefreshInterval until editing stops it.
            me->updateCells();
        }
    });
}

// MARK: Queries

int32_t MainBalanceViewLogic::kindAt(int64_t section) const {
    // Gives -1 for a section the table does not have. With kinds 0 and 3 shown, section 1 is kind
    // 3 and section 2 gives -1. The callers test for the negative answer before using it as an
    // index.
    if (section < 0 || section >= int64_t(sectionLocations_.size())) {
        return -1;
    }
    return sectionLocations_[size_t(section)];
}

// Returns a copy, so changing it leaves the table's list as it was; tableViewMoveRowAtIndexPath
// has to write its reordered copy back.
MainBalanceViewLogic::AccountList MainBalanceViewLogic::arrayForSection(int64_t section) const {
    int32_t kind = kindAt(section);
    return kind < 0 ? AccountList{} : sectionDataSources_[size_t(kind)];
}

MainBalanceViewLogic::AccountList MainBalanceViewLogic::hiddenArrayForSection(
    int64_t section) const {
    int32_t kind = kindAt(section);
    return kind < 0 ? AccountList{} : sectionHiddenDataSources_[size_t(kind)];
}

std::string MainBalanceViewLogic::titleForSection(int64_t section) const {
    int32_t kind = kindAt(section);
    return kind < 0 ? std::string() : sectionTitles_[size_t(kind)];
}

std::string MainBalanceViewLogic::amountStringFromSection(int64_t section) const {
    int32_t kind = kindAt(section);
    return kind < 0 ? std::string() : sectionStringValues_[size_t(kind)];
}

// The reverse of objectForIndexPath. It needs the account's kind to be among the shown sections
// and compares pointers, so another object for the same account is not found.
std::optional<ui::IndexPath> MainBalanceViewLogic::indexPathForBalance(
    const std::shared_ptr<Balance>& account) const {
    if (!account) {
        return std::nullopt;
    }
    auto shown =
        std::find(sectionLocations_.begin(), sectionLocations_.end(), account->balanceType());
    if (shown == sectionLocations_.end()) {
        return std::nullopt;
    }
    int64_t section = shown - sectionLocations_.begin();
    const auto& visible = sectionDataSources_[size_t(*shown)];
    if (auto found = std::find(visible.begin(), visible.end(), account); found != visible.end()) {
        return ui::IndexPath::forRow(found - visible.begin(), section);
    }
    const auto& hidden = sectionHiddenDataSources_[size_t(*shown)];
    if (auto found = std::find(hidden.begin(), hidden.end(), account); found != hidden.end()) {
        // Hidden rows follow the visible ones in the same section: with three visible accounts,
        // the second hidden one has row 3 + 1 = 4.
        return ui::IndexPath::forRow(int64_t(visible.size()) + (found - hidden.begin()), section);
    }
    return std::nullopt;
}

std::shared_ptr<Balance> MainBalanceViewLogic::objectForIndexPath(const ui::IndexPath& path) const {
    int32_t kind = kindAt(path.section);
    // A path can outlive the lists it was made for, so one out of range gives null instead of
    // reading past the end.
    if (kind < 0 || path.row < 0) {
        return nullptr;
    }
    const auto& visible = sectionDataSources_[size_t(kind)];
    if (path.row < int64_t(visible.size())) {
        return visible[size_t(path.row)];
    }
    const auto& hidden = sectionHiddenDataSources_[size_t(kind)];
    // With three visible accounts, row 4 becomes hidden index 1. The subtraction cannot wrap,
    // because rows below the visible count have returned already.
    size_t row = size_t(path.row) - visible.size();
    return row < hidden.size() ? hidden[row] : nullptr;
}

std::string MainBalanceViewLogic::profileKey() const {
    // The open profile's database belongs to the profile opened last.
    auto database = std::dynamic_pointer_cast<DatabaseProvider>(
        ModelEnvironment::shared()->openProfileProvider());
    return database ? database->accountPrimaryKey() : std::string();
}

// The stored totals are kept per profile by putting the profile's key in front: a profile key of
// P1 gives P1TotalAssets. reloadTotalValues writes with this key and cashAssetsString reads with
// it, so both must go through here.
std::string MainBalanceViewLogic::totalAssetsKey(const std::string& profileKey) {
    return profileKey + "TotalAssets";
}

std::string MainBalanceViewLogic::totalLiabilitiesKey(const std::string& profileKey) {
    return profileKey + "TotalLiabilities";
}

// Formats the stored total and not totalAssets_, so while a load is still calculating it shows the
// last complete figure. A profile whose total was never stored gives an empty text.
std::string MainBalanceViewLogic::cashAssetsString() const {
    auto stored = OVUserDefaults::standardUserDefaults().objectForKey(totalAssetsKey(profileKey()));
    if (stored.isNull()) {
        return "";
    }
    return RoundingMethods::bankingRoundingString(stored.doubleValue(),
                                                  defaultCurrencyOf(currencyLogic_).get());
}

// Works like cashAssetsString on the other stored figure, which reloadTotalValues has built from
// absolute amounts: debts come out as a positive number.
std::string MainBalanceViewLogic::cashLiabilitiesString() const {
    auto stored =
        OVUserDefaults::standardUserDefaults().objectForKey(totalLiabilitiesKey(profileKey()));
    if (stored.isNull()) {
        return "";
    }
    return RoundingMethods::bankingRoundingString(stored.doubleValue(),
                                                  defaultCurrencyOf(currencyLogic_).get());
}

// MARK: Table

int64_t MainBalanceViewLogic::numberOfSectionsInTableView(ui::TableView&) {
    return int64_t(sectionLocations_.size());
}

int64_t MainBalanceViewLogic::tableViewNumberOfRowsInSection(ui::TableView&, int64_t section) {
    int32_t kind = kindAt(section);
    if (kind < 0) {
        return 0;
    }
    int64_t rows = int64_t(sectionDataSources_[size_t(kind)].size());
    // Hidden accounts get rows only while editing. This must agree with setEditing, which changes
    // the flag and the section order together before it reloads the table.
    if (isEditing_) {
        rows += int64_t(sectionHiddenDataSources_[size_t(kind)].size());
    }
    return rows;
}

ui::TableViewCellPtr MainBalanceViewLogic::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& path) {
    auto dequeued = table.dequeueReusableCellWithIdentifier(kCellIdentifier, path);
    auto cell = std::dynamic_pointer_cast<BalanceCell>(dequeued);
    // A cell of another class is handed back unconfigured, since the table must receive some cell
    // for the path.
    if (!cell) {
        return dequeued;
    }
    configureCell(*cell, objectForIndexPath(path), path, table);
    return cell;
}

// Cells are reused, so what an earlier account left behind has to be overwritten or cleared. A new
// property that is set for some accounts needs its other branch too, or it will show up on
// unrelated rows.
void MainBalanceViewLogic::configureCell(BalanceCell& cell, const std::shared_ptr<Balance>& account,
                                         const ui::IndexPath& path, ui::TableView& table) {
    if (account && needResetCachedValue_) {
        account->resetCachedValues();
    }
    cell.setBalance(account);
    auto hooks = AccountsScreenHooks::shared();
    OBAccount* bound = account ? account->onlineBankAccount() : nullptr;
    if (bound) {
        cell.setOnlineBankingError(hooks->errorForAccount(*bound));
    } else if (cell.onlineBankingError()) {
        // Clears an error left by the linked account that used this cell before, and skips the
        // call when there is none.
        cell.setOnlineBankingError(std::nullopt);
    }
    cell.setEditing(isEditing_, false);
    // The separator is drawn at the top of a row, so the first row under a section header has
    // none.
    if (path.row > 0) {
        UITableViewCellExtensions::addCenterTopSeparator(cell);
    } else {
        UITableViewCellExtensions::removeTopSeparator(cell);
    }

    std::weak_ptr<fnd::Object> weakCell = cell.weak_from_this();
    if (bound) {
        // The present values are set by hand because the observers are created with the option for
        // new values and report later changes.
        cell.setOnlineBankingLoadingStatus(account->onlineBankingLoadingStatus());
        cell.onlineBankingIsLoading(account->onlineBankingIsLoading());
        // The block holds the cell weakly: the cell keeps the observer, so a strong capture would
        // make the two keep each other alive.
        cell.setOnlineBankingLoadingStatusObserver(KeyValueObserver::observeObject(
            account, "onlineBankingLoadingStatus", fnd::kKeyValueObservingOptionNew,
            [weakCell](const KeyValueObserver::Change& change) {
                // Stays empty when the change carries no string, and the row then shows no status
                // text.
                std::optional<std::string> status;
                if (auto found = change.find("new"); found != change.end() &&
                                                     found->second.isValue() &&
                                                     found->second.value().isString()) {
                    status = *found->second.value().string();
                }
                // The change is passed on through the main queue, whichever thread it was made on,
                // because it ends in a view. The status is copied into the block, so the row gets
                // the value of this change.
                fnd::DispatchQueue::main().async([weakCell, status] {
                    if (auto row = std::dynamic_pointer_cast<BalanceCell>(weakCell.lock())) {
                        row->setOnlineBankingLoadingStatus(status);
                    }
                });
            }));
        cell.setOnlineBankingIsLoadingObserver(KeyValueObserver::observeObject(
            account, "onlineBankingIsLoading", fnd::kKeyValueObservingOptionNew,
            [weakCell](const KeyValueObserver::Change& change) {
                // A null value counts as false.
                auto found = change.find("new");
                bool loading = found != change.end() && found->second.isValue() &&
                               !found->second.value().isNull() && found->second.value().boolValue();
                fnd::DispatchQueue::main().async([weakCell, loading] {
                    if (auto row = std::dynamic_pointer_cast<BalanceCell>(weakCell.lock())) {
                        row->onlineBankingIsLoading(loading);
                    }
                });
            }));
    } else {
        // Dropping both observers stops the account shown here before from writing its bank status
        // into a row that now belongs to an account without a link.
        cell.setOnlineBankingLoadingStatusObserver(nullptr);
        cell.setOnlineBankingIsLoadingObserver(nullptr);
        cell.setOnlineBankingLoadingStatus(std::nullopt);
    }

    // The handler holds the logic and the table weakly: the table holds the row, which holds
    // the handler.
    std::weak_ptr<fnd::Object> weakSelf = weak_from_this();
    std::weak_ptr<fnd::Object> weakTable = table.weak_from_this();
    // The account and the path are those of this configuration. The argument passed by the cell is
    // ignored, and the next configureCell replaces the handler.
    cell.setStatusHanler(
        [weakSelf, weakTable, weakCell, account, path](const std::shared_ptr<Balance>&) {
            auto me = std::dynamic_pointer_cast<MainBalanceViewLogic>(weakSelf.lock());
            if (!me || !weakTable.lock()) {
                return;
            }
            me->statusActionForBalance(account, path,
                                       std::dynamic_pointer_cast<BalanceCell>(weakCell.lock()));
        });

    // The second row of the first section becomes accounts.row.0.1. The numbers are table
    // positions, so they shift when a section above appears or rows move.
    const std::string position = std::to_string(path.section) + "." + std::to_string(path.row);
    cell.setAccessibilityIdentifier("accounts.row." + position);
    if (auto button = cell.statusImageButton()) {
        button->setAccessibilityIdentifier("accounts.status." + position);
    }
    cell.setSeparatorInset({});
    cell.contentView()->setAlpha(account && account->isHidden() ? kHiddenRowAlpha : 1.0);
    // A tap opens the account's register over the list (a phone, a pad's split screen) or, on a
    // pad beside the list, fills the detail side, where the chosen row takes a check mark instead.
    auto environment = UIKitEnvironment::shared();
    bool splitScreen = environment && environment->showOnSplitScreen();
    // True on a pad outside the split screen and the statement-import mode. Only then is there a
    // detail side to fill, so those rows show no disclosure arrow.
    const bool opensBeside = onPad() && !splitScreen && !isOfxMode_;
    cell.setAccessoryType(opensBeside ? ui::TableViewCellAccessoryType::None
                                      : ui::TableViewCellAccessoryType::DisclosureIndicator);
    if (opensBeside) {
        // Cleared in the other case because a row that had the mark may come back for another
        // account, and the mark is also left out while editing.
        if (selectedIndexPath_ == path && !isEditing_) {
            // The mark in the theme's tint, as the row's texts and icon are.
            auto mark = ui::create<ui::ImageView>(checkMarkInTint());
            mark->setTintColor(UIColorOrvane::tintColor());
            cell.setAccessoryView(mark);
        } else {
            cell.setAccessoryView(nullptr);
        }
    }
    cell.setHideStatus(isOfxMode_);
    cell.setTintColor(UIColorOrvane::tintColor());
    // Limited to visible cash accounts while editing. The other branch removes the badge from a
    // reused cell.
    if (account && account->isCashAccount() && !account->isHidden() && isEditing_) {
        cell.showBadge(showBadgeOnCashCells_, InterfaceLanguage::localizedString("NewTitle"));
    } else {
        cell.showBadge(false, "");
    }
}

std::optional<double> MainBalanceViewLogic::tableViewHeightForRowAtIndexPath(ui::TableView&,
                                                                             const ui::IndexPath&) {
    return kRowHeight;
}

std::optional<double> MainBalanceViewLogic::tableViewHeightForHeaderInSection(ui::TableView&,
                                                                              int64_t) {
    return kHeaderHeight;
}

std::optional<double> MainBalanceViewLogic::tableViewHeightForFooterInSection(ui::TableView&,
                                                                              int64_t) {
    return 0;
}

std::shared_ptr<ui::View> MainBalanceViewLogic::tableViewViewForHeaderInSection(
    ui::TableView& table, int64_t section) {
    auto header = std::dynamic_pointer_cast<BalanceSectionHeader>(
        table.dequeueReusableHeaderFooterViewWithIdentifier(kHeaderIdentifier));
    if (!header) {
        return nullptr;
    }
    if (auto title = header->titleLabel()) {
        title->setFont(UIFontOrvane::sectionHeaderBoldFont());
        title->setText(fnd::UnicodeString::uppercase(titleForSection(section)));
    }
    if (auto sum = header->sumLabel()) {
        // The statement-import mode lists only part of the accounts, so a sum beside the title
        // would not stand for the whole section.
        sum->setText(isOfxMode_ ? std::string() : amountStringFromSection(section));
        sum->setAccessibilityIdentifier("balanceLabel");
    }
    return header;
}

std::shared_ptr<ui::View> MainBalanceViewLogic::tableViewViewForFooterInSection(ui::TableView&,
                                                                                int64_t) {
    return nullptr;
}

void MainBalanceViewLogic::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                            const ui::IndexPath& path) {
    std::weak_ptr<fnd::Object> weakSelf = weak_from_this();
    // The choice is handled in the completion of the deselection, by which time the lists may have
    // changed. The path is looked up afresh then, and one that no longer exists gives a null
    // account.
    UITableViewOVReusableCell::animationDeselectRowAtIndexPath(table, path, [weakSelf, path] {
        if (auto me = std::dynamic_pointer_cast<MainBalanceViewLogic>(weakSelf.lock())) {
            me->processSelectRowAtIndexPath(path);
        }
    });
}

void MainBalanceViewLogic::scrollViewDidScroll(ui::ScrollView& scrollView) {
    // The rows' transparency depends on where they stand under the top edge, so it is worked out
    // again as they move. Other scroll views are ignored.
    if (auto* table = dynamic_cast<ui::TableView*>(&scrollView)) {
        UITableViewOVReusableCell::reloadCellsAndSectionsTransparent(*table);
    }
}

void MainBalanceViewLogic::scrollViewDidEndDecelerating(ui::ScrollView& scrollView) {
    scrollViewDidScroll(scrollView);
}

void MainBalanceViewLogic::scrollViewDidEndDragging(ui::ScrollView& scrollView,
                                                    bool willDecelerate) {
    // A drag that ends without deceleration gets no later call from scrollViewDidEndDecelerating,
    // so the final position is handled here. Otherwise that method does it.
    if (!willDecelerate) {
        scrollViewDidScroll(scrollView);
    }
}

// MARK: Selection

void MainBalanceViewLogic::processSelectRowAtIndexPath(const ui::IndexPath& path) {
    auto listener = delegate();
    // In the statement-import mode a tap picks the target account and never opens a register. The
    // pick is kept in its own path, so the normal selection is still there when the mode ends.
    if (isOfxMode_) {
        if (onPad()) {
            selectedOfxIndexPath_ = path;
            if (auto table = tableView()) {
                table->reloadData();
            }
        }
        if (listener) {
            listener->selectBalanceForOfx(objectForIndexPath(path));
        }
        return;
    }
    // The delegate can refuse to leave the present account. Without a delegate the tap has no
    // effect.
    if (listener && listener->canDeselectBalance()) {
        selectCellAtIndexPath(path, false);
    }
}

// On a pad it also keeps the selection; elsewhere it just passes the account on. needCloseSearch
// sends a pad to the transactions of the account and stops there; on a phone it changes nothing
// and the account is opened in the usual way.
void MainBalanceViewLogic::selectCellAtIndexPath(const ui::IndexPath& path, bool needCloseSearch) {
    auto account = objectForIndexPath(path);
    if (onPad()) {
        auto environment = UIKitEnvironment::shared();
        bool splitScreen = environment && environment->showOnSplitScreen();
        // A second tap on the chosen row of a pad removes the choice, and the delegate then
        // receives a null account. While editing or on a split screen the same tap chooses the row
        // again.
        if (selectedIndexPath_ == path && !isEditing_ && !splitScreen) {
            selectedIndexPath_.reset();
            account.reset();
        } else {
            selectedIndexPath_ = path;
        }
        if (auto table = tableView()) {
            table->reloadData();
        }
        if (needCloseSearch) {
            if (auto listener = delegate()) {
                listener->showBalanceTransactions(account);
            }
            return;
        }
    }
    if (auto listener = delegate()) {
        // The flag is true for an account that already exists; addBalanceWithType passes false for
        // a new one.
        listener->openEditViewControllerForBalance(account, true);
    }
}

void MainBalanceViewLogic::startOfxMode() {
    // Set first because reloadSectionLocation reads it to cut the list down to kinds 0 and 1.
    isOfxMode_ = true;
    collapseHeader(true);
    // The full lists are set aside before the linked accounts are filtered out, and endOfxMode
    // puts them back without reading the ledger again.
    tmpSectionDataSources_ = sectionDataSources_;
    sectionDataSources_ = withoutLinkedAccounts(sectionDataSources_);
    reloadSectionLocation(isEditing_);
    if (auto table = tableView()) {
        table->reloadData();
    }
}

void MainBalanceViewLogic::endOfxMode() {
    // Lowered before the section order is rebuilt, or kinds 2 and 3 would stay out of the table.
    isOfxMode_ = false;
    selectedOfxIndexPath_.reset();
    if (tmpSectionDataSources_) {
        sectionDataSources_ = std::move(*tmpSectionDataSources_);
        // Moving the lists out does not empty the optional itself. The reset marks that nothing is
        // set aside any more.
        tmpSectionDataSources_.reset();
    }
    if (auto table = tableView()) {
        // A pad keeps its header, the spacing view that didLoad installed.
        if (!onPad()) {
            table->setTableHeaderView(nullptr);
        }
    }
    collapseHeader(false);
    reloadSectionLocation(isEditing_);
    if (auto table = tableView()) {
        table->reloadData();
    }
}

// MARK: Status actions and bank refreshes

void MainBalanceViewLogic::statusActionForBalance(const std::shared_ptr<Balance>& account,
                                                  const std::optional<ui::IndexPath>& path,
                                                  const std::shared_ptr<BalanceCell>& cell) {
    // Decides what a tap on the status image means. In order: a bank error other than the
    // not-received one is shown; a link that can or should be updated starts a refresh; a link
    // already busy ignores the tap; anything else opens the status popup.
    if (!account) {
        return;
    }
    auto hooks = AccountsScreenHooks::shared();
    OBAccount* bound = account->onlineBankAccount();
    std::optional<fnd::Error> error = bound ? hooks->errorForAccount(*bound) : std::nullopt;
    // This one error is treated as a reason to try again and not as something to tell the user, so
    // it goes to the refresh below.
    bool notReceived = error && error->code == AccountsScreenHooks::kConnectionNotReceivedErrorCode;
    if (bound && error && !notReceived) {
        auto screen = viewController();
        if (auto alert = hooks->errorAlert(*error, account); alert && screen) {
            screen->presentViewController(alert, true, nullptr);
        }
        return;
    }
    if (bound && (bound->canUpdateOnlineTransactions() || hooks->needShowUpdateButton(*bound) ||
                  notReceived)) {
        if (notReceived) {
            // Cleared before the new attempt, so the row does not keep showing an error that is
            // being retried.
            hooks->clearErrorForBank(*bound, *error);
        }
        updateTransactionsForBalance(account, cell);
        return;
    }
    if (bound && hooks->needShowActivityIndicator(*bound)) {
        return;
    }
    // The popup needs a path to select the row later, so a call without one ends here.
    if (path) {
        showStatusView(account, *path, cell);
    }
}

void MainBalanceViewLogic::showStatusView(const std::shared_ptr<Balance>& account,
                                          const ui::IndexPath& path,
                                          const std::shared_ptr<BalanceCell>& cell) {
    auto screen = viewController();
    auto popup = ui::Layouts::firstOfClass<BalanceStatusView>(BalanceStatusView::kClassName);
    if (!screen || !popup) {
        return;
    }
    // Held in a member so that the popup can still be reached while it is open.
    currentStatusView_ = popup;
    popup->setParentViewController(screen);
    popup->setBalance(account);
    std::weak_ptr<fnd::Object> weakSelf = weak_from_this();
    popup->setReturnHandler(
        [weakSelf, path](BalanceStatusView&, int code, const ui::TableViewCellPtr&) {
            auto me = std::dynamic_pointer_cast<MainBalanceViewLogic>(weakSelf.lock());
            if (!me) {
                return;
            }
            // Just these three codes lead to the account's transactions. Any other way of closing
            // the popup leaves the selection and the stored action as they were.
            if (code != BalanceStatusView::kActionShowTransactions &&
                code != BalanceStatusView::kActionAdjusted &&
                code != BalanceStatusView::kActionShowDuplicates) {
                return;
            }
            // Stored before the row is selected, so it is already in place when the delegate is
            // called from selectCellAtIndexPath.
            me->balanceButtonIndex_ = code;
            // Without this reset, selectCellAtIndexPath would take the call for a second tap on
            // the chosen row and deselect it instead of showing its transactions.
            if (me->selectedIndexPath_ == path) {
                me->selectedIndexPath_.reset();
            }
            me->selectCellAtIndexPath(path, true);
        });
    if (onPad()) {
        statusCellIndexPath_ = path;
        auto table = tableView();
        auto view = screen->view();
        if (cell && table && view) {
            // The image's rectangle is converted twice, from the cell to the table and from the
            // table to the screen's view, because the popup is placed in the coordinates of the
            // latter.
            auto rect = cell->convertRectToView(cell->statusImageRectForPopover(), table.get());
            rect = table->convertRectToView(rect, view.get());
            popup->showFromRect(rect, view);
        }
        return;
    }
    auto environment = UIKitEnvironment::shared();
    auto host = environment ? environment->mainTabbarControllerView() : nullptr;
    // On a phone the popup covers the tab bar too when its view is available. Otherwise it is
    // shown inside the screen's own view.
    popup->showInView(host ? host : screen->view());
}

void MainBalanceViewLogic::updateTransactionsForBalance(const std::shared_ptr<Balance>& account) {
    // An account outside the shown sections has no row, and the request ends here without asking
    // the bank.
    auto path = indexPathForBalance(account);
    auto table = tableView();
    if (!path || !table) {
        return;
    }
    // The row is taken from this object's own data source method, which configures a cell for the
    // path, and then handed to the overload that does the work.
    auto cell =
        std::dynamic_pointer_cast<BalanceCell>(tableViewCellForRowAtIndexPath(*table, *path));
    updateTransactionsForBalance(account, cell);
}

void MainBalanceViewLogic::updateTransactionsForBalance(const std::shared_ptr<Balance>& account,
                                                        const std::shared_ptr<BalanceCell>& cell) {
    if (!account) {
        return;
    }
    std::weak_ptr<fnd::Object> weakSelf = weak_from_this();
    std::weak_ptr<fnd::Object> weakCell = cell;
    // The refresh starts in the callback, once the sign-in requirement has been checked. The
    // account is held strongly until then, the row and this object weakly, as either may be gone
    // by the time of the answer.
    AccountsScreenHooks::shared()->checkRequirements(
        account, AccountsScreenHooks::kRequirementSignedIn,
        [weakSelf, weakCell, account](const AccountsScreenHooks::RequirementResult& result) {
            auto me = std::dynamic_pointer_cast<MainBalanceViewLogic>(weakSelf.lock());
            // Asked for again instead of being carried over from the tap, since the link may have
            // been removed while the requirement was being checked.
            OBAccount* bound = account->onlineBankAccount();
            if (!me) {
                return;
            }
            if (!result.success) {
                auto screen = me->viewController();
                // A failure without an error object ends silently, with no alert.
                if (result.error && screen) {
                    auto alert = ui::AlertController::alertControllerWithTitle(
                        "", result.error->localizedDescription(), ui::AlertControllerStyle::Alert);
                    alert->addAction(ui::AlertAction::actionWithTitle(
                        InterfaceLanguage::localizedString("OkButtonTitle"),
                        ui::AlertActionStyle::Cancel, nullptr));
                    screen->presentViewController(alert, true, nullptr);
                }
                return;
            }
            if (!bound) {
                return;
            }
            if (bound->canUpdateOnlineTransactions()) {
                std::string bankCode = bound->bank() ? bound->bank()->bankCode() : std::string();
                OV_OB_LOG_INFO("MainBalanceViewLogic: Start load transactions for bank " +
                               bankCode + " from balance cell");
                AccountList accounts;
                if (me->balanceLogic_) {
                    // One tap refreshes the accounts of the same bank together, not just the row
                    // that was tapped.
                    accounts = me->balanceLogic_->arrayAllAccountsForBank(bankCode);
                }
                // Makes sure the tapped account is in the list even when the bank's list lacks it
                // or there is no balance logic.
                if (std::find(accounts.begin(), accounts.end(), account) == accounts.end()) {
                    accounts.push_back(account);
                }
                // Keeps the accounts whose own link can load now: of three accounts at the bank
                // with one not ready, two are passed on.
                AccountList refreshing;
                for (const auto& candidate : accounts) {
                    auto* link = candidate->onlineBankAccount();
                    if (link && link->canUpdateOnlineTransactions()) {
                        refreshing.push_back(candidate);
                    }
                }
                me->startLoadOBTransactionsForBalances(refreshing);
                return;
            }
            // It cannot load now: a short loading flash says the tap was heard.
            auto row = std::dynamic_pointer_cast<BalanceCell>(weakCell.lock());
            auto table = me->tableView();
            if (!row || !table) {
                return;
            }
            // The path is asked from the table at this moment, because the row may have moved or
            // left the screen since the tap.
            auto rowPath = table->indexPathForCell(*row);
            if (!rowPath) {
                return;
            }
            auto reloadRow = [](const std::shared_ptr<ui::TableView>& rows,
                                const ui::IndexPath& at) {
                rows->beginUpdates();
                rows->reloadRowsAtIndexPaths({at}, ui::TableViewRowAnimation::None);
                rows->endUpdates();
            };
            // Set before the row is reloaded, because configureCell reads the loading state from
            // the account.
            account->setOnlineBankingIsLoading(true);
            reloadRow(table, *rowPath);
            std::weak_ptr<fnd::Object> weakTable = table;
            fnd::DispatchQueue::main().asyncAfter(
                1, [weakTable, account, at = *rowPath, reloadRow] {
                    // Lowered even when the table has gone, since the account outlives it and
                    // would otherwise seem to be loading for good.
                    account->setOnlineBankingIsLoading(false);
                    // In the second that has passed a load may have removed rows or sections, and
                    // reloading a path the table no longer has would fail. The section is tested
                    // first, as the row count is asked for that section.
                    if (auto rows = std::dynamic_pointer_cast<ui::TableView>(weakTable.lock());
                        rows && at.section < rows->numberOfSections() &&
                        at.row < rows->numberOfRowsInSection(at.section)) {
                        reloadRow(rows, at);
                    }
                });
        });
}

void MainBalanceViewLogic::startLoadOBTransactionsForBalances(const AccountList& accounts) {
    AccountsScreenHooks::shared()->loadTransactionsForBalances(accounts);
}

// MARK: Edit actions

void MainBalanceViewLogic::setEditing(bool editing) {
    // Changed before anything else: the footer, the row counts and configureCell read this flag,
    // and the section order is built for the same value. Entering editing can add sections that
    // hold only hidden accounts.
    isEditing_ = editing;
    reloadHelpViewFooter();
    if (auto table = tableView()) {
        table->setEditing(editing, true);
    }
    reloadSectionLocation(editing);
    if (auto table = tableView()) {
        table->reloadData();
    }
    // On leaving editing this starts the repeating refresh again. On entering it does nothing
    // unless a table reload is owed.
    updateCells();
}

void MainBalanceViewLogic::addBalance() {
    auto screen = viewController();
    if (!screen) {
        return;
    }
    auto sheet = ui::AlertController::alertControllerWithTitle(
        std::nullopt, std::nullopt, ui::AlertControllerStyle::ActionSheet);
    auto cancel =
        ui::AlertAction::actionWithTitle(InterfaceLanguage::localizedString("CancelButtonTitle"),
                                         ui::AlertActionStyle::Cancel, nullptr);
    cancel->setAccessibilityIdentifier("addAccount.cancel");
    sheet->addAction(cancel);
    std::weak_ptr<fnd::Object> weakSelf = weak_from_this();
    // The titles, the identifiers and the loop index run in parallel in the order of the kind
    // numbers, so an entry has to be added or moved in both arrays and in balanceTypeForIndex
    // alike.
    const char* kinds[] = {"BalanceTypeCashFlow", "BalanceTypeCreditCard", "BalanceTypeOtherAsset",
                           "BalanceTypeOtherLiability"};
    const char* ids[] = {"addAccount.cash", "addAccount.creditCard", "addAccount.otherAsset",
                         "addAccount.otherLiability"};
    for (int64_t index = 0; index < 4; ++index) {
        auto kind = ui::AlertAction::actionWithTitle(
            InterfaceLanguage::localizedString(kinds[index]), ui::AlertActionStyle::Default,
            [weakSelf, index](ui::AlertAction&) {
                // The next screen is opened in a later turn of the main queue, after the action's
                // handler has returned, so it is not presented from inside the sheet's own
                // handling of the tap.
                fnd::DispatchQueue::main().asyncAfter(0.01, [weakSelf, index] {
                    if (auto me =
                            std::dynamic_pointer_cast<MainBalanceViewLogic>(weakSelf.lock())) {
                        me->addBalanceTypeNumber(balanceTypeForIndex(index));
                    }
                });
            });
        kind->setAccessibilityIdentifier(ids[index]);
        sheet->addAction(kind);
    }
    auto online = ui::AlertAction::actionWithTitle(
        InterfaceLanguage::localizedString("OnlineBankingTitle"), ui::AlertActionStyle::Default,
        [weakSelf](ui::AlertAction&) {
            fnd::DispatchQueue::main().asyncAfter(0.01, [weakSelf] {
                if (auto me = std::dynamic_pointer_cast<MainBalanceViewLogic>(weakSelf.lock())) {
                    me->addOnlineAccounts();
                }
            });
        });
    online->setAccessibilityIdentifier("addAccount.onlineBanking");
    sheet->addAction(online);
    // As a popover the sheet needs something to point at, which is the add button supplied by the
    // delegate. On a phone there may be no popover controller, hence the test.
    sheet->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
    if (auto popover = sheet->popoverPresentationController()) {
        if (auto listener = delegate()) {
            popover->setBarButtonItem(listener->addBarButtonItem());
        }
        popover->setPermittedArrowDirections(ui::PopoverArrowDirections::Up);
    }
    // The sheet is captured weakly by its own presentation block. The tint is applied both there
    // and right after the call, so it holds during the presentation and once it has finished.
    std::weak_ptr<fnd::Object> weakSheet = sheet;
    screen->presentViewController(sheet, true, [weakSheet] {
        if (auto presented = std::dynamic_pointer_cast<ui::AlertController>(weakSheet.lock())) {
            presented->view()->setTintColor(UIColorOrvane::standartButtonTintColor());
        }
    });
    sheet->view()->setTintColor(UIColorOrvane::standartButtonTintColor());
}

void MainBalanceViewLogic::addBalanceWithType(int32_t kind) {
    // The new account is only filled in here and goes to the editor without being stored. The kind
    // is set first because the default image is asked for after it.
    auto account = Balance::create();
    account->setBalanceType(kind);
    if (auto image = account->defaultImageName()) {
        account->setImageName(*image);
    }
    if (auto listener = delegate()) {
        listener->openEditViewControllerForBalance(account, false);
    }
}

// Indexes 1 to 3 map to the same kind number and everything else falls back to kind 0: 2 gives 2,
// while 0, 7 or -1 give 0.
int32_t MainBalanceViewLogic::balanceTypeForIndex(int64_t index) {
    return index == 1 || index == 2 || index == 3 ? int32_t(index) : 0;
}

void MainBalanceViewLogic::addOnlineAccounts() {
    if (auto listener = delegate()) {
        listener->addOnlineAccounts();
    }
}

bool MainBalanceViewLogic::tableViewCanEditRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
    // Hidden and restricted rows count as editable too. tableViewEditingStyleForRowAtIndexPath is
    // what withholds the delete control from them.
    return true;
}

bool MainBalanceViewLogic::tableViewCanMoveRowAtIndexPath(ui::TableView&,
                                                          const ui::IndexPath& path) {
    // Only visible accounts can be dragged. The hidden rows after them have row numbers at or
    // above this count.
    return path.row < int64_t(arrayForSection(path.section).size());
}

ui::IndexPath MainBalanceViewLogic::tableViewTargetIndexPathForMoveFromRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& from, const ui::IndexPath& proposed) {
    // Tells the transparency handling which row is being dragged. tableViewMoveRowAtIndexPath
    // clears the mark after a move.
    UITableViewOVReusableCell::setMovingIndexPath(table, from);
    // The section stands for the account's kind, so dragging into another one would mean changing
    // the kind. Returning the starting path sends the row back.
    if (proposed.section != from.section) {
        return from;
    }
    // Hidden rows close their section: nothing moves onto them.
    if (proposed.row >= int64_t(arrayForSection(from.section).size())) {
        return from;
    }
    return proposed;
}

void MainBalanceViewLogic::tableViewMoveRowAtIndexPath(ui::TableView& table,
                                                       const ui::IndexPath& from,
                                                       const ui::IndexPath& to) {
    // Works on a copy that is reordered and stored first and then put back into the section's
    // list, so the reload at the end shows the new order without a new load.
    auto list = arrayForSection(from.section);
    if (from.row >= int64_t(list.size()) || from.section != to.section) {
        return;
    }
    moveAccountAndStoreOrder(list, from.row, to.row, balanceLogic_.get(), "MainBalanceViewLogic");
    int32_t kind = kindAt(from.section);
    if (kind >= 0) {
        sectionDataSources_[size_t(kind)] = list;
    }
    UITableViewOVReusableCell::setMovingIndexPath(table, std::nullopt);
    // The logic is told once the list and the stored order agree, so that whoever reacts to the
    // change finds the new order.
    if (balanceLogic_) {
        balanceLogic_->performIndexChangedAction();
    }
    table.reloadData();
}

std::optional<ui::TableViewCellEditingStyle>
MainBalanceViewLogic::tableViewEditingStyleForRowAtIndexPath(ui::TableView& table,
                                                             const ui::IndexPath& path) {
    // Deleting is offered for visible accounts while the table is editing. Hidden rows and
    // accounts whose bank link is under restrictions get no control.
    if (!table.isEditing()) {
        return ui::TableViewCellEditingStyle::None;
    }
    if (path.row >= int64_t(arrayForSection(path.section).size())) {
        return ui::TableViewCellEditingStyle::None;
    }
    auto account = objectForIndexPath(path);
    OBAccount* bound = account ? account->onlineBankAccount() : nullptr;
    if (bound && AccountsScreenHooks::shared()->isRestrictionsApply(*bound)) {
        return ui::TableViewCellEditingStyle::None;
    }
    return ui::TableViewCellEditingStyle::Delete;
}

bool MainBalanceViewLogic::tableViewShouldIndentWhileEditingRowAtIndexPath(ui::TableView&,
                                                                           const ui::IndexPath&) {
    return false;
}

void MainBalanceViewLogic::tableViewCommitEditingStyle(ui::TableView& table,
                                                       ui::TableViewCellEditingStyle style,
                                                       const ui::IndexPath& path) {
    if (style != ui::TableViewCellEditingStyle::Delete) {
        return;
    }
    // The account is taken from the cell on screen and not from the path, so it is the one the
    // user sees. Nothing is deleted yet: the sheet asks first.
    auto row = std::dynamic_pointer_cast<BalanceCell>(table.cellForRowAtIndexPath(path));
    presentDeleteSheet(row ? row->balance() : nullptr, row);
}

// Switching off and on without animation closes a delete control left open on a row. The table
// ends up in editing mode whatever it was before, and isEditing_ is not touched.
void MainBalanceViewLogic::toggleTableEditing() {
    if (auto table = tableView()) {
        table->setEditing(false, false);
        table->setEditing(true, false);
    }
}

void MainBalanceViewLogic::presentDeleteSheet(const std::shared_ptr<Balance>& account,
                                              const std::shared_ptr<ui::TableViewCell>& cell) {
    auto screen = viewController();
    if (!screen) {
        return;
    }
    auto sheet = ui::AlertController::alertControllerWithTitle(
        InterfaceLanguage::localizedString("HasTransactionsWithAccount"), std::nullopt,
        ui::AlertControllerStyle::ActionSheet);
    std::weak_ptr<fnd::Object> weakSelf = weak_from_this();
    sheet->addAction(ui::AlertAction::actionWithTitle(
        InterfaceLanguage::localizedString("DeleteShortButtonTitle"),
        ui::AlertActionStyle::Destructive, [weakSelf, account](ui::AlertAction&) {
            if (auto me = std::dynamic_pointer_cast<MainBalanceViewLogic>(weakSelf.lock())) {
                me->fullDeleteBalance(account);
                me->toggleTableEditing();
            }
        }));
    // An account that is already hidden is not offered hiding again, which leaves it with deletion
    // and cancel.
    if (!account || !account->isHidden()) {
        sheet->addAction(ui::AlertAction::actionWithTitle(
            InterfaceLanguage::localizedString("HideMenuTitle"), ui::AlertActionStyle::Default,
            [weakSelf, account](ui::AlertAction&) {
                auto me = std::dynamic_pointer_cast<MainBalanceViewLogic>(weakSelf.lock());
                if (!me) {
                    return;
                }
                if (me->balanceLogic_ && account) {
                    // A failed status is only logged. The list is not changed here: the row moves
                    // when the logic's change leads to a new load.
                    if (auto status = me->balanceLogic_->hideObject(account); !status) {
                        OV_LOG_ERROR("MainBalanceViewLogic: " + account->name() +
                                     " was not hidden");
                    }
                }
                me->toggleTableEditing();
            }));
    }
    sheet->addAction(
        ui::AlertAction::actionWithTitle(InterfaceLanguage::localizedString("CancelButtonTitle"),
                                         ui::AlertActionStyle::Cancel, nullptr));
    // On a pad the sheet points at the row being deleted. Without a cell there is nothing to point
    // at and the sheet keeps its default presentation.
    if (onPad() && cell) {
        sheet->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
        if (auto popover = sheet->popoverPresentationController()) {
            popover->setSourceView(cell);
            popover->setSourceRect(cell->bounds());
            popover->setPermittedArrowDirections(ui::PopoverArrowDirections::Up |
                                                 ui::PopoverArrowDirections::Down);
        }
    }
    screen->presentViewController(sheet, true, nullptr);
    sheet->view()->setTintColor(UIColorOrvane::standartButtonTintColor());
    // With the sheet open the swipe no longer has to be protected, so later loads may reload the
    // table again.
    tryDeleteBalance_ = false;
}

void MainBalanceViewLogic::fullDeleteBalance(const std::shared_ptr<Balance>& account) {
    auto screen = std::dynamic_pointer_cast<ViewController>(viewController());
    if (screen) {
        screen->showWaitViewOfType(0);
    }
    std::weak_ptr<fnd::Object> weakSelf = weak_from_this();
    // The deletion runs on the main thread and would block it at once. The short delay gives the
    // wait view a chance to be drawn first.
    fnd::DispatchQueue::main().asyncAfter(0.01, [weakSelf, account] {
        auto me = std::dynamic_pointer_cast<MainBalanceViewLogic>(weakSelf.lock());
        if (!me) {
            return;
        }
        if (me->balanceLogic_ && account) {
            if (auto status = me->balanceLogic_->fullDeleteObject(account); !status) {
                OV_LOG_ERROR("MainBalanceViewLogic: " + account->name() + " was not deleted");
            }
        }
        // The wait view is taken down whether or not the deletion succeeded, and the screen is
        // asked for again because it may have changed since the call.
        if (auto shown = std::dynamic_pointer_cast<ViewController>(me->viewController())) {
            shown->hideWaitView();
        }
    });
}

void MainBalanceViewLogic::setBarButtonItemsEnabled(bool enabled) {
    if (auto screen = viewController()) {
        UIViewControllerOrvane::setBarButtonItemsEnabled(*screen, enabled);
    }
}

}  // namespace orv
