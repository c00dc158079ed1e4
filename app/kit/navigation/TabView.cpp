/*
 * Keeps two horizontally scrolling collection views, one of full-width pages and one of titles, in
 * step around a single current index. A title tap or a caller goes through setTabIndex, which
 * moves both strips by code; a drag of the pages arrives through the scroll callbacks, which carry
 * the titles along and settle the index as the drag ends. Both routes report through
 * setTabIndexAndTell. One object is data source and delegate of both strips, so most callbacks
 * compare the view they are given with the members. Title widths are cached before the title strip
 * reloads, because its layout reads that cache.
 */
#include "app/kit/navigation/TabView.h"

#include <cmath>

#include "app/kit/navigation/TabContentCollectionViewCell.h"
#include "app/kit/navigation/TabTitleCollectionViewCell.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/ui/PreferredFont.h"

namespace orv {

namespace {

// The strips' arithmetic runs in single precision, as the titles' sizes and offsets were
// always computed; the results land on the same points.
double floorSingle(double value) {
    // Narrowing comes before the floor, so a value a hair under a whole number counts as that
    // number: 99.99999999 becomes 100 in single precision and stays 100.
    return static_cast<double>(std::floor(static_cast<float>(value)));
}

}  // namespace

void TabView::didInit() {
    ui::View::didInit();
    hideTitleCollectionView_ = true;

    contentCollectionView_ = createCollectionViewWithFrame(bounds());
    contentCollectionView_->registerCellClass<TabContentCollectionViewCell>(kCellIdentifier);
    contentCollectionView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                                ui::Autoresizing::FlexibleHeight);
    addSubview(contentCollectionView_);

    const fnd::Rect titleFrame(bounds().origin.x, bounds().origin.y, bounds().size.width,
                               kTitleHeight);
    // The strip is created even while hidden, so the methods that use it need no null check, and
    // its frame already gives the title sizes a width and a height.
    titleCollectionView_ = createCollectionViewWithFrame(titleFrame);
    // Both strips use one identifier but register different classes;
    // collectionViewCellForItemAtIndexPath tells a title from a page by the class of the cell it
    // gets back.
    titleCollectionView_->registerCellClass<TabTitleCollectionViewCell>(kCellIdentifier);
    titleCollectionView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                              ui::Autoresizing::FlexibleBottomMargin);
    // The title strip stays out of the view until it is asked for.
}

std::shared_ptr<ui::CollectionView> TabView::createCollectionViewWithFrame(const fnd::Rect& frame) {
    auto layout = ui::create<ui::CollectionViewFlowLayout>();
    layout->setScrollDirection(ui::CollectionViewScrollDirection::Horizontal);
    // With no gaps and no insets, page n starts at exactly n strip widths, and the title widths
    // add up to the title strip's content width. The offset arithmetic below counts on both.
    layout->setMinimumInteritemSpacing(0);
    layout->setMinimumLineSpacing(0);
    layout->setSectionInset({});
    auto collection = ui::create<ui::CollectionView>(frame, layout);
    auto self = this->self<TabView>();
    collection->setDelegate(std::static_pointer_cast<ui::CollectionViewDelegate>(self));
    collection->setDataSource(std::static_pointer_cast<ui::CollectionViewDataSource>(self));
    collection->setBackgroundColor(cg::Color::clear());
    collection->setPagingEnabled(true);
    collection->setBounces(true);
    collection->setShowsHorizontalScrollIndicator(false);
    collection->setShowsVerticalScrollIndicator(false);
    return collection;
}

void TabView::reloadData() {
    contentCollectionView_->reloadData();
    updateTitleCollectionView();
    // The index is kept across a reload and reported again even though it has not changed, so the
    // delegate can refresh what it shows for the current page.
    setTabIndexAndTell(tabIndex_);
}

