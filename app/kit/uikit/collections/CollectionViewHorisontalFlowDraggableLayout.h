#pragma once

#include <cstdint>
#include <map>

#include "app/kit/uikit/collections/CollectionViewFlowDraggableLayout.h"

namespace orv {

// A paged, horizontally scrolling draggable layout: the items go page by
// page into a fixed grid of columns and rows, each section starting on a
// page of its own.
class CollectionViewHorisontalFlowDraggableLayout : public CollectionViewFlowDraggableLayout {
public:
    static constexpr const char* kClassName = "CollectionViewHorisontalFlowDraggableLayout";

    int64_t numberOfPages() const { return numberOfPages_; }
    const std::map<ui::IndexPath, ui::CollectionViewLayoutAttributes>& layoutAttributes() const {
        return layoutAttributes_;
    }
    fnd::Size contentSize() const { return contentSize_; }

    void prepareLayout() override;
    fnd::Size collectionViewContentSize() const override { return contentSize_; }
    std::optional<ui::CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(
        const ui::IndexPath& path) const override;
    // Every stored item whose frame meets `rect` widened by the grid's frame
    // width on each side (so the neighbouring pages are ready while paging).
    std::vector<ui::CollectionViewLayoutAttributes> layoutAttributesForElementsInRect(
        const fnd::Rect& rect) const override;

    std::string className() const override { return kClassName; }

protected:
    void initialize() override;
    void setupCollectionView() override;

private:
    int64_t numberOfPages_ = 1;
    // Marked hidden or visible by each query, as the stored objects are.
    mutable std::map<ui::IndexPath, ui::CollectionViewLayoutAttributes> layoutAttributes_;
    fnd::Size contentSize_;
};

}  // namespace orv
