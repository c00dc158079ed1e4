/*
 * Lists the transactions behind one row of a report and lets the user open, copy, clear, delete or
 * add one. An adapter around the report's data source finds the row by its path; the row's
 * transactions are copied on the main thread, measured on a serial queue and put into the table by
 * a block back on the main thread. When the source reports new data, the list loads again at once
 * if visible, otherwise a flag makes the next appearance do it. Edits and additions go through
 * segues, with the chosen transaction held in a member until the segue is prepared. Once the
 * screen is off the navigation stack it lets go of the source.
 */
#include "app/features/reports/ReportFactTransactionListViewController.h"

#include <algorithm>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/foundation/objects/OVDispatch.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/domain/ledger/transactions/AttachmentLogic.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Categories.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/TransactionType.h"
#include "app/kit/ledger/rows/BillsTableViewCell.h"
#include "app/kit/ledger/rows/TransactionActionSheets.h"
#include "app/features/reports/ReportItemSourceAdapter.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/core/storage/BaseProvider.h"
#include "app/kit/uikit/cells/CustomTableView.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/controllers/TransactionEditorHooks.h"
#include "app/kit/uikit/controllers/UIViewActivity.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/StoryboardSegue.h"

namespace orv {

namespace {

using Screen = ReportFactTransactionListViewController;
using TransactionList = std::vector<std::shared_ptr<Transaction>>;
namespace resize = ui::Autoresizing;

// Swipe button types this list acts on; any other only closes the buttons.
constexpr int32_t kButtonCleared = 3;
constexpr int32_t kButtonCopy = 5;
constexpr int32_t kButtonDelete = 7;

// The list fills the screen; the add button sits on the right of the bar.
ui::Layouts::TopLevelObjects buildScreenLayout(ui::LayoutContext& context) {
    // The 375 by 667 frame is just a starting size; the autoresizing mask lets the table follow
    // the root view to the real one.
    auto root = context.make<ui::View>(fnd::Rect(0, 0, 375, 667));
    auto table = context.make<CustomTableView>(fnd::Rect(0, 0, 375, 667));
    table->setAutoresizingMask(resize::FlexibleWidth | resize::FlexibleHeight);
    table->setAccessibilityIdentifier("factList.table");
    root->addSubview(table);
    // The table and add button are tied to a screen only if the context's owner is one; the view
    // tree is returned either way.
    if (auto owner = context.ownerAs<Screen>()) {
        owner->setTableView(table);
        auto add = ui::BarButtonItem::itemWithSystemItem(ui::BarButtonSystemItem::Add);
        add->setAccessibilityIdentifier("factList.add");
        add->setTarget(owner, &Screen::addButtonClick);
        owner->navigationItem()->setRightBarButtonItem(add);
    }
    return {root};
}

// The controller a segue shows: the top of a navigation controller, else itself.
std::shared_ptr<ui::ViewController> shownController(ui::StoryboardSegue& segue) {
    auto destination = segue.destinationViewController();
    if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(destination)) {
        return navigation->topViewController();
    }
    return destination;
}

}  // namespace

// Runs awakeFromNib by hand straight after creation, so whatever it sets up is in place before the
// caller can set a path or source.
std::shared_ptr<ReportFactTransactionListViewController>
ReportFactTransactionListViewController::instantiate() {
    auto screen = ui::create<ReportFactTransactionListViewController>();
    screen->awakeFromNib();
    return screen;
}

// The layout can be found under the class name only after this has run.
void ReportFactTransactionListViewController::registerLayouts() {
    ui::Layouts::add(kClassName, buildScreenLayout);
}

// Guarded callbacks are cut off first, because they capture a plain this and could otherwise run
// on a destroyed screen. Queued loads need no waiting: they hold the screen weakly and drop their
// result when it is gone.
ReportFactTransactionListViewController::~ReportFactTransactionListViewController() {
    connections_.disconnect();
    if (loadDataQueue_) {
        loadDataQueue_->cancelAllOperations();
    }
    // The tokens are filled in viewDidLoad, so for a screen whose view never loaded both are empty
    // and skipped.
    for (auto* token : {&decimalObserver_, &languageObserver_}) {
        if (*token) {
            fnd::NotificationCenter::defaultCenter().removeObserver(*token);
            token->reset();
        }
    }
    if (adapter_) {
        adapter_->removeTarget(this);
    }
}

