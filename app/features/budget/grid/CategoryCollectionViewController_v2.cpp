/*
 * Runs a grid of category tiles that can be picked, edited, dragged and, in a special mode, chosen
 * as the replacement for another category. Loading goes from a reload request to a background
 * operation that gathers lists and budget figures, then back to the main queue, where they are
 * installed and the tiles redrawn. Requests made while the grid is off screen are kept as flags
 * and served once it has appeared. Tile positions run through the shown categories, then the
 * deleted ones still in use, then the add tile; the last two groups exist only in edit mode.
 * Selection, dragging and cell setup all depend on that order.
 */
#include "app/features/budget/grid/CategoryCollectionViewController_v2.h"

#include "platform/ui/Window.h"

#include <algorithm>

#include "app/core/foundation/objects/KeyValueObserver.h"
#include "app/core/foundation/text/OVStringFitting.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/core/model/Categories.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/TransactionType.h"
#include "app/features/budget/grid/BudgetArcRing.h"
#include "app/features/budget/grid/CategoryCollectionViewCell.h"
#include "app/features/budget/grid/CategoryGridHooks.h"
#include "app/features/budget/grid/CategoryGridInfoFooter.h"
#include "app/kit/uikit/collections/CollectionViewFlowDraggableLayout.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/core/storage/BaseProvider.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/PopGestureSource.h"
#include "app/kit/uikit/controllers/UIViewActivity.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "app/kit/uikit/views/UIKitEnvironment.h"
#include "app/kit/uikit/views/UIScreenExtension.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Environment.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScreenEdgePanGestureRecognizer.h"

namespace orv {

namespace {

// The larger tile is used when the sizing step finds enough width; otherwise the narrow size given
// to the layout at creation stays.
constexpr double kWideTileWidth = 90;
constexpr double kWideTileHeight = 110;
constexpr double kFooterHeight = 50;
// A category's name is made smaller, down to this size, until each of its words fits the tile.
constexpr float kMinimumNameFontSize = 10;

}  // namespace

CategoryCollectionViewController_v2::CategoryCollectionViewController_v2() {
    initializeCategoryCollectionViewController_v2();
}

CategoryCollectionViewController_v2::~CategoryCollectionViewController_v2() {
    // The logic is held weakly and may be gone by now, in which case there is nothing left to
    // unregister from.
    if (auto logic = observedLogic_.lock(); logic && logicObserver_) {
        logic->removeTarget(logicObserver_);
    }
    if (applicationStateObserver_) {
        fnd::NotificationCenter::defaultCenter().removeObserver(applicationStateObserver_);
    }
}

void CategoryCollectionViewController_v2::initializeCategoryCollectionViewController_v2() {
    addItemData_ = {};
    // Template rendering makes the plus sign take the icon view's tint, so it follows the theme
    // like the category icons.
    if (auto image = cg::Image::imageNamed("plusIcon")) {
        addItemData_.image = image->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate);
    }
    // This text is both the add tile's caption and its accessibility identifier, so the identifier
    // changes with the language.
    addItemData_.name = InterfaceLanguage::localizedString("AddButtonTitle");
}

std::string CategoryCollectionViewController_v2::cellClass() const {
    return CategoryCollectionViewCell::kClassName;
}

std::vector<std::shared_ptr<Categories>> CategoryCollectionViewController_v2::categoryItems() const {
    std::vector<std::shared_ptr<Categories>> list;
    list.reserve(items().size());
    for (const auto& item : items()) {
        // An item of another type becomes a null entry rather than being skipped. Positions
        // therefore match the tiles, which the transition lookup relies on; callers have to check
        // for null.
        list.push_back(std::dynamic_pointer_cast<Categories>(item));
    }
    return list;
}

std::shared_ptr<CategoryLogic> CategoryCollectionViewController_v2::categoryLogic() const {
    // Looked up anew on each call, because the open profile can change. The result is null when no
    // profile is open.
    auto provider = ModelEnvironment::shared()->openProfileProvider();
    return provider ? provider->getLogic<CategoryLogic>() : nullptr;
}

// MARK: - configuration

void CategoryCollectionViewController_v2::setFlowType(int64_t flowType) {
    // Compared before the field is overwritten. Tiles are cleared only on a real change, but a
    // load is requested either way.
    const bool changed = flowType != flowType_;
    flowType_ = flowType;
    transitionIndexPath_.reset();
    if (changed) {
        // The old flow's tiles leave at once, before the new ones arrive.
        items().clear();
        isDeletedItems_.clear();
        if (auto collection = collectionView()) {
            collection->reloadData();
        }
    }
    setNeedReloadData();
}

void CategoryCollectionViewController_v2::setParentCategory(std::shared_ptr<Categories> parent) {
    // Stored before the flow is set, because the load that this may start reads the parent from
    // the field.
    parentCategory_ = std::move(parent);
    if (parentCategory_) {
        setNeedReloadData();
        setFlowType(parentCategory_->flowType());
    }
    updateContentInsets();
}

void CategoryCollectionViewController_v2::updateContentInsets() {
    if (auto collection = collectionView()) {
        collection->setContentInset({});
    }
}

