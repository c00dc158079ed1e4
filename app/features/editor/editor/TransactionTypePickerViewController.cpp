/*
 * Shows a category grid under a title that selects the transaction type, and sends a choice made
 * in either to pickValue. That method reports the choice through pickerAction_ or, for types 0 and
 * 1, switches the grid's flow. Edit mode is held by both the screen and the grid: an observer
 * carries the grid's changes to the screen and setEditing carries the screen's to the grid, each
 * comparing first so that they don't answer each other endlessly. updateNavigationItem derives the
 * bar from these modes.
 */
#include "app/features/editor/editor/TransactionTypePickerViewController.h"

#include "app/core/foundation/objects/KeyValueObserver.h"
#include "app/core/foundation/objects/OVLoadQueues.h"
#include "app/core/model/Categories.h"
#include "app/core/model/TransactionType.h"
#include "app/features/budget/grid/CategoryCollectionViewController_v2.h"
#include "app/features/editor/editor/EmbeddedCategoryGrid.h"
#include "app/kit/ledger/editing/TransactionTypeSelectorViewModel.h"
#include "app/kit/ledger/editing/TypeSelectorItemToTransactionTypeConverter.h"
#include "app/kit/ledger/editing/TypeSelectorTitleView.h"
#include "app/kit/ledger/editing/TypeSelectorViewModelFactory.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

namespace orv {

namespace {

std::string typePickerText(const std::string& key) {
    return InterfaceLanguage::localizedString(key);
}

}  // namespace

TransactionTypePickerViewController::~TransactionTypePickerViewController() {
    pickedValue_.reset();
    pickerAction_ = nullptr;
}

// Null before initNavigationItem has run, and also when the title view holds a model of another
// type.
std::shared_ptr<TransactionTypeSelectorViewModel>
TransactionTypePickerViewController::titleViewModel() const {
    return titleButton_ ? std::dynamic_pointer_cast<TransactionTypeSelectorViewModel>(
                              titleButton_->viewModel())
                        : nullptr;
}

void TransactionTypePickerViewController::viewDidLoad() {
    BaseScreen::viewDidLoad();
    if (buildsTypePickerOnLoad()) {
        buildTypePicker();
    }
}

void TransactionTypePickerViewController::buildTypePicker() {
    auto grid = ui::create<CategoryCollectionViewController_v2>();
    grid->setFlowType(Categories::kExpense);
    grid->setCategoryForSelect(parentCategory_);
    // The closures below hold the screen weakly, so a pick or an edit change that arrives after it
    // is gone is dropped.
    std::weak_ptr<TransactionTypePickerViewController> weakSelf =
        self<TransactionTypePickerViewController>();
    grid->setPickerAction([weakSelf](const fnd::ObjectPtr& picked) {
        if (auto screen = weakSelf.lock()) {
            screen->pickValue(picked);
        }
    });
    // The member is a weak pointer, so from here on the grid is kept by the controller hierarchy
    // and the accessor has to be checked for null at each use.
    categoryCollectionViewController_ = grid;
    addChildViewController(grid);
    grid->view()->setFrame(view()->bounds());
    grid->view()->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                      ui::Autoresizing::FlexibleHeight);
    view()->addSubview(grid->view());
    grid->didMoveToParentViewController(this);
    grid->view()->layoutIfNeeded();
    editingValueObserver_ = KeyValueObserver::observeObject(
        grid, "editing", [weakSelf](const KeyValueObserver::Change&) {
            auto screen = weakSelf.lock();
            auto observed = screen ? screen->categoryCollectionViewController() : nullptr;
            // Acts on a real difference alone. When the screen started the change, its own flag is
            // already set, the two agree and the round ends here.
            if (observed && observed->isEditing() != screen->isEditing()) {
                screen->setEditing(observed->isEditing(), true);
            }
        });
    // Comes last because the selector takes the grid's view as its content view.
    initNavigationItem();
}

std::shared_ptr<ui::BarButtonItem> TransactionTypePickerViewController::makeCancelButton() {
    auto cancel = ui::BarButtonItem::itemWithTitle(typePickerText("CancelButtonTitle"),
                                                   ui::BarButtonItemStyle::Plain);
    cancel->setAccessibilityIdentifier("addFlow.cancel");
    cancel->setAction(connections().guarded([this](ui::BarButtonItem&) { cancelButtonClicked(); }));
    return cancel;
}

