/*
 * Shows accounts grouped in sections by kind, lets the user choose one or more, and in edit mode
 * lets them add, edit, reorder, hide or delete accounts. A load passes from loadData, which
 * decides whether it may run now, through loadDataFromDatabase, which reads the lists, to
 * installLoaded, which stores them on the main queue and asks for sums. Section titles, visible
 * lists and hidden lists share one index, because sectionKinds sets the order of them all. Table
 * callbacks find accounts through objectForIndexPath, which puts hidden accounts after the visible
 * ones while editing. Work that cannot run yet is kept in flags that viewDidAppear checks. The
 * editor opens through a segue, and its account must be put in a member beforehand.
 */
#include "app/features/accounts/editor/BalanceListViewController.h"

#include <algorithm>
#include <utility>

#include "app/core/foundation/log/OVLog.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/features/accounts/editor/BalanceEditViewController.h"
#include "app/features/accounts/views/AccountOrder.h"
#include "app/features/accounts/views/BalanceCell.h"
#include "app/kit/uikit/cells/BalanceSectionHeader.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/controllers/PopGestureSource.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/UnicodeString.h"
#include "platform/graphics/Image.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Environment.h"
#include "platform/ui/ScreenEdgePanGestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/StoryboardSegue.h"
#include "platform/ui/TableViewCell.h"

namespace orv {

namespace {

// The text is looked up on each call and not kept here, so relabel can simply call it again for
// its titles.
std::string pickerText(const std::string& key) {
    return InterfaceLanguage::localizedString(key);
}

// A kind outside the three named cases falls through to the liability text without any error.
// addIdentifier and sectionTitleKey do the same, so a new kind needs a case in all three.
const char* addTitleKey(int32_t kind) {
    switch (kind) {
        case Balance::kCashFlow:
            return "BalanceTypeCashFlow";
        case Balance::kCreditCard:
            return "BalanceTypeCreditCard";
        case Balance::kOtherAsset:
            return "BalanceTypeOtherAsset";
        default:
            return "BalanceTypeOtherLiability";
    }
}

// The id of the add sheet's button for an account of `kind`.
const char* addIdentifier(int32_t kind) {
    switch (kind) {
        case Balance::kCashFlow:
            return "addAccount.cash";
        case Balance::kCreditCard:
            return "addAccount.creditCard";
        case Balance::kOtherAsset:
            return "addAccount.otherAsset";
        default:
            return "addAccount.otherLiability";
    }
}

// Takes the list by value, so callers can move theirs in and get it back without copying. The
// order of the remaining accounts is kept, and null entries are dropped too: A, null, an online B
// and C come back as A, C.
BalanceListViewController::AccountList withoutOnlineAccounts(
    BalanceListViewController::AccountList list) {
    list.erase(std::remove_if(list.begin(), list.end(),
                              [](const std::shared_ptr<Balance>& account) {
                                  return !account || account->onlineAccount();
                              }),
               list.end());
    return list;
}

}  // namespace

// The account logic holds its observers weakly: a gone picker is dropped from its targets.
BalanceListViewController::~BalanceListViewController() = default;

// The order of the returned kinds is the order of the sections on screen. An unlisted type, such
// as 4, gives an empty vector and so a table without sections. viewDidLoad and readLists both walk
// this result, so selectType_ has to stay the same between them for titles and lists to match.
std::vector<int32_t> BalanceListViewController::sectionKinds(int32_t selectType) {
    switch (selectType) {
        case 0:
            return {0, 1};
        case 1:
            return {2};
        case 2:
            return {1, 3};
        case 3:
            return {0, 1, 2, 3};
        case 5:
            return {0};
        case 6:
            return {1};
        case 7:
            return {0, 2};
        case 8:
            return {1, 3};
        default:
            return {};
    }
}

// Type 1 gives nothing here because addButtonClick handles it before building a sheet. For the
// rest the sheet offers the kinds the list shows, so type 3 gets four buttons and type 7 gets two.
std::vector<int32_t> BalanceListViewController::addKinds(int32_t selectType) {
    return selectType == 1 ? std::vector<int32_t>{} : sectionKinds(selectType);
}

std::string BalanceListViewController::sectionTitleKey(int32_t kind) {
    switch (kind) {
        case Balance::kCashFlow:
            return "BalanceCategoryCashFlow";
        case Balance::kCreditCard:
            return "BalanceCategoryCreditCard";
        case Balance::kOtherAsset:
            return "BalanceCategoryOtherTotalAssets";
        default:
            return "BalanceCategoryOtherLiabilities";
    }
}

std::shared_ptr<BalanceListViewController> BalanceListViewController::me() {
    return self<BalanceListViewController>();
}

bool BalanceListViewController::onPad() const {
    return ui::Environment::current().isPad();
}

// False when there is no navigation controller. On the pad, loadData and liteSelectorPerformLogic
// use this to decide whether to work now or later.
bool BalanceListViewController::isTopOfStack() const {
    auto navigation = navigationController();
    return navigation && navigation->topViewController().get() == this;
}

// The null check lets this be asked before loadContent has made the table; the answer is then no.
bool BalanceListViewController::isEditingList() const {
    return tableView_ && tableView_->isEditing();
}

// MARK: Controller

void BalanceListViewController::loadContent() {
    tableView_ = ui::create<ui::TableView>(view()->bounds(), ui::TableViewStyle::Plain);
    tableView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                    ui::Autoresizing::FlexibleHeight);
    tableView_->setAccessibilityIdentifier("accountPicker.table");
    view()->addSubview(tableView_);
}