// Switches the grid and its draggable layout together. Observers are told around the base class
// change, so they can read the old value before it and the new one after it. The tiles are redrawn
// because edit mode changes how many there are.
void CategoryCollectionViewController_v2::setEditing(bool editing, bool animated) {
    const bool old = isEditing();
    if (old != editing && isObserved()) {
        willChangeValueForKey("editing", fnd::PropertyValue(fnd::Value(old)));
    }
    CollectionViewController::setEditing(editing, animated);
    if (old != editing && isObserved()) {
        didChangeValueForKey("editing", fnd::PropertyValue(fnd::Value(old)),
                             fnd::PropertyValue(fnd::Value(editing)));
    }
    // The comparison ends the loop between the two: the grid also observes the layout's flag and
    // copies it back, so setting an equal value must not start another round.
    if (auto layout =
            std::dynamic_pointer_cast<UICollectionViewLayoutEditingProtocol>(collectionViewLayout());
        layout && layout->isEditing() != editing) {
        layout->setEditing(editing);
    }
    setNeedReloadView();
}

// In this mode the next picked category replaces the one held in the not-shown object, which the
// load leaves out of the shown tiles so that it can't replace itself. Setting the current mode
// again does nothing.
void CategoryCollectionViewController_v2::setChangeCategoryMode(bool mode) {
    if (mode == changeCategoryMode_) {
        return;
    }
    const bool old = changeCategoryMode_;
    if (isObserved()) {
        willChangeValueForKey("changeCategoryMode", fnd::PropertyValue(fnd::Value(old)));
    }
    // Set before edit mode is switched, so that observers of the editing flag already find the new
    // mode.
    changeCategoryMode_ = mode;
    // Entering the mode leaves edit mode; leaving it returns to edit mode.
    setEditing(!mode, true);
    if (!mode) {
        // Cleared before the reload is requested, so that the load brings the hidden category back
        // into the list.
        notShowObject_.reset();
    }
    setNeedReloadData();
    if (isObserved()) {
        didChangeValueForKey("changeCategoryMode", fnd::PropertyValue(fnd::Value(old)),
                             fnd::PropertyValue(fnd::Value(mode)));
    }
}

fnd::PropertyValue CategoryCollectionViewController_v2::valueForKeyForObservation(
    const std::string& key) const {
    // Only the two keys announced by this class are answered here; others go to the base
    // implementation.
    if (key == "editing") {
        return fnd::PropertyValue(fnd::Value(isEditing()));
    }
    if (key == "changeCategoryMode") {
        return fnd::PropertyValue(fnd::Value(changeCategoryMode_));
    }
    return fnd::KeyValueObservable::valueForKeyForObservation(key);
}

void CategoryCollectionViewController_v2::setDragContainerView(std::weak_ptr<ui::View> view) {
    // Kept in a field as well, because the layout may not exist yet; once the view has loaded, the
    // container is handed to the layout again.
    dragContainerView_ = view;
    if (auto layout =
            std::dynamic_pointer_cast<CollectionViewFlowDraggableLayout>(collectionViewLayout())) {
        layout->setDragContainerView(std::move(view));
    }
}

// MARK: - tiles

int64_t CategoryCollectionViewController_v2::itemCount() const {
    // With 5 shown and 2 deleted categories the grid has 5 tiles normally and 5 + 2 + 1 = 8 in
    // edit mode.
    const auto n = static_cast<int64_t>(items().size());
    if (!isEditing()) {
        return n;
    }
    return n + static_cast<int64_t>(isDeletedItems_.size()) + 1;
}

bool CategoryCollectionViewController_v2::isAddTile(int64_t item) const {
    // In the example of 5 shown and 2 deleted categories, the add tile is at position 7, right
    // after the last deleted one.
    return isEditing() &&
           item == static_cast<int64_t>(items().size() + isDeletedItems_.size());
}

std::shared_ptr<Categories> CategoryCollectionViewController_v2::categoryForItem(
    int64_t item) const {
    // Maps a tile position to its category. Null stands for the add tile, a position outside the
    // lists or an item of another type, so a caller that means the add tile has to ask for it
    // separately.
    const auto n = static_cast<int64_t>(items().size());
    if (item < 0) {
        return nullptr;
    }
    if (item < n) {
        return std::dynamic_pointer_cast<Categories>(items()[static_cast<size_t>(item)]);
    }
    // Position 6 with 5 shown categories gives 1, the second deleted one. Outside edit mode these
    // positions don't exist and yield null.
    const int64_t deleted = item - n;
    if (isEditing() && deleted < static_cast<int64_t>(isDeletedItems_.size())) {
        return isDeletedItems_[static_cast<size_t>(deleted)];
    }
    return nullptr;
}

int64_t CategoryCollectionViewController_v2::collectionViewNumberOfItemsInSection(
    ui::CollectionView&, int64_t) {
    return itemCount();
}

