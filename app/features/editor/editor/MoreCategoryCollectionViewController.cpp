/*
 * Shows transaction types as a grid of tiles and reports the tapped one to a picker action. The
 * types are read once, when the view loads, into the list returned by items(), and from then on
 * the tiles, taps, drags and deletions all work on that list by index. Changes to it are never
 * written back to the ledger, so a new grid starts from the full set again. Whoever shows the grid
 * must choose the mode before the view loads.
 */
#include "app/features/editor/editor/MoreCategoryCollectionViewController.h"

#include <string>

#include "app/domain/ledger/transactions/TransactionTypeLogic.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/TransactionType.h"
#include "app/features/budget/grid/CategoryCollectionViewCell.h"
#include "app/features/budget/grid/CategoryCollectionViewController_v2.h"
#include "app/kit/uikit/collections/CollectionViewFlowDraggableLayout.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace orv {

namespace {

// Gives null for an index outside the list and for an object of another class, so callers need
// only one check.
std::shared_ptr<TransactionType> typeAt(const std::vector<std::shared_ptr<fnd::Object>>& items,
                                        int64_t index) {
    if (index < 0 || static_cast<size_t>(index) >= items.size()) {
        return nullptr;
    }
    return std::dynamic_pointer_cast<TransactionType>(items[static_cast<size_t>(index)]);
}

}  // namespace

std::string MoreCategoryCollectionViewController::cellClass() const {
    return CategoryCollectionViewCell::kClassName;
}

void MoreCategoryCollectionViewController::loadView() {
    // The category grid's tiles under the draggable layout.
    auto root = ui::create<ui::View>(fnd::Rect(0, 0, 320, 480));
    // Set before the collection view is made, which takes its size from the root's bounds.
    setView(root);
    auto layout = ui::create<CollectionViewFlowDraggableLayout>();
    layout->setItemSize({CategoryCollectionViewController_v2::kNarrowTileWidth,
                         CategoryCollectionViewController_v2::kNarrowTileHeight});
    layout->setMinimumInteritemSpacing(10);
    layout->setMinimumLineSpacing(0);
    auto collection = ui::create<ui::CollectionView>(root->bounds(), layout);
    collection->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                    ui::Autoresizing::FlexibleHeight);
    collection->setBackgroundColor(cg::Color::clear());
    collection->setAccessibilityIdentifier("typeCollectionView");
    root->addSubview(collection);
    setCollectionView(collection);
}

void MoreCategoryCollectionViewController::viewDidLoad() {
    CollectionViewController::viewDidLoad();
    setTitle(InterfaceLanguage::localizedString("MoreControllerTitle"));
    auto provider = ModelEnvironment::shared()->openProfileProvider();
    // Without an open profile there is no provider and no logic, and the grid simply stays empty.
    auto logic = provider ? provider->getLogic<TransactionTypeLogic>() : nullptr;
    std::vector<std::shared_ptr<fnd::Object>> tiles;
    if (logic) {
        // The mode is read only here, so changing showAll after the view has loaded does not alter
        // the tiles.
        for (const auto& type : showAll_ ? logic->arrayWithoutSystem() : logic->arrayForMore()) {
            tiles.push_back(type);
        }
    }
    setItems(std::move(tiles));
    if (auto collection = collectionView()) {
        collection->reloadData();
    }
}

int64_t MoreCategoryCollectionViewController::collectionViewNumberOfItemsInSection(
    ui::CollectionView&, int64_t) {
    return static_cast<int64_t>(items().size());
}

void MoreCategoryCollectionViewController::collectionViewConfigureCell(
    ui::CollectionView&, ui::CollectionViewCell& cell, const ui::IndexPath& indexPath) {
    auto tile = dynamic_cast<CategoryCollectionViewCell*>(&cell);
    auto type = typeAt(items(), indexPath.item());
    if (!tile || !type) {
        return;
    }
    tile->setHasDeleteButton(false);
    // The identifier follows the type and not its position, so type 5 is "type.5" wherever it is
    // dragged.
    tile->setAccessibilityIdentifier("type." + std::to_string(type->identifier()));
    if (auto icon = tile->iconImageView()) {
        icon->setImage(type->image());
    }
    if (auto label = tile->label()) {
        label->setText(type->name());
        // Without a tint the label keeps the colour it has.
        if (auto tint = UIColorOrvane::tintColor()) {
            label->setTextColor(*tint);
        }
    }
}

void MoreCategoryCollectionViewController::collectionViewDidSelectItemAtIndexPath(
    ui::CollectionView& collection, const ui::IndexPath& path) {
    // The tile does not stay selected, as the tap itself is the choice.
    collection.deselectItemAtIndexPath(path, false);
    if (auto type = typeAt(items(), path.item())) {
        pickObject(type);
    }
}

void MoreCategoryCollectionViewController::pickObject(
    const std::shared_ptr<TransactionType>& type) {
    // With no action set, the pick is dropped and pickedValue() keeps its former value.
    if (!pickerAction_) {
        return;
    }
    // Stored before the call, so that the action can already read the new pickedValue().
    pickedValue_ = type;
    // The action runs from a local copy, because it may replace pickerAction_ or release this
    // controller while it is still running.
    auto action = pickerAction_;
    action(type);
}

bool MoreCategoryCollectionViewController::collectionViewCanMoveItemAtIndexPath(
    ui::CollectionView&, const ui::IndexPath&) {
    return true;
}

std::optional<bool>
MoreCategoryCollectionViewController::collectionViewCanMoveItemAtIndexPathToIndexPath(
    ui::CollectionView&, const ui::IndexPath&, const ui::IndexPath&) {
    return true;
}

void MoreCategoryCollectionViewController::collectionViewWillMoveItemAtIndexPath(
    ui::CollectionView&, const ui::IndexPath& from, const ui::IndexPath& to) {
    // A reference, so the edits below change the controller's own list.
    auto& list = items();
    const auto count = static_cast<int64_t>(list.size());
    if (from == to || from.item() < 0 || to.item() < 0 || from.item() >= count ||
        to.item() >= count) {
        return;
    }
    // Keeps the type alive while it is out of the list. The target is its index in the finished
    // order, so it needs no correction after the erase: moving 0 to 3 in {3, 4, 5, 6} leaves {4,
    // 5, 6}, and inserting at 3 gives {4, 5, 6, 3}.
    auto moved = list[static_cast<size_t>(from.item())];
    list.erase(list.begin() + from.item());
    list.insert(list.begin() + to.item(), moved);
}

void MoreCategoryCollectionViewController::deleteButtonClick(
    const std::shared_ptr<ui::View>& sender) {
    auto collection = collectionView();
    if (!collection || !sender || !sender->superview()) {
        return;
    }
    // A view's centre is given in its superview's coordinates, so the conversion starts from the
    // superview. The tile is then found by position, whatever the depth of the button inside it.
    const fnd::Point centre =
        sender->superview()->convertPointToView(sender->center(), collection.get());
    auto path = collection->indexPathForItemAtPoint(centre);
    if (!path || path->item() >= static_cast<int64_t>(items().size())) {
        return;
    }
    // The list shrinks first, because the collection view asks it for the item count and must find
    // one fewer once the tile is deleted.
    items().erase(items().begin() + path->item());
    collection->deleteItemsAtIndexPaths({*path});
}

}  // namespace orv