void BalanceListViewController::viewDidLoad() {
    // Made before anything below can start a load. Without the queue, loadData would read the
    // database directly on the main thread, and requestSums would do nothing.
    loadQueue_ = fnd::DispatchQueue::makeSerial("BalanceListViewController.load");
    BaseScreen::viewDidLoad();
    auto table = tableView_;
    if (auto navigation = navigationController()) {
        if (auto source = std::dynamic_pointer_cast<PopGestureSource>(navigation->delegate())) {
            if (auto pop = source->popRecognizer()) {
                // The table's own pan waits until the pop gesture has failed, so a swipe meant to
                // go back does not scroll the list instead.
                table->panGestureRecognizer()->requireGestureRecognizerToFail(
                    std::static_pointer_cast<ui::GestureRecognizer>(pop));
            }
        }
    }
    if (auto provider = ModelEnvironment::shared()->openProfileProvider()) {
        balanceLogic_ = provider->getLogic<BalanceLogic>();
    }
    if (balanceLogic_) {
        // From here on the logic can call loadData by itself, perhaps while another load is still
        // running, which is why loadDataFromDatabase guards against overlap.
        balanceLogic_->addTarget(me(), LogicSelector(&BalanceListViewController::loadData));
    }
    table->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(me()));
    table->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(me()));
    table->registerHeaderFooterLayout(BalanceSectionHeader::kClassName, kHeaderIdentifier);
    table->registerCellLayout(BalanceCell::kClassName, kCellIdentifier);
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    // Without this, taps on rows in edit mode would not be reported, and chooseRow could not open
    // the editor for them.
    table->setAllowsSelectionDuringEditing(true);
    table->setTableHeaderView(ui::create<ui::View>(fnd::Rect{0, 0, 320, 1}));
    sectionTitles_.clear();
    // Pushes one title per kind in sectionKinds order, the same order in which readLists pushes
    // its lists, so titles and lists can be indexed by the same section number.
    for (int32_t kind : sectionKinds(selectType_)) {
        sectionTitles_.push_back(fnd::UnicodeString::uppercase(pickerText(sectionTitleKey(kind))));
    }

    auto& links = connections();
    // All three buttons are made once and kept. Edit and Done then take turns on the right side,
    // and Add takes the left side during editing.
    editItem_ = ui::BarButtonItem::itemWithTitle(pickerText("EditButtonTitle"),
                                                 ui::BarButtonItemStyle::Plain);
    editItem_->setAccessibilityIdentifier("accountPicker.edit");
    editItem_->setAction(links.guarded([this](ui::BarButtonItem&) { editButtonClick(); }));
    addItem_ = ui::BarButtonItem::itemWithTitle(pickerText("AddButtonTitle"),
                                                ui::BarButtonItemStyle::Plain);
    addItem_->setAccessibilityIdentifier("accountPicker.add");
    addItem_->setAction(links.guarded([this](ui::BarButtonItem&) { addButtonClick(); }));
    doneItem_ = ui::BarButtonItem::itemWithTitle(pickerText("DoneButtonTitle"),
                                                 ui::BarButtonItemStyle::Done);
    doneItem_->setAccessibilityIdentifier("accountPicker.done");
    doneItem_->setAction(links.guarded([this](ui::BarButtonItem&) { doneButtonClick(); }));
    navigationItem()->setRightBarButtonItem(editItem_);

    loadData();
    auto navigation = navigationController();
    // With a single controller on the stack there is nothing to pop to, so no back button is put
    // in.
    if (navigation && navigation->viewControllers().size() > 1) {
        auto back = UIViewControllerOrvane::customBackNavigationItem(
            *this, links.guarded([this] { backButtonClick(); }));
        navigationItem()->setLeftBarButtonItem(back);
    }
}