void CategoryCollectionViewController_v2::collectionViewConfigureCell(
    ui::CollectionView& collection, ui::CollectionViewCell& baseCell,
    const ui::IndexPath& indexPath) {
    auto* cell = dynamic_cast<CategoryCollectionViewCell*>(&baseCell);
    if (!cell) {
        return;
    }
    // Laid out first because the code below measures the tile: the ring's bounds give the icon
    // size and the label's width decides the font size.
    cell->layoutIfNeeded();
    auto icon = cell->iconImageView();
    auto label = cell->label();
    auto ring = cell->imageBackgroundView();
    const auto tint = UIColorOrvane::tintColor();
    const int64_t item = indexPath.item();
    // From here on, a null category is treated as the add tile.
    auto category = categoryForItem(item);
    if (label) {
        label->setFont(UIFontOrvane::categoryCellFont());
        if (tint) {
            label->setTextColor(*tint);
        }
    }
    // The key keeps the identifier stable when a category is renamed or moved.
    cell->setAccessibilityIdentifier(category ? "category." + category->primaryKey()
                                              : addItemData_.name);
    if (category) {
        const bool standard = category->isStandartImage() || category->imageName().empty();
        const double size = standard || !ring ? cell->defaultImageSize()
                                              : ring->diametrImageBackground();
        if (auto constraint = cell->imageSizeConstraint()) {
            constraint->setConstant(size);
        }
        // The changed constraint takes effect in the next layout pass.
        cell->setNeedsLayout();
        if (icon) {
            auto image = category->arcImageForSize({size, size});
            if (!image) {
                // Fallback for a category whose picture can't be produced; income and other flows
                // have separate default pictures.
                image = category->flowType() == Categories::kIncome
                            ? UIImageOrvane::defaultCategoryImageIn()
                            : UIImageOrvane::defaultCategoryImageOut();
            }
            icon->setImage(image ? image->imageWithRenderingMode(
                                       cg::ImageRenderingMode::AlwaysTemplate)
                                 : nullptr);
            icon->setContentMode(ui::ContentMode::ScaleAspectFit);
            icon->setTintColor(tint);
        }
        if (label) {
            label->setText(category->name());
            label->setFont(OVStringFitting::fontFittingEveryWord(
                category->name(), label->bounds().width(), UIFontOrvane::categoryCellFont(),
                kMinimumNameFontSize));
        }
        const bool deleted = category->isDeleted();
        cell->setHasDeleteButton(true);
        cell->setIsGroup(category->hasSubcategories());
        // A deleted category's tile is still shown, but it can't be edited, and its delete button
        // stays visible.
        cell->setIsEditable(!deleted);
        cell->setDeleteButtonAlwaysVisible(deleted);
        // The cell stores this action, so holding the cell strongly would be a cycle and holding
        // the grid strongly could keep it alive through its own tiles. The category is weak too,
        // so a press after a reload dropped it does nothing.
        std::weak_ptr<CategoryCollectionViewController_v2> weakGrid =
            self<CategoryCollectionViewController_v2>();
        std::weak_ptr<Categories> weakCategory = category;
        std::weak_ptr<ui::View> weakCell = cell->self<ui::View>();
        cell->setDeleteButtonAction([weakGrid, weakCategory, weakCell] {
            auto grid = weakGrid.lock();
            auto doomed = weakCategory.lock();
            if (grid && doomed) {
                grid->deleteCategory(doomed, weakCell.lock());
            }
        });
        if (ring) {
            ring->setIsNegativeColor(category->flowType() == Categories::kExpense);
            ring->setFillBackground(true);
            ring->setFillBorder(true);
            const double progress = category->currentBudgetProgressValue();
            ring->setProcent(progress);
            // Above 1 the budget is exceeded: at 1.2 an expense icon takes the negative colour and
            // any other flow the positive one. A value of exactly 1 keeps the normal tint set
            // earlier.
            if (progress > 1 && icon) {
                icon->setTintColor(category->flowType() == Categories::kExpense
                                       ? UIColorOrvane::negativeValueColor()
                                       : UIColorOrvane::positiveValueColor());
            }
        }
    } else {
        if (icon) {
            icon->setImage(addItemData_.image);
            icon->setContentMode(ui::ContentMode::Center);
            icon->setTintColor(tint);
        }
        if (label) {
            label->setText(addItemData_.name);
            label->setFont(OVStringFitting::fontFittingEveryWord(
                addItemData_.name, label->bounds().width(), UIFontOrvane::categoryCellFont(),
                kMinimumNameFontSize));
        }
        // Cells are reused, so what a category tile switched on has to be switched off explicitly
        // here.
        cell->setHasDeleteButton(false);
        cell->setIsGroup(false);
        cell->setIsEditable(false);
        // Without this, a reused cell could keep an action aimed at the category it showed before.
        cell->setDeleteButtonAction(nullptr);
        if (ring) {
            ring->setIsNegativeColor(false);
            ring->setFillBackground(false);
            ring->setFillBorder(true);
            ring->setProcent(0);
        }
    }
    // The layout owns the tile's own alpha; the content carries the rest.
    auto layout = std::dynamic_pointer_cast<CollectionViewFlowDraggableLayout>(
        collection.collectionViewLayout());
    // The dragged tile and the one taking part in a page transition keep their places in the grid,
    // but their content is hidden so that it doesn't appear twice.
    const bool dragged = layout && layout->isDragging() && layout->draggingIndexPath() == indexPath;
    const bool flying = transitionIndexPath_ && *transitionIndexPath_ == indexPath;
    double alpha = 1;
    if (dragged || flying) {
        alpha = 0;
    } else if (category && category->isDeleted()) {
        alpha = 0.5;
    }
    // Set for each tile, including the plain value of 1, so that a reused cell doesn't stay hidden
    // or half transparent.
    cell->contentView()->setAlpha(alpha);
}

std::shared_ptr<ui::CollectionReusableView>
CategoryCollectionViewController_v2::collectionViewViewForSupplementaryElementOfKind(
    ui::CollectionView& collection, const std::string& kind, const ui::IndexPath& indexPath) {
    if (kind != ui::kCollectionElementKindSectionFooter) {
        return nullptr;
    }
    auto view =
        collection.dequeueReusableSupplementaryViewOfKind(kind, kFooterIdentifier, indexPath);
    if (auto footer = std::dynamic_pointer_cast<CategoryGridInfoFooter>(view)) {
        // The same condition decides the footer's height below; the two have to change together,
        // or the footer would take up room without its text or the reverse.
        footer->setEditing(isEditing() && isTopLevel());
    }
    return view;
}

std::optional<fnd::Size> CategoryCollectionViewController_v2::collectionViewReferenceSizeForFooterInSection(
    ui::CollectionView&, int64_t) {
    // Subcategory grids and grids outside edit mode give the footer no height.
    if (isEditing() && isTopLevel()) {
        return fnd::Size(0, kFooterHeight);
    }
    return fnd::Size(0, 0);
}

