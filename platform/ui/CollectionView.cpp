/*
 * Shows a scrolling set of items by keeping views only for the elements that a layout object
 * places inside the visible bounds. Item counts are read from the data source into counts_, the
 * layout is prepared and gives attributes, and layoutSubviews turns those into views, sending the
 * ones no longer needed to pools for reuse. The work is lazy: loaded_ guards the counts and the
 * layout's valid_ guards the geometry, so a change mostly clears a flag and asks for layout. Batch
 * updates carry cells and selection over to their new paths instead of starting again. Touches
 * pass through pressed_ to the selection model, asking and telling the delegate on the way.
 */
#include "platform/ui/CollectionView.h"

#include <algorithm>
#include <utility>

#include "platform/graphics/Geometry.h"
#include "platform/ui/Touch.h"

namespace ui {

namespace {
const BatchUpdate::Wording kCollectionWording{"collection view", "item"};
}  // namespace

// MARK: - reusable views and cells

void CollectionReusableView::applyLayoutAttributes(
    const CollectionViewLayoutAttributes& attributes) {
    // All three are set on each pass, so a reused view does not keep the alpha or hidden state of
    // the element it showed before.
    setFrame(attributes.frame);
    setAlpha(attributes.alpha);
    setHidden(attributes.hidden);
}

void CollectionReusableView::describeForDump(DumpAttributes& attributes) const {
    View::describeForDump(attributes);
    if (!reuseIdentifier_.empty()) {
        attributes.emplace_back("reuseIdentifier", reuseIdentifier_);
    }
}

void CollectionViewCell::buildParts() {
    CollectionReusableView::buildParts();
    // The origin is 0,0 and not the frame's own, because the content view lies in the cell's
    // coordinates.
    contentView_ = create<View>(fnd::Rect(0, 0, frame().width(), frame().height()));
    // The content follows the cell's size at once, as a table cell's does.
    contentView_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    addSubview(contentView_);
}

void CollectionViewCell::setBackgroundView(std::shared_ptr<View> view) {
    if (backgroundView_) {
        backgroundView_->removeFromSuperview();
    }
    backgroundView_ = std::move(view);
    if (backgroundView_) {
        // Index 0 puts it behind both the selected background and the content view. A null view
        // just removes the old one.
        insertSubview(backgroundView_, 0);
    }
    setNeedsLayout();
}

void CollectionViewCell::setSelectedBackgroundView(std::shared_ptr<View> view) {
    if (selectedBackgroundView_) {
        selectedBackgroundView_->removeFromSuperview();
    }
    selectedBackgroundView_ = std::move(view);
    if (selectedBackgroundView_) {
        // Keeps the order background, selected background, content: the index is 1 when a plain
        // background already holds 0, and 0 when there is none.
        insertSubview(selectedBackgroundView_, backgroundView_ ? 1 : 0);
    }
    // The cell may already be selected or highlighted, so the new view's hidden state is worked
    // out now and not at the next change.
    updateBackgrounds();
    setNeedsLayout();
}

void CollectionViewCell::setSelected(bool selected) {
    selected_ = selected;
    updateBackgrounds();
}

void CollectionViewCell::setHighlighted(bool highlighted) {
    highlighted_ = highlighted;
    updateBackgrounds();
}

// Both flags share one view, which hides only when both are off. When a tap ends, highlighted_
// goes false, but the view stays visible if selected_ is true.
void CollectionViewCell::updateBackgrounds() {
    if (selectedBackgroundView_) {
        selectedBackgroundView_->setHidden(!(selected_ || highlighted_));
    }
}

void CollectionViewCell::layoutSubviews() {
    // The cell's bounds, not its frame: the parts are placed in the cell's own coordinates.
    const fnd::Rect b = bounds();
    contentView_->setFrame(b);
    if (backgroundView_) {
        backgroundView_->setFrame(b);
    }
    if (selectedBackgroundView_) {
        selectedBackgroundView_->setFrame(b);
    }
    CollectionReusableView::layoutSubviews();
}

void CollectionViewCell::describeForDump(DumpAttributes& attributes) const {
    CollectionReusableView::describeForDump(attributes);
    if (selected_) {
        attributes.emplace_back("selected", "YES");
    }
}

// MARK: - collection view

CollectionView::CollectionView(const fnd::Rect& frame, std::shared_ptr<CollectionViewLayout> layout)
    : ScrollView(frame),
      layout_(std::move(layout)),
      cellQueues_(
          [](CollectionViewCell& cell, const std::string& id) { cell.reuseIdentifier_ = id; },
          {"could not dequeue a view of kind: UICollectionElementKindCell",
           "a class or a layout for the identifier"}),
      batch_([this](BatchUpdate& update) { applyUpdate(update); }) {}

void CollectionView::buildParts() {
    ScrollView::buildParts();
    if (!layout_) {
        // Without a layout from the constructor, layout_ is null until this runs, which is why
        // setBounds tests it.
        layout_ = create<CollectionViewFlowLayout>();
    }
    layout_->collectionView_ = self<CollectionView>();
    // Forces prepareLayout on first use, even for a layout object that was prepared before it was
    // handed to this view.
    layout_->valid_ = false;
    layout_->collectionViewDidChange();
}

void CollectionView::setDataSource(std::weak_ptr<CollectionViewDataSource> dataSource) {
    dataSource_ = std::move(dataSource);
    // The counts and cells on show came from the previous source.
    reloadData();
}

void CollectionView::setDelegate(std::weak_ptr<CollectionViewDelegate> delegate) {
    collectionDelegate_ = delegate;
    ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(delegate.lock()));
    // A delegate may supply a flow layout's sizes, so positions worked out with the previous
    // delegate no longer hold.
    layout_->invalidateLayout();
}