void BalanceListViewController::relabel() {
    // viewDidLoad creates the three items together, so testing one of them is enough to tell
    // whether they exist yet.
    if (editItem_) {
        editItem_->setTitle(pickerText("EditButtonTitle"));
        addItem_->setTitle(pickerText("AddButtonTitle"));
        doneItem_->setTitle(pickerText("DoneButtonTitle"));
    }
    navigationItem()->setTitle(pickerText("SelectBalanceTitle"));
}

void BalanceListViewController::viewDidAppear(bool animated) {
    BaseScreen::viewDidAppear(animated);
    // Catches up on work put off while the screen could not take it. A full load goes first and
    // makes the light reload needless, since installLoaded reloads the table anyway.
    if (needLoadData_) {
        loadData();
    } else if (needReloadInterface()) {
        liteDataReload();
    }
}

void BalanceListViewController::viewDidLayoutSubviews() {
    BaseScreen::viewDidLayoutSubviews();
    if (tableView_ && onPad()) {
        UITableViewOVReusableCell::reloadCellsAndSectionsTransparent(*tableView_);
    }
}

void BalanceListViewController::backButtonClick() {
    // The handler runs before the pop, while this screen is still on the stack. closeButtonClick
    // keeps the same order before its dismissal.
    if (closeHandler_) {
        closeHandler_();
    }
    if (auto navigation = navigationController()) {
        navigation->popViewControllerAnimated(true);
    }
}

void BalanceListViewController::closeButtonClick() {
    if (closeHandler_) {
        closeHandler_();
    }
    dismiss();
}

void BalanceListViewController::prepareForSegue(ui::StoryboardSegue& segue,
                                                const std::shared_ptr<ui::Object>& sender) {
    BaseScreen::prepareForSegue(segue, sender);
    if (segue.identifier() != kAddSegue) {
        return;
    }
    auto editor =
        std::dynamic_pointer_cast<BalanceEditViewController>(segue.destinationViewController());
    // The editor may be the segue's destination itself or sit on top of a navigation controller,
    // so both shapes are tried before giving up.
    if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(
            segue.destinationViewController())) {
        editor =
            std::dynamic_pointer_cast<BalanceEditViewController>(navigation->topViewController());
    }
    if (!editor) {
        return;
    }
    // A new account in addBalance_ wins over selectedBalance_ and is marked as new. The member
    // that was used is cleared at once, so the next segue cannot pick up an account left from this
    // one.
    if (addBalance_) {
        editor->setBalance(addBalance_);
        editor->setIsNew(true);
        addBalance_.reset();
    } else {
        editor->setBalance(selectedBalance_);
        selectedBalance_.reset();
    }
}

// MARK: Loading

void BalanceListViewController::loadData() {
    if (!canLoadDataStrong() && !onPad()) {
        needLoadData_ = true;
        return;
    }
    if (onPad() && !isTopOfStack()) {
        needLoadData_ = true;
        return;
    }
    if (fnd::isMainThread() && loadQueue_) {
        // Only a weak pointer is queued, so a waiting load does not keep a closed screen alive.
        // Once the block locks it, the screen stays alive until the read is over.
        std::weak_ptr<BalanceListViewController> weakSelf = me();
        loadQueue_->async([weakSelf] {
            if (auto screen = weakSelf.lock()) {
                screen->loadDataFromDatabase();
            }
        });
        return;
    }
    loadDataFromDatabase();
}

// Returns fresh lists and leaves the section members alone, since it usually runs off the main
// thread while the table reads them. Without account logic the result is empty.
BalanceListViewController::Loaded BalanceListViewController::readLists() const {
    Loaded loaded;
    if (!balanceLogic_) {
        return loaded;
    }
    for (int32_t kind : sectionKinds(selectType_)) {
        auto visible = balanceLogic_->activeAccounts(kind, false);
        auto hidden = balanceLogic_->arrayHiddenBalance(false, {kind});
        if (exceptOnlineAccounts_) {
            visible = withoutOnlineAccounts(std::move(visible));
            hidden = withoutOnlineAccounts(std::move(hidden));
        }
        // Lists are pushed even when empty, so that a kind without accounts does not shift the
        // index of the sections after it.
        loaded.visible.push_back(std::move(visible));
        loaded.hidden.push_back(std::move(hidden));
    }
    return loaded;
}

