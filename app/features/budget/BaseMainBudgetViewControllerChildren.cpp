// The screens the budget screen opens: the plan editor, the transaction list of a category and
// the picker of a replacement category. On a tablet they show in navigation controllers as
// popovers from the anchor over the dimmed screen; elsewhere they are pushed by their segues.
// While a category's transaction list shows, the screen does not observe transactions: the list
// hands every save over, and the screen patches its figures instead of reloading.

#include <algorithm>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/model/BudgetInfo.h"
#include "app/core/model/Categories.h"
#include "app/core/model/PlanItem.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/features/budget/BaseMainBudgetViewController.h"
#include "app/features/budget/BudgetCategoryContainer.h"
#include "app/features/budget/BudgetCollectionView.h"
#include "app/features/budget/BudgetEditViewController.h"
#include "app/features/budget/grid/CategoryCollectionViewController_v2.h"
#include "app/features/budget/period/BudgetSettingsFilterPeriodViewController.h"
#include "app/kit/ledger/lists/TransactionsListViewController.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/views/UIKitEnvironment.h"
#include "platform/ui/Control.h"
#include "platform/ui/Environment.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/StoryboardSegue.h"
#include "platform/ui/Touch.h"

namespace orv {

namespace {

constexpr auto kAnyArrow = ui::PopoverArrowDirections::Any;

// Without a shared environment the answer is false, so the list's close handler then leaves the
// dimming and the observing as they are.
bool onSplitScreen() {
    auto environment = UIKitEnvironment::shared();
    return environment && environment->showOnSplitScreen();
}

// The screen itself, or the top screen of a navigation controller.
std::shared_ptr<ui::ViewController> shownScreen(const std::shared_ptr<ui::ViewController>& made) {
    // The registry and the segues may hand over a bare screen or one already wrapped, so callers
    // unwrap here before they cast to the screen they expect. A null comes back as null, and the
    // cast that follows then fails in the same way as for a screen of another class.
    if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(made)) {
        return navigation->topViewController();
    }
    return made;
}

std::shared_ptr<ui::NavigationController> inNavigation(
    const std::shared_ptr<ui::ViewController>& made) {
    // Null stays null instead of becoming an empty navigation controller. The open methods rely on
    // it: the cast of the shown screen fails and they return before dimming anything.
    if (!made) {
        return nullptr;
    }
    // A screen the registry already wrapped is used as it is, because a navigation controller
    // inside another would not work.
    if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(made)) {
        return navigation;
    }
    return ui::create<ui::NavigationController>(made);
}

}  // namespace

void BaseMainBudgetViewController::viewControllerDidDismiss(ViewController&) {
    UIViewControllerOrvane::setFadeView(*this, false);
}

std::shared_ptr<ui::PopoverPresentationController>
BaseMainBudgetViewController::ovPopoverController() const {
    return UIViewControllerOrvane::ovPopoverController(*this);
}

// MARK: - segues

void BaseMainBudgetViewController::prepareForSegue(ui::StoryboardSegue& segue,
                                                   const std::shared_ptr<ui::Object>& sender) {
    ViewController::prepareForSegue(segue, sender);
    const std::string& identifier = segue.identifier();
    // A visible category container gets the segue first. The screen's own setup follows, so where
    // both set the same property the value from below stays.
    if (auto container = categoryContainer(); container && !container->isHidden()) {
        container->prepareForSegue(segue, sender);
    }
    auto destination = shownScreen(segue.destinationViewController());
    // The identifier picks the setup and the cast confirms the class. A known identifier with
    // another class behind it, or an unknown identifier, leaves the destination unconfigured and
    // raises no error.
    if (identifier == kPeriodSegue) {
        if (auto settings =
                std::dynamic_pointer_cast<BudgetSettingsFilterPeriodViewController>(destination)) {
            configureFilterPeriodViewController(*settings);
        }
    } else if (identifier == kBudgetEditSegue) {
        if (auto editor = std::dynamic_pointer_cast<BudgetEditViewController>(destination)) {
            configureBudgetEditController(*editor);
        }
    } else if (identifier == kTransactionsListSegue) {
        if (auto list = std::dynamic_pointer_cast<TransactionsListViewController>(destination)) {
            configureTransactionsListViewController(*list);
        }
    }
}

// MARK: - the period settings

