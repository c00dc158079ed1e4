// The tablet accounts screen's popovers: what each shows, where it points and how the screen
// behind it fades.

#include <algorithm>

#include "app/domain/ledger/transactions/TransactionTypeLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/Transaction.h"
#include "app/features/accounts/register/BalanceViewController.h"
#include "app/features/accounts/register/BalanceViewLogic.h"
#include "app/features/accounts/tab/AccountsTab.h"
#include "app/features/accounts/tab/MainBalanceViewController_iPad.h"
#include "app/features/accounts/tab/MainBalanceViewLogic.h"
#include "app/features/accounts/views/AccountEditing.h"
#include "app/kit/common/AccountPicking.h"
#include "app/features/accounts/views/AccountsScreenHooks.h"
#include "app/core/storage/BaseProvider.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/TransactionEditorHooks.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/views/AppearanceView.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIKitEnvironment.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Environment.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

namespace orv {

namespace {

// The controller a registry identifier makes, as the screen inside it when it is a navigation
// controller.
std::shared_ptr<ui::ViewController> padPopoverContent(const std::shared_ptr<ui::ViewController>& made) {
    // A null controller passes through as null, because the cast of a null pointer fails and the
    // argument itself is returned. Callers can therefore make their null and type checks after
    // this call, in one place.
    if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(made)) {
        return navigation->topViewController();
    }
    return made;
}

// Picks the horizontal arrow from the left-to-right wish and mirrors it for right-to-left layouts.
// With pointsRight false, as for the account list, the result is Left in a left-to-right layout
// and Right in a right-to-left one; with pointsRight true, as for the register's cells, it is the
// other way round.
ui::PopoverArrowDirection padSideArrow(bool rightToLeft, bool pointsRight) {
    const bool right = pointsRight != rightToLeft;
    return right ? ui::PopoverArrowDirections::Right : ui::PopoverArrowDirections::Left;
}

}  // namespace

// MARK: Presenting

void MainBalanceViewController_iPad::presentAsPopover(
    const std::shared_ptr<ui::ViewController>& presented, std::shared_ptr<ui::View> source,
    fnd::Rect rect, ui::PopoverArrowDirection arrows,
    std::weak_ptr<ui::PopoverPresentationControllerDelegate> delegate,
    std::function<void()> completion) {
    // An anchor that is not on screen (scrolled away, reloaded, or never there) gives way to
    // the list pane: the platform's popover refuses a source it cannot place.
    if (!source || !source->window()) {
        // The rectangle is replaced together with the view, since the caller's rectangle was
        // measured in the anchor that is being dropped. The callers rely on this when they pass a
        // null view with an empty rectangle.
        source = leftView_;
        rect = fnd::Rect(0, 0, leftView_->bounds().width(), leftView_->bounds().height());
    }
    // An empty weak pointer counts as expired, so callers that pass {} get this screen as the
    // delegate, and with it the fade, the background colour and the repositioning done further
    // down.
    if (delegate.expired()) {
        delegate = std::static_pointer_cast<ui::PopoverPresentationControllerDelegate>(me());
    }
    UIViewControllerOrvane::presentPopover(*this, presented, source, rect, arrows,
                                           std::move(delegate), true, std::move(completion));
}

// Reuses the controller when it already is a navigation controller and puts anything else into a
// new one, so a navigation controller is never nested in another. Callers store the result in a
// member, which is how the reposition callback later recognises the popover.
std::shared_ptr<ui::NavigationController> MainBalanceViewController_iPad::wrapInNavigationController(
    const std::shared_ptr<ui::ViewController>& top) {
    auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(top);
    if (!navigation) {
        navigation = ui::create<ui::NavigationController>(top);
    }
    // One member serves the wrapped popovers in turn: each call replaces the delegate of the
    // previous one. When the factory returns null, the navigation controller keeps whatever
    // delegate it had.
    navControllerDelegate_ = AccountsTab::makeNavigationDelegate(navigation);
    if (navControllerDelegate_) {
        navigation->setDelegate(navControllerDelegate_);
    }
    return navigation;
}

// Gives null when there is no path, no table or no cell for the path. Callers hand that null on to
// presentAsPopover, which then anchors on the list pane.
std::shared_ptr<ui::View> MainBalanceViewController_iPad::listCellAt(
    const std::optional<ui::IndexPath>& path) const {
    if (!path || !table_) {
        return nullptr;
    }
    return table_->cellForRowAtIndexPath(*path);
}