// MARK: Configuration

void ReportFactTransactionListViewController::setDataSource(
    std::shared_ptr<ReportFactDataSource> source) {
    // The old adapter is detached before the new source is taken, so that reloads of the former
    // report no longer reach this list.
    if (adapter_) {
        adapter_->removeTarget(this);
        adapter_.reset();
    }
    dataSource_ = std::move(source);
    // A null source is allowed: no adapter is made, and the following load finds no row and
    // empties the list.
    if (dataSource_) {
        adapter_ = ReportItemSourceAdapter::create(dataSource_);
        adapter_->addTarget(self<ReportFactTransactionListViewController>());
    }
    setNeedReloadData();
}

// Detaches from the report without asking for a load, unlike setDataSource with null. The rows
// already shown stay in items_, but a later reloadData would find no row.
void ReportFactTransactionListViewController::leaveDataSource() {
    if (adapter_) {
        adapter_->removeTarget(this);
        adapter_.reset();
    }
    dataSource_.reset();
}

// Answers null for a path outside the list, for example row 3 when three items are left. Callers
// depend on this, since a path may come from a table or swipe state older than the current items.
std::shared_ptr<Transaction> ReportFactTransactionListViewController::itemAtIndexPath(
    const ui::IndexPath& indexPath) const {
    if (indexPath.section != 0 || indexPath.row < 0 || size_t(indexPath.row) >= items_.size()) {
        return nullptr;
    }
    return items_[size_t(indexPath.row)];
}

// Creates the queue on first use. One operation at a time keeps results in order: a load that is
// already past its cancel check posts its block to the main queue before the next load starts, so
// the newest result is applied last.
fnd::OperationQueue& ReportFactTransactionListViewController::loadDataQueue() {
    if (!loadDataQueue_) {
        loadDataQueue_ = fnd::OperationQueue::make(kClassName);
        loadDataQueue_->setMaxConcurrentOperationCount(1);
    }
    return *loadDataQueue_;
}

// Reads the count without creating the queue. Zero does not yet mean that items_ is filled, as the
// last step of a load is a separate block on the main queue.
size_t ReportFactTransactionListViewController::pendingLoads() const {
    return loadDataQueue_ ? loadDataQueue_->operationCount() : 0;
}

// MARK: Loading

void ReportFactTransactionListViewController::setNeedReloadData() {
    // A visible screen loads now. A hidden one just remembers the need, so several changes while
    // it is covered end in a single load in viewDidAppear.
    if (isViewAppeared()) {
        needReloadData_ = false;
        reloadData();
    } else {
        needReloadData_ = true;
    }
}

void ReportFactTransactionListViewController::setNeedReloadView() {
    // Same rule as for loading, but this redraws the present items without reading the source.
    if (isViewAppeared()) {
        needReloadView_ = false;
        if (auto table = tableView()) {
            UITableViewOVReusableCell::reloadDataAndCellsTransparent(*table);
        }
    } else {
        needReloadView_ = true;
    }
}