void TabView::updateTitleCollectionView() {
    // Sizes come first: the reloaded layout asks for them through
    // collectionViewSizeForItemAtIndexPath, which only reads the cache.
    recalculateTitleCellSize();
    titleCollectionView_->reloadData();
}

void TabView::setTabIndexAndTell(int64_t index) {
    // Stored before the delegate is told, so a listener that reads tabIndex() already sees the new
    // page. Neither the range nor a repeat of the same index is checked here.
    tabIndex_ = index;
    if (auto listener = delegate()) {
        listener->tabViewDidSelectTabAtIndex(*this, index);
    }
}

void TabView::updateTabIndex() {
    // After this turn, once the title strip holds its items.
    std::weak_ptr<TabView> weak = self<TabView>();
    // The block holds the view weakly, so a queued selection does not keep a discarded tab view
    // alive. The range is tested when the block runs, since the items may have changed by then.
    fnd::DispatchQueue::main().async([weak] {
        auto view = weak.lock();
        if (!view || view->tabIndex_ < 0 ||
            view->tabIndex_ >= view->titleCollectionView_->numberOfItemsInSection(0)) {
            return;
        }
        // Marks the title without scrolling to it; the strip's offset is set by setTabIndex and
        // scrollViewDidScroll.
        view->titleCollectionView_->selectItemAtIndexPath(
            ui::IndexPath::forItem(view->tabIndex_, 0), false,
            ui::CollectionViewScrollPosition::None);
    });
}

void TabView::setTabIndex(int64_t index, bool animated) {
    setTabIndexAndTell(index);
    if (index >= 0 && index < contentCollectionView_->numberOfItemsInSection(0)) {
        // This scroll does not drag the titles along, because scrollTitle_ is set only during the
        // user's own paging. That is why the title strip is moved separately below.
        contentCollectionView_->scrollToItemAtIndexPath(
            ui::IndexPath::forItem(index, 0),
            ui::CollectionViewScrollPosition::CenteredHorizontally, animated);
    }
    // The title strip moves in step, its last title reached with the last page. With fewer
    // than two pages there is nowhere to move.
    titleCollectionView_->layoutIfNeeded();
    const double width = titleCollectionView_->frame().size.width;
    const double contentWidth = titleCollectionView_->contentSize().width;
    double offset = 0;
    if (numberOfItems_ > 1 && width > 0) {
        // Spreads the title strip's scroll range evenly over the pages and rounds down to half a
        // point, by doubling before the floor and halving after. With a 300-point strip, 601
        // points of titles and 3 pages, index 1 gives 2 * 300 * 301 / 600 = 301, halved to 150.5.
        offset = floorSingle(2 * (width * static_cast<double>(index)) * (contentWidth - width) /
                             (width * static_cast<double>(numberOfItems_ - 1))) /
                 2;
    }
    titleCollectionView_->setContentOffset({offset, 0}, animated);
}

void TabView::setScrollEnabled(bool enabled) {
    scrollEnabled_ = enabled;
    titleCollectionView_->setScrollEnabled(enabled);
    // Titles also stop taking taps, which would otherwise still change the page. The content strip
    // keeps its interaction, so controls inside a page go on working.
    titleCollectionView_->setUserInteractionEnabled(enabled);
    contentCollectionView_->setScrollEnabled(enabled);
}

void TabView::setHideTitleCollectionView(bool hide) {
    hideTitleCollectionView_ = hide;
    updateLayouts();
}

void TabView::updateLayouts() {
    const fnd::Rect area = bounds();
    if (hideTitleCollectionView_) {
        titleCollectionView_->removeFromSuperview();
        contentCollectionView_->setFrame(area);
    } else {
        // The frame has to be set before the titles are measured at the end, as
        // recalculateTitleCellSize shares out this very width.
        titleCollectionView_->setFrame(
            fnd::Rect(area.origin.x, area.origin.y, area.size.width, kTitleHeight));
        addSubview(titleCollectionView_);
        contentCollectionView_->setFrame(fnd::Rect(area.origin.x, kTitleHeight, area.size.width,
                                                   area.size.height - kTitleHeight));
    }
    updateTitleCollectionView();
}

