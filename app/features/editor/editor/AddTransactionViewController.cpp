/*
 * Runs the tablet's entry to a new transaction: a category grid under a type selector, from which
 * a pick leads to the editor. Picks from the grid and from the title meet in pickValue, which
 * switches the grid, calls the picker action or performs the edit segue. prepareForSegue then
 * fills the editor with the accounts, the pick and the caller's guide, in that order. Editing
 * state is held by both the screen and the grid; an observer and setEditing keep the two equal,
 * and the navigation bar is redrawn from the result.
 */
#include "app/features/editor/editor/AddTransactionViewController.h"

#include "app/core/foundation/objects/KeyValueObserver.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/TransactionType.h"
#include "app/features/budget/grid/CategoryCollectionViewController_v2.h"
#include "app/features/editor/editor/EmbeddedCategoryGrid.h"
#include "app/features/editor/editor/TransactionViewController_v2.h"
#include "app/features/editor/editor/TransactionViewController_v3.h"
#include "app/kit/ledger/editing/TransactionTypeSelectorViewModel.h"
#include "app/kit/ledger/editing/TypeSelectorItemToTransactionTypeConverter.h"
#include "app/kit/ledger/editing/TypeSelectorTitleView.h"
#include "app/kit/ledger/editing/TypeSelectorViewModelFactory.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/foundation/Number.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/StoryboardSegue.h"

namespace orv {

namespace {

std::string addFlowText(const std::string& key) {
    return InterfaceLanguage::localizedString(key);
}

}  // namespace

AddTransactionViewController::~AddTransactionViewController() {
    // A destructor's body runs before the members are destroyed, so the observation of the grid's
    // editing ends while the rest of the screen is still whole.
    editingValueObserver_.reset();
}

void AddTransactionViewController::setCashFlow(const fnd::ObjectPtr& account) {
    // Null or an object of another class leaves the field empty, and prepareForSegue then does not
    // touch that account in the editor. The two setters below work the same way.
    cashFlow_ = std::dynamic_pointer_cast<Balance>(account);
}

void AddTransactionViewController::setAsset(const fnd::ObjectPtr& account) {
    asset_ = std::dynamic_pointer_cast<Balance>(account);
}

void AddTransactionViewController::setLiability(const fnd::ObjectPtr& account) {
    liability_ = std::dynamic_pointer_cast<Balance>(account);
}

void AddTransactionViewController::setTransactionTypePreset(int32_t identifier) {
    // Shares the field with the guide value, so it replaces a guide set earlier, and like one it
    // is applied after the user's pick.
    guideValue_ = TransactionType::openProfileTypeWithIdentifier(identifier);
}

// The title view and the three buttons are made before the grid is embedded, because the closing
// updateNavigationItem places them in the bar.
void AddTransactionViewController::viewDidLoad() {
    BaseScreen::viewDidLoad();
    transactionTypeView_ = ui::create<TypeSelectorTitleView>(fnd::Rect());
    transactionTypeView_->setAccessibilityIdentifier("editor.type");
    auto model =
        TypeSelectorViewModelFactory::createTransactionTypeSelectorViewModelWithViewDelegate(
            transactionTypeView_);
    // The action ends up inside the screen's own title view. A strong reference there could keep
    // the screen alive through itself.
    std::weak_ptr<AddTransactionViewController> weakSelf = self<AddTransactionViewController>();
    model->setPickerAction([weakSelf](TypeSelectorItem item) {
        if (auto screen = weakSelf.lock()) {
            // The chosen row travels as a plain number, so pickValue can tell it from a category
            // picked in the grid.
            screen->pickValue(
                std::make_shared<fnd::Number>(fnd::Value(static_cast<int64_t>(item))));
        }
    });
    transactionTypeView_->setViewModel(model);
    if (auto tint = UIColorOrvane::tintColor()) {
        transactionTypeView_->setTintColor(*tint);
    }
    transactionTypeView_->setEnabled(true);
    transactionTypeView_->sizeToFit();
    transactionTypeView_->setContentView(view());
    auto item = navigationItem();
    item->setTitleView(transactionTypeView_);
    transactionTypeView_->setNavigationItem(item);

    cancelBarButtonItem_ = ui::BarButtonItem::itemWithTitle(addFlowText("CancelButtonTitle"),
                                                            ui::BarButtonItemStyle::Plain);
    cancelBarButtonItem_->setAccessibilityIdentifier("addFlow.cancel");
    cancelBarButtonItem_->setAction(
        connections().guarded([this](ui::BarButtonItem&) { cancelButtonClicked(); }));
    editBarButtonItem_ = ui::BarButtonItem::itemWithTitle(addFlowText("EditButtonTitle"),
                                                          ui::BarButtonItemStyle::Plain);
    editBarButtonItem_->setAccessibilityIdentifier("addFlow.edit");
    editBarButtonItem_->setAction(
        connections().guarded([this](ui::BarButtonItem&) { editButtonClicked(); }));
    doneBarButtonItem_ = ui::BarButtonItem::itemWithTitle(addFlowText("DoneButtonTitle"),
                                                          ui::BarButtonItemStyle::Done);
    doneBarButtonItem_->setAccessibilityIdentifier("addFlow.done");
    doneBarButtonItem_->setAction(
        connections().guarded([this](ui::BarButtonItem&) { doneButtonClicked(); }));
    setPreferredContentSize(fnd::Size(kWidth, kHeight));

    // The scene embeds the grid under the screen's content.
    auto grid = ui::create<CategoryCollectionViewController_v2>();
    // The segue is built and passed on by hand. prepareForSegue has to run before the grid's view
    // is asked for below, so that flow type, delegate and actions are set when that view loads.
    ui::StoryboardSegue embed(kEmbedSegue, self<AddTransactionViewController>(), grid,
                              ui::StoryboardSegue::Kind::Custom);
    prepareForSegue(embed, nullptr);
    addChildViewController(grid);
    grid->view()->setFrame(view()->bounds());
    grid->view()->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                      ui::Autoresizing::FlexibleHeight);
    // Index 0 puts the grid beneath whatever the screen's view already contains.
    view()->insertSubview(grid->view(), 0);
    // Closes the containment that addChildViewController opened, so it comes after the grid's view
    // is in place.
    grid->didMoveToParentViewController(this);
    updateNavigationItem(false);
}

