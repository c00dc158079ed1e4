#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Geometry.h"
#include "platform/graphics/EdgeInsets.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/Object.h"

namespace ui {

class CollectionView;

// The element kinds of a flow layout's section header and footer.
extern const std::string kCollectionElementKindSectionHeader;
extern const std::string kCollectionElementKindSectionFooter;

enum class CollectionElementCategory : int64_t { Cell = 0, SupplementaryView = 1 };

// Where one cell or supplementary view goes, as a layout gives it.
struct CollectionViewLayoutAttributes {
    IndexPath indexPath;
    CollectionElementCategory category = CollectionElementCategory::Cell;
    // The element kind of a supplementary view; empty for a cell.
    std::string representedElementKind;
    fnd::Rect frame;
    double alpha = 1;
    bool hidden = false;
    int64_t zIndex = 0;

    static CollectionViewLayoutAttributes forCell(const IndexPath& path, const fnd::Rect& frame) {
        return {path, CollectionElementCategory::Cell, {}, frame};
    }
    static CollectionViewLayoutAttributes forSupplementaryView(std::string kind,
                                                               const IndexPath& path,
                                                               const fnd::Rect& frame) {
        return {path, CollectionElementCategory::SupplementaryView, std::move(kind), frame};
    }
};

// Places a collection view's cells and supplementary views. The collection
// view calls prepareLayout before it asks anything after the layout was
// invalidated (a reload, a batch update, a new layout, or a change of
// bounds the layout asks to be told of); the layout reads the counts from
// collectionView() there and answers from what it worked out.
class CollectionViewLayout : public Object {
public:
    // The collection view using this layout (null when none does).
    std::shared_ptr<CollectionView> collectionView() const { return collectionView_.lock(); }

    virtual void prepareLayout() {}
    virtual fnd::Size collectionViewContentSize() const { return {}; }
    virtual std::vector<CollectionViewLayoutAttributes> layoutAttributesForElementsInRect(
        const fnd::Rect& /*rect*/) const {
        return {};
    }
    virtual std::optional<CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(
        const IndexPath& /*path*/) const {
        return std::nullopt;
    }
    virtual std::optional<CollectionViewLayoutAttributes>
    layoutAttributesForSupplementaryViewOfKind(const std::string& /*kind*/,
                                               const IndexPath& /*path*/) const {
        return std::nullopt;
    }
    // Whether a change of the collection view's bounds to `newBounds` needs
    // a new layout; by default when the size changes.
    virtual bool shouldInvalidateLayoutForBoundsChange(const fnd::Rect& newBounds) const;
    // Asks for prepareLayout before the layout is next used.
    void invalidateLayout();
    bool isValid() const { return valid_; }

private:
    friend class CollectionView;

    std::weak_ptr<CollectionView> collectionView_;
    bool valid_ = false;
};

enum class CollectionViewScrollDirection : int64_t { Vertical = 0, Horizontal = 1 };

// The sizes and spacings a flow layout asks its collection view's delegate
// for, section by section or item by item (every method optional).
class CollectionViewDelegateFlowLayout {
public:
    virtual ~CollectionViewDelegateFlowLayout() = default;
    virtual std::optional<fnd::Size> collectionViewSizeForItemAtIndexPath(
        CollectionView& /*collection*/, const IndexPath& /*path*/) {
        return std::nullopt;
    }
    virtual std::optional<cg::EdgeInsets> collectionViewInsetForSectionAtIndex(
        CollectionView& /*collection*/, int64_t /*section*/) {
        return std::nullopt;
    }
    virtual std::optional<double> collectionViewMinimumLineSpacingForSectionAtIndex(
        CollectionView& /*collection*/, int64_t /*section*/) {
        return std::nullopt;
    }
    virtual std::optional<double> collectionViewMinimumInteritemSpacingForSectionAtIndex(
        CollectionView& /*collection*/, int64_t /*section*/) {
        return std::nullopt;
    }
    virtual std::optional<fnd::Size> collectionViewReferenceSizeForHeaderInSection(
        CollectionView& /*collection*/, int64_t /*section*/) {
        return std::nullopt;
    }
    virtual std::optional<fnd::Size> collectionViewReferenceSizeForFooterInSection(
        CollectionView& /*collection*/, int64_t /*section*/) {
        return std::nullopt;
    }
};

// Items in lines, line after line: along the rows of a vertical layout
// (filling the width, then wrapping), down the columns of a horizontal
// one. A full line spreads its spare room evenly between its items; the
// last line of a section keeps the minimum spacing. Each item is centred
// across its line. A section is its header, its inset lines, its footer;
// a header or footer takes the reference size's height (vertical) or
// width (horizontal) across the whole collection view. Sizes and spacings
// come from the delegate when it adopts CollectionViewDelegateFlowLayout.
class CollectionViewFlowLayout : public CollectionViewLayout {
public:
    CollectionViewScrollDirection scrollDirection() const { return scrollDirection_; }
    void setScrollDirection(CollectionViewScrollDirection direction);
    const fnd::Size& itemSize() const { return itemSize_; }
    void setItemSize(const fnd::Size& size);
    double minimumLineSpacing() const { return minimumLineSpacing_; }
    void setMinimumLineSpacing(double spacing);
    double minimumInteritemSpacing() const { return minimumInteritemSpacing_; }
    void setMinimumInteritemSpacing(double spacing);
    const cg::EdgeInsets& sectionInset() const { return sectionInset_; }
    void setSectionInset(const cg::EdgeInsets& insets);
    const fnd::Size& headerReferenceSize() const { return headerReferenceSize_; }
    void setHeaderReferenceSize(const fnd::Size& size);
    const fnd::Size& footerReferenceSize() const { return footerReferenceSize_; }
    void setFooterReferenceSize(const fnd::Size& size);

    void prepareLayout() override;
    fnd::Size collectionViewContentSize() const override { return contentSize_; }
    std::vector<CollectionViewLayoutAttributes> layoutAttributesForElementsInRect(
        const fnd::Rect& rect) const override;
    std::optional<CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(
        const IndexPath& path) const override;
    std::optional<CollectionViewLayoutAttributes> layoutAttributesForSupplementaryViewOfKind(
        const std::string& kind, const IndexPath& path) const override;

private:
    struct SectionLayout {
        std::optional<CollectionViewLayoutAttributes> header;
        std::optional<CollectionViewLayoutAttributes> footer;
        std::vector<CollectionViewLayoutAttributes> items;
    };

    CollectionViewScrollDirection scrollDirection_ = CollectionViewScrollDirection::Vertical;
    fnd::Size itemSize_{50, 50};
    double minimumLineSpacing_ = 10;
    double minimumInteritemSpacing_ = 10;
    cg::EdgeInsets sectionInset_;
    fnd::Size headerReferenceSize_;
    fnd::Size footerReferenceSize_;

    std::vector<SectionLayout> sections_;
    fnd::Size contentSize_;
};

}  // namespace ui