// MARK: - loading

void CategoryCollectionViewController_v2::setNeedReloadData() {
    // The flag is raised first, so that a request made before the grid has appeared isn't lost: it
    // is checked again on appearing. When the grid is on screen, the load starts at once and
    // clears the flag.
    needReloadData_ = true;
    if (isViewLoaded() && isViewAppeared()) {
        reloadData();
    }
}

void CategoryCollectionViewController_v2::setNeedReloadView() {
    // Works like the data request, but redraws from the lists already held and starts no load.
    needReloadView_ = true;
    if (isViewLoaded() && isViewAppeared()) {
        reloadView();
    }
}

CategoryCollectionViewController_v2::LoadResult CategoryCollectionViewController_v2::loadCategories(
    CategoryLogic& logic, const std::shared_ptr<Categories>& parent, int64_t flowType,
    const std::shared_ptr<Categories>& notShown, const std::function<bool()>& cancelled) {
    // Runs on the load queue and uses only its arguments, not the grid's fields. After a
    // cancellation it returns whatever it has gathered, so the caller must check for cancellation
    // again before using the result.
    LoadResult result;
    std::vector<std::shared_ptr<Categories>> shown;
    if (parent) {
        shown = parent->categoryArrayWithOutDeleteCategory();
        for (const auto& child : parent->categoryArray()) {
            // A deleted subcategory is kept only while transactions still use it; unused ones drop
            // out of the grid.
            if (child && child->isDeleted() && logic.checkForUseInTransactionsWithoutDeleted(child)) {
                result.deleted.push_back(child);
            }
        }
    } else {
        const bool income = flowType == Categories::kIncome;
        shown = income ? logic.arrayIncomeCategory() : logic.arrayOutcomeCategory();
        const auto deleted =
            income ? logic.arrayIsDeletedIncomeCategory() : logic.arrayIsDeletedOutcomeCategory();
        for (const auto& category : deleted) {
            // Asked before each usage check, so that a replaced load stops early instead of
            // finishing the whole list.
            if (cancelled && cancelled()) {
                return result;
            }
            if (category && logic.checkForUseInTransactionsWithSubCategory(category)) {
                result.deleted.push_back(category);
            }
        }
    }
    result.items = shown;
    if (notShown) {
        // The object to leave out may be another instance of the same record, so equal primary
        // keys count as a match too. Only the shown list is filtered.
        std::erase_if(result.items, [&notShown](const auto& category) {
            return category == notShown ||
                   (category && category->primaryKey() == notShown->primaryKey());
        });
    }
    if (cancelled && cancelled()) {
        return result;
    }
    // The month's figures are worked out on copies: the tiles read the
    // shown objects on the main thread, which gets the figures with the
    // lists. A group's figures are its subcategories' sums, worked out on
    // them: they are copied too, as the shown subcategories are read there.
    Categories::List copies;
    copies.reserve(result.items.size());
    for (const auto& category : result.items) {
        if (!category) {
            continue;
        }
        auto copy = category->copyCategory();
        Categories::List children;
        // The copied group still lists the shown subcategories, so they are replaced by copies
        // before any figure is worked out.
        for (const auto& child : copy->categoryArray()) {
            if (child) {
                children.push_back(child->copyCategory());
            }
        }
        copy->setCategoryArray(std::move(children));
        copies.push_back(std::move(copy));
    }
    logic.fillCurrentBudgetForCategoryArray(copies);
    for (const auto& copy : copies) {
        // Keyed by primary key, because the copies are dropped here and the main thread has to
        // find the matching shown objects.
        result.figures[copy->primaryKey()] = {copy->currentBudgetPlanSum(),
                                              copy->currentBudgetFactSum()};
    }
    return result;
}

void CategoryCollectionViewController_v2::installLoad(LoadResult result) {
    // Must run on the main queue, as it writes to objects that the tiles read. The figures are
    // stored before the redraw is requested, so the rings show the new progress. A category
    // without an entry keeps its earlier figures.
    for (const auto& category : result.items) {
        if (!category) {
            continue;
        }
        auto found = result.figures.find(category->primaryKey());
        if (found != result.figures.end()) {
            category->setCurrentBudgetPlanSum(found->second.plan);
            category->setCurrentBudgetFactSum(found->second.fact);
        }
    }
    std::vector<std::shared_ptr<fnd::Object>> list(result.items.begin(), result.items.end());
    setItems(std::move(list));
    // Both lists are replaced in the same step, before any redraw, as tile positions are worked
    // out from the two sizes together.
    isDeletedItems_ = std::move(result.deleted);
    setNeedReloadView();
}