void ReportFactTransactionListViewController::reloadData() {
    auto& queue = loadDataQueue();
    // Loads still waiting are dropped. One that is already measuring runs to its end, because the
    // cancel flag is read only at its start.
    queue.cancelAllOperations();
    // The row and a copy of its transactions are taken here, on the main thread: the engine
    // replaces its rows on the main thread after every recomputation, so the queue never walks
    // them. A path that leads nowhere any more gives an empty list.
    TransactionList rows;
    // Cleared before the lookup, so that a row that has vanished does not leave its category
    // behind as the preset for the add button. These two fields change at once, while items_
    // follows when the load completes.
    rowKey_.clear();
    rowIsIncome_ = false;
    if (adapter_) {
        if (auto row = adapter_->reportItemForItemPath(rootItemPath_)) {
            // Copies the vector, not the transactions: the shared pointers still lead to the same
            // objects, so a flag changed on one is visible to its other holders.
            rows = row->factItems;
            rowKey_ = row->primaryKey;
            rowIsIncome_ = row->isIncome;
        }
    }
    // Read once here and captured, so the measuring on the queue works with one value and does not
    // reach for the settings.
    const bool decimals = AppWideSettings::alwaysDisplayDecimalFractionPartOnReports();
    // The block must ask its own operation whether it was cancelled, but the operation does not
    // exist while the block is being built. The holder is filled afterwards, and it holds a weak
    // pointer because a strong one would make the operation own itself through its block.
    auto holder = std::make_shared<std::weak_ptr<fnd::BlockOperation>>();
    std::weak_ptr<Screen> weakSelf = self<Screen>();
    auto operation = fnd::BlockOperation::make([holder, weakSelf, rows, decimals] {
        std::weak_ptr<fnd::BlockOperation> weakOperation = *holder;
        auto running = weakOperation.lock();
        if (!running || running->isCancelled()) {
            return;
        }
        // Goes through all rows, hence off the main thread. The one result is handed to each cell,
        // so that they all lay out their sums by the same width.
        const double width = BillsTableViewCell::maxDisplayedSumForArray(rows, decimals);
        fnd::DispatchQueue::main().async([weakSelf, rows, width] {
            auto screen = weakSelf.lock();
            if (!screen) {
                return;
            }
            // Items, width and open swipe rows change together on the main thread, ahead of the
            // redraw. Open rows are forgotten because their paths belong to the previous list.
            screen->items_ = rows;
            screen->maxSumWidth_ = width;
            screen->openRows_.clear();
            screen->setNeedReloadView();
            // Ends the indicator started by reportDataSourceWillStartReloadData, after the new
            // items are in. Asking for the view only if loaded keeps a background load from
            // creating it.
            if (auto shown = screen->viewIfLoaded()) {
                UIViewActivity::hideActivityIndicator(*shown);
            }
        });
    });
    *holder = operation;
    queue.addOperation(operation);
}

// Moves to the main queue because views may be touched only there. The indicator stays until the
// load that follows has delivered its items.
void ReportFactTransactionListViewController::reportDataSourceWillStartReloadData(
    ReportItemSource&) {
    std::weak_ptr<Screen> weakSelf = self<Screen>();
    dispatchSyncOnMainQueue([weakSelf] {
        auto screen = weakSelf.lock();
        if (auto shown = screen ? screen->viewIfLoaded() : nullptr) {
            UIViewActivity::showActivityIndicatorOnCenter(*shown);
        }
    });
}

void ReportFactTransactionListViewController::reportDataSourceDidFinishReloadData(
    ReportItemSource&) {
    // The engine has replaced its rows by now, so the row is looked up again by path rather than
    // reused.
    setNeedReloadData();
}

// MARK: Screen

void ReportFactTransactionListViewController::localize() {
    setTitle(localizedText("TransactionsPageTitle"));
}

void ReportFactTransactionListViewController::viewDidLoad() {
    BaseListViewController::viewDidLoad();
    UIViewControllerOrvane::addThemeTarget(*this);
    localize();
    auto table = tableView();
    // Swipe handling gets its table and its way to redraw a cell before the table has a data
    // source, so no cell is shown without them.
    openRows_.setTables({table});
    std::weak_ptr<Screen> weakSelf = self<Screen>();
    // The screen owns openRows_, which keeps this callback; a strong pointer in it would keep the
    // screen alive for good.
    openRows_.setReconfigure(
        [weakSelf](BillsTableViewCell& cell, ui::TableView& shown, const ui::IndexPath& path) {
            if (auto screen = weakSelf.lock()) {
                screen->configureCell(cell, path);
                UITableViewOVReusableCell::reloadCellsAndSectionsTransparent(shown);
            }
        });
    if (table) {
        table->setDataSource(self<Screen>());
        table->setDelegate(self<Screen>());
        table->setRowHeight(kRowHeight);
        table->setSeparatorInset(cg::EdgeInsets{0, kSeparatorInset, 0, kSeparatorInset});
        table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
        table->registerCellLayout(BillsTableViewCell::kClassName, kCellIdentifier);
    }
    // A logic that is already set and alive is kept; otherwise it is taken from the open profile.
    // The member is weak, so each use has to lock it and cope with null.
    if (!logic_.lock()) {
        if (auto provider = ModelEnvironment::shared()->openProfileProvider()) {
            logic_ = provider->getLogic<TransactionLogic>();
        }
    }
    // Normally the view has not appeared yet at this point, so this sets the flag and
    // viewDidAppear does the loading.
    setNeedReloadData();
    auto& center = fnd::NotificationCenter::defaultCenter();
    // A redraw would not do here: the shared width was measured with the old decimal setting, and
    // longer or shorter sums need a new one. The observer therefore starts a full load, even while
    // the screen is covered.
    decimalObserver_ =
        center.addObserver(AppWideSettings::kDecimalSettingsDidChangedNotification, nullptr,
                           &fnd::OperationQueue::mainQueue(), [weakSelf](const fnd::Notification&) {
                               if (auto screen = weakSelf.lock()) {
                                   screen->reloadData();
                               }
                           });
    languageObserver_ =
        center.addObserver(InterfaceLanguage::kChangeLanguageNotification, nullptr,
                           &fnd::OperationQueue::mainQueue(), [weakSelf](const fnd::Notification&) {
                               if (auto screen = weakSelf.lock()) {
                                   screen->localize();
                               }
                           });
}

