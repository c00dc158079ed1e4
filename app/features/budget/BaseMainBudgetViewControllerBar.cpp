// The budget screen's chrome: bar buttons and the edit switch, the show type, split screen,
// texts, theme, tab images and the popover anchor.
#include <exception>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/model/BudgetInfo.h"
#include "app/core/model/Categories.h"
#include "app/kit/charts/HistogramView.h"
#include "app/features/budget/BaseMainBudgetViewController.h"
#include "app/features/budget/BudgetCategoryContainer.h"
#include "app/features/budget/period/BudgetSettingsFilterPeriodNavigationItemTitleView.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/kit/uikit/controllers/UIViewActivity.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "app/kit/uikit/views/UIKitEnvironment.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

namespace orv {

namespace {

// editButton() recognises the button by this identifier, so a button made elsewhere without it is
// not taken for the edit switch, even in the same slot.
constexpr const char* kEditButtonIdentifier = "budget.edit";
constexpr const char* kInfoButtonIdentifier = "budget.info";

// A missing environment counts as no split screen, so a tablet then gets the full layout.
bool budgetBarSplitScreen() {
    auto environment = UIKitEnvironment::shared();
    return environment && environment->showOnSplitScreen();
}

// A tablet using the whole screen puts the edit button on the left. (Systems before 9.0, which
// always did, are not supported.)
bool budgetBarFullPad() {
    return ui::Environment::current().isPad() && !budgetBarSplitScreen();
}

}  // namespace

// MARK: - bar buttons

std::shared_ptr<ui::BarButtonItem> BaseMainBudgetViewController::editButton() const {
    // The const_cast is needed because navigationItem() is not const; nothing is changed through
    // it. The slot searched has to match the one configureBarButtonItem() fills: left on a
    // full-screen tablet, right otherwise. An empty slot, another item type or a different
    // identifier gives nullptr.
    auto item = const_cast<BaseMainBudgetViewController*>(this)->navigationItem();
    auto button = std::dynamic_pointer_cast<ui::BarButtonItem>(
        budgetBarFullPad() ? item->leftBarButtonItem() : item->rightBarButtonItem());
    return button && button->accessibilityIdentifier() == kEditButtonIdentifier ? button : nullptr;
}

// Title and style come from the main grid's editingMode, so a caller that switches the mode has to
// set that flag before calling this. A phone or split tablet gets one button on the right; a
// full-screen tablet gets the edit button on the left, plus an info button on the right while
// editing.
void BaseMainBudgetViewController::configureBarButtonItem() {
    auto grid = collectionView();
    const bool editing = grid && grid->editingMode;
    const std::string title = localizedText(editing ? "DoneButtonTitle" : "EditButtonTitle");
    const auto style = editing ? ui::BarButtonItemStyle::Done : ui::BarButtonItemStyle::Plain;
    auto item = navigationItem();
    // The lambda captures the locals by reference and is used only during this call. The tap
    // handler outlives the call and holds a raw this, so it goes through connections_.guarded.
    const auto makeEdit = [&] {
        auto button = ui::BarButtonItem::itemWithTitle(title, ui::BarButtonItemStyle::Plain);
        button->setStyle(style);
        button->setAccessibilityIdentifier(kEditButtonIdentifier);
        button->setAction(connections_.guarded([this](ui::BarButtonItem&) { editButtonTap(); }));
        return button;
    };
    // A tablet can change between full and split screen while this controller lives, and the edit
    // button changes sides with it. Emptying both slots first keeps a button of the previous
    // layout from staying on the other side.
    if (ui::Environment::current().isPad()) {
        item->setLeftBarButtonItem(nullptr);
        item->setRightBarButtonItem(nullptr);
    }
    if (budgetBarFullPad()) {
        if (auto left = std::dynamic_pointer_cast<ui::BarButtonItem>(item->leftBarButtonItem())) {
            left->setTitle(title);
            left->setStyle(style);
        } else {
            item->setLeftBarButtonItem(makeEdit());
        }
        // The info button exists only while editing. infoButtonClick() anchors its popover to the
        // right slot, so the button has to be placed there.
        if (editing) {
            auto info = ui::BarButtonItem::itemWithImage(cg::Image::imageNamed("ofxHelp"),
                                                         ui::BarButtonItemStyle::Plain);
            info->setAccessibilityIdentifier(kInfoButtonIdentifier);
            info->setAction(
                connections_.guarded([this](ui::BarButtonItem&) { infoButtonClick(); }));
            item->setRightBarButtonItem(info);
        } else {
            item->setRightBarButtonItem(nullptr);
        }
        return;
    }
    // On a phone an item already on the right is kept and only retitled, so its action and
    // identifier survive repeated calls.
    if (auto right = std::dynamic_pointer_cast<ui::BarButtonItem>(item->rightBarButtonItem())) {
        right->setTitle(title);
        right->setStyle(style);
        return;
    }
    // While the title button is open no new edit button is added. An item that was already there
    // has been retitled above, so this stops only the creation of one.
    if (titleButton_ && titleButton_->isOpened()) {
        return;
    }
    item->setRightBarButtonItem(makeEdit());
}

// The button has two jobs. Outside category content it flips the grid's edit mode, and a missing
// grid counts as not editing, so the request is then to start. In category content it opens the
// budget editor for the category in the container.
void BaseMainBudgetViewController::editButtonTap() {
    if (budgetContentType_ != kContentCategory) {
        auto grid = collectionView();
        setEditMode(!(grid && grid->editingMode), true);
        return;
    }
    // The anchor is moved before the editor opens, so that its frame fits the current layout. A
    // deleted category stops here with no editor, while a missing container or record does not
    // stop it.
    updateAnchorPopoverView();
    auto container = categoryContainer();
    auto record = container ? container->budgetInfo() : nullptr;
    auto category = record ? record->category() : nullptr;
    if (category && category->isDeleted()) {
        return;
    }
    openBudgetEditController();
}

// Editing forces show type 0, and leaving it reads the saved type back. With 2 saved, for example,
// the type goes to 0 on entering and to 2 on leaving; without settings it stays at 0.
void BaseMainBudgetViewController::setEditMode(bool editing, bool animated) {
    if (editing) {
        setBudgetShowType(0);
    } else {
        auto settings = openProfileSettings();
        setBudgetShowType(settings ? settings->budgetShowType() : 0);
    }
    auto grid = collectionView();
    if (grid) {
        // The flag is set before changeForSetMode() and before configureBarButtonItem(), which
        // reads it to choose between the Done and Edit titles.
        grid->editingMode = editing;
        grid->changeForSetMode(animated);
    }
    configureBarButtonItem();
    // The parent grid follows the mode only while the main grid holds an open parent or header
    // record; otherwise its flag stays as it was.
    if (grid && (grid->parentContainerBudget || grid->headerBudget)) {
        if (auto parent = parentCategoryCollectionView()) {
            parent->editingMode = editing;
            parent->changeForSetMode(animated);
        }
    }
}

void BaseMainBudgetViewController::periodTap() {
    try {
        performSegueWithIdentifier(kPeriodSegue, self<ui::Object>());
    } catch (const std::exception&) {
        // Nothing opens.
    }
}

// The sender is compared by address with the current segment control of each grid. A null sender,
// or a control that has since been replaced, matches neither, so the type stays the same and
// nothing is saved.
void BaseMainBudgetViewController::changeBudgetShowType(const ui::SegmentedControl* sender) {
    int64_t candidate = budgetShowType_;
    auto grid = collectionView();
    auto parent = parentCategoryCollectionView();
    if (sender && grid && sender == grid->budgetShowTypeSegmentControl().get()) {
        candidate = sender->selectedSegmentIndex();
    } else if (sender && parent && sender == parent->budgetShowTypeSegmentControl().get()) {
        candidate = sender->selectedSegmentIndex();
    }
    // Both grids share one show type. If it is 0 and index 2 is picked in the parent grid, 2 is
    // set, saved to the profile and shown by both. The new type is set before the reloads, and
    // choosing the current type again skips the reloads.
    if (candidate != budgetShowType_) {
        setBudgetShowType(candidate);
        if (auto settings = openProfileSettings()) {
            settings->setBudgetShowType(candidate);
        }
        for (const auto& shown : {grid, parent}) {
            if (shown) {
                shown->reloadData();
            }
        }
    }
    // This runs even when the type did not change, so picking the selected segment again still
    // hides the header control.
    for (const auto& shown : {grid, parent}) {
        if (shown) {
            shown->hideHeaderSegmentControll();
        }
    }
}

// Before a period is set there is nothing to lay out, and the call does nothing. Afterwards the
// grids, containers and histogram adapt first, then the constraints, and the anchor comes last
// because its frame is computed from theirs.
void BaseMainBudgetViewController::configureForSplitScreen() {
    if (!period_) {
        return;
    }
    configureBarButtonItem();
    const bool split = budgetBarSplitScreen();
    for (const auto& grid : {collectionView(), parentCategoryCollectionView()}) {
        if (grid) {
            grid->configureForSplitScreen();
        }
    }
    for (const auto& container :
         {categoryContainer(), headerCategoryContainer(), parentCategoryContainer()}) {
        if (container) {
            container->configureForSplitScreen();
        }
    }
    // Split screen uses chart mode 1 and the full screen 0. The mode is compared only after
    // configureForSplitScreen(), so a change made by either call is noticed, and the visible items
    // are refreshed only when it differs from before.
    if (auto histogram = histogramView()) {
        const int64_t before = histogram->chartMode();
        histogram->setChartMode(split ? 1 : 0);
        histogram->configureForSplitScreen();
        if (histogram->chartMode() != before) {
            updateVisibleHistogramItems();
        }
    }
    setConstraints();
    updateAnchorPopoverView();
    if (view()) {
        view()->setNeedsUpdateConstraints();
        view()->setNeedsLayout();
    }
}

// MARK: - texts, theme, tab images

void BaseMainBudgetViewController::localize() {
    budgetTabBarItem()->setTitle(localizedText("InOutcomePageTitle"));
    if (titleButton_ && period_) {
        titleButton_->setPeriod(*period_);
    }
    if (budgetBarFullPad()) {
        navigationItem()->setTitle(budgetTabBarItem()->title());
    }
    auto grid = collectionView();
    auto parent = parentCategoryCollectionView();
    auto parentHolder = parentCategoryCollectionViewPlaceholder();
    // The parent placeholder copies the text of the main one rather than looking it up, so the two
    // show the same words. The main label must therefore hold its final text before this runs.
    if (parentHolder && collectionViewPlaceholder_) {
        UIViewActivity::emptyLabel(*parentHolder)
            ->setText(UIViewActivity::emptyLabel(*collectionViewPlaceholder_)->text());
    }
    configureBarButtonItem();
    for (const auto& shown : {grid, parent}) {
        if (!shown) {
            continue;
        }
        // The old header bar is taken out before a new one is made; otherwise the two would lie on
        // top of each other.
        if (auto bar = shown->headerCollectionView()) {
            bar->removeFromSuperview();
        }
        shown->createHeaderSegmentControllView();
        if (auto control = shown->budgetShowTypeSegmentControl()) {
            // The rebuilt control needs its own subscription. The raw pointer serves as an
            // identity: changeBudgetShowType() reads through it only after finding it equal to a
            // grid's current control.
            const ui::SegmentedControl* sender = control.get();
            connections_.onAction(*control, ui::ControlEvent::ValueChanged,
                                  [this, sender] { changeBudgetShowType(sender); });
        }
    }
    if (auto table = categoryTableView()) {
        table->reloadData();
    }
    for (const auto& container : {categoryContainer(), parentCategoryContainer()}) {
        if (container) {
            container->updateUI();
        }
    }
}

void BaseMainBudgetViewController::applyTheme() {
    ViewController::applyTheme();
    updateTabbarImages();
    for (const auto& grid : {collectionView(), parentCategoryCollectionView()}) {
        if (grid) {
            grid->applyTheme();
        }
    }
    for (const auto& container :
         {parentCategoryContainer(), categoryContainer(), headerCategoryContainer()}) {
        if (container) {
            container->applyTheme();
        }
    }
    if (titleButton_) {
        titleButton_->applyTheme();
    }
    if (auto histogram = histogramView()) {
        histogram->applyTheme();
    }
    const auto tint = UIColorOrvane::tintColor();
    if (addBarButton_) {
        addBarButton_->setTintColor(tint);
    }
    // The activity indicator belongs to the view, so it can be tinted only once there is a view.
    if (view()) {
        UIViewActivity::activityIndicator(*view())->setColor(tint);
    }
}

// A tab bar shows the item of the controller that is its direct child, which is the navigation
// controller when this screen sits in one. That item is preferred, then that of a parent that is
// itself a navigation controller, and this controller's own item is the last resort.
std::shared_ptr<ui::TabBarItem> BaseMainBudgetViewController::budgetTabBarItem() {
    if (auto navigation = navigationController()) {
        return navigation->tabBarItem();
    }
    if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(parentViewController())) {
        return navigation->tabBarItem();
    }
    return tabBarItem();
}