void BaseMainBudgetViewController::configureFilterPeriodViewController(
    BudgetSettingsFilterPeriodViewController& settings) {
    if (period_) {
        settings.setPeriod(*period_);
    }
    // The handlers may run more than once for one close: both only undo and redo what is safe
    // to repeat.
    std::weak_ptr<BaseMainBudgetViewController> weak = self<BaseMainBudgetViewController>();
    // Both handlers hold the screen weakly, so open settings do not keep a closed screen alive.
    // The picked period arrives by reference, so the screen is given a copy of its own in a shared
    // object.
    settings.setReturnValueHandler([weak](const BudgetPeriod& picked) {
        auto screen = weak.lock();
        if (!screen) {
            return;
        }
        screen->pickPeriodFromSettings(std::make_shared<BudgetPeriod>(picked));
        // The dimming is lifted just where a popover is recorded for the screen; settings that
        // were pushed by a segue did not go through one.
        if (screen->ovPopoverController()) {
            UIViewControllerOrvane::setFadeView(*screen, false);
        }
    });
    settings.setCloseHandler([weak] {
        auto screen = weak.lock();
        if (screen && screen->ovPopoverController()) {
            UIViewControllerOrvane::setFadeView(*screen, false);
        }
    });
}

// MARK: - the plan editor

void BaseMainBudgetViewController::openBudgetEditController() {
    // Off the tablet the segue does the opening and prepareForSegue configures the editor. The
    // tablet branch runs no segue, so it has to call the same configure method itself.
    if (!ui::Environment::current().isPad()) {
        performSegueWithIdentifier(kBudgetEditSegue, nullptr);
        return;
    }
    auto navigation = inNavigation(ControllerRegistry::instantiate(kBudgetEditSegue));
    auto editor = std::dynamic_pointer_cast<BudgetEditViewController>(shownScreen(navigation));
    // Leaving here, before the configure call, keeps the add mode and the edited plan item for the
    // next attempt and does not leave the screen dimmed with nothing over it.
    if (!editor) {
        return;
    }
    configureBudgetEditController(*editor);
    UIViewControllerOrvane::setFadeView(*this, true);
    auto anchor = anchorPopoverView();
    // With no anchor view the popover gets a null view and an empty rectangle. The screen passes
    // itself as the delegate, which is how the dismissal methods further down come to be called.
    UIViewControllerOrvane::presentPopover(
        *this, navigation, anchor, anchor ? anchor->bounds() : fnd::Rect(), kAnyArrow,
        self<BaseMainBudgetViewController>(), true, nullptr);
}

void BaseMainBudgetViewController::configureBudgetEditController(BudgetEditViewController& editor) {
    auto main = collectionView();
    // The editor may be opened with no grid or no open record; it then gets a null budget.
    editor.setBudgetInfo(main ? main->containerBudget : nullptr);
    editor.setPeriod(period_);
    editor.setAddBudgetMode(addBudget_);
    // The editor works on a copy, so unsaved changes do not reach the item the screen was given.
    // The add mode and the item serve one opening: both are cleared right after, or the next
    // ordinary opening would start in add mode or with the old item.
    editor.setPlanItem(editedPlanItem_ ? editedPlanItem_->copyPlanItem() : nullptr);
    addBudget_ = false;
    editedPlanItem_.reset();
    // The screen outlives the editor's close: the handler holds it.
    auto me = self<BaseMainBudgetViewController>();
    editor.setCloseHandler([me] {
        UIViewControllerOrvane::setFadeView(*me, false);
        auto grid = me->collectionView();
        // In editing mode a tap on a plain tile opens the editor without changing the content
        // type, so closing sets the type from what is still open. A group wins over a header: with
        // both a parent record and an income header set, the result is kContentParent; with the
        // header alone, kContentIncomeHeader; with neither, kContentNone.
        if (grid && grid->editingMode) {
            int64_t type = kContentNone;
            auto header = grid->headerBudget ? grid->headerBudget->category() : nullptr;
            if (grid->parentContainerBudget) {
                type = kContentParent;
            } else if (header) {
                type = header->flowType() == Categories::kIncome ? kContentIncomeHeader
                                                                 : kContentExpenseHeader;
            }
            me->setBudgetContentType(type);
        }
        // The chart data is loaded after the content type is settled, the same order the tap
        // methods use.
        me->loadHistogramArray();
        for (const auto& shown : {me->collectionView(), me->parentCategoryCollectionView()}) {
            // The main grid is cleared of its selection even while hidden, the parent grid just
            // while it shows. Either may be null.
            if (!shown || (shown != me->collectionView() && shown->isHidden())) {
                continue;
            }
            for (const auto& path : shown->indexPathsForSelectedItems()) {
                shown->deselectItemAtIndexPath(path, true);
            }
        }
    });
}

// MARK: - the transaction list