// A cell that has left the window counts as no cell. Callers that take the rectangle from the
// returned cell then send an empty one, and presentAsPopover puts the list pane's bounds in its
// place.
std::shared_ptr<ui::View> MainBalanceViewController_iPad::selectedRegisterCell() const {
    auto cell = detailViewLogic_->selectedCell();
    return cell && cell->window() ? cell : nullptr;
}

// MARK: Anchors

bool MainBalanceViewController_iPad::isAmongRightItems(
    const std::shared_ptr<ui::BarButtonItem>& item) const {
    // The item is looked for both in the list and in the single right item, so either way of
    // placing it on the bar counts. The const_cast lets this query, which changes nothing itself,
    // reach navigationItem().
    auto navigation = const_cast<MainBalanceViewController_iPad*>(this)->navigationItem();
    const auto& items = navigation->rightBarButtonItems();
    return std::find(items.begin(), items.end(), item) != items.end() ||
           navigation->rightBarButtonItem() == item;
}

// Moves the item's own frame sideways by shift points and leaves its size and height on the bar
// alone. Without an item the rectangle is empty, which goes with a null source view and so ends at
// the list pane.
fnd::Rect MainBalanceViewController_iPad::shiftedItemFrame(
    const std::shared_ptr<ui::BarButtonItem>& item, double shift) const {
    if (!item) {
        return {};
    }
    fnd::Rect frame = item->customFrame();
    frame.origin.x += shift;
    return frame;
}

// The shift depends on the side of the bar that holds the item and is mirrored for right-to-left.
// Among the right items it is -1 left to right and 1 right to left; elsewhere it is 10 and -10.
// The reposition callback calls this again, so the first placement and later ones agree.
fnd::Rect MainBalanceViewController_iPad::addBalanceCustomViewFrame() {
    const bool right = isAmongRightItems(addItem_);
    const double shift = rightToLeft() ? (right ? 1 : -10) : (right ? -1 : 10);
    return shiftedItemFrame(addItem_, shift);
}

// Works on whatever item currently stands first on the right, so it must be read while the bar
// still shows the help item. The shift is 8 points inward: -8 left to right, 8 right to left. An
// item of another type gives an empty rectangle.
fnd::Rect MainBalanceViewController_iPad::ofxInfoCustomFrame() {
    auto item = std::dynamic_pointer_cast<ui::BarButtonItem>(navigationItem()->rightBarButtonItem());
    return shiftedItemFrame(item, rightToLeft() ? 8 : -8);
}

// Right to left the shift is 8 whichever side holds the item. Left to right it is -8 among the
// right items and 8 elsewhere. Both the add flow and the asset or liability editor use this frame,
// at first placement and when repositioned.
fnd::Rect MainBalanceViewController_iPad::addTransactionCustomFrame() {
    const bool right = isAmongRightItems(addTransactionItem_);
    const double shift = rightToLeft() ? 8 : (right ? -8 : 8);
    return shiftedItemFrame(addTransactionItem_, shift);
}

// MARK: The account editor and the bank connection