// Serves two segues: the embedding one connects the grid to this screen, the edit one fills the
// editor. Other identifiers, or a destination of an unexpected class, pass through without effect.
void AddTransactionViewController::prepareForSegue(ui::StoryboardSegue& segue,
                                                   const std::shared_ptr<ui::Object>& sender) {
    BaseScreen::prepareForSegue(segue, sender);
    std::weak_ptr<AddTransactionViewController> weakSelf = self<AddTransactionViewController>();
    if (segue.identifier() == kEmbedSegue) {
        auto grid = std::dynamic_pointer_cast<CategoryCollectionViewController_v2>(
            segue.destinationViewController());
        if (!grid) {
            return;
        }
        categoryCollectionViewController_ = grid;
        grid->setFlowType(Categories::kExpense);
        grid->setDelegate(ViewController::delegate());
        grid->setPickerAction([weakSelf](const fnd::ObjectPtr& picked) {
            if (auto screen = weakSelf.lock()) {
                screen->pickValue(picked);
            }
        });
        // Carries the grid's editing state to the screen. The comparison ends the round trip: the
        // grid turns true, the screen follows, and setEditing finds the grid already true and
        // leaves it alone.
        editingValueObserver_ = KeyValueObserver::observeObject(
            grid, "editing", [weakSelf](const KeyValueObserver::Change&) {
                auto screen = weakSelf.lock();
                auto observed = screen ? screen->categoryCollectionViewController() : nullptr;
                if (observed && observed->isEditing() != screen->isEditing()) {
                    screen->setEditing(observed->isEditing(), true);
                }
            });
        changeCategoryModeObserver_ = KeyValueObserver::observeObject(
            grid, "changeCategoryMode", [weakSelf](const KeyValueObserver::Change&) {
                if (auto screen = weakSelf.lock()) {
                    screen->updateNavigationItem(true);
                }
            });
        return;
    }
    if (segue.identifier() != TransactionEditing::kEditSegue) {
        return;
    }
    auto editor =
        std::dynamic_pointer_cast<TransactionViewController_v2>(segue.destinationViewController());
    if (!editor) {
        return;
    }
    editor->setDelegate(delegate_);
    if (auto navigation = navigationController()) {
        const auto& stack = navigation->viewControllers();
        // Looks for the screen directly beneath this one. In a stack of register and entry the
        // match is at index 1 and the register becomes the root. Index 0 is left out because
        // nothing lies under it, so an entry shown first gives the editor no root.
        for (size_t index = 1; index < stack.size(); ++index) {
            if (stack[index].get() == this) {
                editor->setRootViewController(stack[index - 1]);
                break;
            }
        }
    }
    // The view is loaded first, so the values below reach an editor whose viewDidLoad has already
    // run.
    editor->loadViewIfNeeded();
    editor->setOpenByBalance(openByBalance_);
    if (cashFlow_) {
        editor->setSubstituteCashFlow(cashFlow_);
    }
    if (asset_) {
        editor->setSubstituteAsset(asset_);
    }
    if (liability_) {
        editor->setSubstituteLiability(liability_);
    }
    // The guide goes last and wins where both set the same field. With groceries picked and a
    // travel account as guide, the editor gets an expense paid from travel.
    TransactionViewController_v3::applyPreset(*editor, pickedValue_);
    if (guideValue_) {
        TransactionViewController_v3::applyPreset(*editor, guideValue_);
    }
}