// Pays off what was put off while hidden. The base call comes first because setNeedReloadView asks
// whether the view has appeared and would otherwise just set its flag again.
void ReportFactTransactionListViewController::viewDidAppear(bool animated) {
    BaseListViewController::viewDidAppear(animated);
    if (needReloadData_) {
        needReloadData_ = false;
        reloadData();
    }
    // A pending redraw shows the current items at once; a load started above redraws again when
    // its result arrives.
    if (needReloadView_) {
        setNeedReloadView();
    }
}

void ReportFactTransactionListViewController::viewDidDisappear(bool animated) {
    BaseListViewController::viewDidDisappear(animated);
    auto navigation = navigationController();
    // Tells being covered from being removed. With an editor pushed on top, the stack still
    // contains this screen and the source is kept for the return. After a pop, or without a
    // navigation controller, it is not found and the source is released.
    const bool stacked =
        navigation &&
        std::any_of(navigation->viewControllers().begin(), navigation->viewControllers().end(),
                    [this](const auto& controller) { return controller.get() == this; });
    if (!stacked) {
        leaveDataSource();
    }
}

// MARK: Table

int64_t ReportFactTransactionListViewController::tableViewNumberOfRowsInSection(
    ui::TableView& table, int64_t section) {
    // Another table or section gets zero rows, in line with itemAtIndexPath, which knows section 0
    // only.
    return section == 0 && &table == tableView().get() ? int64_t(items_.size()) : 0;
}

std::optional<double> ReportFactTransactionListViewController::tableViewHeightForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath&) {
    return kRowHeight;
}

ui::TableViewCellPtr ReportFactTransactionListViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
    auto cell = table.dequeueReusableCellWithIdentifier(kCellIdentifier, indexPath);
    if (cell) {
        configureCell(*cell, indexPath);
    }
    return cell;
}

// Fills a cell both for the table and for openRows_ when it redraws a swiped row. If the path no
// longer leads to a transaction, the cell is left as it is.
void ReportFactTransactionListViewController::configureCell(ui::TableViewCell& tableCell,
                                                            const ui::IndexPath& indexPath) {
    auto* cell = dynamic_cast<BillsTableViewCell*>(&tableCell);
    auto transaction = itemAtIndexPath(indexPath);
    if (!cell || !transaction) {
        return;
    }
    cell->setDelegate(self<Screen>());
    cell->setAccessibilityIdentifier("factList.row." + std::to_string(indexPath.row));
    // Has to be the same setting that reloadData measured with, or the sums would not match
    // maxSumWidth_.
    cell->setAlwaysDisplayDecimalFractionPart(
        AppWideSettings::alwaysDisplayDecimalFractionPartOnReports());
    cell->configureForItem(transaction, maxSumWidth_);
    auto table = tableView();
    const cg::EdgeInsets insets =
        table ? table->separatorInset() : cg::EdgeInsets{0, kSeparatorInset, 0, kSeparatorInset};
    UITableViewCellExtensions::addTopSeparatorWithInsets(*cell, insets);
    UITableViewCellExtensions::addBottomSeparatorWithInsets(*cell, insets);
    // Every row but the first draws the line above it, and the last one also draws the line below.
    // With three items, row 0 has none, row 1 has a top line and row 2 has both; a single item has
    // just the bottom line. Both states are set explicitly because a reused cell may come from
    // another position.
    if (auto top = UITableViewCellExtensions::topSeparator(*cell)) {
        top->setHidden(indexPath.row == 0);
    }
    if (auto bottom = UITableViewCellExtensions::bottomSeparator(*cell)) {
        bottom->setHidden(size_t(indexPath.row) + 1 != items_.size());
    }
}

