#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/kit/uikit/collections/CollectionViewDraggableCell.h"
#include "app/kit/uikit/collections/CollectionViewDraggableDataSource.h"
#include "app/kit/uikit/collections/CollectionViewDraggableDelegate.h"
#include "app/kit/uikit/collections/CollectionViewFlowDraggableLayout.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Window.h"

namespace orv::testing {

// A grid of named tiles whose answers to the draggable layout a test sets,
// recording every call it hears in order ("willMove 0>2", "didDrop 3>5",
// "begin 1", "end 5", "error 4", "editing 1", ...).
class DragRecorder : public CollectionViewDraggableDataSource,
                     public ui::CollectionViewDelegate,
                     public CollectionViewDraggableDelegate {
public:
    std::vector<std::string> items;
    std::vector<std::string> calls;
    // Items that may not be picked up, or moved onto.
    std::vector<std::string> fixed;
    // Whether drops onto items are allowed, and drops out; nullopt: no answer.
    std::optional<bool> canDrop = true;
    std::optional<bool> canDropOut = false;
    std::optional<bool> canMoveTo = true;

    int64_t collectionViewNumberOfItemsInSection(ui::CollectionView&, int64_t) override;
    ui::CollectionViewCellPtr collectionViewCellForItemAtIndexPath(
        ui::CollectionView& collection, const ui::IndexPath& path) override;
    bool collectionViewCanMoveItemAtIndexPath(ui::CollectionView&,
                                              const ui::IndexPath& path) override;
    std::optional<bool> collectionViewCanMoveItemAtIndexPathToIndexPath(
        ui::CollectionView&, const ui::IndexPath& from, const ui::IndexPath& to) override;
    void collectionViewWillMoveItemAtIndexPath(ui::CollectionView&, const ui::IndexPath& from,
                                               const ui::IndexPath& to) override;
    void collectionViewDidMoveItemAtIndexPath(ui::CollectionView&, const ui::IndexPath& from,
                                              const ui::IndexPath& to) override;
    std::optional<bool> collectionViewCanDropItemAtIndexPath(ui::CollectionView&,
                                                             const ui::IndexPath&,
                                                             const ui::IndexPath& to) override;
    void collectionViewWillDropItemAtIndexPath(ui::CollectionView&, const ui::IndexPath& from,
                                               const ui::IndexPath& to) override;
    void collectionViewDidDropItemAtIndexPath(ui::CollectionView&, const ui::IndexPath& from,
                                              const ui::IndexPath& to) override;
    std::optional<bool> collectionViewCanDropOutItemAtIndexPath(ui::CollectionView&,
                                                                const ui::IndexPath&) override;
    void collectionViewWillDropOutItemAtIndexPath(ui::CollectionView&,
                                                  const ui::IndexPath& path) override;
    void collectionViewDidDropOutItemAtIndexPath(ui::CollectionView&,
                                                 const ui::IndexPath& path) override;
    void collectionViewEditingDidChanged(ui::CollectionView& collection) override;
    void collectionViewLayoutBeginDraggingItemAtIndexPath(ui::CollectionView&,
                                                          ui::CollectionViewLayout&,
                                                          const ui::IndexPath& path) override;
    void collectionViewLayoutEndDraggingItemAtIndexPath(ui::CollectionView&,
                                                        ui::CollectionViewLayout&,
                                                        const ui::IndexPath& path) override;
    void collectionViewLayoutShowErrorDropItemAtIndexPath(ui::CollectionView&,
                                                          ui::CollectionViewLayout&,
                                                          const ui::IndexPath& path) override;

    bool saw(const std::string& call) const;
    std::string joined() const;
};

// A window holding a grid of `count` tiles ("t0", "t1", ...) 90 × 110 with no
// spacing, three a row in a 320-point-wide grid, under a draggable layout.
struct DragGrid {
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::CollectionView> collection;
    std::shared_ptr<CollectionViewFlowDraggableLayout> layout;
    std::shared_ptr<DragRecorder> recorder;

    static DragGrid make(int count, const fnd::Size& size = {320, 480},
                         std::shared_ptr<CollectionViewFlowDraggableLayout> layout = nullptr);
    // The centre of a tile in window coordinates (the grid at the origin).
    fnd::Point centreOf(int64_t item) const;
    fnd::Rect frameOf(int64_t item) const;
};

}  // namespace orv::testing