void AddTransactionViewController::viewDidAppear(bool animated) {
    BaseScreen::viewDidAppear(animated);
    // Brings the grid into line with an editing state that was set while there was no grid to
    // receive it.
    if (auto grid = categoryCollectionViewController(); grid && grid->isEditing() != isEditing()) {
        grid->setEditing(isEditing(), false);
    }
    // Waits for the appearance because the screen is on its navigation stack by then, which the
    // search for the editor's root relies on.
    if (skipStepSelectCategory_) {
        openEditor();
    }
}

void AddTransactionViewController::openEditor() {
    performSegueWithIdentifier(TransactionEditing::kEditSegue, nullptr);
}

// Takes a category or a selector number; null and objects of other classes are ignored. A category
// or a type beyond expense and income is stored and goes to the picker action if there is one,
// otherwise to the editor.
void AddTransactionViewController::pickValue(const fnd::ObjectPtr& value) {
    if (auto category = std::dynamic_pointer_cast<Categories>(value)) {
        pickedValue_ = category;
        if (pickerAction_) {
            // The local copy keeps the function alive during the call, even if the callee replaces
            // or clears pickerAction_.
            auto action = pickerAction_;
            action(category);
        } else {
            openEditor();
        }
        return;
    }
    auto number = std::dynamic_pointer_cast<fnd::Number>(value);
    // Accepts whole numbers from zero up. A fraction such as 2.5 or a negative number such as -1
    // is dropped before the cast to a selector item.
    if (!number || (!number->value().isInteger() && !number->value().isUnsigned()) ||
        number->value().integerValue() < 0) {
        return;
    }
    auto type = TypeSelectorItemToTransactionTypeConverter::convertWithItemType(
        static_cast<TypeSelectorItem>(number->value().integerValue()));
    if (!type) {
        return;
    }
    const int32_t identifier = type->identifier();
    // Expense and income do not finish the step, since a category is still to be chosen.
    // Identifier 1 turns the grid to income and 0 to expense, and neither is stored as the pick.
    if (identifier == 0 || identifier == 1) {
        if (auto grid = categoryCollectionViewController()) {
            grid->setFlowType(identifier == 1 ? Categories::kIncome : Categories::kExpense);
        }
        auto navigation = navigationController();
        // A subcategory page above this screen would still show the old flow, so it is popped,
        // without animation, to bring the switched grid into view.
        if (navigation && navigation->topViewController().get() != this) {
            navigation->popToViewController(self<AddTransactionViewController>(), false);
        }
        return;
    }
    pickedValue_ = type;
    if (pickerAction_) {
        auto action = pickerAction_;
        action(type);
    } else {
        openEditor();
    }
}