void BaseMainBudgetViewController::openTransactions() {
    // The flag marks a list opened through this method and is cleared when its popover is
    // dismissed; opening through openTransactionsController directly does not touch it.
    openShowTransactionsController_ = true;
    openTransactionsController();
}

// As with the editor, the phone goes through the segue and prepareForSegue, while the tablet
// builds and configures the list here.
void BaseMainBudgetViewController::openTransactionsController() {
    if (!ui::Environment::current().isPad()) {
        performSegueWithIdentifier(kTransactionsListSegue, self<ui::Object>());
        return;
    }
    auto navigation = inNavigation(ControllerRegistry::instantiate(kTransactionsListSegue));
    auto list = std::dynamic_pointer_cast<TransactionsListViewController>(shownScreen(navigation));
    // The return has to come before the configure call, because configuring stops the screen from
    // observing transactions. With no list to hand saves over, the figures would go stale.
    if (!list) {
        return;
    }
    configureTransactionsListViewController(*list);
    UIViewControllerOrvane::setFadeView(*this, true);
    auto anchor = anchorPopoverView();
    UIViewControllerOrvane::presentPopover(
        *this, navigation, anchor, anchor ? anchor->bounds() : fnd::Rect(), kAnyArrow,
        self<BaseMainBudgetViewController>(), true, nullptr);
}

void BaseMainBudgetViewController::configureTransactionsListViewController(
    TransactionsListViewController& list) {
    list.setAlwaysDisplayDecimalFractionPart(
        AppWideSettings::alwaysDisplayDecimalFractionPartForTransaction());
    auto main = collectionView();
    auto category = main && main->containerBudget ? main->containerBudget->category() : nullptr;
    list.setCategory(category);
    list.setPeriod(period_);
    // The list has its category by now, so the uncategorized record can be let go. It has no
    // detail view on this screen, and a record left here would count as an open category, which
    // among other things turns peeks off.
    if (main && category && category->forUncategorized()) {
        main->containerBudget.reset();
    }
    // The screen stops observing before the list can save anything. Otherwise one save would both
    // trigger a reload and patch the figures. closeTransactionPopover is the counterpart that
    // starts observing again.
    if (auto transactions = transactionLogic()) {
        transactions->removeTarget(self<fnd::Object>());
    }
    observesTransactions_ = false;
    // The lambda captures a bare this, so it goes through connections_.guarded; the close handler
    // below holds the screen by a shared pointer instead.
    list.setSaveTransactionAction(connections_.guarded(
        [this](const std::shared_ptr<Transaction>& saved, const std::shared_ptr<Transaction>& old) {
            changeHistogramArrayAfterSaveTransaction(saved, old);
        }));
    // Once an automatic transaction is added the screen observes again, so such changes arrive
    // through reloadData and not through the save action.
    list.setAddAutoTransactionHandler(connections_.guarded([this] { closeTransactionPopover(); }));
    auto me = self<BaseMainBudgetViewController>();
    // The list stores the close handler, so a strong pointer to the list inside it would be a
    // cycle that keeps the list alive for good.
    std::weak_ptr<TransactionsListViewController> weakList =
        list.self<TransactionsListViewController>();
    list.setCloseHandler([me, weakList] {
        // On a split screen the close handler itself restores observing and lifts the dimming.
        // Elsewhere it goes straight on to the check for an emptied category.
        if (onSplitScreen()) {
            me->closeTransactionPopover();
            UIViewControllerOrvane::setFadeView(*me, false);
        }
        auto shown = weakList.lock();
        // A category's tile can be dropped just when its list closed with nothing left in it. A
        // list that is gone or still has transactions ends the handler here.
        if (!shown || !shown->isEmpty()) {
            return;
        }
        if (auto main = me->collectionView()) {
            main->deleteCategoryIfNeed(shown->category());
        }
        // The parent grid is asked as well, unless the category was reached from an income or
        // expense header.
        if (me->previousCategoryBudgetContentType() != kContentExpenseHeader &&
            me->previousCategoryBudgetContentType() != kContentIncomeHeader) {
            if (auto parent = me->parentCategoryCollectionView()) {
                parent->deleteCategoryIfNeed(shown->category());
            }
        }
    });
}

// Several paths may call this for one closing: the automatic transaction handler, the close
// handler and the popover's dismissal. Removing the target before adding it keeps the screen
// registered once, so a change does not reload it twice.
void BaseMainBudgetViewController::closeTransactionPopover() {
    auto transactions = transactionLogic();
    if (!transactions) {
        return;
    }
    auto me = self<fnd::Object>();
    transactions->removeTarget(me);
    transactions->addTarget(me, &BaseMainBudgetViewController::reloadData);
    observesTransactions_ = true;
}