void CategoryCollectionViewController_v2::reloadData() {
    // Cleared at the start, so that a request arriving while this load runs raises it again and
    // isn't swallowed.
    needReloadData_ = false;
    if (isViewLoaded()) {
        UIViewActivity::showActivityIndicator(*view());
    }
    auto logic = categoryLogic();
    // At most one load should count. Older operations are cancelled, and each one checks for this
    // between its steps, since cancelling doesn't interrupt a block that is already running.
    auto queue = loadDataQueue();
    queue->cancelAllOperations();
    // A finished load has left the queue but its install may still wait on
    // the main queue: cancelling it there keeps it from landing after this.
    if (auto last = lastLoad_.lock()) {
        last->cancel();
    }
    if (!logic) {
        return;
    }
    auto operation = std::make_shared<fnd::BlockOperation>();
    // Only a weak reference is kept; the operation lives as long as the queue or its pending
    // install holds it.
    lastLoad_ = operation;
    // The operation owns the block, so a strong reference inside it would keep both alive forever.
    std::weak_ptr<fnd::BlockOperation> weakOperation = operation;
    std::weak_ptr<CategoryCollectionViewController_v2> weak =
        self<CategoryCollectionViewController_v2>();
    auto parent = parentCategory_;
    // The shown parent is a record the main thread reads: it is refreshed from its row here,
    // never on the load's queue.
    if (parent) {
        logic->reloadObject(parent);
    }
    // The inputs are copied on the main thread, so a later change to the fields can't reach a load
    // that is already running.
    const int64_t flow = flowType_;
    auto notShown = notShowObject();
    operation->addExecutionBlock([weakOperation, weak, logic, parent, flow, notShown] {
        const auto cancelled = [weakOperation] {
            // An operation that no longer exists counts as cancelled.
            auto op = weakOperation.lock();
            return !op || op->isCancelled();
        };
        if (cancelled()) {
            return;
        }
        auto result = loadCategories(*logic, parent, flow, notShown, cancelled);
        if (cancelled()) {
            return;
        }
        // Held strongly across the hop to the main queue. This keeps the operation reachable
        // through the last-load reference after the queue has let it go, so a newer load can still
        // cancel this install.
        auto op = weakOperation.lock();
        fnd::DispatchQueue::main().async(
            [weak, op, result = std::move(result)]() mutable {
                auto grid = weak.lock();
                // Checked once more on the main queue, where a newer load may have cancelled this
                // one since the result was sent.
                if (!grid || !op || op->isCancelled()) {
                    return;
                }
                grid->installLoad(std::move(result));
            });
    });
    queue->addOperation(operation);
}

void CategoryCollectionViewController_v2::reloadView() {
    needReloadView_ = false;
    if (isViewLoaded()) {
        // Counterpart of the indicator shown when a load starts: the redraw that follows the
        // install takes it away.
        UIViewActivity::hideActivityIndicator(*view());
    }
    auto collection = collectionView();
    if (!collection) {
        return;
    }
    std::weak_ptr<CategoryCollectionViewController_v2> weak =
        self<CategoryCollectionViewController_v2>();
    collection->reloadData();
    // The reload is done at once; a category asked for is taken up after it.
    fnd::DispatchQueue::main().async([weak] {
        auto grid = weak.lock();
        auto wanted = grid ? grid->categoryForSelect() : nullptr;
        if (!wanted) {
            return;
        }
        // Compared by key, because the wanted category may be a different instance from the loaded
        // one. If it isn't among the tiles, the request stays and the next redraw tries again.
        for (const auto& category : grid->categoryItems()) {
            if (category && category->primaryKey() == wanted->primaryKey()) {
                // Cleared before the selection is carried out, so that a redraw caused by it can't
                // select the category a second time.
                grid->categoryForSelect_.reset();
                grid->didSelectCategory(category);
                return;
            }
        }
    });
}

// MARK: - picking

void CategoryCollectionViewController_v2::collectionViewDidSelectItemAtIndexPath(
    ui::CollectionView& collection, const ui::IndexPath& path) {
    // Deselected straight away, so the tile doesn't stay highlighted when the user comes back from
    // a pushed page.
    collection.deselectItemAtIndexPath(path, false);
    if (auto category = categoryForItem(path.item())) {
        didSelectCategory(category);
        return;
    }
    if (isAddTile(path.item())) {
        addCategoryTile(path.item());
    }
}

std::shared_ptr<TransactionType> CategoryCollectionViewController_v2::titleTransactionType(
    bool& hasTitleView) const {
    // The flag and the returned type are separate answers: a title view of another kind gives true
    // with a null type, and no title view gives false with null. Pages opened from here receive
    // both.
    hasTitleView = false;
    auto navigation = navigationController();
    auto top = navigation ? navigation->topViewController() : nullptr;
    if (!top) {
        return nullptr;
    }
    auto title = top->navigationItem()->titleView();
    hasTitleView = title != nullptr;
    if (auto typed = std::dynamic_pointer_cast<TransactionTypeTitleView>(title)) {
        return typed->titleTransactionType();
    }
    return nullptr;
}

void CategoryCollectionViewController_v2::openController(
    const std::string& identifier, const std::function<void(ui::ViewController&)>& configure) {
    auto navigation = navigationController();
    // Identifiers are resolved through a registry, so a page that isn't registered simply doesn't
    // open.
    if (!navigation || !ControllerRegistry::contains(identifier)) {
        return;
    }
    auto controller = ControllerRegistry::instantiate(identifier);
    if (!controller) {
        return;
    }
    // Configured before the push, so that the page has its category and mode when its view loads.
    // The callback runs before this method returns, which is why callers may capture locals by
    // reference.
    configure(*controller);
    navigation->pushViewController(controller, true);
}

void CategoryCollectionViewController_v2::didSelectCategory(
    const std::shared_ptr<Categories>& category) {
    // Order decides the outcome: deleted categories do nothing, groups open their subcategory page
    // in either mode, other categories open the editor in edit mode and are picked otherwise.
    if (!category || category->isDeleted()) {
        return;
    }
    bool hasTitleView = false;
    auto type = titleTransactionType(hasTitleView);
    const bool editing = isEditing();
    if (category->hasSubcategories()) {
        // The subcategory page gets the same picker action, so a pick made there reaches the same
        // receiver as one made here.
        auto action = pickerAction_;
        openController(kSubCategoryPageIdentifier, [&](ui::ViewController& controller) {
            if (auto page = dynamic_cast<SubCategoryPageConfiguring*>(&controller)) {
                page->setSubCategoryPageEditing(editing);
                page->setPickerAction(action);
                page->setItem(category);
                page->setShowTransactionTypePicker(hasTitleView);
                page->setTransactionType(type);
            }
        });
        return;
    }
    if (editing) {
        openController(kCategoryEditorIdentifier, [&](ui::ViewController& controller) {
            if (auto editor = dynamic_cast<CategoryEditorConfiguring*>(&controller)) {
                editor->setCategoryEditorEditing(editing);
                editor->setItem(category);
                editor->setIsEditingItem(true);
                editor->setShowTransactionTypePicker(hasTitleView);
                editor->setTransactionType(type);
            }
        });
        return;
    }
    pickCategory(category);
}