// Sets the bar for one of three states: changing a category, choosing, and editing. The first is
// tested before the others, so it takes precedence even while the grid edits.
void AddTransactionViewController::updateNavigationItem(bool animated) {
    auto item = navigationItem();
    if (!item) {
        return;
    }
    if (changeCategoryMode()) {
        auto cancel = ui::BarButtonItem::itemWithTitle(addFlowText("CancelButtonTitle"),
                                                       ui::BarButtonItemStyle::Plain);
        cancel->setAccessibilityIdentifier("addFlow.cancel");
        cancel->setAction(
            connections().guarded([this](ui::BarButtonItem&) { cancelButtonClicked(); }));
        item->setLeftBarButtonItem(cancel, animated);
        item->setRightBarButtonItem(nullptr, animated);
        // A title view would cover the text title set on the next line.
        item->setTitleView(nullptr);
        setTitle(addFlowText("SelectCategoryTitle"));
        return;
    }
    // Puts the selector back after the category-changing state removed it.
    if (transactionTypeView_ && item->titleView() != transactionTypeView_) {
        item->setTitleView(transactionTypeView_);
    }
    if (!isEditing()) {
        if (item->rightBarButtonItem() != editBarButtonItem_) {
            item->setRightBarButtonItem(editBarButtonItem_, animated);
        }
        item->setLeftBarButtonItem(cancelBarButtonItem_, animated);
        if (transactionTypeView_) {
            transactionTypeView_->setEnabled(true);
        }
        return;
    }
    if (item->rightBarButtonItem() != doneBarButtonItem_) {
        item->setRightBarButtonItem(doneBarButtonItem_, animated);
    }
    // An empty button keeps Cancel out of reach while the grid edits; nothing to tap.
    auto blank = ui::BarButtonItem::itemWithTitle(std::string(), ui::BarButtonItemStyle::Plain);
    blank->setEnabled(false);
    item->setLeftBarButtonItem(blank, animated);
    if (transactionTypeView_) {
        transactionTypeView_->setEnabled(false);
    }
}

// The base class stores the new state before the grid is told. When the grid's change then reaches
// the observer, both sides already agree and no second call follows. The bar comes last because it
// reads isEditing().
void AddTransactionViewController::setEditing(bool editing, bool animated) {
    BaseScreen::setEditing(editing, animated);
    auto grid = categoryCollectionViewController();
    if (grid && grid->isEditing() != editing) {
        grid->setEditing(editing, animated);
    }
    updateNavigationItem(animated);
}

void AddTransactionViewController::cancelButtonClicked() {
    // Cancel has two meanings: while a category is being changed it just leaves that mode, whose
    // observer redraws the bar, and otherwise it closes the screen.
    if (auto grid = categoryCollectionViewController(); grid && grid->changeCategoryMode()) {
        grid->setChangeCategoryMode(false);
        return;
    }
    dismiss();
}

void AddTransactionViewController::editButtonClicked() {
    if (auto grid = categoryCollectionViewController()) {
        // Tells the grid and not the screen; the editing observer brings the screen and its bar
        // along. Done takes the same way back.
        grid->setEditing(true, true);
    }
}

void AddTransactionViewController::doneButtonClicked() {
    if (auto grid = categoryCollectionViewController()) {
        grid->setEditing(false, true);
    }
}

// The mode is kept in the grid alone, so before the grid is embedded this reads as false and the
// setter has no effect.
bool AddTransactionViewController::changeCategoryMode() const {
    auto grid = categoryCollectionViewController();
    return grid && grid->changeCategoryMode();
}

void AddTransactionViewController::setChangeCategoryMode(bool mode) {
    if (auto grid = categoryCollectionViewController()) {
        grid->setChangeCategoryMode(mode);
    }
}

std::shared_ptr<Categories> AddTransactionViewController::notShowObject() const {
    auto grid = categoryCollectionViewController();
    return grid ? grid->notShowObject() : nullptr;
}

void AddTransactionViewController::setNotShowObject(const std::shared_ptr<Categories>& category) {
    if (auto grid = categoryCollectionViewController()) {
        grid->setNotShowObject(category);
    }
}

std::optional<AnimatorProtocol::TransitionData> AddTransactionViewController::transitionData() {
    // The picked tile belongs to the embedded grid, so the grid supplies the data for the
    // transition and this screen just passes it on.
    return embedded_grid::transitionDataOfPicked(categoryCollectionViewController());
}

std::optional<AnimatorProtocol::TransitionData>
AddTransactionViewController::transitionDataForCategory(
    const std::shared_ptr<Categories>& category) {
    return embedded_grid::transitionDataForCategory(categoryCollectionViewController(), category);
}

}  // namespace orv