// Replaces the title view and the Edit and Done buttons with new ones on each call, then lets
// updateNavigationItem place them. Since the new Edit button can't already be in the bar, the
// early return there doesn't skip the setup.
void TransactionTypePickerViewController::initNavigationItem(
    const std::shared_ptr<TransactionType>& type) {
    titleButton_ = ui::create<TypeSelectorTitleView>(fnd::Rect());
    titleButton_->setAccessibilityIdentifier("editor.type");
    auto model =
        TypeSelectorViewModelFactory::createTransactionTypeSelectorViewModelWithViewDelegate(
            titleButton_);
    std::weak_ptr<TransactionTypePickerViewController> weakSelf =
        self<TransactionTypePickerViewController>();
    // The chosen row is wrapped as an integer number, so the selector and the grid share one entry
    // point, pickValue.
    model->setPickerAction([weakSelf](TypeSelectorItem item) {
        if (auto screen = weakSelf.lock()) {
            screen->pickValue(
                std::make_shared<fnd::Number>(fnd::Value(static_cast<int64_t>(item))));
        }
    });
    if (type) {
        model->setTransactionType(type);
    }
    titleButton_->setViewModel(model);
    auto grid = categoryCollectionViewController();
    // Falls back to the screen's own view when there is no grid, as when a subclass skips building
    // it on load.
    titleButton_->setContentView(grid ? grid->view() : view());
    titleButton_->sizeToFit();
    auto item = navigationItem();
    item->setTitleView(titleButton_);
    titleButton_->setNavigationItem(item);

    item->setLeftBarButtonItem(makeCancelButton());
    editBarButtonItem_ = ui::BarButtonItem::itemWithTitle(typePickerText("EditButtonTitle"),
                                                          ui::BarButtonItemStyle::Plain);
    editBarButtonItem_->setAccessibilityIdentifier("addFlow.edit");
    editBarButtonItem_->setAction(
        connections().guarded([this](ui::BarButtonItem&) { editButtonClicked(); }));
    doneBarButtonItem_ = ui::BarButtonItem::itemWithTitle(typePickerText("DoneButtonTitle"),
                                                          ui::BarButtonItemStyle::Done);
    doneBarButtonItem_->setAccessibilityIdentifier("addFlow.done");
    doneBarButtonItem_->setAction(
        connections().guarded([this](ui::BarButtonItem&) { doneButtonClicked(); }));
    updateNavigationItem(false);
}

// Accepts a category, a selector row as a number, or a transaction type; anything else, null
// included, is ignored. A category is reported at once, while a row is first converted to its type
// and then treated like a type given directly.
void TransactionTypePickerViewController::pickValue(const fnd::ObjectPtr& value) {
    if (auto category = std::dynamic_pointer_cast<Categories>(value)) {
        if (pickerAction_) {
            pickedValue_ = category;
            // Calls a copy, so the function stays alive even if the receiver replaces
            // pickerAction_ or releases this screen during the call.
            auto action = pickerAction_;
            action(category);
        }
        return;
    }
    std::shared_ptr<TransactionType> type;
    if (auto number = std::dynamic_pointer_cast<fnd::Number>(value)) {
        const auto& raw = number->value();
        // Fractions and other non-integer values can't name a selector row, and negative ones are
        // turned away below before the cast to the enum.
        if (!raw.isInteger() && !raw.isUnsigned()) {
            return;
        }
        const int64_t item = raw.integerValue();
        if (item < 0) {
            return;
        }
        type = TypeSelectorItemToTransactionTypeConverter::convertWithItemType(
            static_cast<TypeSelectorItem>(item));
    } else if ((type = std::dynamic_pointer_cast<TransactionType>(value))) {
        // A type given directly is shown in the selector too. A number is not sent back, since the
        // selector is what produces it here.
        if (auto model = titleViewModel()) {
            model->setTransactionType(type);
        }
    }
    if (!type) {
        return;
    }
    const int32_t identifier = type->identifier();
    // Types 0 and 1 are not picks: 1 shows the income categories and 0 the expense ones, and
    // pickedValue_ and pickerAction_ stay untouched.
    if (identifier == 0 || identifier == 1) {
        if (auto grid = categoryCollectionViewController()) {
            grid->setFlowType(identifier == 1 ? Categories::kIncome : Categories::kExpense);
        }
        auto navigation = navigationController();
        // With another page on top of the stack, its content would belong to the former flow, so
        // the stack returns to this screen without animation.
        if (navigation && navigation->topViewController().get() != this) {
            navigation->popToViewController(self<TransactionTypePickerViewController>(), false);
        }
        return;
    }
    if (pickerAction_) {
        // Set before the action runs, so a receiver that reads pickedValue() or transitionObject()
        // finds the new choice. Without an action nothing is recorded.
        pickedValue_ = type;
        auto action = pickerAction_;
        action(type);
    }
}