void CollectionView::setCollectionViewLayout(std::shared_ptr<CollectionViewLayout> layout,
                                             bool /*animated*/) {
    // Null is ignored, so once buildParts has run layout_ stays set and the other methods use it
    // without a test.
    if (!layout || layout == layout_) {
        return;
    }
    // Holds the old layout until it has been told, below, that it lost its view.
    auto old = layout_;
    old->collectionView_.reset();
    // Supplementary and decoration views are tied to the element kinds of the old layout. Cells
    // stay: their paths are still valid, and the next pass moves them or retires them.
    retireSupplementaryViews();
    // Must follow the retiring above, which puts decoration views into this pool. They were made
    // by the old layout and must not be handed out for the new one.
    decorationPool_.clear();
    layout_ = std::move(layout);
    layout_->collectionView_ = self<CollectionView>();
    layout_->invalidateLayout();
    old->collectionViewDidChange();
    layout_->collectionViewDidChange();
}

void CollectionView::setBackgroundView(std::shared_ptr<View> view) {
    if (backgroundView_) {
        backgroundView_->removeFromSuperview();
    }
    backgroundView_ = std::move(view);
    if (backgroundView_) {
        insertSubview(backgroundView_, 0);
    }
    setNeedsLayout();
}

bool CollectionView::registerCellClassNamed(const std::string& className,
                                            const std::string& identifier) {
    return cellQueues_.registerClassNamed(className, identifier);
}

void CollectionView::registerCellLayout(const std::string& layoutName,
                                        const std::string& identifier) {
    cellQueues_.registerLayout(layoutName, identifier);
}

ReuseQueues<CollectionReusableView>& CollectionView::supplementaryQueues(const std::string& kind) {
    if (auto found = supplementaryQueues_.find(kind); found != supplementaryQueues_.end()) {
        return found->second;
    }
    // The kind is captured by value because the queue keeps the stamp after the caller's string
    // may be gone.
    const auto stamp = [kind](CollectionReusableView& view, const std::string& id) {
        view.reuseIdentifier_ = id;
        view.elementKind_ = kind;
    };
    // References into a std::map stay valid as other kinds are added, so the result may be used
    // across later calls.
    return supplementaryQueues_
        .try_emplace(
            kind, stamp,
            ReuseQueues<CollectionReusableView>::Wording{
                "could not dequeue a view of kind: " + kind, "a class for the kind and identifier"})
        .first->second;
}