void BalanceListViewController::loadDataFromDatabase() {
    // Cleared before the read and not after it, so a load that is put off during the read still
    // leaves its mark for viewDidAppear.
    needLoadData_ = false;
    {
        // Lets one caller read at a time. A caller that arrives during a read only sets needRerun_
        // and leaves, and the reader then goes round again. Three calls during one read therefore
        // cost one extra read, not three.
        std::lock_guard lock(loadMutex_);
        if (isLoading_) {
            needRerun_ = true;
            return;
        }
        isLoading_ = true;
    }
    Loaded loaded;
    for (;;) {
        if (willRead_) {
            willRead_();
        }
        // Reads without holding loadMutex_, so that a second caller can set needRerun_ at once and
        // does not have to wait for the database.
        loaded = readLists();
        std::lock_guard lock(loadMutex_);
        // The check for a rerun and the clearing of isLoading_ happen under one lock. If they were
        // split, a request could slip in between them and be lost, with nobody left to serve it.
        if (!needRerun_) {
            isLoading_ = false;
            break;
        }
        needRerun_ = false;
    }
    std::weak_ptr<BalanceListViewController> weakSelf = me();
    // The section lists are replaced on the main queue because the table reads them there. The
    // lambda is mutable so that it can move the lists on instead of copying them.
    fnd::DispatchQueue::main().async([weakSelf, loaded = std::move(loaded)]() mutable {
        if (auto screen = weakSelf.lock()) {
            screen->installLoaded(std::move(loaded));
        }
    });
}

void BalanceListViewController::installLoaded(Loaded loaded) {
    sectionDataSources_ = std::move(loaded.visible);
    sectionHiddenDataSources_ = std::move(loaded.hidden);
    if (tableView_) {
        UITableViewOVReusableCell::reloadDataAndCellsTransparent(*tableView_);
    }
    AccountList visible;
    // Joins the sections into one flat list for requestSums. This and allHidden read the members,
    // so both must come after the new lists are in place.
    for (const auto& list : sectionDataSources_) {
        visible.insert(visible.end(), list.begin(), list.end());
    }
    requestSums(std::move(visible), allHidden());
}

// Sums for the accounts on screen come first. If even one visible account has no sum, the visible
// list is worked on and the hidden one is left for liteDataReload through needCalcHideBalance_. If
// every visible sum is there, or nothing is visible, the hidden accounts are handled at once.
void BalanceListViewController::requestSums(AccountList visible, AccountList hidden) {
    if (!loadQueue_) {
        return;
    }
    std::weak_ptr<BalanceListViewController> weakSelf = me();
    loadQueue_->async([weakSelf, visible = std::move(visible), hidden = std::move(hidden)] {
        auto screen = weakSelf.lock();
        if (!screen || !screen->balanceLogic_) {
            return;
        }
        bool uncomputed = std::any_of(visible.begin(), visible.end(),
                                      [](const auto& account) { return !account->calculateSum(); });
        if (uncomputed) {
            screen->balanceLogic_->calcSumIfNeed(visible);
            screen->needCalcHideBalance_ = true;
        } else {
            screen->balanceLogic_->calcSumIfNeed(hidden);
        }
    });
}

BalanceListViewController::AccountList BalanceListViewController::allHidden() const {
    AccountList hidden;
    for (const auto& list : sectionHiddenDataSources_) {
        hidden.insert(hidden.end(), list.begin(), list.end());
    }
    return hidden;
}

// The queue is serial, so an empty synchronous block returns only after the blocks queued before
// it have finished. It does not wait for installLoaded, which runs on the main queue. Calling it
// from a block on loadQueue_ would deadlock.
void BalanceListViewController::waitForLoads() {
    if (loadQueue_) {
        loadQueue_->sync([] {});
    }
}

// Limits how often the table is redrawn. Calls that come too soon after the last redraw are
// gathered into one delayed call. If the screen cannot redraw now, the request is handed to
// viewDidAppear through the reload flag.
void BalanceListViewController::liteSelectorPerformLogic() {
    if (!canLoadDataStrong() && !(onPad() && isTopOfStack())) {
        setNeedReloadInterface(true);
        return;
    }
    auto now = fnd::Date::now();
    if (lastLitePerform_ && now.timeIntervalSinceDate(*lastLitePerform_) < kLiteReloadInterval) {
        // startLitePerform_ says that a delayed call is already scheduled, so further calls in the
        // same interval add no more timers.
        if (!startLitePerform_) {
            startLitePerform_ = true;
            // Waits just for what is left of the interval. If the interval were 1 second and the
            // last redraw 0.3 seconds ago, the delay would be 0.7 seconds.
            double rest = kLiteReloadInterval - now.timeIntervalSinceDate(*lastLitePerform_);
            std::weak_ptr<BalanceListViewController> weakSelf = me();
            fnd::DispatchQueue::main().asyncAfter(rest, [weakSelf] {
                if (auto screen = weakSelf.lock()) {
                    screen->liteSelectorPerformLogic();
                }
            });
        }
        return;
    }
    lastLitePerform_ = now;
    startLitePerform_ = false;
    liteDataReload();
}