// MARK: - the replacement of a deleted category

void BaseMainBudgetViewController::openCategoryReplacement() {
    auto made = ControllerRegistry::instantiate(kCategoryPickerSegue);
    auto picker = std::dynamic_pointer_cast<CategoryCollectionViewController_v2>(shownScreen(made));
    auto deleted = deletedBudgetInfo_ ? deletedBudgetInfo_->category() : nullptr;
    // Without a picker or a deleted category nothing will be shown, so reloading is allowed again
    // before leaving; otherwise a flag set earlier would keep the screen from refreshing.
    if (!picker || !deleted) {
        disableReload_ = false;
        return;
    }
    picker->navigationItem()->setTitle(localizedText("SelectCategoryTitle"));
    picker->setDelegate(self<BaseMainBudgetViewController>());
    // The replacement must be of the same flow as the deleted category, and the deleted category
    // itself is left out of the choice.
    picker->setFlowType(deleted->flowType());
    picker->setNotShowObject(deleted);
    // The way back to the screen must not reload it.
    disableReload_ = true;
    const bool pad = ui::Environment::current().isPad();
    std::weak_ptr<BaseMainBudgetViewController> weak = self<BaseMainBudgetViewController>();
    // The device kind is captured when the picker opens, so the handler closes it the way it was
    // shown. If the screen or its deleted record is gone by then, nothing happens. A picked object
    // that is not a category is passed on as a null replacement.
    picker->setPickerAction([weak, pad](const std::shared_ptr<fnd::Object>& picked) {
        auto me = weak.lock();
        auto category = std::dynamic_pointer_cast<Categories>(picked);
        if (!me || !me->deletedBudgetInfo_) {
            return;
        }
        auto removed = me->deletedBudgetInfo_->category();
        // A subcategory is removed through the parent grid, where its tile sits, and a top-level
        // category through the main grid.
        auto grid = removed && removed->parentCategory() ? me->parentCategoryCollectionView()
                                                         : me->collectionView();
        if (grid) {
            me->deleteCategoryFromDatabase(me->deletedBudgetInfo_, category, *grid);
        }
        if (pad) {
            if (auto popover = me->ovPopoverController()) {
                if (auto shown = popover->presentedViewController()) {
                    shown->dismissViewControllerAnimated(true, nullptr);
                }
            }
        } else if (auto navigation = me->navigationController()) {
            // Popping to the screen, not by one step, also removes anything pushed on top of the
            // picker.
            navigation->popToViewController(me, true);
        }
    });
    if (pad) {
        auto navigation = inNavigation(made);
        UIViewControllerOrvane::setFadeView(*this, true);
        auto anchor = anchorPopoverView();
        UIViewControllerOrvane::presentPopover(
            *this, navigation, anchor, anchor ? anchor->bounds() : fnd::Rect(), kAnyArrow,
            self<BaseMainBudgetViewController>(), true, nullptr);
    } else if (auto navigation = navigationController()) {
        // The picker itself is pushed, not what the registry made, since that may be a navigation
        // controller and one cannot be pushed into another.
        navigation->pushViewController(picker, true);
    }
}

// MARK: - popovers

bool BaseMainBudgetViewController::popoverPresentationControllerShouldDismissPopover(
    ui::PopoverPresentationController& controller) {
    UIViewControllerOrvane::setFadeView(*this, false);
    // The info popover is separate from the screen's main one: closing it clears its own pointer
    // and leaves the selected cells, the transaction flag and the observing alone.
    if (infoPopover_.lock().get() == &controller) {
        infoPopover_.reset();
        return true;
    }
    budgetCell_.reset();
    showPopoverCell_.reset();
    if (ovPopoverController().get() == &controller) {
        UIViewControllerOrvane::setOvPopoverController(*this, nullptr);
        openShowTransactionsController_ = false;
        auto navigation =
            std::dynamic_pointer_cast<ui::NavigationController>(controller.presentedViewController());
        // Both branches of the conditional yield a temporary vector, whose life the reference
        // extends to the end of the block.
        const auto& stack = navigation ? navigation->viewControllers()
                                       : std::vector<std::shared_ptr<ui::ViewController>>{};
        // The root of the stack is tested, not its top, because the list may have pushed another
        // screen. Observing resumes just for a popover that held the list; the editor and the
        // picker did not stop it.
        if (!stack.empty() &&
            std::dynamic_pointer_cast<TransactionsListViewController>(stack.front())) {
            closeTransactionPopover();
        }
    }
    return true;
}