CollectionViewCellPtr CollectionView::dequeueReusableCellWithReuseIdentifier(
    const std::string& identifier, const IndexPath& /*indexPath*/) {
    return cellQueues_.dequeueRegistered(identifier);
}

std::shared_ptr<CollectionReusableView> CollectionView::dequeueReusableSupplementaryViewOfKind(
    const std::string& kind, const std::string& identifier, const IndexPath& /*indexPath*/) {
    return supplementaryQueues(kind).dequeueRegistered(identifier);
}

// MARK: - data

void CollectionView::reloadData() {
    // Each shown cell goes back to its queue and the delegate hears that it left. The next pass
    // then asks the source for every visible item again.
    visible_.retireAll(retirer());
    retireSupplementaryViews();
    // Nothing is asked of the source here; the next query or layout pass loads. The selection is
    // left alone and trimmed in loadIfNeeded, once the new counts are known.
    loaded_ = false;
    counts_.clear();
    layout_->invalidateLayout();
    setNeedsLayout();
}

// Returns the counts without storing them, so that applyUpdate can compare them with the old ones.
// Negative answers count as 0: two sections answering 3 and -1 give {3, 0}. Without a data source
// the list is empty, meaning no sections.
std::vector<int64_t> CollectionView::askItemCounts() {
    std::vector<int64_t> counts;
    auto source = dataSource();
    if (!source) {
        return counts;
    }
    const int64_t sections = std::max<int64_t>(0, source->numberOfSectionsInCollectionView(*this));
    for (int64_t s = 0; s < sections; ++s) {
        counts.push_back(
            std::max<int64_t>(0, source->collectionViewNumberOfItemsInSection(*this, s)));
    }
    return counts;
}

void CollectionView::loadIfNeeded() {
    if (loaded_) {
        return;
    }
    // Set before the source is asked, so that a source calling numberOfSections from inside its
    // answer does not start a second load.
    loaded_ = true;
    counts_ = askItemCounts();
    // isValid reads counts_, so the new counts must be stored first. With 3 items now in section
    // 0, a selected row 5 there is dropped and row 2 is kept.
    selection_.keepValid([this](const IndexPath& path) { return isValid(path); });
}

void CollectionView::prepareLayoutIfNeeded() {
    loadIfNeeded();
    if (layout_->valid_) {
        return;
    }
    // Set before prepareLayout, so that a layout which asks this view for attributes while
    // preparing does not start preparing again.
    layout_->valid_ = true;
    layout_->prepareLayout();
    // The size comes from the prepared layout, so it can only be read after prepareLayout.
    setContentSize(layout_->collectionViewContentSize());
}

// Tests against counts_ as it stands and does not load it; callers load first. The section tests
// come first because they guard the index into counts_. With counts_ {3, 0}, section 0 row 2 is
// valid, while section 1 row 0 and section 2 row 0 are not.
bool CollectionView::isValid(const IndexPath& path) const {
    return path.section >= 0 && path.section < static_cast<int64_t>(counts_.size()) &&
           path.row >= 0 && path.row < counts_[static_cast<size_t>(path.section)];
}

int64_t CollectionView::numberOfSections() {
    loadIfNeeded();
    return static_cast<int64_t>(counts_.size());
}

int64_t CollectionView::numberOfItemsInSection(int64_t section) {
    loadIfNeeded();
    // An unknown section answers 0 and does not throw.
    if (section < 0 || section >= static_cast<int64_t>(counts_.size())) {
        return 0;
    }
    return counts_[static_cast<size_t>(section)];
}

std::optional<CollectionViewLayoutAttributes> CollectionView::layoutAttributesForItemAtIndexPath(
    const IndexPath& indexPath) {
    prepareLayoutIfNeeded();
    return layout_->layoutAttributesForItemAtIndexPath(indexPath);
}