void BalanceListViewController::liteDataReload() {
    setNeedReloadInterface(false);
    if (tableView_) {
        tableView_->reloadData();
    }
    if (needCalcHideBalance_ && loadQueue_) {
        std::weak_ptr<BalanceListViewController> weakSelf = me();
        // The hidden accounts are copied here, before the block is queued, so that the block does
        // not read section lists that the main thread may be replacing.
        auto hidden = allHidden();
        loadQueue_->async([weakSelf, hidden] {
            auto screen = weakSelf.lock();
            if (!screen || !screen->balanceLogic_) {
                return;
            }
            screen->needCalcHideBalance_ = false;
            screen->balanceLogic_->calcSumIfNeed(hidden);
        });
    }
}

// MARK: Bar buttons

void BalanceListViewController::showLeftItems() {
    auto navigation = navigationController();
    if (navigation && navigation->viewControllers().size() > 1) {
        navigationItem()->setLeftBarButtonItem(backButton());
    }
}

void BalanceListViewController::editButtonClick() {
    navigationItem()->setRightBarButtonItem(doneItem_);
    navigationItem()->setLeftBarButtonItem(addItem_);
    // Swiping back is switched off during editing; doneButtonClick switches it on again.
    UIViewControllerOrvane::setCanPopBySwipe(*this, false);
    // Edit mode has to be set before the reload, because the row count asks the table whether it
    // is editing and only then adds the hidden accounts.
    tableView_->setEditing(true, false);
    UITableViewOVReusableCell::reloadDataAndCellsTransparent(*tableView_);
}

void BalanceListViewController::doneButtonClick() {
    navigationItem()->setRightBarButtonItem(editItem_);
    auto navigation = navigationController();
    if (navigation && navigation->viewControllers().size() > 1) {
        auto back = UIViewControllerOrvane::customBackNavigationItem(
            *this, connections().guarded([this] { backButtonClick(); }));
        navigationItem()->setLeftBarButtonItem(back);
    }
    UIViewControllerOrvane::setCanPopBySwipe(*this, true);
    tableView_->setEditing(false, false);
    // Reloads after edit mode is off, so that the rows of hidden accounts disappear again.
    UITableViewOVReusableCell::reloadDataAndCellsTransparent(*tableView_);
}

void BalanceListViewController::addButtonClick() {
    // Type 4 has no kinds in sectionKinds, so the sheet would hold nothing but Cancel.
    if (selectType_ == 4) {
        return;
    }
    // This type has only one possible kind, so the sheet is skipped and the editor opens directly.
    if (selectType_ == 1) {
        auto account = Balance::create();
        account->setBalanceType(Balance::kOtherAsset);
        addBalance_ = account;
        performSegueWithIdentifier(kAddSegue, nullptr);
        return;
    }
    auto sheet = ui::AlertController::alertControllerWithTitle(
        std::nullopt, std::nullopt,
        onPad() ? ui::AlertControllerStyle::Alert : ui::AlertControllerStyle::ActionSheet);
    auto& links = connections();
    for (int32_t kind : addKinds(selectType_)) {
        auto action = ui::AlertAction::actionWithTitle(
            pickerText(addTitleKey(kind)), ui::AlertActionStyle::Default,
            links.guarded([this, kind](ui::AlertAction&) { addBalanceOfType(kind); }));
        action->setAccessibilityIdentifier(addIdentifier(kind));
        sheet->addAction(action);
    }
    auto cancel = ui::AlertAction::actionWithTitle(
        pickerText("CancelButtonTitle"), ui::AlertActionStyle::Cancel,
        links.guarded([this](ui::AlertAction&) {
            if (onPad()) {
                UIViewControllerOrvane::setBarButtonItemsEnabled(*this, true);
            }
        }));
    cancel->setAccessibilityIdentifier("addAccount.cancel");
    sheet->addAction(cancel);
    presentViewController(sheet, true, nullptr);
    sheet->view()->setTintColor(UIColorOrvane::standartButtonTintColor());
}

void BalanceListViewController::addBalanceOfType(int32_t kind) {
    auto account = Balance::create();
    account->setBalanceType(kind);
    account->setImageName(account->defaultImageName().value_or(""));
    // Must be set before the segue is started, since prepareForSegue takes the new account from
    // this member.
    addBalance_ = account;
    performSegueWithIdentifier(kAddSegue, nullptr);
}

// MARK: Table

std::shared_ptr<Balance> BalanceListViewController::objectForIndexPath(
    const ui::IndexPath& path) const {
    if (path.section < 0 || size_t(path.section) >= sectionDataSources_.size()) {
        return nullptr;
    }
    const auto& visible = sectionDataSources_[size_t(path.section)];
    if (path.row < 0) {
        return nullptr;
    }
    if (size_t(path.row) < visible.size()) {
        return visible[size_t(path.row)];
    }
    if (!isEditingList() || size_t(path.section) >= sectionHiddenDataSources_.size()) {
        return nullptr;
    }
    const auto& hidden = sectionHiddenDataSources_[size_t(path.section)];
    size_t index = size_t(path.row) - visible.size();
    return index < hidden.size() ? hidden[index] : nullptr;
}