void BaseMainBudgetViewController::popoverPresentationControllerDidDismissPopover(
    ui::PopoverPresentationController& controller) {
    // After the method above has cleared the pointer this does nothing. The comparison also keeps
    // a newer popover, recorded in the meantime, from being forgotten.
    if (ovPopoverController().get() == &controller) {
        UIViewControllerOrvane::setOvPopoverController(*this, nullptr);
    }
}

void BaseMainBudgetViewController::popoverPresentationControllerWillRepositionPopoverToRect(
    ui::PopoverPresentationController&, fnd::Rect&, std::shared_ptr<ui::View>&) {
    // The visible grids move their anchors first and the screen's own anchor follows. The
    // rectangle and view passed in are left unchanged.
    for (const auto& grid : {collectionView(), parentCategoryCollectionView()}) {
        if (grid && !grid->isHidden()) {
            grid->updateAnchorPopoverViewFrame();
        }
    }
    updateAnchorPopoverView();
}

// MARK: - peeks

std::shared_ptr<ui::ViewController>
BaseMainBudgetViewController::previewingContextViewControllerForLocation(
    ui::PreviewingContext& context, const fnd::Point& location) {
    auto main = collectionView();
    // Peeks work on the grid of tiles; while a category is open there is no tile to peek at.
    if (!main || (main->containerBudget && main->containerBudget->category())) {
        return nullptr;
    }
    auto grid = main->parentContainerBudget ? parentCategoryCollectionView() : main;
    auto source = context.sourceView();
    if (!grid || !source) {
        return nullptr;
    }
    // The location is in the source view's coordinates, while the grid looks tiles up in its own,
    // so it is converted first. A point between two tiles has no path, which gives no cell and
    // ends the peek below.
    const fnd::Point point = source->convertPointToView(location, grid.get());
    const auto path = grid->indexPathForItemAtPoint(point);
    const Record record = grid->recordAtIndexPath(path);
    auto cell = path ? grid->cellForItemAtIndexPath(*path) : nullptr;
    if (!record || !cell) {
        return nullptr;
    }
    auto made = ControllerRegistry::instantiate(kTransactionsListSegue);
    std::shared_ptr<ui::ViewController> answer = made;
    if (ui::Environment::current().isPad()) {
        auto navigation = inNavigation(made);
        navigation->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
        answer = navigation;
    }
    auto list = std::dynamic_pointer_cast<TransactionsListViewController>(shownScreen(answer));
    if (!list) {
        return nullptr;
    }
    if (ui::Environment::current().isPad()) {
        list->setClassAppearanceView(AppearanceView::receiver<AppearanceView>());
    }
    // The list of the tile's category, like an opened one but without a close handler.
    const Record kept = main->containerBudget;
    // The configure method reads its category from the main grid's open record, so the tile's
    // record is lent to it for the call. Restoring the old one afterwards also covers the
    // uncategorized case, in which configuring clears the field.
    main->containerBudget = record;
    configureTransactionsListViewController(*list);
    main->containerBudget = kept;
    list->setCloseHandler(nullptr);
    list->setDelegate(self<BaseMainBudgetViewController>());
    list->setIsPreviewing(true);
    // The cell's bounds are converted to the source view's coordinates, in which the context
    // expects the rectangle.
    context.setSourceRect(cell->convertRectToView(cell->bounds(), source.get()));
    return answer;
}

void BaseMainBudgetViewController::previewingContextCommitViewController(
    ui::PreviewingContext&, ui::ViewController& controller) {
    auto committed = controller.self<ui::ViewController>();
    // On the tablet the peeked screen is a navigation controller around the list. The list is
    // taken out of it, since the screen's own navigation controller receives the push. Any other
    // screen is pushed as it came.
    if (auto list = std::dynamic_pointer_cast<TransactionsListViewController>(
            shownScreen(committed))) {
        list->setIsPreviewing(false);
        list->setIsCommitFromPreviewing(true);
        committed = list;
    }
    if (auto navigation = navigationController()) {
        navigation->pushViewController(committed, false);
    }
}

// MARK: - touches

bool BaseMainBudgetViewController::gestureRecognizerShouldReceiveTouch(ui::GestureRecognizer&,
                                                                       const ui::Touch& touch) {
    auto navigation = navigationController();
    auto top = navigation ? navigation->topViewController() : nullptr;
    // Touches count just while a screen of this class is on top; without a navigation controller
    // they are refused. Class names are compared, so another instance of the same class passes
    // too.
    if (!top || top->className() != className()) {
        return false;
    }
    // Buttons and other controls keep their own touches. A touch without a view is accepted,
    // because the cast of null gives null.
    return !std::dynamic_pointer_cast<ui::Control>(touch.view());
}

}  // namespace orv