std::optional<IndexPath> CollectionView::indexPathForItemAtPoint(const fnd::Point& point) {
    prepareLayoutIfNeeded();
    // The front-most item under the point.
    std::optional<CollectionViewLayoutAttributes> best;
    // The layout is asked, not the cells, so this also works for items that have no cell. The 1 by
    // 1 rectangle only gathers candidates; the exact test is on the point. Because of the >=, the
    // later of two candidates with equal zIndex wins.
    for (const auto& attributes :
         layout_->layoutAttributesForElementsInRect(fnd::Rect(point.x, point.y, 1, 1))) {
        if (attributes.category == CollectionElementCategory::Cell && !attributes.hidden &&
            cg::contains(attributes.frame, point) && (!best || attributes.zIndex >= best->zIndex)) {
            best = attributes;
        }
    }
    if (!best) {
        return std::nullopt;
    }
    return best->indexPath;
}

std::optional<IndexPath> CollectionView::indexPathForCell(const CollectionViewCell& cell) const {
    return visible_.pathOf(cell);
}

CollectionViewCellPtr CollectionView::cellForItemAtIndexPath(const IndexPath& indexPath) {
    layoutIfNotLayingOut();
    return visible_.cellAt(indexPath);
}

std::vector<CollectionViewCellPtr> CollectionView::visibleCells() {
    layoutIfNotLayingOut();
    return visible_.cells();
}

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems() {
    layoutIfNotLayingOut();
    return visible_.paths();
}

std::shared_ptr<CollectionReusableView> CollectionView::supplementaryViewForElementKind(
    const std::string& kind, const IndexPath& indexPath) {
    layoutIfNotLayingOut();
    auto found = supplementary_.find({kind, indexPath});
    return found == supplementary_.end() ? nullptr : found->second;
}

void CollectionView::scrollToItemAtIndexPath(const IndexPath& indexPath,
                                             CollectionViewScrollPosition position, bool animated) {
    auto attributes = layoutAttributesForItemAtIndexPath(indexPath);
    if (!attributes) {
        throw InternalInconsistencyError("attempt to scroll to invalid index path: " +
                                         indexPath.description());
    }
    const fnd::Rect item = attributes->frame;
    const auto bits = static_cast<int64_t>(position);
    const auto has = [bits](CollectionViewScrollPosition p) {
        return (bits & static_cast<int64_t>(p)) != 0;
    };
    // With no position given, the choice of offset is left to scrollRectToVisible.
    if (bits == 0) {
        scrollRectToVisible(item, animated);
        return;
    }
    const cg::EdgeInsets inset = adjustedContentInset();
    const fnd::Size size = bounds().size;
    fnd::Point offset = contentOffset();
    // The axes are handled apart; on each the first flag found wins, and an axis without a flag
    // keeps its offset. For an item at y 500, 100 high, in a view 400 high with a top inset of 64
    // and no bottom inset: Top gives 500 - 64 = 436, centred gives 550 - 64 - 168 = 318, Bottom
    // gives 600 - 400 = 200.
    if (has(CollectionViewScrollPosition::Top)) {
        offset.y = item.origin.y - inset.top;
    } else if (has(CollectionViewScrollPosition::CenteredVertically)) {
        offset.y = cg::midY(item) - inset.top - (size.height - inset.vertical()) / 2;
    } else if (has(CollectionViewScrollPosition::Bottom)) {
        offset.y = cg::maxY(item) - size.height + inset.bottom;
    }
    if (has(CollectionViewScrollPosition::Left)) {
        offset.x = item.origin.x - inset.left;
    } else if (has(CollectionViewScrollPosition::CenteredHorizontally)) {
        offset.x = cg::midX(item) - inset.left - (size.width - inset.horizontal()) / 2;
    } else if (has(CollectionViewScrollPosition::Right)) {
        offset.x = cg::maxX(item) - size.width + inset.right;
    }
    const fnd::Point low = minimumContentOffset();
    const fnd::Point high = maximumContentOffset();
    // std::clamp needs its lower limit not above the upper one, but content smaller than the view
    // can put the maximum below the minimum. With low 0 and high -100 the range becomes 0 to 0,
    // and the offset rests at the minimum.
    offset.x = std::clamp(offset.x, low.x, std::max(low.x, high.x));
    offset.y = std::clamp(offset.y, low.y, std::max(low.y, high.y));
    setContentOffset(offset, animated);
}

// MARK: - layout of the visible views

void CollectionView::layoutIfNotLayingOut() {
    if (!inLayout_) {
        layoutIfNeeded();
    }
}

