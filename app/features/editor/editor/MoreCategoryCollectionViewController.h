#pragma once

#include <memory>

#include "app/kit/uikit/collections/CollectionViewController.h"
#include "app/kit/uikit/collections/CollectionViewDraggableDataSource.h"
#include "app/features/editor/editor/PickerProtocol.h"

namespace orv {

class TransactionType;

// Transaction types in the category grid's tiles: the asset and liability kinds (3 to 6), or
// with showAll every type that is not a system one (0 to 6). A tap returns the type; tiles may
// be dragged anywhere and deleted, in memory only (nothing is stored). Tiles "type.<N>". The
// platform's controllers always have a navigation item, so no stand-in item is needed.
class MoreCategoryCollectionViewController : public CollectionViewController,
                                             public CollectionViewDraggableDataSource,
                                             public PickerProtocol {
public:
    static constexpr const char* kClassName = "MoreCategoryCollectionViewController";

    bool showAll() const { return showAll_; }
    void setShowAll(bool all) { showAll_ = all; }

    const PickerAction& pickerAction() const override { return pickerAction_; }
    void setPickerAction(PickerAction action) override { pickerAction_ = std::move(action); }
    fnd::ObjectPtr pickedValue() const override { return pickedValue_; }

    void pickObject(const std::shared_ptr<TransactionType>& type);
    // The delete button `sender` (a view inside a tile) removes its tile's type.
    void deleteButtonClick(const std::shared_ptr<ui::View>& sender);

    void loadView() override;
    void viewDidLoad() override;
    std::string cellClass() const override;
    std::string className() const override { return kClassName; }

    int64_t collectionViewNumberOfItemsInSection(ui::CollectionView& collection,
                                                 int64_t section) override;
    void collectionViewConfigureCell(ui::CollectionView& collection, ui::CollectionViewCell& cell,
                                     const ui::IndexPath& indexPath) override;
    void collectionViewDidSelectItemAtIndexPath(ui::CollectionView& collection,
                                                const ui::IndexPath& path) override;
    bool collectionViewCanMoveItemAtIndexPath(ui::CollectionView& collection,
                                              const ui::IndexPath& path) override;
    std::optional<bool> collectionViewCanMoveItemAtIndexPathToIndexPath(
        ui::CollectionView& collection, const ui::IndexPath& from,
        const ui::IndexPath& to) override;
    void collectionViewWillMoveItemAtIndexPath(ui::CollectionView& collection,
                                               const ui::IndexPath& from,
                                               const ui::IndexPath& to) override;

private:
    bool showAll_ = false;
    PickerAction pickerAction_;
    fnd::ObjectPtr pickedValue_;
};

}  // namespace orv