int64_t TabView::itemCount() {
    auto source = dataSource();
    return source ? source->numberOfItemsInTabView(*this) : 0;
}

// Measures each title and, if together they fall short of the strip, widens them to fill it
// exactly. Without a data source the count is 0, so the loop never touches the null source and the
// cache ends up empty.
void TabView::recalculateTitleCellSize() {
    auto source = dataSource();
    const int64_t count = itemCount();
    const double stripWidth = titleCollectionView_->frame().size.width;
    const double height = titleCollectionView_->bounds().size.height;
    const fnd::Font font =
        ui::PreferredFont::preferredFontForTextStyle(ui::FontTextStyle::Headline);
    const auto measurer = fnd::TextMeasurer::shared();

    std::vector<fnd::Size> sizes;
    double total = 0;
    for (int64_t index = 0; index < count; ++index) {
        const std::string title = source->tabViewTitleForItemAtIndex(*this, index);
        // The 16 points are the title cell's 8-point inset on both sides. They also keep the total
        // above zero once there is a title, which the division below needs.
        const double width = floorSingle(measurer->widthOfString(title, font)) + 16;
        sizes.push_back({width, height});
        total += width;
    }
    // Titles narrower in all than the strip share the spare width by their widths; what the
    // rounding leaves goes to the last one.
    if (total < stripWidth && !sizes.empty()) {
        const double spare = stripWidth - total;
        double remaining = spare;
        for (size_t index = 0; index + 1 < sizes.size() && remaining > 0; ++index) {
            // For titles of 60, 60 and 70 in a 300-point strip the spare width is 110. The first
            // two gain floor(110 * 60 / 190) = 34 each, and the last takes the remaining 42,
            // giving 94, 94 and 112, which is 300 again.
            const double gain = floorSingle(spare * sizes[index].width / total);
            sizes[index].width += gain;
            remaining -= gain;
        }
        if (remaining > 0) {
            // A single title skips the loop and takes the whole spare width here.
            sizes.back().width += remaining;
        }
    }
    titleCollectionViewCellSizes_ = std::move(sizes);
}

int64_t TabView::collectionViewNumberOfItemsInSection(ui::CollectionView& collection,
                                                      int64_t /*section*/) {
    const int64_t count = itemCount();
    if (&collection == titleCollectionView_.get()) {
        // A reload drops the strip's selection, so being asked for the title count is the cue to
        // select the current title again.
        updateTabIndex();
    }
    // Remembered from whichever strip asked last; setTabIndex divides by this count less one.
    numberOfItems_ = count;
    return count;
}

ui::CollectionViewCellPtr TabView::collectionViewCellForItemAtIndexPath(
    ui::CollectionView& collection, const ui::IndexPath& indexPath) {
    auto cell = collection.dequeueReusableCellWithReuseIdentifier(kCellIdentifier, indexPath);
    auto source = dataSource();
    if (auto title = std::dynamic_pointer_cast<TabTitleCollectionViewCell>(cell)) {
        title->label()->setText(source ? source->tabViewTitleForItemAtIndex(*this, indexPath.item())
                                       : std::string(" "));
        title->label()->setTextColor(cg::Color::white());
    } else if (auto page = std::dynamic_pointer_cast<TabContentCollectionViewCell>(cell)) {
        // A null view empties a reused cell, so it does not go on showing the page it held before.
        page->setTabContentView(source ? source->tabViewViewForItemAtIndex(*this, indexPath.item())
                                       : nullptr);
    }
    return cell;
}