void CategoryCollectionViewController_v2::addCategoryTile(int64_t item) {
    auto category = Categories::create();
    // A new subcategory takes its parent's flow, whatever the grid's own field holds.
    const int64_t flow = parentCategory_ ? parentCategory_->flowType() : flowType_;
    category->setFlowType(flow);
    category->setImageName(flow == Categories::kIncome ? "482" : "455");
    if (parentCategory_) {
        category->setParentCategory(parentCategory_);
    }
    // The add tile's position becomes the index: with 5 shown and 2 deleted tiles the new category
    // gets 7, after those already there.
    category->setIndexNumber(static_cast<int32_t>(item));
    bool hasTitleView = false;
    auto type = titleTransactionType(hasTitleView);
    const bool editing = isEditing();
    openController(kCategoryEditorIdentifier, [&](ui::ViewController& controller) {
        if (auto editor = dynamic_cast<CategoryEditorConfiguring*>(&controller)) {
            editor->setCategoryEditorEditing(editing);
            editor->setItem(category);
            // Tells the editor that the category is new; the path for an existing one passes true.
            editor->setIsEditingItem(false);
            editor->setShowTransactionTypePicker(hasTitleView);
            editor->setTransactionType(type);
        }
    });
}

void CategoryCollectionViewController_v2::pickCategory(const std::shared_ptr<Categories>& category) {
    // In replacement mode the pick is an answer to a deletion: the held category is deleted with
    // the picked one passed as its replacement. Leaving the mode then restores edit mode and
    // reloads. Neither the picked value nor the picker action is touched.
    if (changeCategoryMode_) {
        if (auto replaced = notShowObject()) {
            deleteCategoryFromDatabase(replaced, category);
        }
        notShowObject_.reset();
        setChangeCategoryMode(false);
        return;
    }
    pickedValue_ = category;
    if (pickerAction_) {
        // Called through a copy, so the receiver may replace or clear the stored action while it
        // runs.
        auto action = pickerAction_;
        action(category);
    }
}

bool CategoryCollectionViewController_v2::isOpenForChangeCategory(
    const ui::ViewController& controller) {
    // Any other kind of controller fails the cast and gives false, so callers can ask about
    // whatever page they hold.
    const auto* grid = dynamic_cast<const CategoryCollectionViewController_v2*>(&controller);
    return grid != nullptr && grid->changeCategoryMode();
}

bool CategoryCollectionViewController_v2::hasPickedValue(const ui::ViewController& controller) {
    const auto* grid = dynamic_cast<const CategoryCollectionViewController_v2*>(&controller);
    return grid != nullptr && grid->pickedValue() != nullptr;
}

// MARK: - drag answers

bool CategoryCollectionViewController_v2::collectionViewCanMoveItemAtIndexPath(
    ui::CollectionView&, const ui::IndexPath& path) {
    // The add tile has no category, so this refuses to drag it as well as the deleted tiles.
    auto category = categoryForItem(path.item());
    return category && !category->isDeleted();
}

std::optional<bool> CategoryCollectionViewController_v2::collectionViewCanMoveItemAtIndexPathToIndexPath(
    ui::CollectionView&, const ui::IndexPath&, const ui::IndexPath& to) {
    // The destination must be a shown category too, which keeps the deleted tiles and the add tile
    // at the end.
    auto category = categoryForItem(to.item());
    return category && !category->isDeleted();
}

void CategoryCollectionViewController_v2::collectionViewWillMoveItemAtIndexPath(
    ui::CollectionView&, const ui::IndexPath& from, const ui::IndexPath& to) {
    auto& list = items();
    const auto n = static_cast<int64_t>(list.size());
    // Positions from the shown count on belong to deleted tiles or the add tile and have no entry
    // in this list.
    if (from == to || from.item() >= n || to.item() >= n) {
        return;
    }
    auto moved = list[static_cast<size_t>(from.item())];
    // The target position counts after the removal: moving A from 0 to 2 in A, B, C, D leaves B,
    // C, D and then gives B, C, A, D. A move to the last position inserts at the end of the
    // shortened list.
    list.erase(list.begin() + from.item());
    list.insert(list.begin() + to.item(), moved);
}

std::optional<bool> CategoryCollectionViewController_v2::collectionViewCanDropItemAtIndexPath(
    ui::CollectionView&, const ui::IndexPath& from, const ui::IndexPath& to) {
    if (!isTopLevel()) {
        return false;
    }
    auto dragged = categoryForItem(from.item());
    auto target = categoryForItem(to.item());
    // A group can't be dropped on another tile, so dropping doesn't nest groups. A missing
    // category, as for the add tile, refuses the drop on either side.
    return dragged && !dragged->hasSubcategories() && target && !target->isDeleted();
}

std::optional<bool> CategoryCollectionViewController_v2::collectionViewCanDropOutItemAtIndexPath(
    ui::CollectionView&, const ui::IndexPath&) {
    // Leaving makes sense only inside a parent's grid; the top level has nothing above it.
    return !isTopLevel();
}

