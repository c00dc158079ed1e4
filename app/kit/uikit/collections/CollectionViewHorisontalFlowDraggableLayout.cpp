/*
 * Arranges the tiles of a sideways scrolling grid in full-width pages, filling each page row by
 * row. prepareLayout works out each frame from the grid's bounds, insets and item counts, and
 * stores it by index path together with the page count and content size. The two lookup methods
 * then answer from that store and add the current drag and edit state through
 * modifyLayoutAttributes, so a drag can change how tiles look without the frames being computed
 * again.
 */
#include "app/kit/uikit/collections/CollectionViewHorisontalFlowDraggableLayout.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/Geometry.h"
#include "platform/ui/CollectionView.h"

namespace orv {

void CollectionViewHorisontalFlowDraggableLayout::initialize() {
    CollectionViewFlowDraggableLayout::initialize();
    setScrollDirection(ui::CollectionViewScrollDirection::Horizontal);
    layoutAttributes_.clear();
}

void CollectionViewHorisontalFlowDraggableLayout::setupCollectionView() {
    CollectionViewFlowDraggableLayout::setupCollectionView();
    if (auto collection = collectionView()) {
        collection->setPagingEnabled(true);
    }
}

void CollectionViewHorisontalFlowDraggableLayout::prepareLayout() {
    CollectionViewFlowDraggableLayout::prepareLayout();
    // Emptied before the check for a grid, so that a layout without one reports no tiles, one page
    // and an empty size instead of leftovers.
    layoutAttributes_.clear();
    numberOfPages_ = 1;
    auto collection = collectionView();
    if (!collection) {
        contentSize_ = {};
        return;
    }
    const double w = itemSize().width;
    const double h = itemSize().height;
    const fnd::Rect bounds = collection->bounds();
    const double pageWidth = bounds.size.width;
    const cg::EdgeInsets& content = collection->contentInset();
    const cg::EdgeInsets& section = sectionInset();
    const double left = content.left + section.left;
    const double top = content.top + section.top;
    const double W = bounds.size.width - content.left - content.right - section.left - section.right;
    const double H = bounds.size.height - content.top - content.bottom - section.top - section.bottom;
    const double s = minimumInteritemSpacing();
    const double l = minimumLineSpacing();

    const auto fit = [](double room, double size) {
        // Rounded down in single precision, at least one.
        const float quotient = static_cast<float>(room) / static_cast<float>(size);
        return std::max<int64_t>(1, static_cast<int64_t>(std::floor(quotient)));
    };
    // n tiles need only n - 1 gaps, so one gap is added to the room before dividing: W = 300, w =
    // 90, s = 10 gives 310 / 100, so 3 columns. The test for a positive sum avoids dividing by
    // zero.
    const int64_t c = w + s > 0 ? fit(W + s, w + s) : 1;
    const int64_t r = h + l > 0 ? fit(H + l, h + l) : 1;
    const double evenRow = std::floor(H / static_cast<double>(r));
    // Rows share the height evenly but are never lower than a tile, so tiles in adjacent rows
    // cannot overlap.
    const double q = h > evenRow ? h : evenRow;
    // The distance between column centres, with the leftover width spread over the gaps: 90 +
    // floor((300 - 270) / 2) = 105. A single column has no gap, and c - 1 would be zero.
    const double k = c >= 2 ? w + std::floor((W - static_cast<double>(c) * w) / (c - 1)) : 0;
    const int64_t perPage = c * r;

    int64_t g = 0;
    bool previousPlaced = false;
    const int64_t sections = collection->numberOfSections();
    for (int64_t sectionIndex = 0; sectionIndex < sections; ++sectionIndex) {
        // Each section starts on a new page, unless the one before it was empty: with 3, 0 and 2
        // items, the empty section already advanced the page, so the third does not advance it
        // again.
        if (sectionIndex > 0 && previousPlaced) {
            ++g;
        }
        const int64_t items = collection->numberOfItemsInSection(sectionIndex);
        for (int64_t j = 0; j < items; ++j) {
            const int64_t t = j % perPage;
            if (j > 0 && t == 0) {
                ++g;
            }
            // With 3 columns and 2 rows, item 10 has t = 4 and lands on its section's second page,
            // in column 1 and row 1. j % c equals t % c because perPage is a multiple of c.
            const int64_t column = j % c;
            const int64_t row = t / c;
            const double cx = left + w / 2 + static_cast<double>(g) * pageWidth +
                              static_cast<double>(column) * k;
            // Centres the tile in its row's share of the height; q / 2 is the middle of the first
            // row.
            const double cy = top + q / 2 + static_cast<double>(row) * q;
            const auto path = ui::IndexPath::forItem(j, sectionIndex);
            layoutAttributes_[path] = ui::CollectionViewLayoutAttributes::forCell(
                path, fnd::Rect(cx - w / 2, cy - h / 2, w, h));
        }
        previousPlaced = items > 0;
    }
    numberOfPages_ = g + 1;
    contentSize_ = {pageWidth * static_cast<double>(numberOfPages_), q * static_cast<double>(r)};
}

std::optional<ui::CollectionViewLayoutAttributes>
CollectionViewHorisontalFlowDraggableLayout::layoutAttributesForItemAtIndexPath(
    const ui::IndexPath& path) const {
    auto found = layoutAttributes_.find(path);
    if (found == layoutAttributes_.end()) {
        return std::nullopt;
    }
    // The drag state goes onto a copy made for this call, and an unknown path yields no
    // attributes.
    auto attributes = found->second;
    modifyLayoutAttributes(attributes);
    return attributes;
}

std::vector<ui::CollectionViewLayoutAttributes>
CollectionViewHorisontalFlowDraggableLayout::layoutAttributesForElementsInRect(
    const fnd::Rect& rect) const {
    auto collection = collectionView();
    // Widens the search by one grid width on both sides, so the tiles of the neighbouring pages
    // are returned before they scroll into view.
    const double widen = collection ? collection->frame().size.width : 0;
    const fnd::Rect wide(rect.origin.x - widen, rect.origin.y, rect.size.width + 2 * widen,
                         rect.size.height);
    std::vector<ui::CollectionViewLayoutAttributes> visible;
    for (auto& [path, attributes] : layoutAttributes_) {
        attributes.hidden = !cg::intersects(attributes.frame, wide);
        if (attributes.hidden) {
            continue;
        }
        modifyLayoutAttributes(attributes);
        visible.push_back(attributes);
    }
    return visible;
}

}  // namespace orv
