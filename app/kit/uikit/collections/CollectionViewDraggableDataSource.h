#pragma once

#include <optional>

#include "platform/ui/CollectionView.h"

namespace orv {

// What a draggable layout asks the grid's data source. Whether a drag may
// start at an item is the platform's collectionViewCanMoveItemAtIndexPath
// (false by default, which refuses it). Every other answer is optional:
// no answer (nullopt) counts as NO.
class CollectionViewDraggableDataSource : public virtual ui::CollectionViewDataSource {
public:
    virtual std::optional<bool> collectionViewCanMoveItemAtIndexPathToIndexPath(
        ui::CollectionView& /*collection*/, const ui::IndexPath& /*from*/,
        const ui::IndexPath& /*to*/) {
        return std::nullopt;
    }
    virtual void collectionViewWillMoveItemAtIndexPath(ui::CollectionView& /*collection*/,
                                                       const ui::IndexPath& /*from*/,
                                                       const ui::IndexPath& /*to*/) {}
    virtual void collectionViewDidMoveItemAtIndexPath(ui::CollectionView& /*collection*/,
                                                      const ui::IndexPath& /*from*/,
                                                      const ui::IndexPath& /*to*/) {}
    virtual std::optional<bool> collectionViewCanDropItemAtIndexPath(
        ui::CollectionView& /*collection*/, const ui::IndexPath& /*from*/,
        const ui::IndexPath& /*to*/) {
        return std::nullopt;
    }
    virtual void collectionViewWillDropItemAtIndexPath(ui::CollectionView& /*collection*/,
                                                       const ui::IndexPath& /*from*/,
                                                       const ui::IndexPath& /*to*/) {}
    virtual void collectionViewDidDropItemAtIndexPath(ui::CollectionView& /*collection*/,
                                                      const ui::IndexPath& /*from*/,
                                                      const ui::IndexPath& /*to*/) {}
    virtual std::optional<bool> collectionViewCanDropOutItemAtIndexPath(
        ui::CollectionView& /*collection*/, const ui::IndexPath& /*path*/) {
        return std::nullopt;
    }
    virtual void collectionViewWillDropOutItemAtIndexPath(ui::CollectionView& /*collection*/,
                                                          const ui::IndexPath& /*path*/) {}
    virtual void collectionViewDidDropOutItemAtIndexPath(ui::CollectionView& /*collection*/,
                                                         const ui::IndexPath& /*path*/) {}
};

}  // namespace orv