void MainBalanceViewController_iPad::openBalancePopoverForBalance(
    const std::shared_ptr<Balance>& account, bool isNew, const std::shared_ptr<ui::View>& view,
    ui::PopoverArrowDirection arrows) {
    // The registry may give a navigation controller or a bare screen. The editor is looked up in
    // the inner screen, while the outer controller is the one that gets wrapped and presented.
    auto made = ControllerRegistry::instantiate(kAccountEditorID);
    auto top = padPopoverContent(made);
    auto* editor = dynamic_cast<AccountEditing*>(top.get());
    // Nothing on this screen has changed by this point, so a missing or unsuitable editor simply
    // leaves things as they were.
    if (!made || !editor) {
        return;
    }
    editor->setIsNew(isNew);
    // A null account means the one selected in the list, so callers with a selection need not look
    // it up.
    editor->setBalance(account ? account : viewLogic_->selectedBalance());
    std::weak_ptr<MainBalanceViewController_iPad> weakSelf = me();
    std::weak_ptr<ui::ViewController> weakEditor = top;
    // The editor is given this handler, so the handler reaches the editor weakly: a strong pointer
    // would let the two keep each other alive. The account is read when the handler runs, not now,
    // and only one with an online account has its transactions updated.
    editor->setSaveHandler([weakSelf, weakEditor] {
        auto screen = weakSelf.lock();
        auto editorScreen = weakEditor.lock();
        auto* edited = dynamic_cast<AccountEditing*>(editorScreen.get());
        if (!screen || !edited) {
            return;
        }
        const auto& saved = edited->balance();
        if (saved && saved->onlineAccount()) {
            screen->viewLogic_->updateTransactionsForBalance(saved);
        }
    });
    if (auto* screen = dynamic_cast<ViewController*>(top.get())) {
        screen->setClassAppearanceView(AppearanceView::receiver<AppearanceView>());
        screen->setDelegate(std::static_pointer_cast<ViewControllerDelegate>(me()));
    }
    // Stored before presenting, because the reposition callback compares the presented controller
    // with this member and may be asked as soon as the popover is laid out.
    editNavigationController_ = wrapInNavigationController(made);
    // A new account has no row to point at, so the popover hangs from the add item and the view
    // argument is not used.
    if (isNew) {
        presentAsPopover(editNavigationController_, addItem_->customSuperview(),
                         addBalanceCustomViewFrame(), arrows);
        return;
    }
    fnd::Rect rect;
    if (view) {
        const fnd::Rect bounds = view->bounds();
        const double third = bounds.width() / 3;
        // The row's leading third is the anchor. For a row 300 points wide this is x 0 and width
        // 100 left to right, and x 200 and width 100 right to left. Without a view the rectangle
        // stays empty and presentAsPopover supplies the list pane's.
        rect = fnd::Rect(rightToLeft() ? 2 * third : 0, 0, third, bounds.height());
    }
    presentAsPopover(editNavigationController_, view, rect, arrows);
}

// Goes to the new-account branch, which ignores the null view and anchors on the add item, so only
// the upward arrow matters here.
void MainBalanceViewController_iPad::addBalance(const std::shared_ptr<Balance>& account) {
    openBalancePopoverForBalance(account, true, nullptr, ui::PopoverArrowDirections::Up);
}

// The selected row may be absent or scrolled away; listCellAt then gives null and the editor still
// opens, anchored on the list pane.
void MainBalanceViewController_iPad::selectBalanceForEdit() {
    openBalancePopoverForBalance(viewLogic_->selectedBalance(), false,
                                 listCellAt(viewLogic_->selectedIndexPath()),
                                 padSideArrow(rightToLeft(), false));
}

void MainBalanceViewController_iPad::addOnlineAccountsAfterCheckAvailability() {
    auto connect = AccountsScreenHooks::shared()->makeOnlineBankingConnect();
    if (!connect) {
        return;
    }
    if (auto* screen = dynamic_cast<ViewController*>(connect.get())) {
        screen->setClassAppearanceView(AppearanceView::receiver<AppearanceView>());
        screen->setDelegate(std::static_pointer_cast<ViewControllerDelegate>(me()));
    }
    // Shares the member with the account editor. Since this popover's arrow points up, the
    // reposition callback gives it the add item's frame, not a row's.
    editNavigationController_ = wrapInNavigationController(connect);
    presentAsPopover(editNavigationController_, addItem_->customSuperview(),
                     addBalanceCustomViewFrame(), ui::PopoverArrowDirections::Up);
    // The popover's presentation controller is set up after the presentation has been asked for.
    // Letting touches through to this screen's view keeps the accounts usable while the bank
    // connection is open.
    if (auto popover = editNavigationController_->popoverPresentationController()) {
        popover->setPassthroughViews({view()});
    }
}

// MARK: The statement import and its help

void MainBalanceViewController_iPad::ofxInfoButtonClick() {
    auto help = AccountsScreenHooks::shared()->makeStatementImportHelp();
    if (!help) {
        return;
    }
    if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(help)) {
        if (auto* screen = dynamic_cast<ViewController*>(navigation->topViewController().get())) {
            screen->setPopoverMultitasking(true);
        }
    }
    // Remembered so that the reposition callback can tell the help popover from the others and
    // give it the help item's frame again.
    infoViewController_ = help;
    help->setPreferredContentSize({kPopoverWidth, kPopoverHeight});
    // When the right item is missing or of another type, the source is null and the frame empty,
    // so the help opens from the list pane instead.
    auto item = std::dynamic_pointer_cast<ui::BarButtonItem>(navigationItem()->rightBarButtonItem());
    setFadeView(true);
    presentAsPopover(help, item ? item->customSuperview() : nullptr, ofxInfoCustomFrame(),
                     ui::PopoverArrowDirections::Up);
}