void CollectionView::setBounds(const fnd::Rect& bounds) {
    // A layout that is already invalid will be prepared anyway, so it is not asked. The question
    // comes before the new bounds are taken, while the view still has the old ones.
    if (layout_ && layout_->valid_ && layout_->shouldInvalidateLayoutForBoundsChange(bounds)) {
        layout_->invalidateLayout();
    }
    ScrollView::setBounds(bounds);
}

void CollectionView::contentOffsetDidChange() {
    // Another offset means other elements fall inside the bounds, so cells must be retired and
    // made.
    setNeedsLayout();
}

void CollectionView::layoutSubviews() {
    ScrollView::layoutSubviews();
    // The data source and delegate, called from here, may ask about the
    // visible cells: they get what is there so far, without a second pass
    // starting inside this one.
    if (inLayout_) {
        return;
    }
    // The data source and delegate run during the pass and may drop the last other reference to
    // this view. Declared before the flag guard, it is destroyed after it, so the guard still
    // writes to a live object.
    const auto keep = self<CollectionView>();
    inLayout_ = true;
    // Clears the flag on every way out, including the throw below for a missing cell. If it stayed
    // set, later passes would return early.
    struct LayoutFlag {
        bool& flag;
        ~LayoutFlag() { flag = false; }
    } flag{inLayout_};
    prepareLayoutIfNeeded();
    if (backgroundView_) {
        // The bounds move with the content offset, so taking them as the frame keeps the
        // background still while the items scroll.
        backgroundView_->setFrame(bounds());
    }
    // The two maps below point into this list, so it must stay alive and unchanged for the rest of
    // the pass.
    const auto elements = layout_->layoutAttributesForElementsInRect(bounds());
    std::map<IndexPath, const CollectionViewLayoutAttributes*> cells;
    std::map<SupplementaryKey, const CollectionViewLayoutAttributes*> others;
    for (const auto& attributes : elements) {
        if (attributes.category == CollectionElementCategory::Cell) {
            // A layout may give paths beyond the counts; the data source must not be asked for
            // such items. Other elements are not tested, as they need not stand for an item.
            if (isValid(attributes.indexPath)) {
                cells[attributes.indexPath] = &attributes;
            }
        } else {
            others[{attributes.representedElementKind, attributes.indexPath}] = &attributes;
        }
    }
    // Leaving views are retired before new ones are asked for, so they can be reused in the same
    // pass. When the view scrolls from items 0-9 to 1-10, the cell of item 0 is waiting in its
    // queue when item 10 needs one.
    visible_.keepOnly([&cells](const IndexPath& path) { return cells.count(path) != 0; },
                      retirer());
    for (auto it = supplementary_.begin(); it != supplementary_.end();) {
        if (others.count(it->first) == 0) {
            retireSupplementaryView(it->first.first, it->second);
            it = supplementary_.erase(it);
        } else {
            ++it;
        }
    }
    auto source = dataSource();
    auto d = delegate();
    // New cells and decoration views go in just above the background view, and so below the
    // supplementary views, which are added on top.
    const size_t firstContentIndex = backgroundView_ ? 1 : 0;
    for (const auto& [path, attributes] : cells) {
        if (auto shown = visible_.cellAt(path)) {
            // A shown cell is updated too, since the layout may have been prepared anew and moved
            // its item.
            shown->applyLayoutAttributes(*attributes);
            continue;
        }
        if (!source) {
            break;
        }
        auto cell = source->collectionViewCellForItemAtIndexPath(*this, path);
        if (!cell) {
            throw InternalInconsistencyError(
                "the collection view's data source returned no cell for item " +
                path.description());
        }
        // Recorded before the delegate is told, so that cellForItemAtIndexPath called from there
        // finds the cell.
        visible_.show(path, cell);
        insertSubview(cell, firstContentIndex);
        // A reused cell still has the state of its last item, so both flags are set afresh.
        cell->setSelected(selection_.isSelected(path));
        cell->setHighlighted(false);
        cell->applyLayoutAttributes(*attributes);
        if (d) {
            d->collectionViewWillDisplayCell(*this, *cell, path);
        }
    }
    for (const auto& [key, attributes] : others) {
        auto found = supplementary_.find(key);
        if (found != supplementary_.end()) {
            found->second->applyLayoutAttributes(*attributes);
            continue;
        }
        if (!source) {
            break;
        }
        // Decoration views come from the layout, not from the data source, and the delegate is not
        // told of them.
        if (attributes->category == CollectionElementCategory::DecorationView) {
            auto view = dequeueDecorationView(key.first);
            if (!view) {
                continue;
            }
            supplementary_[key] = view;
            insertSubview(view, firstContentIndex);
            view->applyLayoutAttributes(*attributes);
            continue;
        }
        auto view =
            source->collectionViewViewForSupplementaryElementOfKind(*this, key.first, key.second);
        if (!view) {
            continue;
        }
        supplementary_[key] = view;
        addSubview(view);
        view->applyLayoutAttributes(*attributes);
        if (d) {
            d->collectionViewWillDisplaySupplementaryView(*this, *view, key.first, key.second);
        }
    }
    // Higher z-indices in front; views are moved only when out of order
    // (moving a subview asks for layout again).
    std::map<const View*, int64_t> zOf;
    for (const auto& [path, attributes] : cells) {
        if (auto shown = visible_.cellAt(path)) {
            zOf[shown.get()] = attributes->zIndex;
        }
    }
    for (const auto& [key, attributes] : others) {
        if (auto found = supplementary_.find(key); found != supplementary_.end()) {
            zOf[found->second.get()] = attributes->zIndex;
        }
    }
    // Lists the placed views in their present back-to-front order. It is a copy, so moving
    // subviews below does not disturb a loop over subviews().
    std::vector<std::pair<int64_t, View*>> order;
    for (const auto& subview : subviews()) {
        if (auto z = zOf.find(subview.get()); z != zOf.end()) {
            order.emplace_back(z->second, subview.get());
        }
    }
    const auto byZ = [](const auto& a, const auto& b) { return a.first < b.first; };
    if (!std::is_sorted(order.begin(), order.end(), byZ)) {
        // Stable, so views with equal z keep their order. Present values 0, 1, 0 become 0, 0, 1;
        // bringing each to the front in that sequence leaves the highest z in front.
        std::stable_sort(order.begin(), order.end(), byZ);
        for (const auto& [z, view] : order) {
            bringSubviewToFront(view);
        }
    }
}

