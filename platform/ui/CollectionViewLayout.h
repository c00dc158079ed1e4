#pragma once

#include <cstdint>
#include <functional>
#include <map>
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
class CollectionReusableView;

// The element kinds of a flow layout's section header and footer.
extern const std::string kCollectionElementKindSectionHeader;
extern const std::string kCollectionElementKindSectionFooter;

enum class CollectionElementCategory : int64_t {
    Cell = 0,
    SupplementaryView = 1,
    DecorationView = 2
};

// Fields a layout's own attributes class adds to the platform's. The
// attributes keep a copy of their own: copying attributes copies these too.
class LayoutAttributesFields {
public:
    virtual ~LayoutAttributesFields() = default;
    virtual std::unique_ptr<LayoutAttributesFields> clone() const = 0;
    // Same class and equal values.
    virtual bool equals(const LayoutAttributesFields& other) const = 0;
};

// Holds a copy of the added fields (or none) with value semantics.
class LayoutAttributesFieldsBox {
public:
    LayoutAttributesFieldsBox() = default;
    LayoutAttributesFieldsBox(const LayoutAttributesFieldsBox& other)
        : fields_(other.fields_ ? other.fields_->clone() : nullptr) {}
    LayoutAttributesFieldsBox(LayoutAttributesFieldsBox&&) noexcept = default;
    LayoutAttributesFieldsBox& operator=(const LayoutAttributesFieldsBox& other) {
        if (this != &other) {
            fields_ = other.fields_ ? other.fields_->clone() : nullptr;
        }
        return *this;
    }
    LayoutAttributesFieldsBox& operator=(LayoutAttributesFieldsBox&&) noexcept = default;

    LayoutAttributesFields* get() const { return fields_.get(); }
    void reset(std::unique_ptr<LayoutAttributesFields> fields) { fields_ = std::move(fields); }
    friend bool operator==(const LayoutAttributesFieldsBox& a, const LayoutAttributesFieldsBox& b) {
        if (!a.fields_ || !b.fields_) {
            return !a.fields_ && !b.fields_;
        }
        return a.fields_->equals(*b.fields_);
    }

private:
    std::unique_ptr<LayoutAttributesFields> fields_;
};

// Where one cell, supplementary or decoration view goes, as a layout gives it.
struct CollectionViewLayoutAttributes {
    IndexPath indexPath;
    CollectionElementCategory category = CollectionElementCategory::Cell;
    // The element kind of a supplementary view; empty for a cell.
    std::string representedElementKind;
    fnd::Rect frame;
    double alpha = 1;
    bool hidden = false;
    int64_t zIndex = 0;
    // What the layout's attributes class adds (see fieldsAs).
    LayoutAttributesFieldsBox fields;

    // The added fields when they are of class F; null otherwise.
    template <typename F>
    F* fieldsAs() const {
        return dynamic_cast<F*>(fields.get());
    }

    static CollectionViewLayoutAttributes forCell(const IndexPath& path, const fnd::Rect& frame) {
        return {path, CollectionElementCategory::Cell, {}, frame};
    }
    static CollectionViewLayoutAttributes forSupplementaryView(std::string kind,
                                                               const IndexPath& path,
                                                               const fnd::Rect& frame) {
        return {path, CollectionElementCategory::SupplementaryView, std::move(kind), frame};
    }
    static CollectionViewLayoutAttributes forDecorationView(std::string kind, const IndexPath& path,
                                                            const fnd::Rect& frame) {
        return {path, CollectionElementCategory::DecorationView, std::move(kind), frame};
    }

    friend bool operator==(const CollectionViewLayoutAttributes&,
                           const CollectionViewLayoutAttributes&) = default;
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

    // Told when the layout was given to a collection view or taken from it.
    virtual void collectionViewDidChange() {}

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
    virtual std::optional<CollectionViewLayoutAttributes> layoutAttributesForDecorationViewOfKind(
        const std::string& /*kind*/, const IndexPath& /*path*/) const {
        return std::nullopt;
    }

    // Decoration views are the layout's own: it registers their class by
    // kind, and the collection view makes (and pools) one for each
    // decoration element the layout places.
    using DecorationFactory = std::function<std::shared_ptr<CollectionReusableView>()>;
    template <typename T>
    void registerDecorationViewClass(const std::string& kind) {
        registerDecorationViewFactory(kind, [] { return create<T>(); });
    }
    void registerDecorationViewFactory(const std::string& kind, DecorationFactory factory);
    // A new view of the kind; null when the kind has no registration.
    std::shared_ptr<CollectionReusableView> makeDecorationView(const std::string& kind) const;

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
    std::map<std::string, DecorationFactory> decorationFactories_;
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