void MainBalanceViewController_iPad::selectBalanceForOfx(const std::shared_ptr<Balance>& account) {
    closeOfxAnimation();
    // Kept for the end of the import: endStatementImport opens this account's register when
    // something was imported.
    ofxBalance_ = account;
    std::weak_ptr<MainBalanceViewController_iPad> weakSelf = me();
    // The end handler holds the screen weakly, so an import that outlives the screen ends without
    // effect here.
    auto import = AccountsScreenHooks::shared()->makeStatementImport(
        account, ofxfFileName_, me(), [weakSelf](bool imported) {
            if (auto screen = weakSelf.lock()) {
                screen->endStatementImport(imported);
            }
        });
    // A file name serves one import only. It is cleared even when no import screen could be made,
    // so it cannot carry over to the next account picked.
    ofxfFileName_.reset();
    if (!import) {
        return;
    }
    // The navigation controller is what gets presented, so it is what the member holds. Both
    // endStatementImport and the reposition callback find the popover through it.
    ofxBalanceNavController_ = import;
    auto top = padPopoverContent(import);
    if (top) {
        if (auto* screen = dynamic_cast<ViewController*>(top.get())) {
            screen->setClassAppearanceView(AppearanceView::receiver<AppearanceView>());
        }
        top->setPreferredContentSize({kPopoverWidth, kPopoverHeight});
    }
    auto cell = listCellAt(viewLogic_->selectedOfxIndexPath());
    fnd::Rect rect;
    if (cell) {
        const fnd::Rect bounds = cell->bounds();
        // A strip ten points wide, one third into the row or two thirds in right-to-left layouts.
        // For a row 300 points wide it starts at x 100 or x 200. The reposition callback computes
        // the same strip for right-to-left, so placing the popover again does not move it.
        rect = fnd::Rect(bounds.width() * (rightToLeft() ? 2.0 : 1.0) / 3, 0, 10, bounds.height());
    }
    // The import screen answers its own popover's questions when it can.
    std::weak_ptr<ui::PopoverPresentationControllerDelegate> delegate =
        std::dynamic_pointer_cast<ui::PopoverPresentationControllerDelegate>(top);
    // Taken when the import screen is missing or cannot act as a popover delegate; this screen
    // answers in its place.
    if (delegate.expired()) {
        delegate = std::weak_ptr<ui::PopoverPresentationControllerDelegate>(
            std::static_pointer_cast<ui::PopoverPresentationControllerDelegate>(me()));
    }
    presentAsPopover(import, cell, rect, padSideArrow(rightToLeft(), false), delegate);
    // Set here as well as in the delegate callback, because that callback goes to the import
    // screen when it is the delegate, and this screen would then not be told that the popover is
    // coming up.
    setFadeView(true);
}

// Ends an import in a fixed order: close the popover, lift the fade, leave import mode, then
// report the action as done or cancelled. After a successful import the account's register is
// opened as well.
void MainBalanceViewController_iPad::endStatementImport(bool imported) {
    // The import's handler reaches its popover through this screen rather than holding it:
    // popover, import screen and handler would otherwise keep one another alive.
    auto import = ofxBalanceNavController_;
    if (import) {
        // On a split screen the import screen empties its root controller and dismisses itself.
        // When the content is not one of the app's own screens, the navigation controller is
        // dismissed directly, as it is outside a split screen.
        if (splitScreen()) {
            auto top = padPopoverContent(import);
            if (auto* screen = dynamic_cast<ViewController*>(top.get())) {
                screen->setRootViewController({});
                screen->dismiss();
            } else {
                import->dismissViewControllerAnimated(true, nullptr);
            }
        } else {
            import->dismissViewControllerAnimated(true, nullptr);
        }
    }
    // The popover was dismissed through its own controllers and not through this screen's
    // dismissViewControllerAnimated, so the fade has to be ended here.
    setFadeView(false);
    auto environment = UIKitEnvironment::shared();
    if (imported) {
        // The import row becomes the ordinary selection while import mode is still on; the mode is
        // left only afterwards, so this copy must stay ahead of doneOfxMode.
        viewLogic_->setSelectedIndexPath(viewLogic_->selectedOfxIndexPath());
        doneOfxMode();
        // Set before the account is opened: 0 is the index that openBalanceOnSplitScreen turns
        // into the last imported transactions.
        viewLogic_->setBalanceButtonIndex(0);
        openBalance(ofxBalance_, false);
        environment->handleAction(kStatementImportAction);
    } else {
        doneOfxMode();
        environment->handleCancelAction(kStatementImportAction);
    }
}

