#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/BatchUpdate.h"
#include "platform/ui/CollectionViewLayout.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/PendingBatch.h"
#include "platform/ui/ReuseQueues.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SelectionModel.h"
#include "platform/ui/VisibleCells.h"

namespace ui {

class CollectionView;

// A view a collection view places from layout attributes and reuses by
// identifier: the base of cells and of supplementary views (headers,
// footers).
class CollectionReusableView : public View {
public:
    using View::View;

    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    // The element kind of a supplementary view; empty for a cell.
    const std::string& elementKind() const { return elementKind_; }
    virtual void prepareForReuse() {}
    // Takes the frame, alpha and hidden state the layout gave.
    virtual void applyLayoutAttributes(const CollectionViewLayoutAttributes& attributes);

    void describeForDump(DumpAttributes& attributes) const override;

private:
    friend class CollectionView;

    std::string reuseIdentifier_;
    std::string elementKind_;
    bool isDecoration_ = false;
};

// An item of a collection view: its content view holds what the cell class
// adds; the background views show behind it, the selected one only while
// the cell is selected or highlighted.
class CollectionViewCell : public CollectionReusableView {
public:
    using CollectionReusableView::CollectionReusableView;

    const std::shared_ptr<View>& contentView() const { return contentView_; }
    const std::shared_ptr<View>& backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<View> view);
    const std::shared_ptr<View>& selectedBackgroundView() const { return selectedBackgroundView_; }
    void setSelectedBackgroundView(std::shared_ptr<View> view);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);

    void layoutSubviews() override;
    void describeForDump(DumpAttributes& attributes) const override;

protected:
    void buildParts() override;

private:
    void updateBackgrounds();

    std::shared_ptr<View> contentView_;
    std::shared_ptr<View> backgroundView_;
    std::shared_ptr<View> selectedBackgroundView_;
    bool selected_ = false;
    bool highlighted_ = false;
};

using CollectionViewCellPtr = std::shared_ptr<CollectionViewCell>;

// Where a collection's items come from; the two item methods are required.
class CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;
    virtual int64_t numberOfSectionsInCollectionView(CollectionView& /*collection*/) { return 1; }
    virtual int64_t collectionViewNumberOfItemsInSection(CollectionView& collection,
                                                         int64_t section) = 0;
    // A configured cell for the item, from dequeueReusableCell; never null.
    virtual CollectionViewCellPtr collectionViewCellForItemAtIndexPath(
        CollectionView& collection, const IndexPath& indexPath) = 0;
    // The view of a supplementary element the layout placed (from
    // dequeueReusableSupplementaryView); null shows nothing there.
    virtual std::shared_ptr<CollectionReusableView> collectionViewViewForSupplementaryElementOfKind(
        CollectionView& /*collection*/, const std::string& /*kind*/,
        const IndexPath& /*indexPath*/) {
        return nullptr;
    }
    virtual bool collectionViewCanMoveItemAtIndexPath(CollectionView& /*collection*/,
                                                      const IndexPath& /*indexPath*/) {
        return false;
    }
    virtual void collectionViewMoveItemAtIndexPath(CollectionView& /*collection*/,
                                                   const IndexPath& /*from*/,
                                                   const IndexPath& /*to*/) {}
};

// What a collection view asks and tells beyond its data (all optional).
// A delegate that also adopts CollectionViewDelegateFlowLayout gives a flow
// layout its sizes.
class CollectionViewDelegate : public ScrollViewDelegate {
public:
    virtual bool collectionViewShouldHighlightItemAtIndexPath(CollectionView& /*collection*/,
                                                              const IndexPath& /*path*/) {
        return true;
    }
    virtual bool collectionViewShouldSelectItemAtIndexPath(CollectionView& /*collection*/,
                                                           const IndexPath& /*path*/) {
        return true;
    }
    virtual void collectionViewDidSelectItemAtIndexPath(CollectionView& /*collection*/,
                                                        const IndexPath& /*path*/) {}
    virtual bool collectionViewShouldDeselectItemAtIndexPath(CollectionView& /*collection*/,
                                                             const IndexPath& /*path*/) {
        return true;
    }
    virtual void collectionViewDidDeselectItemAtIndexPath(CollectionView& /*collection*/,
                                                          const IndexPath& /*path*/) {}
    virtual void collectionViewWillDisplayCell(CollectionView& /*collection*/,
                                               CollectionViewCell& /*cell*/,
                                               const IndexPath& /*path*/) {}
    virtual void collectionViewDidEndDisplayingCell(CollectionView& /*collection*/,
                                                    CollectionViewCell& /*cell*/,
                                                    const IndexPath& /*path*/) {}
    virtual void collectionViewWillDisplaySupplementaryView(CollectionView& /*collection*/,
                                                            CollectionReusableView& /*view*/,
                                                            const std::string& /*kind*/,
                                                            const IndexPath& /*path*/) {}
};

