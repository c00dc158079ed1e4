/*
 * Computes where the cells, headers and footers of a collection view go, and holds the parts of
 * the layout base class that need the collection view's full type. The flow layout works in two
 * phases: prepareLayout reads counts and sizes from the collection view and its delegate and
 * stores finished frames per section, then the layoutAttributes queries read that store without
 * recomputing. Property setters drop validity through invalidateLayout but leave the stored frames
 * alone, so queries keep giving the old result until prepareLayout runs again.
 */
#include "platform/ui/CollectionViewLayout.h"

#include <algorithm>

#include "platform/graphics/Geometry.h"
#include "platform/ui/CollectionView.h"

namespace ui {

const std::string kCollectionElementKindSectionHeader = "UICollectionElementKindSectionHeader";
const std::string kCollectionElementKindSectionFooter = "UICollectionElementKindSectionFooter";

// Compares sizes and ignores the origin, so a bounds change that just moves the origin, as
// scrolling does, keeps the computed frames. A layout with no collection view answers false.
bool CollectionViewLayout::shouldInvalidateLayoutForBoundsChange(const fnd::Rect& newBounds) const {
    auto collection = collectionView();
    return collection && collection->bounds().size != newBounds.size;
}

void CollectionViewLayout::registerDecorationViewFactory(const std::string& kind,
                                                         DecorationFactory factory) {
    // An empty factory removes the registration instead of being stored, so the map never holds an
    // empty function and makeDecorationView can call what it finds without a check.
    if (factory) {
        decorationFactories_[kind] = std::move(factory);
    } else {
        decorationFactories_.erase(kind);
    }
}

std::shared_ptr<CollectionReusableView> CollectionViewLayout::makeDecorationView(
    const std::string& kind) const {
    auto found = decorationFactories_.find(kind);
    return found == decorationFactories_.end() ? nullptr : found->second();
}

// The flag is cleared even when no collection view is attached; with one, a layout pass is
// requested too. Nothing is recomputed here, so several setters in a row cost one prepareLayout at
// the next pass.
void CollectionViewLayout::invalidateLayout() {
    valid_ = false;
    if (auto collection = collectionView()) {
        collection->setNeedsLayout();
    }
}

// MARK: - flow layout

void CollectionViewFlowLayout::setScrollDirection(CollectionViewScrollDirection direction) {
    scrollDirection_ = direction;
    invalidateLayout();
}

void CollectionViewFlowLayout::setItemSize(const fnd::Size& size) {
    itemSize_ = size;
    invalidateLayout();
}

void CollectionViewFlowLayout::setMinimumLineSpacing(double spacing) {
    minimumLineSpacing_ = spacing;
    invalidateLayout();
}

void CollectionViewFlowLayout::setMinimumInteritemSpacing(double spacing) {
    minimumInteritemSpacing_ = spacing;
    invalidateLayout();
}

void CollectionViewFlowLayout::setSectionInset(const cg::EdgeInsets& insets) {
    sectionInset_ = insets;
    invalidateLayout();
}

void CollectionViewFlowLayout::setHeaderReferenceSize(const fnd::Size& size) {
    headerReferenceSize_ = size;
    invalidateLayout();
}

void CollectionViewFlowLayout::setFooterReferenceSize(const fnd::Size& size) {
    footerReferenceSize_ = size;
    invalidateLayout();
}

void CollectionViewFlowLayout::prepareLayout() {
    // Old results go first, so a layout without a collection view ends up with no sections and a
    // zero content size.
    sections_.clear();
    contentSize_ = {};
    auto collection = collectionView();
    if (!collection) {
        return;
    }
    // Null when there is no delegate or it doesn't adopt the flow protocol; every value below then
    // falls back to the layout's own property. The same fallback applies when a single delegate
    // method returns nullopt.
    auto* sizes = dynamic_cast<CollectionViewDelegateFlowLayout*>(collection->delegate().get());
    const bool vertical = scrollDirection_ == CollectionViewScrollDirection::Vertical;
    const cg::EdgeInsets adjusted = collection->adjustedContentInset();
    // The room across the scroll direction, less the adjusted content insets. Headers, footers and
    // the content size span all of it; items are narrowed further by the section inset.
    const double crossExtent = vertical ? collection->bounds().width() - adjusted.horizontal()
                                        : collection->bounds().height() - adjusted.vertical();
    // Rectangles from (cross, main) coordinates: a vertical layout stacks
    // its lines down the y axis, a horizontal one along x.
    const auto rectOf = [vertical](double cross, double main, double crossSize, double mainSize) {
        return vertical ? fnd::Rect(cross, main, crossSize, mainSize)
                        : fnd::Rect(main, cross, mainSize, crossSize);
    };
    // Running position along the scroll direction, carried from section to section. Every step
    // below must advance it in visual order: header, leading inset, lines, trailing inset, footer.
    double main = 0;
    const int64_t sectionCount = collection->numberOfSections();
    for (int64_t s = 0; s < sectionCount; ++s) {
        SectionLayout section;
        const cg::EdgeInsets inset =
            (sizes ? sizes->collectionViewInsetForSectionAtIndex(*collection, s) : std::nullopt)
                .value_or(sectionInset_);
        const double lineSpacing =
            (sizes ? sizes->collectionViewMinimumLineSpacingForSectionAtIndex(*collection, s)
                   : std::nullopt)
                .value_or(minimumLineSpacing_);
        const double itemSpacing =
            (sizes ? sizes->collectionViewMinimumInteritemSpacingForSectionAtIndex(*collection, s)
                   : std::nullopt)
                .value_or(minimumInteritemSpacing_);
        const fnd::Size header =
            (sizes ? sizes->collectionViewReferenceSizeForHeaderInSection(*collection, s)
                   : std::nullopt)
                .value_or(headerReferenceSize_);
        const fnd::Size footer =
            (sizes ? sizes->collectionViewReferenceSizeForFooterInSection(*collection, s)
                   : std::nullopt)
                .value_or(footerReferenceSize_);
        const double headerExtent = vertical ? header.height : header.width;
        // A zero extent yields no attributes at all, so the section's header stays nullopt and
        // takes no room.
        if (headerExtent > 0) {
            section.header = CollectionViewLayoutAttributes::forSupplementaryView(
                kCollectionElementKindSectionHeader, {s, 0},
                rectOf(0, main, crossExtent, headerExtent));
            main += headerExtent;
        }
        const double crossStart = vertical ? inset.left : inset.top;
        const double crossEnd = crossExtent - (vertical ? inset.right : inset.bottom);
        main += vertical ? inset.top : inset.left;

        const int64_t items = collection->numberOfItemsInSection(s);
        // Items of the current line: (item, cross size, main size).
        struct Placed {
            int64_t item;
            double crossSize;
            double mainSize;
        };
        std::vector<Placed> line;
        bool firstLine = true;
        // Places the collected items as one line, advances main past it and empties the line for
        // reuse. An empty line returns early, so a section without items still gets its insets,
        // header and footer.
        const auto closeLine = [&](bool last) {
            if (line.empty()) {
                return;
            }
            // Spacing goes before each line but the first, which leaves none after the last line.
            if (!firstLine) {
                main += lineSpacing;
            }
            firstLine = false;
            double used = 0;
            double lineMain = 0;
            for (const Placed& p : line) {
                used += p.crossSize;
                lineMain = std::max(lineMain, p.mainSize);
            }
            const double gaps = static_cast<double>(line.size() - 1);
            double spacing = itemSpacing;
            // Shares the spare room among the gaps; the size check also avoids dividing by zero
            // for a lone item. With 320 available and five items of 50, spacing becomes (320 -
            // 250) / 4 = 17.5, and the fifth item ends exactly at 320.
            if (!last && line.size() > 1) {
                spacing = std::max(itemSpacing, (crossEnd - crossStart - used) / gaps);
            }
            double cross = crossStart;
            for (const Placed& p : line) {
                section.items.push_back(CollectionViewLayoutAttributes::forCell(
                    {s, p.item},
                    rectOf(cross, main + (lineMain - p.mainSize) / 2, p.crossSize, p.mainSize)));
                cross += p.crossSize + spacing;
            }
            main += lineMain;
            line.clear();
        };
        double lineUsed = 0;
        for (int64_t i = 0; i < items; ++i) {
            const fnd::Size size =
                (sizes ? sizes->collectionViewSizeForItemAtIndexPath(*collection, {s, i})
                       : std::nullopt)
                    .value_or(itemSize_);
            const double crossSize = vertical ? size.width : size.height;
            const double mainSize = vertical ? size.height : size.width;
            // Fit is tested with the minimum spacing. With 320 available, items of 50 and spacing
            // 10, five need 290 and a sixth would need 350, so it starts a new line. An item wider
            // than the whole line is still placed, alone, because an empty line never wraps.
            const double needed = line.empty() ? crossSize : lineUsed + itemSpacing + crossSize;
            if (!line.empty() && crossStart + needed > crossEnd) {
                closeLine(false);
                lineUsed = crossSize;
            } else {
                lineUsed = needed;
            }
            line.push_back({i, crossSize, mainSize});
        }
        // The loop closes a line just when the next item overflows it, so the final one is still
        // open here.
        closeLine(true);
        main += vertical ? inset.bottom : inset.right;
        const double footerExtent = vertical ? footer.height : footer.width;
        if (footerExtent > 0) {
            section.footer = CollectionViewLayoutAttributes::forSupplementaryView(
                kCollectionElementKindSectionFooter, {s, 0},
                rectOf(0, main, crossExtent, footerExtent));
            main += footerExtent;
        }
        sections_.push_back(std::move(section));
    }
    contentSize_ = vertical ? fnd::Size{crossExtent, main} : fnd::Size{main, crossExtent};
}

// Tests every stored frame, so the cost grows with the total number of elements, not with the size
// of rect. Results are copies, ordered by section as header, items, footer.
std::vector<CollectionViewLayoutAttributes>
CollectionViewFlowLayout::layoutAttributesForElementsInRect(const fnd::Rect& rect) const {
    std::vector<CollectionViewLayoutAttributes> found;
    const auto take = [&](const CollectionViewLayoutAttributes& attributes) {
        if (cg::intersects(attributes.frame, rect)) {
            found.push_back(attributes);
        }
    };
    for (const SectionLayout& section : sections_) {
        if (section.header) {
            take(*section.header);
        }
        for (const auto& item : section.items) {
            take(item);
        }
        if (section.footer) {
            take(*section.footer);
        }
    }
    return found;
}

std::optional<CollectionViewLayoutAttributes>
CollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(const IndexPath& path) const {
    // Paths outside the last prepared counts give nullopt, which covers any query made before the
    // first prepareLayout.
    if (path.section < 0 || path.section >= static_cast<int64_t>(sections_.size())) {
        return std::nullopt;
    }
    const auto& items = sections_[static_cast<size_t>(path.section)].items;
    if (path.row < 0 || path.row >= static_cast<int64_t>(items.size())) {
        return std::nullopt;
    }
    return items[static_cast<size_t>(path.row)];
}

std::optional<CollectionViewLayoutAttributes>
CollectionViewFlowLayout::layoutAttributesForSupplementaryViewOfKind(const std::string& kind,
                                                                     const IndexPath& path) const {
    if (path.section < 0 || path.section >= static_cast<int64_t>(sections_.size())) {
        return std::nullopt;
    }
    // A section has at most one header and one footer, so path.row is ignored. The result is also
    // nullopt when the element had no extent.
    const SectionLayout& section = sections_[static_cast<size_t>(path.section)];
    if (kind == kCollectionElementKindSectionHeader) {
        return section.header;
    }
    if (kind == kCollectionElementKindSectionFooter) {
        return section.footer;
    }
    return std::nullopt;
}

}  // namespace ui