// MARK: New transactions

void MainBalanceViewController_iPad::addTransactionButtonClick() {
    // Disabled at the tap itself, so a second tap cannot queue a second popover while the first is
    // on its way. Both methods called below must enable the item again on each way out, either on
    // an early return or once the popover is shown.
    addTransactionItem_->setEnabled(false);
    std::weak_ptr<MainBalanceViewController_iPad> weakSelf = me();
    fnd::DispatchQueue::main().async([weakSelf] {
        auto screen = weakSelf.lock();
        if (!screen) {
            return;
        }
        // The account is read when the queued block runs, so a change of selection since the tap
        // is taken into account. No account or a cash account leads to the general add flow; any
        // other account gets the editor with a prepared transaction.
        auto account = screen->detailViewLogic_->balance();
        if (!account || account->isCashAccount()) {
            screen->addTransaction();
        } else {
            screen->addTransactionByAssetsLiabilities();
        }
    });
}

void MainBalanceViewController_iPad::addTransaction() {
    auto made = ControllerRegistry::instantiate(kAddTransactionID);
    auto top = padPopoverContent(made);
    if (!made) {
        // Nothing will be presented, so the completion that normally enables the item will not
        // run.
        addTransactionItem_->setEnabled(true);
        return;
    }
    if (auto* flow = dynamic_cast<TransactionAddFlow*>(top.get())) {
        // The open account guides the add screen and may be null, which means that no account is
        // open. A screen that is not an add flow is still shown, only without this setup.
        flow->setGuideValue(detailViewLogic_->balance());
        flow->setDelegate(std::static_pointer_cast<TransactionViewControllerDelegate>(me()));
    }
    if (auto* screen = dynamic_cast<ViewController*>(top.get())) {
        screen->setClassAppearanceView(AppearanceView::receiver<AppearanceView>());
        screen->setDelegate(std::static_pointer_cast<ViewControllerDelegate>(me()));
    }
    // Drops what an earlier edit or copy request left in the register's logic, so the new
    // transaction does not start with an old item or copy flag.
    detailViewLogic_->setSelectedItem(nullptr);
    detailViewLogic_->setIsCopy(false);
    transactionNavigationController_ = wrapInNavigationController(made);
    // The empty delegate becomes this screen inside presentAsPopover. The completion captures a
    // bare this, so keep the guarded wrapper around it.
    presentAsPopover(transactionNavigationController_, addTransactionItem_->customSuperview(),
                     addTransactionCustomFrame(), ui::PopoverArrowDirections::Up, {},
                     connections_.guarded([this] { addTransactionItem_->setEnabled(true); }));
    setFadeView(true);
}

void MainBalanceViewController_iPad::addTransactionByAssetsLiabilities() {
    auto account = detailViewLogic_->balance();
    auto made = ControllerRegistry::instantiate(kTransactionEditorID);
    auto top = padPopoverContent(made);
    auto* editing = dynamic_cast<TransactionEditing*>(top.get());
    // Unlike the general add flow, this one needs an account and a real editor. If either is
    // missing, the item is enabled again and nothing opens.
    if (!account || !made || !editing) {
        addTransactionItem_->setEnabled(true);
        return;
    }
    auto transaction = Transaction::createClear();
    int32_t typeIdentifier = kLiabilityTransactionType;
    // An other-asset account goes on the assets side with the asset type. Every other account that
    // gets here goes on the liabilities side with the liability type, so a new non-cash account
    // type would land there until it has its own branch.
    if (account->balanceType() == Balance::kOtherAsset) {
        transaction->setAssets(account);
        typeIdentifier = kAssetTransactionType;
    } else {
        transaction->setLiabilities(account);
    }
    auto provider = ModelEnvironment::shared()->openProfileProvider();
    // The type object comes from the open profile. Without a provider or its type logic, the
    // transaction goes to the editor with no type set here.
    if (auto types = provider ? provider->getLogic<TransactionTypeLogic>() : nullptr) {
        transaction->setTransactionType(types->getTransactionTypeByIdentifier(typeIdentifier));
    }
    if (auto* screen = dynamic_cast<ViewController*>(top.get())) {
        screen->setClassAppearanceView(AppearanceView::receiver<AppearanceView>());
        screen->setDelegate(std::static_pointer_cast<ViewControllerDelegate>(me()));
    }
    // The transaction must be complete before this call: its account and type are filled in above
    // and the editor receives the finished object.
    editing->setItemEditing(transaction);
    editing->setDelegate(std::static_pointer_cast<TransactionViewControllerDelegate>(me()));
    transactionNavigationController_ = wrapInNavigationController(made);
    presentAsPopover(transactionNavigationController_, addTransactionItem_->customSuperview(),
                     addTransactionCustomFrame(), ui::PopoverArrowDirections::Up, {},
                     connections_.guarded([this] { addTransactionItem_->setEnabled(true); }));
    setFadeView(true);
}