// Bit values of the platform's scroll positions (one vertical, one
// horizontal may be combined).
enum class CollectionViewScrollPosition : int64_t {
    None = 0,
    Top = 1 << 0,
    CenteredVertically = 1 << 1,
    Bottom = 1 << 2,
    Left = 1 << 3,
    CenteredHorizontally = 1 << 4,
    Right = 1 << 5,
};

// A scrolling set of items in sections, placed by a layout object, with a
// cell only for each item that shows (cells that scroll out wait in a pool
// by reuse identifier). Supplementary views (section headers and footers
// of a flow layout, or what a layout of its own places) come from the data
// source the same way, pooled by kind and identifier.
//
// The data is loaded when first needed and after reloadData. Batch updates
// (performBatchUpdates, or one insert/delete/reload/move outside it) are
// checked as a table view's are: counts that do not add up throw
// InternalInconsistencyError and change nothing. Selection by touch asks
// and tells the delegate; selectItem / deselectItem from code do not.
class CollectionView : public ScrollView {
public:
    // A flow layout when none is given.
    explicit CollectionView(const fnd::Rect& frame = {},
                            std::shared_ptr<CollectionViewLayout> layout = nullptr);

    std::shared_ptr<CollectionViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(std::weak_ptr<CollectionViewDataSource> dataSource);
    std::shared_ptr<CollectionViewDelegate> delegate() const { return collectionDelegate_.lock(); }
    // Also the scroll view's delegate.
    void setDelegate(std::weak_ptr<CollectionViewDelegate> delegate);

    const std::shared_ptr<CollectionViewLayout>& collectionViewLayout() const { return layout_; }
    void setCollectionViewLayout(std::shared_ptr<CollectionViewLayout> layout, bool animated);
    // Behind the items, the size of the collection view, not scrolling.
    const std::shared_ptr<View>& backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<View> view);

    // MARK: reusable views
    template <typename T>
    void registerCellClass(const std::string& identifier) {
        cellQueues_.registerClass<T>(identifier);
    }
    // False when no class of that name makes collection cells.
    bool registerCellClassNamed(const std::string& className, const std::string& identifier);
    // A layout whose first top-level collection cell is used.
    void registerCellLayout(const std::string& layoutName, const std::string& identifier);
    template <typename T>
    void registerSupplementaryViewClass(const std::string& kind, const std::string& identifier) {
        supplementaryQueues(kind).registerClass<T>(identifier);
    }
    // False when no class of that name makes reusable views.
    bool registerSupplementaryViewClassNamed(const std::string& kind, const std::string& className,
                                             const std::string& identifier) {
        return supplementaryQueues(kind).registerClassNamed(className, identifier);
    }
    // A layout whose first top-level reusable view is used.
    void registerSupplementaryViewLayout(const std::string& kind, const std::string& layoutName,
                                         const std::string& identifier) {
        supplementaryQueues(kind).registerLayout(layoutName, identifier);
    }
    // A waiting cell (prepared for reuse) or a new one; an identifier with
    // no registration is an InternalInconsistencyError.
    CollectionViewCellPtr dequeueReusableCellWithReuseIdentifier(const std::string& identifier,
                                                                 const IndexPath& indexPath);
    std::shared_ptr<CollectionReusableView> dequeueReusableSupplementaryViewOfKind(
        const std::string& kind, const std::string& identifier, const IndexPath& indexPath);

    // MARK: data
    void reloadData();
    int64_t numberOfSections();
    int64_t numberOfItemsInSection(int64_t section);
    std::optional<CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(
        const IndexPath& indexPath);
    std::optional<IndexPath> indexPathForItemAtPoint(const fnd::Point& point);
    std::optional<IndexPath> indexPathForCell(const CollectionViewCell& cell) const;
    // The cell showing the item, laying the view out first; null when the
    // item does not show.
    CollectionViewCellPtr cellForItemAtIndexPath(const IndexPath& indexPath);
    std::vector<CollectionViewCellPtr> visibleCells();
    std::vector<IndexPath> indexPathsForVisibleItems();
    std::shared_ptr<CollectionReusableView> supplementaryViewForElementKind(
        const std::string& kind, const IndexPath& indexPath);
    // The decoration views the layout placed in the visible rectangle.
    std::vector<std::shared_ptr<CollectionReusableView>> visibleDecorationViews();
    void scrollToItemAtIndexPath(const IndexPath& indexPath, CollectionViewScrollPosition position,
                                 bool animated);

    // MARK: batch updates
    void performBatchUpdates(const std::function<void()>& updates,
                             std::function<void(bool finished)> completion = nullptr);
    void insertSections(const IndexSet& sections);
    void deleteSections(const IndexSet& sections);
    void reloadSections(const IndexSet& sections);
    void moveSection(int64_t section, int64_t newSection);
    void insertItemsAtIndexPaths(const std::vector<IndexPath>& paths);
    void deleteItemsAtIndexPaths(const std::vector<IndexPath>& paths);
    void reloadItemsAtIndexPaths(const std::vector<IndexPath>& paths);
    void moveItemAtIndexPath(const IndexPath& from, const IndexPath& to);

    // MARK: selection
    bool allowsSelection() const { return selection_.allowsSelection(); }
    void setAllowsSelection(bool allows) { selection_.setAllowsSelection(allows); }
    bool allowsMultipleSelection() const { return selection_.allowsMultipleSelection(); }
    void setAllowsMultipleSelection(bool allows) { selection_.setAllowsMultipleSelection(allows); }
    std::vector<IndexPath> indexPathsForSelectedItems() const;
    void selectItemAtIndexPath(const std::optional<IndexPath>& indexPath, bool animated,
                               CollectionViewScrollPosition position);
    void deselectItemAtIndexPath(const IndexPath& indexPath, bool animated);

    void layoutSubviews() override;
    void setBounds(const fnd::Rect& bounds) override;
    void touchesBegan(const TouchSet& touches) override;
    void touchesEnded(const TouchSet& touches) override;
    void touchesCancelled(const TouchSet& touches) override;
    void describeForDump(DumpAttributes& attributes) const override;

