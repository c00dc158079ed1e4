/*
 * Hosts a category grid as a child screen and keeps the navigation bar, the edit state and the
 * flow in step with it. A tap in the grid reaches pickValue, passes through selectedCategory and,
 * once that lets it through, is stored and handed to the picker action. The picker and the grid
 * each have an edit state; the observer and setEditing copy it across only when the two differ,
 * which ends the loop. The grid is made in viewDidLoad and held weakly, so code that uses it must
 * cope with its absence. While a parent category is set, updateNavigationItem leaves the bar
 * alone.
 */
#include "app/features/editor/editor/CategoryPickerViewController.h"

#include "app/core/foundation/objects/KeyValueObserver.h"
#include "app/core/foundation/objects/OVLoadQueues.h"
#include "app/core/model/Categories.h"
#include "app/features/budget/grid/CategoryCollectionViewController_v2.h"
#include "app/features/editor/editor/EmbeddedCategoryGrid.h"
#include "app/features/budget/grid/CategoryGridHooks.h"
#include "app/features/editor/editor/EditorHooks.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Environment.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

namespace orv {

namespace {

std::string pickerText(const std::string& key) {
    return InterfaceLanguage::localizedString(key);
}

// Flow 1 has its own title; any other value, the initial 2 included, gets the second one.
std::string flowTitle(int64_t flowType) {
    return pickerText(flowType == 1 ? "TransactionType_1" : "TransactionType_0");
}

}  // namespace

CategoryPickerViewController::CategoryPickerViewController() = default;

CategoryPickerViewController::~CategoryPickerViewController() = default;

void CategoryPickerViewController::setFlowType(int64_t flowType) {
    const int64_t old = flowType_;
    // Observers hear of a real change only, once before and once after the field is written.
    // Setting the same flow again still refreshes the title and the grid.
    if (old != flowType && isObserved()) {
        willChangeValueForKey("flowType", fnd::PropertyValue(fnd::Value(old)));
    }
    flowType_ = flowType;
    if (old != flowType && isObserved()) {
        didChangeValueForKey("flowType", fnd::PropertyValue(fnd::Value(old)),
                             fnd::PropertyValue(fnd::Value(flowType)));
    }
    // A picker that starts on a parent keeps the title given by setParentCategory until the
    // delayed step in viewDidLoad puts the flow title in its place.
    if (!parentCategory_) {
        setTitle(flowTitle(flowType));
    }
    if (auto grid = categoryCollectionViewController()) {
        grid->setFlowType(flowType);
    }
}

fnd::PropertyValue CategoryPickerViewController::valueForKeyForObservation(
    const std::string& key) const {
    // These are the two keys this class announces changes for; any other key gives an empty value.
    if (key == "flowType") {
        return fnd::PropertyValue(fnd::Value(flowType_));
    }
    if (key == "editing") {
        return fnd::PropertyValue(fnd::Value(isEditing()));
    }
    return fnd::PropertyValue();
}

// Each call makes a new button, so a Cancel button cannot be recognised by comparing pointers the
// way updateNavigationItem does with the stored Edit button.
std::shared_ptr<ui::BarButtonItem> CategoryPickerViewController::makeCancelButton(
    std::function<void()> action) {
    auto cancel = ui::BarButtonItem::itemWithTitle(pickerText("CancelButtonTitle"),
                                                   ui::BarButtonItemStyle::Plain);
    cancel->setAccessibilityIdentifier("picker.cancel");
    cancel->setAction(connections().guarded([action](ui::BarButtonItem&) { action(); }));
    return cancel;
}

void CategoryPickerViewController::setParentCategory(std::shared_ptr<Categories> parent) {
    parentCategory_ = std::move(parent);
    // Clearing the parent leaves the buttons and titles of the start state in place; the caller
    // has to replace them, as the delayed step in viewDidLoad does.
    if (!parentCategory_) {
        return;
    }
    auto item = navigationItem();
    item->setLeftBarButtonItem(makeCancelButton([this] { backButtonClick(); }));
    // This button is not editBarButtonItem_, which does not exist before viewDidLoad. Once the
    // parent is gone, updateNavigationItem sees a different item on the right and puts the stored
    // button there.
    auto edit = ui::BarButtonItem::itemWithTitle(pickerText("EditButtonTitle"),
                                                 ui::BarButtonItemStyle::Plain);
    edit->setAccessibilityIdentifier("picker.edit");
    edit->setAction(connections().guarded([this](ui::BarButtonItem&) { editButtonClicked(); }));
    item->setRightBarButtonItem(edit);
    item->setTitleView(nullptr);
    setTitle(pickerText("CategoryTypeName"));
    item->setTitle(pickerText("CategoryTypeName"));
}

bool CategoryPickerViewController::changeCategoryMode() const {
    // The mode lives in the grid alone and reads as false while there is no grid.
    auto grid = categoryCollectionViewController();
    return grid && grid->changeCategoryMode();
}

void CategoryPickerViewController::setChangeCategoryMode(bool mode) {
    // Without a grid the mode is not kept for later, so set it after the view has loaded.
    if (auto grid = categoryCollectionViewController()) {
        grid->setChangeCategoryMode(mode);
    }
    updateNavigationItem(false);
}

std::shared_ptr<Categories> CategoryPickerViewController::notShowObject() const {
    auto grid = categoryCollectionViewController();
    return grid ? grid->notShowObject() : nullptr;
}

void CategoryPickerViewController::setNotShowObject(const std::shared_ptr<Categories>& category) {
    // The category is passed on and not stored here, so this too needs a loaded view to have an
    // effect.
    if (auto grid = categoryCollectionViewController()) {
        grid->setNotShowObject(category);
    }
}

std::optional<AnimatorProtocol::TransitionData> CategoryPickerViewController::transitionData() {
    return embedded_grid::transitionDataOfPicked(categoryCollectionViewController());
}

std::optional<AnimatorProtocol::TransitionData>
CategoryPickerViewController::transitionDataForCategory(
    const std::shared_ptr<Categories>& category) {
    return embedded_grid::transitionDataForCategory(categoryCollectionViewController(), category);
}

void CategoryPickerViewController::viewDidLoad() {
    BaseScreen::viewDidLoad();
    if (ui::Environment::current().isPad()) {
        setPreferredContentSize(fnd::Size(kPadWidth, kPadHeight));
    }
    setNeedApplyTitleTextAttributesTheme(true);

    auto grid = ui::create<CategoryCollectionViewController_v2>();
    // The grid starts with the flow set before loading; later changes reach it through
    // setFlowType.
    grid->setFlowType(flowType_);
    grid->setDelegate(delegate());
    grid->setRootViewController(rootViewController());
    std::weak_ptr<CategoryPickerViewController> weakSelf = self<CategoryPickerViewController>();
    // The picker owns the grid as its child, so a strong capture here would make a ring that keeps
    // both alive.
    grid->setPickerAction([weakSelf](const fnd::ObjectPtr& picked) {
        if (auto picker = weakSelf.lock()) {
            picker->pickValue(picked);
        }
    });
    // The field is weak: until addChildViewController below, only the local variable keeps the
    // grid alive.
    categoryCollectionViewController_ = grid;

    if (parentCategory_) {
        auto navigation = navigationController();
        // Both a navigation controller and a registered page are needed. Without them the picker
        // shows its own grid, still with the bar of the parent start until the delay ends.
        if (navigation && ControllerRegistry::contains(kSubCategoryPageIdentifier)) {
            auto page = ControllerRegistry::instantiate(kSubCategoryPageIdentifier);
            if (auto configuring = dynamic_cast<SubCategoryPageConfiguring*>(page.get())) {
                // The title view has to be read before the push, because afterwards the page
                // itself is the top controller.
                auto top = navigation->topViewController();
                auto titleView = top ? top->navigationItem()->titleView() : nullptr;
                // The page receives the grid's action, so its picks go through pickValue just like
                // a tap on a tile.
                configuring->setPickerAction(grid->pickerAction());
                configuring->setItem(parentCategory_);
                configuring->setShowTransactionTypePicker(titleView != nullptr);
                if (auto typed = std::dynamic_pointer_cast<TransactionTypeTitleView>(titleView)) {
                    configuring->setTransactionType(typed->titleTransactionType());
                }
            }
            // This cast is independent of the one above: a page may accept either set of
            // properties, both or neither, and is pushed in each case.
            if (auto kitPage = std::dynamic_pointer_cast<ViewController>(page)) {
                kitPage->setDelegate(delegate());
                kitPage->setRootViewController(rootViewController());
            }
            if (page) {
                navigation->pushViewController(page, false);
            }
        }
    }

    addChildViewController(grid);
    grid->view()->setFrame(view()->bounds());
    grid->view()->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                      ui::Autoresizing::FlexibleHeight);
    view()->addSubview(grid->view());
    grid->didMoveToParentViewController(this);
    // Follows edit changes that start in the grid. When the change starts in the picker,
    // setEditing has already updated the picker before it reaches the grid, so the comparison
    // finds both equal and nothing echoes back.
    editingValueObserver_ = KeyValueObserver::observeObject(
        grid, "editing", [weakSelf](const KeyValueObserver::Change&) {
            auto picker = weakSelf.lock();
            auto observed = picker ? picker->categoryCollectionViewController() : nullptr;
            if (observed && observed->isEditing() != picker->isEditing()) {
                picker->setEditing(observed->isEditing(), true);
            }
        });