void CategoryCollectionViewController_v2::collectionViewLayoutBeginDraggingItemAtIndexPath(
    ui::CollectionView& collection, ui::CollectionViewLayout& layout, const ui::IndexPath& path) {
    if (auto host = dragDelegate()) {
        host->collectionViewLayoutBeginDraggingItemAtIndexPath(collection, layout, path);
    }
}

void CategoryCollectionViewController_v2::collectionViewLayoutEndDraggingItemAtIndexPath(
    ui::CollectionView& collection, ui::CollectionViewLayout& layout, const ui::IndexPath& path) {
    // The dragged tile's content was hidden, so it is configured again to show it. The path is
    // checked first because a drop may have shortened the grid.
    if (path.item() < collection.numberOfItemsInSection(0)) {
        collection.reloadItemsAtIndexPaths({path});
    }
    // Indexes are updated once per drag, after the order has settled and before the host hears of
    // the end.
    updateCategoryIndexes();
    if (auto host = dragDelegate()) {
        host->collectionViewLayoutEndDraggingItemAtIndexPath(collection, layout, path);
    }
}

// MARK: - transitions

CategoryCollectionViewController_v2::TransitionData
CategoryCollectionViewController_v2::transitionDataForCategory(
    const std::shared_ptr<Categories>& category) {
    // Builds stand-alone copies of a tile's parts for a page transition and hides the original.
    // The result is empty when the category isn't in this grid or its tile has no cell at the
    // moment.
    TransitionData data;
    auto collection = collectionView();
    if (!category || !collection) {
        return data;
    }
    const auto list = categoryItems();
    // Compares object identity, so the caller has to pass the very instance the grid shows, not a
    // copy with the same key.
    const auto found = std::find(list.begin(), list.end(), category);
    if (found == list.end()) {
        return data;
    }
    // Lists may be newer than the cells here, and a stale cell at this position would belong to
    // another category. The flag stays raised, so the full redraw still follows on appearing.
    if (needReloadView_) {
        collection->reloadData();
    }
    const auto path = ui::IndexPath::forItem(found - list.begin(), 0);
    auto cell =
        std::dynamic_pointer_cast<CategoryCollectionViewCell>(collection->cellForItemAtIndexPath(path));
    if (!cell) {
        return data;
    }
    auto window = collection->window();
    // A frame is relative to the view's parent, so it is converted to window coordinates, which
    // stay valid outside the grid. A view without a parent keeps its own frame.
    const auto place = [&window](const ui::View& view) {
        return view.superview() ? view.superview()->convertRectToView(view.frame(), window.get())
                                : view.frame();
    };
    if (auto icon = cell->iconImageView()) {
        auto copy = ui::create<ui::ImageView>(place(*icon));
        copy->setImage(icon->image());
        copy->setContentMode(icon->contentMode());
        copy->setTintColor(icon->tintColor());
        data["image"] = copy;
    }
    if (auto label = cell->label()) {
        auto copy = ui::create<ui::Label>(place(*label));
        copy->setText(label->text());
        copy->setFont(label->font());
        copy->setTextColor(label->textColor());
        copy->setTextAlignment(label->textAlignment());
        data["title"] = copy;
    }
    if (auto ring = cell->imageBackgroundView()) {
        auto copy = BudgetArcRing::make();
        copy->copyMainPropertyFrom(*ring);
        // Must follow the property copy, which also takes over the ring's frame and would
        // overwrite the converted one.
        copy->setFrame(place(*ring));
        data["arcView"] = copy;
    }
    // Hides the cell that exists now; the stored path keeps it hidden if the tile is configured
    // again before the transition ends.
    cell->contentView()->setAlpha(0);
    transitionIndexPath_ = path;
    return data;
}

CategoryCollectionViewController_v2::TransitionData CategoryCollectionViewController_v2::transitionData() {
    // Without a parent category this gives an empty result.
    return transitionDataForCategory(parentCategory_);
}

// MARK: - life cycle

void CategoryCollectionViewController_v2::loadView() {
    // The grid's interface: a view holding a collection view under the
    // draggable layout.
    auto root = ui::create<ui::View>(fnd::Rect(0, 0, 320, 480));
    setView(root);
    auto layout = ui::create<CollectionViewFlowDraggableLayout>();
    // Starts with the narrow tile; the sizing step enlarges it after loading if there is room.
    layout->setItemSize({kNarrowTileWidth, kNarrowTileHeight});
    layout->setMinimumInteritemSpacing(10);
    layout->setMinimumLineSpacing(0);
    auto collection = ui::create<ui::CollectionView>(root->bounds(), layout);
    // The starting size of 320 × 480 is only provisional: the collection view stretches with its
    // root.
    collection->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                    ui::Autoresizing::FlexibleHeight);
    collection->setBackgroundColor(cg::Color::clear());
    collection->setAlwaysBounceVertical(true);
    collection->setAccessibilityIdentifier("categoryCollectionView");
    root->addSubview(collection);
    setCollectionView(collection);
}