protected:
    void buildParts() override;
    void contentOffsetDidChange() override;

private:
    using SupplementaryKey = std::pair<std::string, IndexPath>;

    void loadIfNeeded();
    void layoutIfNotLayingOut();
    std::vector<int64_t> askItemCounts();
    void prepareLayoutIfNeeded();
    bool isValid(const IndexPath& path) const;
    void retireCell(const IndexPath& path, const CollectionViewCellPtr& cell);
    VisibleCells<CollectionViewCell>::Retire retirer();
    void retireSupplementaryViews();
    void retireSupplementaryView(const std::string& kind,
                                 const std::shared_ptr<CollectionReusableView>& view);
    std::shared_ptr<CollectionReusableView> dequeueDecorationView(const std::string& kind);
    void applyUpdate(BatchUpdate& update);
    void userTappedItem(const IndexPath& path);
    // Shows a change of the item's selection on its cell, when it has one.
    void showSelection(const IndexPath& path, bool selected);
    // The pool of supplementary views of `kind` (made empty when first asked).
    ReuseQueues<CollectionReusableView>& supplementaryQueues(const std::string& kind);

    std::shared_ptr<CollectionViewLayout> layout_;
    std::weak_ptr<CollectionViewDataSource> dataSource_;
    std::weak_ptr<CollectionViewDelegate> collectionDelegate_;
    std::shared_ptr<View> backgroundView_;

    ReuseQueues<CollectionViewCell> cellQueues_;
    std::map<std::string, ReuseQueues<CollectionReusableView>> supplementaryQueues_;
    bool loaded_ = false;
    bool inLayout_ = false;
    std::vector<int64_t> counts_;
    VisibleCells<CollectionViewCell> visible_;
    // Supplementary and decoration views on show.
    std::map<SupplementaryKey, std::shared_ptr<CollectionReusableView>> supplementary_;
    std::map<std::string, std::vector<std::shared_ptr<CollectionReusableView>>> decorationPool_;

    PendingBatch batch_;

    SelectionModel selection_;
    std::optional<IndexPath> pressed_;
};

using CollectionViewPtr = std::shared_ptr<CollectionView>;

}  // namespace ui