void CollectionView::retireCell(const IndexPath& path, const CollectionViewCellPtr& cell) {
    cell->removeFromSuperview();
    // Cleared so that the cell does not wait in the queue highlighted. The delegate is told before
    // the cell is queued, while it has not yet been offered for reuse.
    cell->setHighlighted(false);
    if (auto d = delegate()) {
        d->collectionViewDidEndDisplayingCell(*this, *cell, path);
    }
    cellQueues_.enqueue(cell);
}

VisibleCells<CollectionViewCell>::Retire CollectionView::retirer() {
    // Captures the bare this pointer, so the callback must not be kept beyond the view's life.
    return [this](const IndexPath& path, const CollectionViewCellPtr& cell) {
        retireCell(path, cell);
    };
}

void CollectionView::retireSupplementaryViews() {
    for (const auto& [key, view] : supplementary_) {
        retireSupplementaryView(key.first, view);
    }
    supplementary_.clear();
}

void CollectionView::retireSupplementaryView(const std::string& kind,
                                             const std::shared_ptr<CollectionReusableView>& view) {
    view->removeFromSuperview();
    // Decoration views have no reuse identifier to queue by; they wait in a pool by kind alone and
    // are prepared for reuse here.
    if (view->isDecoration_) {
        view->prepareForReuse();
        decorationPool_[kind].push_back(view);
        return;
    }
    // Looks the queue up without making one. A view of a kind that has no queue is simply let go.
    if (auto queues = supplementaryQueues_.find(kind); queues != supplementaryQueues_.end()) {
        queues->second.enqueue(view);
    }
}