std::optional<fnd::Size> TabView::collectionViewSizeForItemAtIndexPath(
    ui::CollectionView& collection, const ui::IndexPath& indexPath) {
    if (&collection == contentCollectionView_.get()) {
        // A page is as large as the strip's visible area, which is what lets
        // scrollViewWillEndDragging turn an offset into an index by dividing by the width.
        return collection.bounds().size;
    }
    if (&collection == titleCollectionView_.get()) {
        const auto item = static_cast<size_t>(indexPath.item());
        // The cache may be shorter than the item count if the data changed since the last
        // measurement; such items get an empty size.
        if (indexPath.item() >= 0 && item < titleCollectionViewCellSizes_.size()) {
            return titleCollectionViewCellSizes_[item];
        }
    }
    return fnd::Size{};
}

void TabView::collectionViewDidSelectItemAtIndexPath(ui::CollectionView& collection,
                                                     const ui::IndexPath& indexPath) {
    if (&collection != contentCollectionView_.get()) {
        setTabIndex(indexPath.item(), true);
    }
}

void TabView::scrollViewWillBeginDragging(ui::ScrollView& scrollView) {
    if (&scrollView == contentCollectionView_.get()) {
        // From here until the paging comes to rest, scrollViewDidScroll moves the titles with the
        // pages.
        scrollTitle_ = true;
    }
}

void TabView::scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) {
    if (&scrollView == contentCollectionView_.get()) {
        // If the strip glides on after the finger lifts, the titles keep following until
        // scrollViewDidEndDecelerating; otherwise the movement is already over.
        scrollTitle_ = willDecelerate;
    }
}

void TabView::scrollViewDidEndDecelerating(ui::ScrollView& scrollView) {
    if (&scrollView == contentCollectionView_.get()) {
        scrollTitle_ = false;
    }
}

void TabView::scrollViewDidScroll(ui::ScrollView& scrollView) {
    if (&scrollView != contentCollectionView_.get() || !scrollTitle_) {
        return;
    }
    // The title strip follows the pages proportionally, and past either end one to one.
    const double x = scrollView.contentOffset().x;
    const double titleRange =
        titleCollectionView_->contentSize().width - titleCollectionView_->frame().size.width;
    const double pageRange = scrollView.contentSize().width - scrollView.frame().size.width;
    // Titles that just fill their strip have nowhere to go, and a single page leaves no range to
    // divide by.
    if (titleRange <= 0 || pageRange <= 0) {
        return;
    }
    double offset = x;
    if (x > pageRange) {
        offset = titleRange + (x - pageRange);
    } else if (x >= 0) {
        // With page range 600 and title range 300, x = 301 gives floor(150.5) = 150. Past the end,
        // x = 650 gives 300 + 50 = 350, and x = -20 is passed on as it is.
        offset = floorSingle(x * titleRange / pageRange);
    }
    titleCollectionView_->setContentOffset({offset, titleCollectionView_->contentOffset().y});
}

void TabView::scrollViewWillEndDragging(ui::ScrollView& scrollView, const fnd::Point& /*velocity*/,
                                        fnd::Point& targetContentOffset) {
    if (&scrollView != contentCollectionView_.get()) {
        return;
    }
    const double pageWidth = scrollView.frame().size.width;
    if (pageWidth <= 0) {
        return;
    }
    // A target between two pages counts as the higher one: 360 / 300 = 1.2 becomes 2. Single
    // precision drops a tiny excess first, so 300.0000001 / 300 still gives 1.
    const auto index =
        static_cast<int64_t>(std::ceil(static_cast<float>(targetContentOffset.x / pageWidth)));
    if (index >= 0 && index < titleCollectionView_->numberOfItemsInSection(0)) {
        titleCollectionView_->selectItemAtIndexPath(ui::IndexPath::forItem(index, 0), false,
                                                    ui::CollectionViewScrollPosition::None);
    }
    // Not setTabIndex, since the drag itself is already carrying the strips to their new offsets
    // and a second scroll would interfere.
    setTabIndexAndTell(index);
}

}  // namespace orv