// Chooses between three bars: category change first, then browsing, then editing. Change mode wins
// even while editing, and shows Cancel and a plain title without the selector.
void TransactionTypePickerViewController::updateNavigationItem(bool animated) {
    auto item = navigationItem();
    if (!item) {
        return;
    }
    if (changeCategoryMode()) {
        item->setLeftBarButtonItem(makeCancelButton(), animated);
        item->setRightBarButtonItem(nullptr, animated);
        item->setTitleView(nullptr);
        setTitle(typePickerText("SelectCategoryTitle"));
        return;
    }
    if (!isEditing()) {
        if (titleButton_ && item->titleView() != titleButton_) {
            item->setTitleView(titleButton_);
        }
        // Edit on the right means the browsing bar is already in place. Change mode empties that
        // slot, so leaving it passes this check and restores Cancel, Edit and the selector.
        if (item->rightBarButtonItem() == editBarButtonItem_) {
            return;
        }
        item->setRightBarButtonItem(editBarButtonItem_, animated);
        item->setLeftBarButtonItem(makeCancelButton(), animated);
        item->setHidesBackButton(false, animated);
        if (titleButton_) {
            titleButton_->setEnabled(true);
        }
        return;
    }
    if (item->rightBarButtonItem() == doneBarButtonItem_) {
        return;
    }
    item->setRightBarButtonItem(doneBarButtonItem_, animated);
    item->setLeftBarButtonItem(nullptr, animated);
    item->setHidesBackButton(true, animated);
    if (titleButton_) {
        // The type can't be switched while the grid is being edited; the browsing branch enables
        // the selector again.
        titleButton_->setEnabled(false);
    }
}

// The base class goes first so that isEditing() has the new value by the time the grid's observer
// compares it and the bar is chosen from it.
void TransactionTypePickerViewController::setEditing(bool editing, bool animated) {
    BaseScreen::setEditing(editing, animated);
    auto grid = categoryCollectionViewController();
    if (grid && grid->isEditing() != editing) {
        grid->setEditing(editing, animated);
    }
    updateNavigationItem(animated);
}

// Cancel steps back one level at a time: in change mode it ends that mode and stays on the screen,
// otherwise it leaves the screen.
void TransactionTypePickerViewController::cancelButtonClicked() {
    if (auto grid = categoryCollectionViewController(); grid && grid->changeCategoryMode()) {
        grid->setChangeCategoryMode(false);
        updateNavigationItem(true);
        return;
    }
    if (auto navigation = navigationController()) {
        navigation->popViewControllerAnimated(true);
    }
}

void TransactionTypePickerViewController::editButtonClicked() {
    if (auto grid = categoryCollectionViewController()) {
        // The grid's change may already bring the screen along through the observer. The call
        // below is then harmless, as the grid agrees and is not set again.
        grid->setEditing(true, true);
    }
    setEditing(true, true);
    auto item = navigationItem();
    // Repeats the editing bar's state because updateNavigationItem returns early once Done is in
    // place.
    item->setLeftBarButtonItem(nullptr, true);
    item->setHidesBackButton(true, true);
    if (titleButton_) {
        titleButton_->setEnabled(false);
    }
}

void TransactionTypePickerViewController::doneButtonClicked() {
    if (auto grid = categoryCollectionViewController()) {
        grid->setEditing(false, true);
    }
    setEditing(false, true);
    auto item = navigationItem();
    item->setLeftBarButtonItem(makeCancelButton(), true);
    item->setHidesBackButton(false, true);
    if (titleButton_) {
        titleButton_->setEnabled(true);
    }
}

void TransactionTypePickerViewController::stopLoading() {
    embedded_grid::stopLoading(categoryCollectionViewController(), navigationController());
}

// The mode is stored in the grid alone, so without a grid the answer is false.
bool TransactionTypePickerViewController::changeCategoryMode() const {
    auto grid = categoryCollectionViewController();
    return grid && grid->changeCategoryMode();
}

void TransactionTypePickerViewController::setChangeCategoryMode(bool mode) {
    if (auto grid = categoryCollectionViewController()) {
        grid->setChangeCategoryMode(mode);
    }
    // Setting the grid's mode here does not touch the bar, so it is rebuilt from the new mode,
    // without animation.
    updateNavigationItem(false);
}

std::shared_ptr<Categories> TransactionTypePickerViewController::notShowObject() const {
    auto grid = categoryCollectionViewController();
    return grid ? grid->notShowObject() : nullptr;
}

void TransactionTypePickerViewController::setNotShowObject(
    const std::shared_ptr<Categories>& category) {
    // With no grid the value is dropped, not kept for later, so it has to be set after the grid is
    // built.
    if (auto grid = categoryCollectionViewController()) {
        grid->setNotShowObject(category);
    }
}

std::optional<AnimatorProtocol::TransitionData>
TransactionTypePickerViewController::transitionData() {
    return embedded_grid::transitionDataOfPicked(categoryCollectionViewController());
}

std::optional<AnimatorProtocol::TransitionData>
TransactionTypePickerViewController::transitionDataForCategory(
    const std::shared_ptr<Categories>& category) {
    return embedded_grid::transitionDataForCategory(categoryCollectionViewController(), category);
}

void TransactionTypePickerViewController::viewWillAppear(bool animated) {
    BaseScreen::viewWillAppear(animated);
    // Themes again on each appearance, so a theme changed while the screen was covered is picked
    // up.
    applyTheme();
}

void TransactionTypePickerViewController::applyTheme() {
    BaseScreen::applyTheme();
    if (titleButton_) {
        titleButton_->applyTheme();
    }
}

}  // namespace orv
