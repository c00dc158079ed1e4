/*
 * Extends the flow layout with one background frame per section, placed behind its tiles.
 * prepareLayout() computes the frames and stores them by section key, and the attribute queries
 * read that map, so they give frames from the latest layout pass. The expanded section does not
 * affect the frames: it only selects the decoration kind, which is worked out at the time of the
 * query. Tiles and supplementary views are raised to zIndex 1 so that decorations at 0 stay below
 * them.
 */
#include "app/features/budget/grid/BudgetLayout.h"

#include <algorithm>
#include <cmath>

#include "app/features/budget/grid/BudgetDecorationCollectionView.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/CollectionView.h"

namespace orv {

void BudgetLayout::didInit() {
    ui::CollectionViewFlowLayout::didInit();
    registerDecorationViewClass<BudgetDecorationCollectionView>(kDecorationBudget);
    registerDecorationViewClass<ui::CollectionReusableView>(kDecorationClear);
}

void BudgetLayout::setExpandedSectionIndex(int64_t section) {
    expandedSectionIndex_ = section;
    // The stored frames stay valid, but the decoration shown for the old and new sections has to
    // change kind.
    invalidateLayout();
}

std::string BudgetLayout::decorationKindForSection(int64_t section) const {
    // The initial index of -1 matches no section, so all of them start out clear.
    return section == expandedSectionIndex_ ? kDecorationBudget : kDecorationClear;
}

void BudgetLayout::prepareLayout() {
    ui::CollectionViewFlowLayout::prepareLayout();
    // Cleared before the early return, so a horizontal layout or one without a collection view has
    // no decorations.
    decorationRects_.clear();
    auto collection = collectionView();
    if (!collection || scrollDirection() != ui::CollectionViewScrollDirection::Vertical) {
        return;
    }
    auto flow = std::dynamic_pointer_cast<ui::CollectionViewDelegateFlowLayout>(
        collection->delegate());
    const double contentWidth = collectionViewContentSize().width;
    // One itemSize() stands for all tiles, so the frames fit only sections whose tiles share it.
    // The division below is done in float, which absorbs tiny rounding errors: a width of
    // 269.9999999999 with items of 90 still gives three a row.
    const fnd::Size item = itemSize();
    // At least one item a row, also when not one fits the content width.
    const int64_t perRow = item.width > 0
                               ? std::max<int64_t>(1, static_cast<int64_t>(std::floor(
                                                          static_cast<float>(contentWidth) /
                                                          static_cast<float>(item.width))))
                               : 1;
    // Running bottom edge of the sections so far. With a header of 30, insets of 8 and 12, and
    // four tiles 110 high, three a row and 10 apart, there are two rows: top is 38, height 230,
    // and the next section starts at 280.
    double offset = 0;
    const int64_t sections = collection->numberOfSections();
    for (int64_t section = 0; section < sections; ++section) {
        // The header and insets come from the delegate; without an answer
        // the layout's own values, as the flow layout itself takes them.
        std::optional<fnd::Size> header;
        std::optional<cg::EdgeInsets> insets;
        if (flow) {
            header = flow->collectionViewReferenceSizeForHeaderInSection(*collection, section);
            insets = flow->collectionViewInsetForSectionAtIndex(*collection, section);
        }
        const double headerHeight = header.value_or(headerReferenceSize()).height;
        const cg::EdgeInsets inset = insets.value_or(sectionInset());
        const int64_t items = collection->numberOfItemsInSection(section);
        // A partly filled last row counts as a whole one, and an empty section has no rows.
        const auto rows = static_cast<int64_t>(
            std::ceil(static_cast<float>(items) / static_cast<float>(perRow)));
        double height = static_cast<double>(rows) * item.height;
        // Spacing lies only between rows. Without this check an empty section would get a negative
        // height.
        if (rows >= 2) {
            height += static_cast<double>(rows - 1) * minimumLineSpacing();
        }
        const double top = offset + headerHeight + inset.top;
        // An empty section is stored too, under item 0, although it has no such item.
        decorationRects_[sectionKey(section)] =
            fnd::Rect(sectionInset().left, top, contentWidth, height);
        offset = top + height + inset.bottom;
    }
}

std::vector<ui::CollectionViewLayoutAttributes> BudgetLayout::layoutAttributesForElementsInRect(
    const fnd::Rect& rect) const {
    auto elements = ui::CollectionViewFlowLayout::layoutAttributesForElementsInRect(rect);
    for (auto& element : elements) {
        element.zIndex = 1;
    }
    for (const auto& [key, frame] : decorationRects_) {
        if (!cg::intersects(frame, rect)) {
            continue;
        }
        auto decoration = ui::CollectionViewLayoutAttributes::forDecorationView(
            decorationKindForSection(key.section), key, frame);
        decoration.zIndex = 0;
        // Half transparency is applied only in this query; the single decoration query below
        // leaves alpha alone.
        decoration.alpha = 0.5;
        elements.push_back(std::move(decoration));
    }
    return elements;
}

std::optional<ui::CollectionViewLayoutAttributes> BudgetLayout::layoutAttributesForItemAtIndexPath(
    const ui::IndexPath& path) const {
    auto attributes = ui::CollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(path);
    if (attributes) {
        attributes->zIndex = 1;
    }
    return attributes;
}

std::optional<ui::CollectionViewLayoutAttributes>
BudgetLayout::layoutAttributesForSupplementaryViewOfKind(const std::string& kind,
                                                         const ui::IndexPath& path) const {
    auto attributes =
        ui::CollectionViewFlowLayout::layoutAttributesForSupplementaryViewOfKind(kind, path);
    if (attributes) {
        attributes->zIndex = 1;
    }
    return attributes;
}

std::optional<ui::CollectionViewLayoutAttributes>
BudgetLayout::layoutAttributesForDecorationViewOfKind(const std::string& kind,
                                                      const ui::IndexPath& path) const {
    auto attributes = ui::CollectionViewFlowLayout::layoutAttributesForDecorationViewOfKind(kind, path);
    // When the flow layout has no answer, the kind comes from the section and may differ from the
    // one asked for.
    if (!attributes) {
        attributes = ui::CollectionViewLayoutAttributes::forDecorationView(
            decorationKindForSection(path.section), path, {});
    }
    // Only paths made like sectionKey() are found; for others the attributes stay as they were.
    if (auto found = decorationRects_.find(path); found != decorationRects_.end()) {
        attributes->frame = found->second;
        attributes->zIndex = 0;
    }
    return attributes;
}

bool BudgetLayout::shouldInvalidateLayoutForBoundsChange(const fnd::Rect& /*newBounds*/) const {
    // A new width can change how many tiles fit in a row, and with it each panel's height and
    // position.
    return true;
}

}  // namespace orv