void ReportFactTransactionListViewController::tableViewDidSelectRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& path) {
    // While a row is swiped open, a tap anywhere in the list just closes it and opens no editor.
    if (!openRows_.empty()) {
        table.deselectRowAtIndexPath(path, true);
        hideUtilityButtonsOfSwipedCellWithCompletion(nullptr);
        return;
    }
    // Taken before the deselect animation, so the editor opens the tapped transaction even if a
    // load replaces the list meanwhile.
    auto transaction = itemAtIndexPath(path);
    UITableViewOVReusableCell::animationDeselectRowAtIndexPath(
        table, path, connections_.guarded([this, transaction] {
            if (!transaction) {
                return;
            }
            // Set just before the segue, because prepareForSegue reads it and then clears it.
            selectedItem_ = transaction;
            performSegueWithIdentifier(TransactionEditing::kEditSegue, nullptr);
        }));
}

// MARK: Swipe rows

std::optional<bool> ReportFactTransactionListViewController::newSwipeTableViewCellShouldBeginSwipe(
    NewSwipeTableViewCell& cell) {
    return openRows_.shouldBeginSwipe(cell);
}

void ReportFactTransactionListViewController::newSwipeTableViewCellEndSwiping(
    NewSwipeTableViewCell& cell) {
    openRows_.endSwiping(cell);
}

void ReportFactTransactionListViewController::hideUtilityButtonsOfSwipedCellWithCompletion(
    const std::function<void()>& completion) {
    openRows_.close(completion, false);
}

// The button is recognised by its type; its index in the panel is ignored.
void ReportFactTransactionListViewController::
    newSwipeTableViewCellRightButtonsPanelClickedButtonIndex(NewSwipeTableViewCell& cell, int64_t,
                                                             int32_t buttonType) {
    buttonPressed(cell, buttonType, true);
}

// Turns a cell into a path and a button type into a view. A cell that can't be located gives an
// empty path, and then didSelectSwipeButton merely closes the buttons.
void ReportFactTransactionListViewController::buttonPressed(NewSwipeTableViewCell& cell,
                                                            int32_t buttonType, bool right) {
    auto found = openRows_.locate(cell);
    std::shared_ptr<ui::View> button;
    if (right && cell.rightButtonsPanel) {
        // Panel buttons carry their type as tag. The view found here is handed on to the delete
        // sheet; with no match it stays null.
        for (const auto& candidate : cell.rightButtonsPanel->buttons()) {
            if (candidate->tag() == buttonType) {
                button = candidate;
            }
        }
    }
    didSelectSwipeButton(
        buttonType, found ? std::optional<ui::IndexPath>(found->second) : std::nullopt, button);
}

void ReportFactTransactionListViewController::didSelectSwipeButton(
    int32_t buttonType, const std::optional<ui::IndexPath>& indexPath,
    const std::shared_ptr<ui::View>& button) {
    // The actions keep the transaction of the pressed row, whatever the list holds by the time
    // the user chooses.
    auto transaction = indexPath ? itemAtIndexPath(*indexPath) : nullptr;
    // Without a transaction there is nothing to act on, but the buttons must still close.
    if (!transaction) {
        hideUtilityButtonsOfSwipedCellWithCompletion(nullptr);
        return;
    }
    switch (buttonType) {
        case kButtonCleared: {
            // The flag is flipped before the row is reloaded, so the cell draws the new state. A
            // single row is enough, as the sum and so the shared width stay the same.
            const ui::IndexPath path = *indexPath;
            hideUtilityButtonsOfSwipedCellWithCompletion(nullptr);
            transaction->setIsCleared(!transaction->isCleared());
            if (auto table = tableView()) {
                table->reloadRowsAtIndexPaths({path}, ui::TableViewRowAnimation::None);
            }
            if (auto logic = logic_.lock()) {
                logic->saveChangeCleared(transaction);
            }
            break;
        }
        case kButtonCopy:
            hideUtilityButtonsOfSwipedCellWithCompletion(nullptr);
            // Both members must be set before the segue starts: the flag tells prepareForSegue to
            // hand the copy over as an item being edited rather than as an existing one.
            selectedItem_ = transaction->transactionCopy();
            isCopyTransaction_ = true;
            performSegueWithIdentifier(TransactionEditing::kEditSegue, nullptr);
            break;
        case kButtonDelete:
            // The buttons stay open while the sheet is up and close on either answer. The
            // transaction is captured, so the deletion hits the row that was pressed even if the
            // list has been reloaded since.
            TransactionActionSheets::presentDeleteSheet(
                *this, *transaction, button,
                connections_.guarded([this, transaction](uint64_t span) {
                    hideUtilityButtonsOfSwipedCellWithCompletion(nullptr);
                    deleteTransaction(transaction, span);
                }),
                connections_.guarded(
                    [this] { hideUtilityButtonsOfSwipedCellWithCompletion(nullptr); }));
            break;
        default:
            hideUtilityButtonsOfSwipedCellWithCompletion(nullptr);
            break;
    }
}