// MARK: The register's requests

void MainBalanceViewController_iPad::openTransactionForEdit() {
    auto made = ControllerRegistry::instantiate(kTransactionEditorID);
    auto top = padPopoverContent(made);
    auto* editing = dynamic_cast<TransactionEditing*>(top.get());
    if (!made || !editing) {
        return;
    }
    if (auto* screen = dynamic_cast<ViewController*>(top.get())) {
        screen->setClassAppearanceView(AppearanceView::receiver<AppearanceView>());
        screen->setDelegate(std::static_pointer_cast<ViewControllerDelegate>(me()));
    }
    auto& logic = *detailViewLogic_;
    // A copy is passed through setItemEditing, the way a newly made transaction is. An existing
    // one goes through setItem, and then the register's logic, not this screen, becomes the
    // editor's transaction delegate.
    if (logic.isCopy()) {
        editing->setItemEditing(logic.selectedItem());
    } else {
        editing->setItem(logic.selectedItem());
        editing->setDelegate(std::static_pointer_cast<TransactionViewControllerDelegate>(detailViewLogic_));
    }
    auto anchor = selectedRegisterCell();
    // Cleared only now, because the item and the copy flag were still needed to fill the editor.
    // From here on the editor has the item and the register's request is used up.
    logic.setSelectedItem(nullptr);
    logic.setIsCopy(false);
    transactionNavigationController_ = wrapInNavigationController(made);
    // The arrow points at the register's cell from the opposite side to the one used for the
    // account list: Right left to right, Left right to left. The whole cell is the target.
    presentAsPopover(transactionNavigationController_, anchor,
                     anchor ? anchor->bounds() : fnd::Rect{}, padSideArrow(rightToLeft(), true));
    setFadeView(true);
}

void MainBalanceViewController_iPad::openCategoryForSelect() {
    auto made = ControllerRegistry::instantiate(kCategoryPickerID);
    auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(made);
    auto top = padPopoverContent(made);
    auto* picker = dynamic_cast<CategoryPicking*>(top.get());
    if (!made || !picker) {
        return;
    }
    // Wrapped by hand, without wrapInNavigationController, so the shared navigation delegate stays
    // untouched and no member of this screen keeps the picker after it closes.
    if (!navigation) {
        navigation = ui::create<ui::NavigationController>(made);
    }
    auto selected = detailViewLogic_->selectedItem();
    // An income item asks for flow type 1. Anything else asks for 2, including the case where no
    // item is selected.
    picker->setFlowType(selected && selected->isIncome() ? 1 : 2);
    if (auto* screen = dynamic_cast<ViewController*>(top.get())) {
        screen->setClassAppearanceView(AppearanceView::receiver<AppearanceView>());
        screen->setDelegate(std::static_pointer_cast<ViewControllerDelegate>(me()));
    }
    // The action holds the navigation controller weakly: the picker keeps its action, and a
    // strong hold would keep every closed picker alive.
    std::weak_ptr<MainBalanceViewController_iPad> weakSelf = me();
    std::weak_ptr<ui::ViewController> weakPicker = top;
    std::weak_ptr<ui::NavigationController> weakNavigation = navigation;
    picker->setPickerAction([weakSelf, weakPicker, weakNavigation](const fnd::ObjectPtr& picked) {
        auto screen = weakSelf.lock();
        if (!screen) {
            return;
        }
        // The pick goes to the register first and the popover closes afterwards. A pick that is
        // null or not a category arrives there as null, and the picker still closes.
        screen->detailViewLogic_->setTransactionCategory(
            std::dynamic_pointer_cast<Categories>(picked), 0);
        if (auto shown = weakNavigation.lock()) {
            shown->dismissViewControllerAnimated(true, nullptr);
        }
        // The picker was dismissed through its navigation controller, which bypasses this screen's
        // own dismissal and the fade handling in it.
        screen->setFadeView(false);
        if (auto* stopping = dynamic_cast<CategoryPicking*>(weakPicker.lock().get())) {
            stopping->stopLoading();
        }
    });
    navigation->setPreferredContentSize({kPopoverWidth, kPopoverHeight});
    auto anchor = selectedRegisterCell();
    // This controller matches none of the members that the reposition callback compares with, so
    // the cell's rectangle stays as given here.
    presentAsPopover(navigation, anchor, anchor ? anchor->bounds() : fnd::Rect{},
                     padSideArrow(rightToLeft(), true));
    setFadeView(true);
}