    // The three buttons are made once and kept, since updateNavigationItem tells the ordinary
    // state of the bar by the identity of the Edit button.
    editBarButtonItem_ = ui::BarButtonItem::itemWithTitle(pickerText("EditButtonTitle"),
                                                          ui::BarButtonItemStyle::Plain);
    editBarButtonItem_->setAccessibilityIdentifier("picker.edit");
    editBarButtonItem_->setAction(
        connections().guarded([this](ui::BarButtonItem&) { editButtonClicked(); }));
    doneBarButtonItem_ = ui::BarButtonItem::itemWithTitle(pickerText("DoneButtonTitle"),
                                                          ui::BarButtonItemStyle::Done);
    doneBarButtonItem_->setAccessibilityIdentifier("picker.done");
    doneBarButtonItem_->setAction(
        connections().guarded([this](ui::BarButtonItem&) { doneButtonClicked(); }));
    backBarButtonItem_ = UIViewControllerOrvane::customBackNavigationItem(
        *this, connections().guarded([this] { closeButtonClicked(); }));
    backBarButtonItem_->setAccessibilityIdentifier("picker.back");

    if (parentCategory_) {
        // The page stays the start for a moment; the delayed block must not keep the picker.
        fnd::DispatchQueue::main().asyncAfter(kParentCategoryDelay, [weakSelf] {
            auto picker = weakSelf.lock();
            if (!picker) {
                return;
            }
            // The parent must be cleared before updateNavigationItem runs, because that method
            // returns at once while one is set.
            picker->parentCategory_.reset();
            picker->setParentCategory(nullptr);
            picker->setTitle(flowTitle(picker->flowType_));
            picker->updateNavigationItem(false);
            picker->showBackArrowWhenPushed();
        });
        return;
    }
    // The bar is worked out on a later turn of the main queue, from the mode, flow and stack as
    // they are then. The back arrow does not wait for it.
    fnd::DispatchQueue::main().async([weakSelf] {
        if (auto picker = weakSelf.lock()) {
            picker->updateNavigationItem(false);
        }
    });
    showBackArrowWhenPushed();
}