void CategoryCollectionViewController_v2::applySizing() {
    const ui::Environment& environment = ui::Environment::current();
    auto collection = collectionView();
    auto layout = std::dynamic_pointer_cast<ui::CollectionViewFlowLayout>(collectionViewLayout());
    if (environment.isPad()) {
        // Set before the width test below, which reads the preferred size back.
        setPreferredContentSize({kPadPreferredWidth, kPadPreferredHeight});
    }
    if (!layout) {
        return;
    }
    bool wide = false;
    if (environment.isPad()) {
        auto tabs = UIKitEnvironment::shared()->mainTabbarControllerView();
        // On a pad both the tab area and the grid's own preferred width must reach 375, as the
        // grid may appear in a smaller panel.
        wide = tabs && tabs->bounds().size.width >= 375 && preferredContentSize().width >= 375;
    } else {
        auto screen = UIScreenExtension::customMainScreen();
        // A screen 320 wide keeps narrow tiles, while one 375 wide gets the large ones.
        wide = screen && screen->bounds().size.width > 320;
    }
    if (wide) {
        layout->setItemSize({kWideTileWidth, kWideTileHeight});
        // In a grid 375 wide, four tiles of 90 take 360 and fit without gaps; with the earlier
        // spacing of 10 they would need 390.
        layout->setMinimumInteritemSpacing(0);
    }
}

void CategoryCollectionViewController_v2::viewDidLoad() {
    CollectionViewController::viewDidLoad();
    applySizing();
    auto collection = collectionView();
    if (collection) {
        if (auto navigation = navigationController()) {
            if (auto source = std::dynamic_pointer_cast<PopGestureSource>(navigation->delegate())) {
                if (source->popRecognizer()) {
                    // Scrolling waits until the pop gesture has failed, so a swipe back isn't
                    // taken for a scroll.
                    collection->panGestureRecognizer()->requireGestureRecognizerToFail(
                        source->popRecognizer());
                }
            }
        }
    }
    UIViewControllerOrvane::setCanPopBySwipe(*this, false);
    updateContentInsets();
    if (auto layout = std::dynamic_pointer_cast<CollectionViewFlowDraggableLayout>(
            collectionViewLayout())) {
        // Edit mode may have been switched on before the layout existed, so the layout catches up
        // here, before it is observed.
        if (layout->isEditing() != isEditing()) {
            layout->setEditing(isEditing());
        }
        if (auto container = dragContainerView_.lock()) {
            layout->setDragContainerView(container);
        }
        std::weak_ptr<CategoryCollectionViewController_v2> weak =
            self<CategoryCollectionViewController_v2>();
        // The layout can change its editing flag by itself; the grid then follows. The comparison
        // skips changes that came from the grid, and the weak capture keeps the stored observer
        // from holding its owner.
        collectionViewEditingValueObserver_ = KeyValueObserver::observeObject(
            layout, "editing", [weak](const KeyValueObserver::Change&) {
                auto grid = weak.lock();
                auto draggable = grid ? std::dynamic_pointer_cast<CollectionViewFlowDraggableLayout>(
                                            grid->collectionViewLayout())
                                      : nullptr;
                if (draggable && draggable->isEditing() != grid->isEditing()) {
                    grid->setEditing(draggable->isEditing(), true);
                    draggable->invalidateLayout();
                }
            });
    }
    if (auto logic = categoryLogic()) {
        logicObserver_ = std::make_shared<fnd::Object>();
        // The logic registered with is remembered, because a different profile may be open by the
        // time the registration is removed.
        observedLogic_ = logic;
        std::weak_ptr<CategoryCollectionViewController_v2> weak =
            self<CategoryCollectionViewController_v2>();
        logic->addTarget(logicObserver_, [weak] {
            // The notice is passed to the main queue, where the grid's flags and lists are used,
            // whichever thread it came from.
            fnd::DispatchQueue::main().async([weak] {
                if (auto grid = weak.lock()) {
                    grid->setNeedReloadData();
                }
            });
        });
    }
    if (collection) {
        // The footer class has to be registered before the first footer is dequeued under this
        // identifier.
        collection->registerSupplementaryViewClass<CategoryGridInfoFooter>(
            ui::kCollectionElementKindSectionFooter, kFooterIdentifier);
    }
    std::weak_ptr<CategoryCollectionViewController_v2> weak =
        self<CategoryCollectionViewController_v2>();
    applicationStateObserver_ = fnd::NotificationCenter::defaultCenter().addObserver(
        ui::kApplicationWillEnterForegroundNotification, nullptr, &fnd::OperationQueue::mainQueue(),
        [weak](const fnd::Notification&) {
            auto grid = weak.lock();
            if (grid && grid->isEditing()) {
                // Called directly and not through the request flag, so the redraw also happens
                // while the grid isn't marked as appeared.
                grid->reloadView();
            }
        });
    // The first load starts before the grid appears. If its result arrives early, the lists are
    // installed and the redraw waits for the appearance.
    reloadData();
}

void CategoryCollectionViewController_v2::viewWillAppear(bool animated) {
    CollectionViewController::viewWillAppear(animated);
}

void CategoryCollectionViewController_v2::viewDidAppear(bool animated) {
    CollectionViewController::viewDidAppear(animated);
    // Serves the requests that were held back while the grid was off screen.
    if (needReloadData_) {
        reloadData();
    }
    if (needReloadView_) {
        reloadView();
    }
    // The transition is over, so the path is cleared before the reload; in the other order the
    // tile would be configured as hidden again.
    transitionIndexPath_.reset();
    if (auto collection = collectionView()) {
        collection->reloadData();
    }
}

void CategoryCollectionViewController_v2::viewWillDisappear(bool animated) {
    CollectionViewController::viewWillDisappear(animated);
}

void CategoryCollectionViewController_v2::viewDidDisappear(bool animated) {
    CollectionViewController::viewDidDisappear(animated);
}

void CategoryCollectionViewController_v2::applyTheme() {
    CollectionViewController::applyTheme();
    if (auto collection = collectionView()) {
        // Colours and fonts are read while a tile is configured, so the tiles must be configured
        // again to take on the new theme.
        collection->reloadData();
    }
}

}  // namespace orv
