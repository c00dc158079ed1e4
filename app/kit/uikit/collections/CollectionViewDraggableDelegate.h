#pragma once

#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewLayout.h"

namespace orv {

// What a draggable layout tells the grid's delegate (every call optional).
class CollectionViewDraggableDelegate : public ui::CollectionViewDelegateFlowLayout {
public:
    // Edit mode changed value.
    virtual void collectionViewEditingDidChanged(ui::CollectionView& /*collection*/) {}
    // The pick-up animation has finished.
    virtual void collectionViewLayoutBeginDraggingItemAtIndexPath(
        ui::CollectionView& /*collection*/, ui::CollectionViewLayout& /*layout*/,
        const ui::IndexPath& /*path*/) {}
    // Last, after a release has been handled.
    virtual void collectionViewLayoutEndDraggingItemAtIndexPath(
        ui::CollectionView& /*collection*/, ui::CollectionViewLayout& /*layout*/,
        const ui::IndexPath& /*path*/) {}
    // A long press hit an item that may not be moved.
    virtual void collectionViewLayoutShowErrorDropItemAtIndexPath(
        ui::CollectionView& /*collection*/, ui::CollectionViewLayout& /*layout*/,
        const ui::IndexPath& /*path*/) {}
};

}  // namespace orv