void CategoryPickerViewController::viewWillAppear(bool animated) {
    BaseScreen::viewWillAppear(animated);
    if (auto navigation = navigationController()) {
        // All the buttons this class makes sit in the navigation bar, so it must be visible even
        // if the previous screen hid it.
        navigation->setNavigationBarHidden(false, false);
    }
}

bool CategoryPickerViewController::isFirstInStack() const {
    auto navigation = navigationController();
    // A picker with no navigation controller, or with an empty stack, counts as first and so gets
    // no back arrow.
    return !navigation || navigation->viewControllers().empty() ||
           navigation->viewControllers().front().get() == this;
}

void CategoryPickerViewController::showBackArrowWhenPushed() {
    if (!isFirstInStack() && backBarButtonItem_) {
        navigationItem()->setLeftBarButtonItem(backBarButtonItem_);
    }
}

void CategoryPickerViewController::updateNavigationItem(bool animated) {
    if (parentCategory_) {
        return;
    }
    auto item = navigationItem();
    // Changing a category takes precedence over editing: Cancel stands alone on the left, and
    // neither Edit nor Done is offered.
    if (changeCategoryMode()) {
        item->setLeftBarButtonItem(makeCancelButton([this] { cancelButtonClicked(); }), animated);
        item->setRightBarButtonItem(nullptr, animated);
        item->setTitleView(nullptr);
        setTitle(pickerText("SelectCategoryTitle"));
        return;
    }
    setTitle(flowTitle(flowType_));
    if (isEditing()) {
        item->setRightBarButtonItem(doneBarButtonItem_, animated);
        item->setLeftBarButtonItem(nullptr, animated);
        item->setHidesBackButton(true, animated);
        return;
    }
    // With the stored Edit button in place the bar is already in its ordinary state. After editing
    // or category change mode the right item is another one or none, and the bar is rebuilt.
    if (item->rightBarButtonItem() == editBarButtonItem_) {
        return;
    }
    item->setRightBarButtonItem(editBarButtonItem_, animated);
    if (!isFirstInStack()) {
        item->setLeftBarButtonItem(backBarButtonItem_, animated);
    }
    item->setHidesBackButton(false, animated);
}

