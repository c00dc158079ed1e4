/*
 * Declares the tab view with the two interfaces its owner implements. The owner sets the data
 * source and delegate, then calls reloadData; from there the view answers its own two collection
 * views, asking the source for counts, titles and page views as they need them. Page changes by
 * code, by a title tap or by dragging all update one index before the delegate is told. Both owner
 * links are weak, so something else must keep those objects alive.
 */
#pragma once

// A horizontally paging strip of pages with an optional strip of titles above it. The pages
// and titles come from a data source; the delegate hears every change of the current page.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewLayout.h"
#include "platform/ui/View.h"

namespace orv {

class TabView;

// Indices passed to it start at 0. With no source set, or after it has gone, the tab view behaves
// as if it had no pages.
class TabViewDataSource {
public:
    virtual ~TabViewDataSource() = default;
    // Asked more than once per reload, by each strip and by the title measurement, so the answer
    // should stay the same between reloads.
    virtual int64_t numberOfItemsInTabView(TabView& tabView) = 0;
    // Asked once to measure the title and again to fill its cell; differing answers would leave
    // the text in a cell of the wrong width.
    virtual std::string tabViewTitleForItemAtIndex(TabView& tabView, int64_t index) = 0;
    virtual std::shared_ptr<ui::View> tabViewViewForItemAtIndex(TabView& tabView,
                                                                int64_t index) = 0;
};

class TabViewDelegate {
public:
    virtual ~TabViewDelegate() = default;
    // Also called on a reload or when the current page is chosen again, so a call does not prove
    // that the index differs. The empty body makes overriding optional.
    virtual void tabViewDidSelectTabAtIndex(TabView& /*tabView*/, int64_t /*index*/) {}
};

class TabView : public ui::View,
                public ui::CollectionViewDataSource,
                public ui::CollectionViewDelegate,
                public ui::CollectionViewDelegateFlowLayout {
public:
    static constexpr const char* kCellIdentifier = "Cell";
    static constexpr double kTitleHeight = 44;

    using ui::View::View;

    std::shared_ptr<TabViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<TabViewDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<TabViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(std::weak_ptr<TabViewDataSource> dataSource) {
        dataSource_ = std::move(dataSource);
    }

    const std::shared_ptr<ui::CollectionView>& contentCollectionView() const {
        return contentCollectionView_;
    }
    const std::shared_ptr<ui::CollectionView>& titleCollectionView() const {
        return titleCollectionView_;
    }
    const std::vector<fnd::Size>& titleCollectionViewCellSizes() const {
        return titleCollectionViewCellSizes_;
    }
    int64_t tabIndex() const { return tabIndex_; }
    // The count last given to a strip, not a fresh question to the data source.
    int64_t numberOfItems() const { return numberOfItems_; }
    bool hideTitleCollectionView() const { return hideTitleCollectionView_; }
    void setHideTitleCollectionView(bool hide);
    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool enabled);
    bool scrollTitle() const { return scrollTitle_; }

    void reloadData();
    void updateTitleCollectionView();
    // Tells the delegate before moving the strips; an index outside the content strip's items does
    // not scroll the pages.
    void setTabIndex(int64_t index, bool animated = false);
    // Reads the title strip's current frame, so it has to run again after the width changes, and
    // before the strip reloads.
    void recalculateTitleCellSize();

    // Collection views of the two strips.
    int64_t collectionViewNumberOfItemsInSection(ui::CollectionView& collection,
                                                 int64_t section) override;
    ui::CollectionViewCellPtr collectionViewCellForItemAtIndexPath(
        ui::CollectionView& collection, const ui::IndexPath& indexPath) override;
    std::optional<fnd::Size> collectionViewSizeForItemAtIndexPath(
        ui::CollectionView& collection, const ui::IndexPath& indexPath) override;
    void collectionViewDidSelectItemAtIndexPath(ui::CollectionView& collection,
                                                const ui::IndexPath& indexPath) override;

    // The user's paging of the content strip.
    void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewWillEndDragging(ui::ScrollView& scrollView, const fnd::Point& velocity,
                                   fnd::Point& targetContentOffset) override;

protected:
    void didInit() override;

private:
    std::shared_ptr<ui::CollectionView> createCollectionViewWithFrame(const fnd::Rect& frame);
    void setTabIndexAndTell(int64_t index);
    void updateTabIndex();
    void updateLayouts();
    int64_t itemCount();

    std::weak_ptr<TabViewDelegate> delegate_;
    std::weak_ptr<TabViewDataSource> dataSource_;
    std::shared_ptr<ui::CollectionView> contentCollectionView_;
    std::shared_ptr<ui::CollectionView> titleCollectionView_;
    // One size per title in item order, replaced as a whole by recalculateTitleCellSize.
    std::vector<fnd::Size> titleCollectionViewCellSizes_;
    int64_t tabIndex_ = 0;
    int64_t numberOfItems_ = 0;
    bool hideTitleCollectionView_ = true;
    bool scrollEnabled_ = true;
    // True only while the user's drag of the pages, or the glide after it, is under way; it keeps
    // scrolls made by code from moving the titles twice.
    bool scrollTitle_ = false;
};

}  // namespace orv