std::shared_ptr<CollectionReusableView> CollectionView::dequeueDecorationView(
    const std::string& kind) {
    auto& pool = decorationPool_[kind];
    if (!pool.empty()) {
        auto view = pool.back();
        pool.pop_back();
        return view;
    }
    auto view = layout_->makeDecorationView(kind);
    if (view) {
        view->elementKind_ = kind;
        // This mark sends the view back to the decoration pool when it is retired. Null from the
        // layout is passed on, and layoutSubviews then shows nothing there.
        view->isDecoration_ = true;
    }
    return view;
}

std::vector<std::shared_ptr<CollectionReusableView>> CollectionView::visibleDecorationViews() {
    layoutIfNotLayingOut();
    std::vector<std::shared_ptr<CollectionReusableView>> views;
    for (const auto& [key, view] : supplementary_) {
        if (view->isDecoration_) {
            views.push_back(view);
        }
    }
    return views;
}

// MARK: - batch updates

void CollectionView::performBatchUpdates(const std::function<void()>& updates,
                                         std::function<void(bool finished)> completion) {
    // The data source must give its new counts by the time the batch is applied, because
    // applyUpdate asks for them and checks them against the recorded changes.
    batch_.perform(updates, std::move(completion));
}

void CollectionView::insertSections(const IndexSet& sections) {
    // This and the calls below only hand a change to batch_; cells and counts are touched in
    // applyUpdate, which the constructor gave to the batch.
    batch_.add([&](BatchUpdate& u) { u.insertSections(sections); });
}

void CollectionView::deleteSections(const IndexSet& sections) {
    batch_.add([&](BatchUpdate& u) { u.deleteSections(sections); });
}

void CollectionView::reloadSections(const IndexSet& sections) {
    batch_.add([&](BatchUpdate& u) { u.reloadSections(sections); });
}

void CollectionView::moveSection(int64_t section, int64_t newSection) {
    batch_.add([&](BatchUpdate& u) { u.moveSection(section, newSection); });
}

void CollectionView::insertItemsAtIndexPaths(const std::vector<IndexPath>& paths) {
    batch_.add([&](BatchUpdate& u) { u.insertRows(paths); });
}

void CollectionView::deleteItemsAtIndexPaths(const std::vector<IndexPath>& paths) {
    batch_.add([&](BatchUpdate& u) { u.deleteRows(paths); });
}

void CollectionView::reloadItemsAtIndexPaths(const std::vector<IndexPath>& paths) {
    batch_.add([&](BatchUpdate& u) { u.reloadRows(paths); });
}

void CollectionView::moveItemAtIndexPath(const IndexPath& from, const IndexPath& to) {
    batch_.add([&](BatchUpdate& u) { u.moveRow(from, to); });
}

void CollectionView::applyUpdate(BatchUpdate& update) {
    if (!loaded_ || update.empty()) {
        // Nothing was shown from the old data: the new data is simply loaded
        // when next needed.
        return;
    }
    const auto keep = self<CollectionView>();
    // Kept apart from counts_, which must still hold the old counts for the check. With counts_
    // {3} and one item inserted, the source must now answer {4}; {3} throws.
    const std::vector<int64_t> after = askItemCounts();
    // Throws, with nothing changed yet, when the counts do not add up.
    update.resolve(counts_, after, kCollectionWording);

    // Cells move with their items, so they need not be asked for again; retirer() takes those that
    // do not carry over.
    visible_.follow(update, retirer());
    selection_.follow(update);
    for (const auto& [path, cell] : visible_) {
        cell->setSelected(selection_.isSelected(path));
    }
    // Their keys hold old paths, so they are not carried over but asked for again in the next
    // pass.
    retireSupplementaryViews();
    counts_ = after;
    layout_->invalidateLayout();
    setNeedsLayout();
}

// MARK: - selection

std::vector<IndexPath> CollectionView::indexPathsForSelectedItems() const {
    return selection_.paths();
}