// Picks the deletion by the transaction's class. The span from the sheet matters for planned and
// automatic ones; frequent and registered ones ignore it. items_ is not changed here: the row goes
// away with the next load.
void ReportFactTransactionListViewController::deleteTransaction(
    const std::shared_ptr<Transaction>& transaction, uint64_t span) {
    auto logic = logic_.lock();
    if (!logic || !transaction) {
        return;
    }
    const int32_t classType = transaction->transactionClassType();
    if (classType == Transaction::kClassFrequent) {
        logic->deleteFrequentTransaction(transaction);
    } else if (classType == Transaction::kClassPlanned ||
               classType == Transaction::kClassAutomatic) {
        logic->deleteTransaction(transaction, span);
    } else {
        logic->deleteRegisteredTransaction(transaction);
    }
    // Runs after any of the three deletions, but not after the early return above.
    AttachmentLogic::clearTempAttachmentDirectory();
}

// MARK: Editor

fnd::ObjectPtr ReportFactTransactionListViewController::addPreset() const {
    // Prefers the category whose key the report row carries. If the key is empty, no profile is
    // open or the key names no category, it falls back to the income or expense type. With no row
    // at all, rowIsIncome_ is false and the result is expense.
    if (!rowKey_.empty()) {
        if (auto provider = ModelEnvironment::shared()->openProfileProvider()) {
            if (auto categories = provider->getLogic<CategoryLogic>()) {
                if (auto found = categories->getCategory(rowKey_)) {
                    return found;
                }
            }
        }
    }
    return TransactionType::typeWithIdentifier(rowIsIncome_ ? Transaction::kIncome
                                                            : Transaction::kExpense);
}

void ReportFactTransactionListViewController::addButtonClick() {
    // The preset is worked out later, in prepareForSegue, so it reflects the row known at that
    // moment.
    performSegueWithIdentifier(TransactionAddFlow::kAddSegue, nullptr);
}

void ReportFactTransactionListViewController::prepareForSegue(
    ui::StoryboardSegue& segue, const std::shared_ptr<ui::Object>& sender) {
    BaseListViewController::prepareForSegue(segue, sender);
    auto destination = shownController(segue);
    if (segue.identifier() == TransactionEditing::kEditSegue) {
        if (auto editor = std::dynamic_pointer_cast<TransactionEditing>(destination)) {
            // A copy and an existing transaction enter the editor by different calls; mixing them
            // up would treat the copy as the existing item.
            if (isCopyTransaction_) {
                editor->setItemEditing(selectedItem_);
            } else {
                editor->setItem(selectedItem_);
            }
        }
        // Reset even when the destination is no editor, so that a later tap on a row is not taken
        // for a copy.
        selectedItem_.reset();
        isCopyTransaction_ = false;
    } else if (segue.identifier() == TransactionAddFlow::kAddSegue) {
        if (auto flow = std::dynamic_pointer_cast<TransactionAddFlow>(destination)) {
            // The category step can be skipped because the guide value set next already supplies a
            // category or at least a type.
            flow->setSkipStepSelectCategory(true);
            flow->setGuideValue(addPreset());
            // On an iPad the flow gets no date from here; elsewhere it starts with the current
            // moment.
            if (!ui::Environment::current().isPad()) {
                flow->setDate(fnd::Date::now());
            }
        }
    }
}

}  // namespace orv