void BaseMainBudgetViewController::updateTabbarImages() {
    auto item = budgetTabBarItem();
    // A tab bar normally draws its images as tinted templates; AlwaysOriginal keeps their own
    // colours. A missing image is passed on as nullptr.
    const auto original = [](const cg::ImagePtr& image) -> cg::ImagePtr {
        return image ? image->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysOriginal)
                     : nullptr;
    };
    item->setImage(original(UIImageOrvane::tabBarBudgetImage()));
    item->setSelectedImage(original(UIImageOrvane::tabBarBudgetActiveImage()));
}

// MARK: - popover anchor

void BaseMainBudgetViewController::updateAnchorPopoverView() {
    // The frame is worked out in stages, and a later one overrides an earlier one: first the
    // visible container, then the right-to-left cell, then the transactions row if its controller
    // is open. A stage that lacks its views leaves the frame as it was.
    auto anchor = anchorPopoverView_;
    auto root = view();
    if (!anchor || !root) {
        return;
    }
    auto holder = anchor->superview();
    auto target = holder ? holder : root;
    const bool rightToLeft = ui::Environment::current().isRightToLeft();
    auto category = categoryContainer();
    auto parent = parentCategoryContainer();
    auto cell = showPopoverCell();
    // A frame is relative to its superview, so the name field is converted step by step: its
    // holder, the view around that, the container, then the root. Without a field or a holder the
    // anchor's present frame is returned, which makes the setFrame() call change nothing.
    const auto nameFrame = [&](const std::shared_ptr<BudgetCategoryContainer>& container) {
        auto field = container->nameField();
        auto fieldHolder = field ? field->superview() : nullptr;
        if (!field || !fieldHolder) {
            return anchor->frame();
        }
        auto outer = fieldHolder->superview() ? fieldHolder->superview() : fieldHolder;
        const fnd::Rect inOuter = fieldHolder->convertRectToView(field->frame(), outer.get());
        const fnd::Rect inContainer = outer->convertRectToView(inOuter, container.get());
        return container->convertRectToView(inContainer, root.get());
    };
    // With no visible category container, the anchor goes to the parent's name only while the
    // parent grid is being edited and no budget cell is set.
    if (!category || category->isHidden()) {
        auto parentGrid = parentCategoryCollectionView();
        if (parent && !parent->isHidden() && budgetContentType_ == kContentParent && parentGrid &&
            parentGrid->editingMode && !budgetCell_) {
            anchor->setFrame(nameFrame(parent));
        }
    } else {
        auto table = categoryTableView();
        const auto planned = indexPathForPlanRow("plannedCell");
        auto plannedCell = table && planned ? table->cellForRowAtIndexPath(*planned) : nullptr;
        auto button = plannedCell ? plannedButton(*plannedCell) : nullptr;
        // The popover cell comes first, then the planned button, then the category's name. In a
        // left-to-right layout the anchor is a strip at the trailing edge of the cell: content 320
        // wide gives x = 320 - kAnchorWidth.
        if (cell) {
            auto content = cell->contentView();
            const fnd::Point origin =
                content->superview() ? content->superview()->convertPointToView(content->frame().origin,
                                                                          target.get())
                                     : content->frame().origin;
            const double x = rightToLeft ? kAnchorWidth : content->frame().size.width - kAnchorWidth;
            anchor->setFrame(fnd::Rect(x, origin.y, kAnchorWidth, content->frame().size.height));
        } else if (button) {
            const fnd::Point origin =
                button->superview()->convertPointToView(button->frame().origin, target.get());
            anchor->setFrame(
                fnd::Rect(origin.x, origin.y, kAnchorWidth, button->frame().size.height));
        } else {
            anchor->setFrame(nameFrame(category));
        }
    }
    if (!openShowTransactionsController_) {
        // The cell was used above only when the category container is visible. Here a
        // right-to-left layout places the anchor by the cell whether or not that container is
        // shown.
        if (rightToLeft && cell) {
            auto content = cell->contentView();
            const fnd::Point origin =
                content->superview() ? content->superview()->convertPointToView(content->frame().origin,
                                                                          target.get())
                                     : content->frame().origin;
            anchor->setFrame(
                fnd::Rect(kAnchorWidth, origin.y, kAnchorWidth, content->frame().size.height));
        }
        return;
    }
    auto table = categoryTableView();
    const auto row = indexPathForPlanRow("transactionsCell");
    if (!table || !row) {
        return;
    }
    // The row's rectangle is known even when the row is scrolled away, but its cell exists only
    // while it is on screen. The whole row is therefore set first, and it remains the anchor if
    // there is no cell or label to narrow it.
    const fnd::Rect rowRect = table->convertRectToView(table->rectForRowAtIndexPath(*row), root.get());
    anchor->setFrame(rowRect);
    auto rowCell = table->cellForRowAtIndexPath(*row);
    auto label = rowCell ? rowCell->textLabel() : nullptr;
    if (!label) {
        OV_LOG_DEBUG("CRASH!!!!!!");
        return;
    }
    // The text is measured because a label's frame can be wider than its words.
    const double width =
        fnd::TextMeasurer::shared()->sizeOfString(label->text(), label->font()).width;
    const fnd::Rect labelFrame =
        label->superview() ? label->superview()->convertRectToView(label->frame(), root.get())
                           : label->frame();
    // The anchor now has the row's frame, so its right edge is the row's. A row from 0 to 375 with
    // text 80 wide gives x = 295 - kTransactionsAnchorGap. Right to left, the anchor starts at the
    // label's left edge instead.
    const double x = rightToLeft ? labelFrame.origin.x
                                 : anchor->frame().origin.x + anchor->frame().size.width - width -
                                       kTransactionsAnchorGap;
    anchor->setFrame(fnd::Rect(x, rowRect.origin.y, width, rowRect.size.height));
}

}  // namespace orv