void CollectionView::selectItemAtIndexPath(const std::optional<IndexPath>& indexPath, bool animated,
                                           CollectionViewScrollPosition position) {
    // isValid below reads counts_, which may not be loaded yet when code selects an item early.
    loadIfNeeded();
    const auto shown = [this](const IndexPath& path, bool selected) {
        showSelection(path, selected);
    };
    if (!indexPath) {
        // No path means clear the whole selection.
        selection_.deselectAll(shown);
        return;
    }
    if (!isValid(*indexPath) || !selection_.select(*indexPath, shown)) {
        return;
    }
    // None means no scrolling at all here, whereas scrollToItemAtIndexPath would take it as a wish
    // to make the item visible.
    if (position != CollectionViewScrollPosition::None) {
        scrollToItemAtIndexPath(*indexPath, position, animated);
    }
}

void CollectionView::deselectItemAtIndexPath(const IndexPath& indexPath, bool /*animated*/) {
    // The cell is set unselected even when the item was not selected: a
    // screen may have selected the cell itself.
    selection_.deselect(indexPath);
    showSelection(indexPath, false);
}

void CollectionView::showSelection(const IndexPath& path, bool selected) {
    // An item without a cell needs nothing: layoutSubviews sets the state from selection_ when its
    // cell is made.
    if (auto cell = visible_.cellAt(path)) {
        cell->setSelected(selected);
    }
}

// MARK: - touches

void CollectionView::touchesBegan(const TouchSet& touches) {
    pressed_.reset();
    if (touches.empty() || !selection_.allowsSelection()) {
        return;
    }
    pressed_ = indexPathForItemAtPoint(touches.front()->locationInView(this));
    if (!pressed_) {
        return;
    }
    auto d = delegate();
    if (d && !d->collectionViewShouldHighlightItemAtIndexPath(*this, *pressed_)) {
        // A refused highlight also stops the tap: with pressed_ empty, touchesEnded returns
        // without selecting.
        pressed_.reset();
        return;
    }
    if (auto cell = visible_.cellAt(*pressed_)) {
        cell->setHighlighted(true);
    }
}

void CollectionView::touchesEnded(const TouchSet& /*touches*/) {
    if (!pressed_) {
        return;
    }
    // Copied and cleared before the delegate runs, so that whatever it does, no press is left over
    // from this touch.
    const IndexPath path = *pressed_;
    pressed_.reset();
    if (auto cell = visible_.cellAt(path)) {
        cell->setHighlighted(false);
    }
    userTappedItem(path);
}

void CollectionView::touchesCancelled(const TouchSet& /*touches*/) {
    if (pressed_) {
        if (auto cell = visible_.cellAt(*pressed_)) {
            cell->setHighlighted(false);
        }
    }
    pressed_.reset();
}

void CollectionView::userTappedItem(const IndexPath& path) {
    // Keeps the view alive while the delegate runs, since it may let go of the view.
    const auto keep = self<CollectionView>();
    auto d = delegate();
    if (selection_.isSelected(path)) {
        // A tap on a selected item deselects it only when several may be
        // selected; otherwise it stays selected and the delegate hears
        // nothing more.
        if (!selection_.allowsMultipleSelection()) {
            return;
        }
        if (d && !d->collectionViewShouldDeselectItemAtIndexPath(*this, path)) {
            return;
        }
        deselectItemAtIndexPath(path, false);
        if (d) {
            d->collectionViewDidDeselectItemAtIndexPath(*this, path);
        }
        return;
    }
    if (d && !d->collectionViewShouldSelectItemAtIndexPath(*this, path)) {
        return;
    }
    // Runs only after the delegate has agreed to the new item, so a refusal leaves the old
    // selection in place. When the selection moves from row 1 to row 4, the delegate hears of row
    // 1's deselection first, then of row 4's selection.
    if (!selection_.allowsMultipleSelection()) {
        for (const IndexPath& other : selection_.paths()) {
            deselectItemAtIndexPath(other, false);
            if (d) {
                d->collectionViewDidDeselectItemAtIndexPath(*this, other);
            }
        }
    }
    selectItemAtIndexPath(path, false, CollectionViewScrollPosition::None);
    if (d) {
        d->collectionViewDidSelectItemAtIndexPath(*this, path);
    }
}

void CollectionView::describeForDump(DumpAttributes& attributes) const {
    ScrollView::describeForDump(attributes);
    if (!selection_.empty()) {
        attributes.emplace_back("selectedItems", selection_.description());
    }
}

}  // namespace ui