void CategoryPickerViewController::setEditing(bool editing, bool animated) {
    const bool old = isEditing();
    if (old != editing && isObserved()) {
        willChangeValueForKey("editing", fnd::PropertyValue(fnd::Value(old)));
    }
    // The base class stores the new state between the two notifications. The grid follows, and the
    // bar comes last because updateNavigationItem reads isEditing().
    BaseScreen::setEditing(editing, animated);
    if (old != editing && isObserved()) {
        didChangeValueForKey("editing", fnd::PropertyValue(fnd::Value(old)),
                             fnd::PropertyValue(fnd::Value(editing)));
    }
    auto grid = categoryCollectionViewController();
    if (grid && grid->isEditing() != editing) {
        grid->setEditing(editing, animated);
    }
    updateNavigationItem(animated);
}

void CategoryPickerViewController::editButtonClicked() {
    if (auto grid = categoryCollectionViewController()) {
        // The grid's change may already have switched the picker through the observer. The
        // setEditing call below then changes no state but still refreshes the bar.
        grid->setEditing(true, true);
    }
    setEditing(true, true);
    // updateNavigationItem does nothing while a parent is set, so the left item and the back
    // button are also taken away here.
    navigationItem()->setLeftBarButtonItem(nullptr, true);
    navigationItem()->setHidesBackButton(true, true);
}

void CategoryPickerViewController::doneButtonClicked() {
    if (auto grid = categoryCollectionViewController()) {
        grid->setEditing(false, true);
    }
    setEditing(false, true);
    // Entering edit mode cleared the left item, so the arrow has to be put back.
    showBackArrowWhenPushed();
    navigationItem()->setHidesBackButton(false, true);
}

void CategoryPickerViewController::cancelButtonClicked() {
    // Cancel ends the category change mode and leaves the picker open; the bar is then rebuilt for
    // the ordinary state.
    if (auto grid = categoryCollectionViewController(); grid && grid->changeCategoryMode()) {
        grid->setChangeCategoryMode(false);
    }
    updateNavigationItem(true);
}

void CategoryPickerViewController::backButtonClick() {
    if (auto navigation = navigationController()) {
        navigation->popViewControllerAnimated(true);
    }
}

void CategoryPickerViewController::closeButtonClicked() {
    // Loads are stopped while the picker is still in the stack, since stopLoading works from its
    // navigation controller.
    stopLoading();
    auto navigation = navigationController();
    if (!navigation) {
        dismissAnimated(true);
        return;
    }
    // The root of a stack cannot be popped, so on iPad a picker that is alone in its stack closes
    // the whole stack instead.
    if (ui::Environment::current().isPad() && navigation->viewControllers().size() == 1) {
        navigation->dismissViewControllerAnimated(true, nullptr);
        return;
    }
    navigation->popViewControllerAnimated(true);
}

void CategoryPickerViewController::stopLoading() {
    embedded_grid::stopLoading(categoryCollectionViewController(), navigationController());
}

void CategoryPickerViewController::pickValue(const fnd::ObjectPtr& value) {
    // A null value or an object of another type is ignored, and the previous pick stays.
    auto category = std::dynamic_pointer_cast<Categories>(value);
    if (!category) {
        return;
    }
    std::weak_ptr<CategoryPickerViewController> weakSelf = self<CategoryPickerViewController>();
    // The answer may come long after the tap, so the category is held strongly and the picker
    // weakly; if the picker is gone, the pick is dropped.
    selectedCategory([weakSelf, category] {
        auto picker = weakSelf.lock();
        if (!picker || !picker->pickerAction_) {
            return;
        }
        // The value is stored before the action runs, so a callback that reads pickedValue or
        // starts a transition already sees the new category.
        picker->pickedValue_ = category;
        // The call goes through a copy, so the action may replace pickerAction_ without destroying
        // the function that is running.
        auto action = picker->pickerAction_;
        action(category);
    });
}

void CategoryPickerViewController::selectedCategory(std::function<void()> completion) {
    // When no question is needed, the completion runs before this method returns.
    if (!needShowOnlineCategorizationAlert_) {
        categorizationAction_ = 0;
        completion();
        return;
    }
    std::weak_ptr<CategoryPickerViewController> weakSelf = self<CategoryPickerViewController>();
    // The result says whether a question was put up. If so, the answer callback runs the
    // completion; the empty cancel callback leaves the pick and the last answer as they were.
    const bool asked = EditorHooks::shared()->showCategorizationAlert(
        *this,
        [weakSelf, completion](int64_t action) {
            auto picker = weakSelf.lock();
            if (!picker) {
                return;
            }
            // The answer is stored first because the picker action, reached through the
            // completion, may read it: answer 2 must already be in categorizationAction by then.
            picker->categorizationAction_ = action;
            completion();
        },
        [] {});
    if (!asked) {
        // No question to ask: the pick applies to this transaction alone.
        categorizationAction_ = 0;
        // Nobody will call the answer callback in this case, so the pick is finished here.
        completion();
    }
}

}  // namespace orv