int64_t BalanceListViewController::numberOfSectionsInTableView(ui::TableView&) {
    return int64_t(sectionDataSources_.size());
}

// Has to agree with objectForIndexPath: hidden accounts count only while editing. With 3 visible
// and 2 hidden accounts that makes 5 rows in edit mode and 3 otherwise.
int64_t BalanceListViewController::tableViewNumberOfRowsInSection(ui::TableView& table,
                                                                  int64_t section) {
    if (section < 0 || size_t(section) >= sectionDataSources_.size()) {
        return 0;
    }
    int64_t rows = int64_t(sectionDataSources_[size_t(section)].size());
    if (table.isEditing() && size_t(section) < sectionHiddenDataSources_.size()) {
        rows += int64_t(sectionHiddenDataSources_[size_t(section)].size());
    }
    return rows;
}

// Compares primary keys and not pointers, so a different object for the same account still counts
// as chosen.
bool BalanceListViewController::isChosen(const Balance& account) const {
    return std::any_of(selectedBalances_.begin(), selectedBalances_.end(),
                       [&](const std::shared_ptr<Balance>& chosen) {
                           return chosen && chosen->primaryKey() == account.primaryKey();
                       });
}

ui::TableViewCellPtr BalanceListViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& path) {
    auto dequeued = table.dequeueReusableCellWithIdentifier(kCellIdentifier, path);
    auto cell = std::dynamic_pointer_cast<BalanceCell>(dequeued);
    if (!cell) {
        return dequeued;
    }
    auto account = objectForIndexPath(path);
    cell->setBalance(account);
    cell->setHideStatus(true);
    // The first row gets no line above it; the other rows carry the line that parts them from the
    // row before.
    if (path.row == 0) {
        UITableViewCellExtensions::removeTopSeparator(*cell);
    } else {
        UITableViewCellExtensions::addCenterTopSeparator(*cell);
    }
    cell->setSeparatorInset({});
    cell->setAccessoryType(ui::TableViewCellAccessoryType::None);
    // Cells are reused, so both branches set the accessory view. Leaving out the null would let an
    // old check mark show up on another account. The alpha below is likewise set for hidden and
    // shown accounts alike.
    if (account && isChosen(*account)) {
        cell->setAccessoryView(ui::create<ui::ImageView>(cg::Image::imageNamed("checkMark-left")));
    } else {
        cell->setAccessoryView(nullptr);
    }
    cell->setEditingAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    cell->contentView()->setAlpha(account && account->isHidden() ? kHiddenRowAlpha : 1.0);
    cell->setTintColor(UIColorOrvane::tintColor());
    // Built from the position and not from the account: the third row of the second section is
    // accountPicker.row.1.2.
    cell->setAccessibilityIdentifier("accountPicker.row." + std::to_string(path.section) + "." +
                                     std::to_string(path.row));
    return cell;
}

std::optional<double> BalanceListViewController::tableViewHeightForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath&) {
    return kRowHeight;
}

std::optional<double> BalanceListViewController::tableViewHeightForHeaderInSection(
    ui::TableView& table, int64_t section) {
    // A section without rows keeps its place in the numbering but takes no height. A section with
    // only hidden accounts therefore gets its header in edit mode alone.
    return tableViewNumberOfRowsInSection(table, section) > 0 ? kHeaderHeight : 0;
}

std::optional<double> BalanceListViewController::tableViewHeightForFooterInSection(ui::TableView&,
                                                                                   int64_t) {
    return 0;
}

std::shared_ptr<ui::View> BalanceListViewController::tableViewViewForHeaderInSection(
    ui::TableView& table, int64_t section) {
    // A negative section has zero rows and so leaves here, before the cast to size_t could turn it
    // into a huge index.
    if (tableViewNumberOfRowsInSection(table, section) == 0 ||
        size_t(section) >= sectionTitles_.size()) {
        return nullptr;
    }
    auto header = std::dynamic_pointer_cast<BalanceSectionHeader>(
        table.dequeueReusableHeaderFooterViewWithIdentifier(kHeaderIdentifier));
    if (!header) {
        return nullptr;
    }
    if (auto title = header->titleLabel()) {
        title->setFont(UIFontOrvane::sectionHeaderBoldFont());
        title->setText(sectionTitles_[size_t(section)]);
    }
    if (auto sum = header->sumLabel()) {
        sum->setText("");
    }
    return header;
}

void BalanceListViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                                 const ui::IndexPath& path) {
    // The callback holds the path, not the account, so chooseRow looks the account up when it runs
    // and copes with finding none.
    UITableViewOVReusableCell::animationDeselectRowAtIndexPath(
        table, path, connections().guarded([this, path] { chooseRow(path); }));
}

// In edit mode a tap opens the editor. Otherwise it toggles the choice and tells the matching
// handler. Unless notCloseWhenSelect_ is set, the screen is then popped, after choosing and after
// unchoosing alike. closeHandler_ is not called on this path.
void BalanceListViewController::chooseRow(const ui::IndexPath& path) {
    auto account = objectForIndexPath(path);
    if (!account) {
        return;
    }
    if (isEditingList()) {
        selectedBalance_ = account;
        performSegueWithIdentifier(kAddSegue, nullptr);
        return;
    }
    if (isChosen(*account)) {
        deselectBalance(account);
    } else {
        auto chosen = selectedBalances_;
        chosen.push_back(account);
        // The member is updated before the handler runs, so a handler that looks at the selection
        // already sees the new account in it.
        selectedBalances_ = std::move(chosen);
        if (selectHandler_) {
            selectHandler_(account);
        }
    }
    if (tableView_) {
        tableView_->reloadData();
    }
    if (!notCloseWhenSelect_) {
        if (auto navigation = navigationController()) {
            navigation->popViewControllerAnimated(true);
        }
    }
}

void BalanceListViewController::deselectBalance(const std::shared_ptr<Balance>& account) {
    // The delete sheet calls this for accounts that may not be chosen at all. They stop here, so
    // the handler hears only of accounts that really leave the selection.
    if (!account || !isChosen(*account)) {
        return;
    }
    AccountList remaining;
    for (const auto& chosen : selectedBalances_) {
        // Rebuilds the list by key, which takes out each entry of that account as well as null
        // entries: keys 4, 7, 4 without 4 leave just 7.
        if (chosen && chosen->primaryKey() != account->primaryKey()) {
            remaining.push_back(chosen);
        }
    }
    selectedBalances_ = std::move(remaining);
    if (deselectHandler_) {
        deselectHandler_(account);
    }
}

bool BalanceListViewController::tableViewCanEditRowAtIndexPath(ui::TableView&,
                                                               const ui::IndexPath&) {
    return true;
}

std::optional<ui::TableViewCellEditingStyle>
BalanceListViewController::tableViewEditingStyleForRowAtIndexPath(ui::TableView& table,
                                                                  const ui::IndexPath& path) {
    // Hidden rows lie past the end of the visible list and get no delete control. With 3 visible
    // accounts, rows 0 to 2 can be deleted and row 3 cannot. A negative index becomes huge in the
    // cast and also ends up as None.
    if (!table.isEditing() || size_t(path.section) >= sectionDataSources_.size() ||
        size_t(path.row) >= sectionDataSources_[size_t(path.section)].size()) {
        return ui::TableViewCellEditingStyle::None;
    }
    return ui::TableViewCellEditingStyle::Delete;
}

bool BalanceListViewController::tableViewShouldIndentWhileEditingRowAtIndexPath(
    ui::TableView&, const ui::IndexPath&) {
    return false;
}

// Only visible accounts can be dragged, because a move changes the visible list alone.
bool BalanceListViewController::tableViewCanMoveRowAtIndexPath(ui::TableView&,
                                                               const ui::IndexPath& path) {
    return size_t(path.section) < sectionDataSources_.size() &&
           size_t(path.row) < sectionDataSources_[size_t(path.section)].size();
}

ui::IndexPath BalanceListViewController::tableViewTargetIndexPathForMoveFromRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& from, const ui::IndexPath& proposed) {
    UITableViewOVReusableCell::setMovingIndexPath(table, from);
    // A drop in another section, or among the hidden rows, is sent back to where the drag began.
    // With 3 visible accounts, a proposed row 3 is refused and row 2 is accepted.
    if (proposed.section != from.section ||
        size_t(proposed.row) >= sectionDataSources_[size_t(from.section)].size()) {
        return from;
    }
    return proposed;
}

void BalanceListViewController::tableViewMoveRowAtIndexPath(ui::TableView& table,
                                                            const ui::IndexPath& from,
                                                            const ui::IndexPath& to) {
    // The drag is over, so the moving path set by the target method is cleared, even when the move
    // itself is turned down just below.
    UITableViewOVReusableCell::setMovingIndexPath(table, std::nullopt);
    if (from.section != to.section || size_t(from.section) >= sectionDataSources_.size()) {
        return;
    }
    auto list = sectionDataSources_[size_t(from.section)];
    if (size_t(from.row) >= list.size()) {
        return;
    }
    // Works on a copy of the section's list, which then replaces the original. It counts on to.row
    // being within the visible rows, which the target method sees to by refusing other places.
    moveAccountAndStoreOrder(list, from.row, to.row, balanceLogic_.get(),
                             "BalanceListViewController");
    sectionDataSources_[size_t(from.section)] = std::move(list);
    table.reloadData();
}