void MainBalanceViewController_iPad::openBalanceForSelect() {
    auto made = ControllerRegistry::instantiate(kAccountPickerID);
    auto top = padPopoverContent(made);
    auto* picker = dynamic_cast<AccountPicking*>(top.get());
    if (!made || !picker) {
        return;
    }
    picker->setSelectType(3);
    std::weak_ptr<MainBalanceViewController_iPad> weakSelf = me();
    // Only passes the chosen account to the register's logic; a null choice is ignored. Closing
    // the popover is not part of this handler.
    picker->setSelectBalanceHandler([weakSelf](const std::shared_ptr<Balance>& account) {
        auto screen = weakSelf.lock();
        if (screen && account) {
            screen->detailViewLogic_->setOnlineBankingTransferBalance(account);
        }
    });
    // The member is shared with the transaction editors. The sideways arrow is what later keeps
    // the reposition callback from moving this popover to the add-transaction item.
    transactionNavigationController_ = wrapInNavigationController(made);
    auto anchor = selectedRegisterCell();
    presentAsPopover(transactionNavigationController_, anchor,
                     anchor ? anchor->bounds() : fnd::Rect{}, padSideArrow(rightToLeft(), true));
    setFadeView(true);
}

// MARK: The register of a split screen

void MainBalanceViewController_iPad::openBalanceOnSplitScreen() {
    auto made = ControllerRegistry::instantiate(kRegisterNavigationID);
    auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(made);
    auto registerScreen = std::dynamic_pointer_cast<BalanceViewController>(padPopoverContent(made));
    // The cast needs the register inside the navigation controller, not the outer controller, and
    // fails for a null one too. Without a register there is nothing to configure, so the method
    // stops before any state changes.
    if (!registerScreen) {
        return;
    }
    if (!navigation) {
        navigation = ui::create<ui::NavigationController>(registerScreen);
    }
    registerScreen->setClassAppearanceView(AppearanceView::receiver<AppearanceView>());
    auto& logic = *registerScreen->viewLogic();
    logic.setBalance(viewLogic_->selectedBalance());
    // The button index picks what the register lists: 0 the last imported transactions, 1 the
    // register, 3 the duplicates. Any other value, such as 2 or the -1 set below, leaves the
    // logic's content type as it is.
    switch (viewLogic_->balanceButtonIndex()) {
        case 0:
            logic.setContentType(BalanceViewLogic::kContentLastImported);
            break;
        case 1:
            logic.setContentType(BalanceViewLogic::kContentRegister);
            break;
        case 3:
            logic.setContentType(BalanceViewLogic::kContentDuplicates);
            break;
        default:
            break;
    }
    // The index is used up by one opening. Without this reset the next register would show the
    // same content again even if no button was chosen for it.
    viewLogic_->setBalanceButtonIndex(-1);
    registerScreen->setDelegate(std::static_pointer_cast<ViewControllerDelegate>(me()));
    // Holds the register screen until viewControllerDidDismiss is called with this same
    // controller.
    balanceControllerForSplit_ = registerScreen;
    navigation->setPreferredContentSize({kPopoverWidth, kPopoverHeight});
    auto cell = listCellAt(viewLogic_->selectedIndexPath());
    fnd::Rect rect;
    if (cell) {
        const fnd::Rect bounds = cell->bounds();
        rect = fnd::Rect(bounds.width() * (rightToLeft() ? 2.0 : 1.0) / 3, 0, 10, bounds.height());
    }
    presentAsPopover(navigation, cell, rect, padSideArrow(rightToLeft(), false));
}

// MARK: The new transactions' editor

void MainBalanceViewController_iPad::transactionViewControllerDidSaveTransaction(
    ui::ViewController&, const fnd::ObjectPtr&, bool) {
    // The dismissal goes through this screen's override below, which also ends the fade. With
    // nothing presented the call is skipped, so a popover that is already gone does no harm.
    if (presentedViewController()) {
        dismissViewControllerAnimated(true, nullptr);
    }
}