void BalanceListViewController::tableViewCommitEditingStyle(ui::TableView& table,
                                                            ui::TableViewCellEditingStyle style,
                                                            const ui::IndexPath& path) {
    if (style != ui::TableViewCellEditingStyle::Delete) {
        return;
    }
    presentDeleteSheet(objectForIndexPath(path), table.cellForRowAtIndexPath(path));
}

// Switching edit mode off and on again without animation resets the rows, including an opened
// delete control. The table ends up in edit mode whatever its state was before.
void BalanceListViewController::toggleEditing() {
    if (tableView_) {
        tableView_->setEditing(false, false);
        tableView_->setEditing(true, false);
    }
}

void BalanceListViewController::presentDeleteSheet(const std::shared_ptr<Balance>& account,
                                                   const std::shared_ptr<ui::TableViewCell>& cell) {
    if (!account) {
        return;
    }
    auto sheet = ui::AlertController::alertControllerWithTitle(
        pickerText("HasTransactionsWithAccount"), std::nullopt,
        ui::AlertControllerStyle::ActionSheet);
    auto& links = connections();
    sheet->addAction(ui::AlertAction::actionWithTitle(pickerText("CancelButtonTitle"),
                                                      ui::AlertActionStyle::Cancel, nullptr));
    sheet->addAction(ui::AlertAction::actionWithTitle(
        pickerText("DeleteShortButtonTitle"), ui::AlertActionStyle::Destructive,
        links.guarded([this, account](ui::AlertAction&) {
            // Only schedules the deletion, so the edit mode reset and the deselection below run
            // before the account is actually deleted.
            fullDeleteBalance(account);
            toggleEditing();
            deselectBalance(account);
        })));
    // An account that is already hidden is offered deletion only.
    if (!account->isHidden()) {
        sheet->addAction(ui::AlertAction::actionWithTitle(
            pickerText("HideMenuTitle"), ui::AlertActionStyle::Default,
            links.guarded([this, account](ui::AlertAction&) {
                if (balanceLogic_) {
                    if (auto status = balanceLogic_->hideObject(account); !status) {
                        OV_LOG_ERROR("BalanceListViewController: " + account->name() +
                                     " was not hidden");
                    }
                }
                toggleEditing();
                deselectBalance(account);
            })));
    }
    // On the pad the sheet becomes a popover, which needs an anchor. It points at the cell of the
    // account from above or below.
    if (onPad() && cell) {
        sheet->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
        if (auto popover = sheet->popoverPresentationController()) {
            popover->setSourceView(cell);
            popover->setSourceRect(cell->bounds());
            popover->setPermittedArrowDirections(ui::PopoverArrowDirections::Up |
                                                 ui::PopoverArrowDirections::Down);
        }
    }
    presentViewController(sheet, true, nullptr);
    sheet->view()->setTintColor(UIColorOrvane::standartButtonTintColor());
}

void BalanceListViewController::fullDeleteBalance(const std::shared_ptr<Balance>& account) {
    showWaitViewOfType(0);
    std::weak_ptr<BalanceListViewController> weakSelf = me();
    // The deletion runs on the main queue and blocks it, so the short delay gives the wait view a
    // chance to appear first. The block holds the account strongly but the screen weakly; if the
    // screen goes away in the meantime, nothing is deleted.
    fnd::DispatchQueue::main().asyncAfter(0.01, [weakSelf, account] {
        auto screen = weakSelf.lock();
        if (!screen) {
            return;
        }
        if (screen->balanceLogic_) {
            if (auto status = screen->balanceLogic_->fullDeleteObject(account); !status) {
                OV_LOG_ERROR("BalanceListViewController: " + account->name() + " was not deleted");
            }
        }
        screen->hideWaitView();
    });
}

// Called again and again while the list moves, so the work here should stay small; it touches only
// the cells and sections, without a reload of the data.
void BalanceListViewController::scrollViewDidScroll(ui::ScrollView&) {
    if (tableView_) {
        UITableViewOVReusableCell::reloadCellsAndSectionsTransparent(*tableView_);
    }
}

void BalanceListViewController::scrollViewDidEndDragging(ui::ScrollView&, bool) {
    if (tableView_) {
        UITableViewOVReusableCell::reloadCellsAndSectionsTransparent(*tableView_);
    }
}

}  // namespace orv