void MainBalanceViewController_iPad::transactionViewControllerDidCancel(ui::ViewController&) {
    if (presentedViewController()) {
        dismissViewControllerAnimated(true, nullptr);
    }
}

// Wraps the inherited dismissal so that the fade ends with the popover. The caller's completion
// runs after that, and it runs even if this screen is gone by then.
void MainBalanceViewController_iPad::dismissViewControllerAnimated(bool animated,
                                                                   Completion completion) {
    // Read before dismissing, because by the time the completion runs the presented controller may
    // be gone. When nothing was presented, the fade is left alone.
    const bool faded = presentedViewController() != nullptr;
    std::weak_ptr<MainBalanceViewController_iPad> weakSelf = me();
    ViewController::dismissViewControllerAnimated(
        animated, [weakSelf, faded, completion = std::move(completion)] {
            auto screen = weakSelf.lock();
            if (screen && faded) {
                screen->setFadeView(false);
            }
            if (completion) {
                completion();
            }
        });
}

// MARK: The popovers' delegate

void MainBalanceViewController_iPad::viewControllerDidDismiss(ViewController& controller) {
    // Screens that close themselves report here. The fade ends for each of them, while the split
    // screen's register is let go only when it is the one that closed.
    setFadeView(false);
    if (balanceControllerForSplit_ && balanceControllerForSplit_.get() == &controller) {
        balanceControllerForSplit_.reset();
    }
}

// Covers a popover closed by the platform, as by a tap outside it, where neither a handler nor
// this screen's own dismissal ends the fade.
void MainBalanceViewController_iPad::popoverPresentationControllerDidDismissPopover(
    ui::PopoverPresentationController&) {
    setFadeView(false);
}

void MainBalanceViewController_iPad::presentationControllerWillPresentWithAdaptiveStyle(
    ui::PresentationController& controller, ui::ModalPresentationStyle style,
    const std::shared_ptr<ui::TransitionCoordinator>&) {
    // The style None means that the popover stays a popover, with this screen visible behind it,
    // so it fades. Any other style lifts the fade. Popovers whose opener does not set the fade,
    // such as the account editor, get it from here.
    setFadeView(style == ui::ModalPresentationStyle::None);
    if (auto* popover = dynamic_cast<ui::PopoverPresentationController*>(&controller)) {
        popover->setBackgroundColor(UIColorOrvane::popoverColor());
    }
}

void MainBalanceViewController_iPad::popoverPresentationControllerWillRepositionPopoverToRect(
    ui::PopoverPresentationController& controller, fnd::Rect& rect, std::shared_ptr<ui::View>&) {
    auto presented = controller.presentedViewController();
    if (!presented) {
        return;
    }
    // An upward arrow marks a popover hung from the bar; a sideways one marks a popover beside a
    // row. The rectangle is an in-out value, so each case that does not assign it keeps the
    // current anchor.
    const bool up = controller.permittedArrowDirections() == ui::PopoverArrowDirections::Up;
    // Ten points wide at two thirds of a cell, for right-to-left layouts.
    auto twoThirds = [](const std::shared_ptr<ui::View>& cell) {
        // For a cell 300 points wide this gives x 200 and width 10.
        const fnd::Rect bounds = cell->bounds();
        return fnd::Rect(bounds.width() * 2 / 3, 0, 10, bounds.height());
    };
    if (presented == transactionNavigationController_) {
        // Only the popovers opened from the add-transaction item are moved. The register's editor
        // and account picker share this member, but with sideways arrows, and keep their cell's
        // bounds.
        if (up) {
            rect = addTransactionCustomFrame();
        }
    } else if (presented == editNavigationController_) {
        if (up) {
            rect = addBalanceCustomViewFrame();
        } else if (auto cell = listCellAt(viewLogic_->selectedIndexPath()); cell && rightToLeft()) {
            // Without a row on screen the popover stays on the list pane it fell back to.
            rect = twoThirds(cell);
        }
    } else if (presented == infoViewController_) {
        // The help is only ever presented with an upward arrow from the bar, so there is no
        // direction to check.
        rect = ofxInfoCustomFrame();
    } else if (presented == ofxBalanceNavController_) {
        // Left to right the strip from selectBalanceForOfx stays valid and is left alone. The row
        // is looked up again because it may have moved or left the screen since.
        auto cell = listCellAt(viewLogic_->selectedOfxIndexPath());
        if (rightToLeft() && cell) {
            rect = twoThirds(cell);
        }
    }
}

}  // namespace orv
