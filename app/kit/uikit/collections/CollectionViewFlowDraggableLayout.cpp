/*
 * Runs drag and drop, edit mode and edge scrolling for a flow-layout grid. A long press picks up
 * an item: a snapshot floats in the container view while the real tile is kept transparent through
 * its layout attributes. As the finger moves, the layout either marks a drop target or asks the
 * data source to move the item, and near an edge it scrolls by display link or by page. The
 * release settles the snapshot and reports the outcome. The dragged path, the drop target and the
 * context's snapshot are the shared state, so changes to them are followed by a layout
 * invalidation, at the latest when the closing animation completes.
 */
#include "app/kit/uikit/collections/CollectionViewFlowDraggableLayout.h"

#include <cmath>
#include <limits>

#include "app/kit/uikit/collections/CollectionViewDraggableDataSource.h"
#include "app/kit/uikit/collections/CollectionViewDraggableDelegate.h"
#include "app/kit/uikit/collections/CollectionViewDraggableLayoutAttributes.h"
#include "app/kit/uikit/collections/DragContext.h"
#include "app/kit/uikit/views/UIViewSnapshots.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/DisplayLink.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LongPressGestureRecognizer.h"

namespace orv {

namespace {

// Once the grid is in edit mode a shorter press is enough to pick up a tile.
constexpr double kEditingPressDuration = 0.2;
constexpr double kPressDuration = 0.5;
constexpr double kDragAnimationDuration = 0.2;

}  // namespace

CollectionViewFlowDraggableLayout::CollectionViewFlowDraggableLayout() = default;

CollectionViewFlowDraggableLayout::~CollectionViewFlowDraggableLayout() {
    if (displayLink_) {
        displayLink_->invalidate();
    }
}

void CollectionViewFlowDraggableLayout::didInit() {
    ui::CollectionViewFlowLayout::didInit();
    initialize();
}

void CollectionViewFlowDraggableLayout::initialize() {
    setDragContext(ui::create<DragContext>());
}

void CollectionViewFlowDraggableLayout::collectionViewDidChange() {
    setupCollectionView();
}

void CollectionViewFlowDraggableLayout::setDragContext(std::shared_ptr<DragContext> context) {
    dragContext_ = std::move(context);
    // A new context brings its own recognizer, which does not have the layout's action yet.
    gestureActionAdded_ = false;
    setupCollectionView();
}

std::shared_ptr<ui::LongPressGestureRecognizer>
CollectionViewFlowDraggableLayout::longPressGestureRecognizer() const {
    return dragContext_ ? dragContext_->longPressGestureRecognizer() : nullptr;
}

// Without a container of its own the drag takes place inside the grid. That limits where the
// snapshot can go and, through the clamping of the finger, whether an item can be dropped outside.
std::shared_ptr<ui::View> CollectionViewFlowDraggableLayout::dragContainerView() const {
    if (auto container = dragContainerView_.lock()) {
        return container;
    }
    return collectionView();
}

std::shared_ptr<CollectionViewDraggableDataSource> CollectionViewFlowDraggableLayout::dataSource()
    const {
    auto collection = collectionView();
    // A data source of another type gives null here, and the drag code treats that as a refusal of
    // moves and drops.
    return collection
               ? std::dynamic_pointer_cast<CollectionViewDraggableDataSource>(collection->dataSource())
               : nullptr;
}

std::shared_ptr<CollectionViewDraggableDelegate> CollectionViewFlowDraggableLayout::delegate() const {
    auto collection = collectionView();
    return collection
               ? std::dynamic_pointer_cast<CollectionViewDraggableDelegate>(collection->delegate())
               : nullptr;
}

void CollectionViewFlowDraggableLayout::setupCollectionView() {
    // The grid and the context may arrive in either order; whichever comes second completes the
    // wiring.
    if (collectionView() && dragContext_) {
        setupGestureRecognizers();
    }
}

void CollectionViewFlowDraggableLayout::setupGestureRecognizers() {
    auto collection = collectionView();
    auto recognizer = longPressGestureRecognizer();
    if (!collection || !recognizer) {
        return;
    }
    if (!gestureActionAdded_) {
        gestureActionAdded_ = true;
        // A strong capture would form a cycle: the layout holds the context, the context its
        // recognizer, the recognizer this action, and the action the layout.
        std::weak_ptr<CollectionViewFlowDraggableLayout> weak =
            self<CollectionViewFlowDraggableLayout>();
        recognizer->addAction([weak](ui::GestureRecognizer& r) {
            if (auto layout = weak.lock()) {
                layout->handleLongPressGesture(r);
            }
        });
    }
    recognizer->setMinimumPressDuration(editing_ ? kEditingPressDuration : kPressDuration);
    // Other long presses on the grid have to wait until this one has failed, so they do not fire
    // on the press that picks up a tile.
    for (const auto& other : collection->gestureRecognizers()) {
        if (other != recognizer && std::dynamic_pointer_cast<ui::LongPressGestureRecognizer>(other)) {
            other->requireGestureRecognizerToFail(recognizer);
        }
    }
    // Setup can run several times, so a recognizer that already sits on a view is left where it
    // is.
    if (!recognizer->view()) {
        collection->addGestureRecognizer(recognizer);
    }
}

fnd::PropertyValue CollectionViewFlowDraggableLayout::valueForKeyForObservation(
    const std::string& key) const {
    if (key == "editing") {
        return fnd::PropertyValue(fnd::Value(editing_));
    }
    return fnd::KeyValueObservable::valueForKeyForObservation(key);
}

void CollectionViewFlowDraggableLayout::setEditing(bool editing) {
    // Compared before changeObservedValue is handed editing_ together with the new value. The
    // delegate hears only of real changes, while the layout is invalidated on every call.
    const bool changed = editing_ != editing;
    changeObservedValue("editing", editing_, editing);
    if (changed) {
        if (auto recognizer = longPressGestureRecognizer()) {
            recognizer->setMinimumPressDuration(editing ? kEditingPressDuration : kPressDuration);
        }
        auto collection = collectionView();
        auto d = delegate();
        if (collection && d) {
            d->collectionViewEditingDidChanged(*collection);
        }
    }
    invalidateLayout();
}

// MARK: - attributes

void CollectionViewFlowDraggableLayout::modifyLayoutAttributes(
    ui::CollectionViewLayoutAttributes& attributes) const {
    auto& fields = CollectionViewDraggableLayoutAttributes::ensure(attributes);
    // A header can carry the same index path as an item. Without this test, dragging that item
    // would make the header transparent as well.
    const bool isHeader =
        attributes.category == ui::CollectionElementCategory::SupplementaryView &&
        attributes.representedElementKind == ui::kCollectionElementKindSectionHeader;
    if (draggingIndexPath_ && attributes.indexPath == *draggingIndexPath_ && !isHeader) {
        // The place stays empty while the snapshot floats.
        attributes.alpha = 0;
    } else {
        // Written in both cases, so a flag left over from an earlier position of the finger is
        // cleared.
        fields.setDropTarget(dropTargetIndexPath_ && attributes.indexPath == *dropTargetIndexPath_);
    }
    fields.setEditing(editing_);
}

std::vector<ui::CollectionViewLayoutAttributes>
CollectionViewFlowDraggableLayout::layoutAttributesForElementsInRect(const fnd::Rect& rect) const {
    auto elements = ui::CollectionViewFlowLayout::layoutAttributesForElementsInRect(rect);
    // Both attribute queries pass through modifyLayoutAttributes, so an element gets the same
    // alpha and flags whichever way the grid asks for it.
    for (auto& attributes : elements) {
        modifyLayoutAttributes(attributes);
    }
    return elements;
}

std::optional<ui::CollectionViewLayoutAttributes>
CollectionViewFlowDraggableLayout::layoutAttributesForItemAtIndexPath(
    const ui::IndexPath& path) const {
    auto attributes = ui::CollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(path);
    if (attributes) {
        modifyLayoutAttributes(*attributes);
    }
    return attributes;
}

// MARK: - the snapshot

std::shared_ptr<ui::View> CollectionViewFlowDraggableLayout::draggingViewForItemAtIndexPath(
    const ui::IndexPath& path) {
    auto collection = collectionView();
    if (!collection) {
        return nullptr;
    }
    // There is nothing to draw when the grid has no cell for the item at the moment; beginDrag
    // then carries on without a snapshot.
    auto cell = collection->cellForItemAtIndexPath(path);
    if (!cell) {
        return nullptr;
    }
    // The picture shows the tile at rest: no swing, no delete button.
    if (auto attributes = collection->layoutAttributesForItemAtIndexPath(path)) {
        CollectionViewDraggableLayoutAttributes::ensure(*attributes).setEditing(false);
        attributes->alpha = 1;
        // This changes the live cell, not a copy. The layout pass that follows in beginDrag gives
        // it the edit flag and the transparency it should have during the drag.
        cell->applyLayoutAttributes(*attributes);
    }
    auto snapshot = ui::create<ui::ImageView>(cell->frame());
    snapshot->setImage(UIViewSnapshots::rasterizedImage(*cell));
    snapshot->setAutoresizingMask(ui::Autoresizing::None);
    snapshot->setAccessibilityIdentifier("draggingView");
    return snapshot;
}

fnd::Point CollectionViewFlowDraggableLayout::locationInDragContainerView() const {
    auto container = dragContainerView();
    auto recognizer = longPressGestureRecognizer();
    if (!container || !recognizer) {
        return {};
    }
    const fnd::Point location = recognizer->locationInView(container.get());
    // Keeps the point 32 points from the container's sides and 50 from its top and bottom. In a
    // 320 by 480 container with its origin at zero, a finger at (10, 470) gives (32, 430). The
    // inner std::max keeps the upper limit from falling below the lower one, which std::clamp
    // requires. Callers therefore work with the clamped point, not with the raw position of the
    // finger.
    const fnd::Rect area = cg::insetBy(container->bounds(), 32, 50);
    return {std::clamp(location.x, cg::minX(area), std::max(cg::minX(area), cg::maxX(area))),
            std::clamp(location.y, cg::minY(area), std::max(cg::minY(area), cg::maxY(area)))};
}

void CollectionViewFlowDraggableLayout::updateDragItemLocation() {
    if (!dragContext_ || !dragContext_->draggingView()) {
        return;
    }
    dragContext_->draggingView()->setCenter(locationInDragContainerView());
}

// MARK: - the drag

void CollectionViewFlowDraggableLayout::handleLongPressGesture(ui::GestureRecognizer& recognizer) {
    switch (recognizer.state()) {
    case ui::GestureRecognizerState::Began:
        beginDrag(recognizer);
        break;
    case ui::GestureRecognizerState::Changed:
        if (isDragging()) {
            // The snapshot is moved first because scrollIfNeeded judges the edges by its centre.
            updateDragItemLocation();
            moveItemIfNeeded();
            scrollIfNeeded();
        }
        break;
    case ui::GestureRecognizerState::Ended:
    // A cancelled press is settled just like a release, including a drop on the current target.
    case ui::GestureRecognizerState::Cancelled:
        if (isDragging()) {
            endDrag();
        }
        break;
    default:
        break;
    }
}

void CollectionViewFlowDraggableLayout::beginDrag(ui::GestureRecognizer& recognizer) {
    auto collection = collectionView();
    if (!collection) {
        return;
    }
    const auto path = collection->indexPathForItemAtPoint(recognizer.locationInView(collection.get()));
    if (!path) {
        return;
    }
    auto source = dataSource();
    const bool canMove = source && source->collectionViewCanMoveItemAtIndexPath(*collection, *path);
    if (!canMove) {
        if (auto d = delegate()) {
            d->collectionViewLayoutShowErrorDropItemAtIndexPath(*collection, *this, *path);
        }
        // A refused item still switches the grid to edit mode, but no drag starts.
        setEditing(true);
        return;
    }
    // The picture has to be taken while the tile is still visible: once draggingIndexPath_ is set,
    // the layout gives this item an alpha of 0.
    auto snapshot = draggingViewForItemAtIndexPath(*path);
    draggingIndexPath_ = *path;
    collection->deselectItemAtIndexPath(*path, false);
    // Invalidates the layout even if the grid was already editing. The dragged path is set before
    // it, so the next pass hides the tile.
    setEditing(true);
    auto container = dragContainerView();
    // Without a snapshot the drag still goes on, since moves are worked out from the recognizer;
    // the floating picture, the edge scrolling and the delegate's begin call are left out.
    if (snapshot && container) {
        snapshot->layer()->setZPosition(std::numeric_limits<float>::max());
        container->addSubview(snapshot);
        const fnd::Point centre = cg::center(snapshot->frame());
        // The snapshot's frame was copied from the cell and is in the grid's coordinates.
        // Converting its centre makes the picture start exactly over the tile in whatever
        // container holds it.
        snapshot->setCenter(collection->convertPointToView(centre, container.get()));
        dragContext_->setDraggingView(snapshot);
        const fnd::Point finger = locationInDragContainerView();
        std::weak_ptr<CollectionViewFlowDraggableLayout> weak =
            self<CollectionViewFlowDraggableLayout>();
        // The delegate is told the path at pick-up; draggingIndexPath_ may have changed by the
        // time the animation completes.
        const ui::IndexPath picked = *path;
        ui::View::animateWithDuration(
            kDragAnimationDuration, 0, ui::AnimationOption::BeginFromCurrentState,
            [snapshot, finger] {
                snapshot->setTransform(cg::AffineTransform::makeScale(0.9, 0.9));
                snapshot->setCenter(finger);
            },
            [weak, picked](bool) {
                auto layout = weak.lock();
                if (!layout) {
                    return;
                }
                auto grid = layout->collectionView();
                auto d = layout->delegate();
                if (grid && d) {
                    d->collectionViewLayoutBeginDraggingItemAtIndexPath(*grid, *layout, picked);
                }
            });
    }
    invalidateLayout();
}

void CollectionViewFlowDraggableLayout::moveItemIfNeeded() {
    auto collection = collectionView();
    auto container = dragContainerView();
    if (!collection || !container || !draggingIndexPath_) {
        return;
    }
    // The finger is read in the container, where it is clamped, and then converted to the grid's
    // coordinates, in which the layout frames are given.
    const fnd::Point p = container->convertPointToView(locationInDragContainerView(), collection.get());
    if (!cg::contains(collection->bounds(), p)) {
        return;
    }
    const auto dragged = collection->layoutAttributesForItemAtIndexPath(*draggingIndexPath_);
    if (!dragged) {
        return;
    }
    std::optional<ui::IndexPath> target = collection->indexPathForItemAtPoint(p);
    if (!target) {
        const fnd::Size size = dragged->frame.size;
        // In a gap between items the nearest element within one item's size of the finger is
        // taken. For a 90 by 110 item and a finger at (100, 200) the search covers x from 55 to
        // 145 and y from 145 to 255. Headers take part too, which is why the result is looked up
        // as an item below.
        const fnd::Rect around(p.x - size.width / 2, p.y - size.height / 2, size.width,
                               size.height);
        double best = std::numeric_limits<double>::infinity();
        for (const auto& element : layoutAttributesForElementsInRect(around)) {
            const fnd::Point c = cg::center(element.frame);
            const double distance = std::hypot(c.x - p.x, c.y - p.y);
            if (distance < best) {
                best = distance;
                target = element.indexPath;
            }
        }
    }
    // Over its own empty place the item has nowhere to go, and any earlier drop target loses its
    // mark.
    if (!target || *target == *draggingIndexPath_) {
        dropTargetIndexPath_.reset();
        invalidateLayout();
        return;
    }
    const auto a = collection->layoutAttributesForItemAtIndexPath(*target);
    if (!a) {
        // The nearest element was a header or a decoration of no item.
        dropTargetIndexPath_.reset();
        invalidateLayout();
        return;
    }
    auto source = dataSource();
    const bool canDrop =
        source &&
        source->collectionViewCanDropItemAtIndexPath(*collection, *draggingIndexPath_, *target)
            .value_or(false);
    const double width = a->frame.size.width;
    // The middle zone is where a drop counts. For a target 100 wide at x 0 it spans 34 to 66 if
    // dropping is allowed, and only 49 to 51 if not, so nearly the whole tile then serves for
    // reordering. Vertically it reaches one line spacing beyond the tile on both sides.
    const float share = canDrop ? 0.34f : 0.49f;
    const double inset = std::floor(share * static_cast<float>(width));
    const double spacing = minimumLineSpacing();
    const fnd::Rect zone(a->frame.origin.x + inset, a->frame.origin.y - spacing,
                         width - 2 * inset, a->frame.size.height + 2 * spacing);
    dropTargetIndexPath_.reset();
    // While the finger is in the zone the target is only marked and nothing moves; endDrag
    // performs the drop.
    if (canDrop && cg::contains(zone, p)) {
        dropTargetIndexPath_ = *target;
        invalidateLayout();
        return;
    }
    const fnd::Rect bounds = collection->bounds();
    const double tcx = cg::midX(a->frame);
    const double tcy = cg::midY(a->frame);
    const double dcx = cg::midX(dragged->frame);
    const bool leftOfZone = p.x < cg::minX(zone);
    const bool rightOfZone = p.x > cg::maxX(zone);
    std::optional<ui::IndexPath> to;
    // The target lies in a row above. The dragged item comes from further on, so taking it out
    // does not shift the target: dragging 7 over 2 gives 2 to land before it, or 3 to land after
    // it. The latter needs the finger past the zone's left edge and a target no further right than
    // the dragged item. On the left part of a row's last tile nothing moves.
    if (tcy < cg::minY(dragged->frame)) {
        const bool endsRow = cg::maxX(bounds) - cg::maxX(a->frame) < width;
        if (!(leftOfZone && endsRow)) {
            if (p.x <= cg::minX(zone) || tcx > dcx) {
                to = *target;
            } else {
                to = ui::IndexPath::forItem(target->item() + 1, target->section);
            }
        }
    } else if (tcy > cg::maxY(dragged->frame)) {
        const bool startsRow = cg::minX(a->frame) - cg::minX(bounds) < width;
        if (!(rightOfZone && startsRow)) {
            if (p.x >= cg::minX(zone) || tcx < dcx) {
                to = *target;
            } else {
                to = ui::IndexPath::forItem(target->item() - 1, target->section);
            }
        }
    } else {
        // In the same row a direct neighbour gives way only once the finger has left the part
        // facing the dragged item. With 3 dragged onto 4, which spans 100 to 200 and takes no
        // drop, a finger at 120 moves nothing and one at 160 moves the item to 4. Without this
        // wait the two could swap back and forth under a resting finger.
        const bool neighbour = std::llabs(target->item() - draggingIndexPath_->item()) == 1 &&
                               target->section == draggingIndexPath_->section;
        const bool onDraggedSide = (tcx > dcx && leftOfZone) || (tcx < dcx && rightOfZone);
        if (!(neighbour && onDraggedSide)) {
            to = *target;
        }
    }
    if (to) {
        moveItemFromIndexPath(*draggingIndexPath_, to);
    }
    invalidateLayout();
}

// The starting path is taken by value because draggingIndexPath_, which the caller passes, is
// overwritten below while the old path is still needed.
void CollectionViewFlowDraggableLayout::moveItemFromIndexPath(
    ui::IndexPath from, const std::optional<ui::IndexPath>& to) {
    auto collection = collectionView();
    if (!collection || !to || *to == from) {
        return;
    }
    // A step past either end of the section has nowhere to go.
    if (to->item() < 0 || to->item() >= collection->numberOfItemsInSection(to->section)) {
        return;
    }
    auto source = dataSource();
    if (!source ||
        !source->collectionViewCanMoveItemAtIndexPathToIndexPath(*collection, from, *to)
             .value_or(false)) {
        return;
    }
    // Set before the batch starts, so the layout made during the update hides the item at its new
    // place instead of the old one.
    draggingIndexPath_ = *to;
    // The last call before the grid deletes and inserts, so the data source can have its own order
    // changed by the time the update runs.
    source->collectionViewWillMoveItemAtIndexPath(*collection, from, *to);
    std::weak_ptr<CollectionViewFlowDraggableLayout> weak = self<CollectionViewFlowDraggableLayout>();
    const ui::IndexPath target = *to;
    collection->performBatchUpdates(
        [weak, from, target] {
            auto layout = weak.lock();
            auto grid = layout ? layout->collectionView() : nullptr;
            if (!grid) {
                return;
            }
            // The deletion uses the numbering before the update and the insertion the numbering
            // after it, which is what the index choices in moveItemIfNeeded count on.
            grid->deleteItemsAtIndexPaths({from});
            grid->insertItemsAtIndexPaths({target});
        },
        [weak, from, target](bool) {
            auto layout = weak.lock();
            auto grid = layout ? layout->collectionView() : nullptr;
            auto data = layout ? layout->dataSource() : nullptr;
            if (grid && data) {
                data->collectionViewDidMoveItemAtIndexPath(*grid, from, target);
            }
        });
}

void CollectionViewFlowDraggableLayout::endDrag() {
    auto collection = collectionView();
    auto container = dragContainerView();
    auto snapshot = dragContext_ ? dragContext_->draggingView() : nullptr;
    if (!collection || !draggingIndexPath_) {
        return;
    }
    // Copied because the members are cleared before the closing animation has finished, and its
    // completion still needs both paths.
    const ui::IndexPath dragged = *draggingIndexPath_;
    const auto target = dropTargetIndexPath_;
    auto source = dataSource();
    const fnd::Point c = snapshot ? snapshot->center() : fnd::Point{};

    enum class Outcome { Drop, DropOut, Return };
    Outcome outcome = Outcome::Return;
    ui::IndexPath endPath = dragged;
    fnd::Point centre = c;
    cg::AffineTransform transform = cg::AffineTransform::identity();
    double alpha = 1;
    // Gives an item's centre in the container's coordinates, where the snapshot lives.
    const auto centreOf = [&](const ui::IndexPath& path) {
        auto attributes = collection->layoutAttributesForItemAtIndexPath(path);
        const fnd::Point inGrid = attributes ? cg::center(attributes->frame) : c;
        return container ? collection->convertPointToView(inGrid, container.get()) : inGrid;
    };
    if (target) {
        outcome = Outcome::Drop;
        if (source) {
            source->collectionViewWillDropItemAtIndexPath(*collection, dragged, *target);
        }
        centre = centreOf(*target);
        // A dropped item shrinks to half size and fades out over the target, and the delegate's
        // final call gets the target's path instead of the dragged one.
        transform = cg::AffineTransform::makeScale(0.5, 0.5);
        alpha = 0;
        endPath = *target;
    } else {
        const fnd::Point finger =
            container ? container->convertPointToView(locationInDragContainerView(), collection.get())
                      : fnd::Point{};
        // The finger is clamped to the container, so with the grid as its own container, and
        // larger than 64 by 100, this stays false. Dropping out needs a container that reaches
        // beyond the grid.
        const bool outside = !cg::contains(collection->bounds(), finger);
        if (outside && source &&
            source->collectionViewCanDropOutItemAtIndexPath(*collection, dragged).value_or(false)) {
            outcome = Outcome::DropOut;
            source->collectionViewWillDropOutItemAtIndexPath(*collection, dragged);
            // The centre is left alone, so a dropped-out item fades where it was released; a
            // returning one glides back to its place at full size.
            transform = cg::AffineTransform::makeScale(0.5, 0.5);
            alpha = 0;
        } else {
            centre = centreOf(dragged);
        }
    }
    // The drag is over as far as the state goes before the animation starts, so later gesture
    // events cannot act on it. The layout itself is not invalidated here: the tile's place stays
    // empty under the returning snapshot until the completion does so.
    draggingIndexPath_.reset();
    dropTargetIndexPath_.reset();
    if (dragContext_) {
        dragContext_->setDraggingView(nullptr);
    }
    invalidatesScrollTimer();

    std::weak_ptr<CollectionViewFlowDraggableLayout> weak = self<CollectionViewFlowDraggableLayout>();
    ui::View::animateWithDuration(
        kDragAnimationDuration, 0, ui::AnimationOption::BeginFromCurrentState,
        [weak, snapshot, transform, centre, alpha] {
            if (!weak.lock() || !snapshot) {
                return;
            }
            snapshot->setTransform(transform);
            snapshot->setCenter(centre);
            snapshot->setAlpha(alpha);
        },
        [weak, snapshot, outcome, dragged, target, endPath](bool) {
            // The snapshot is removed first, even if the layout is gone by now, so no picture is
            // left behind in the container.
            if (snapshot) {
                snapshot->removeFromSuperview();
            }
            auto layout = weak.lock();
            if (!layout) {
                return;
            }
            auto grid = layout->collectionView();
            auto data = layout->dataSource();
            if (grid && data && outcome == Outcome::DropOut) {
                data->collectionViewDidDropOutItemAtIndexPath(*grid, dragged);
            }
            if (grid && data && outcome == Outcome::Drop) {
                data->collectionViewDidDropItemAtIndexPath(*grid, dragged, *target);
            }
            // The data source has heard of the finished drop by now, so the new layout pass can
            // reflect it; the delegate's end call follows last.
            layout->invalidateLayout();
            auto d = layout->delegate();
            if (grid && d) {
                d->collectionViewLayoutEndDraggingItemAtIndexPath(*grid, *layout, endPath);
            }
        });
}

// MARK: - scrolling at the edges

void CollectionViewFlowDraggableLayout::scrollIfNeeded() {
    auto collection = collectionView();
    auto container = dragContainerView();
    auto snapshot = dragContext_ ? dragContext_->draggingView() : nullptr;
    if (!collection || !container || !snapshot) {
        return;
    }
    // The snapshot's centre is at least 50 points from the container's top and bottom and 32 from
    // its sides. When the grid is the container, an edge inset must be larger than that for
    // scrolling to start.
    const fnd::Point c = container->convertPointToView(snapshot->center(), collection.get());
    const fnd::Rect b = collection->bounds();
    const cg::EdgeInsets& edges = scrollingEdgeInsets_;
    if (scrollDirection() == ui::CollectionViewScrollDirection::Vertical) {
        if (c.y < cg::minY(b) + edges.top) {
            setupScrollTimerInDirection(Up);
        } else if (c.y > cg::maxY(b) - edges.bottom) {
            setupScrollTimerInDirection(Down);
        } else {
            invalidatesScrollTimer();
        }
        return;
    }
    if (!collection->isPagingEnabled()) {
        if (c.x < cg::minX(b) + edges.left) {
            setupScrollTimerInDirection(Left);
        } else if (c.x > cg::maxX(b) - edges.right) {
            setupScrollTimerInDirection(Right);
        } else {
            invalidatesScrollTimer();
        }
        return;
    }
    // A paging grid turns whole pages straight from the gesture's changes and does not use the
    // display link.
    if (c.x < cg::minX(b) + edges.left) {
        scrollPageInDirection(Left);
    } else if (c.x > cg::maxX(b) - edges.right) {
        scrollPageInDirection(Right);
    }
}

void CollectionViewFlowDraggableLayout::setupScrollTimerInDirection(int32_t direction) {
    // Updated even while a link is running, so a change of direction reuses that link instead of
    // adding a second one.
    scrollingDirection_ = direction;
    if (displayLink_) {
        return;
    }
    // The link holds the layout weakly: a grid closed in the middle of a
    // drag lets its layout go, and the link stops at its next frame.
    std::weak_ptr<CollectionViewFlowDraggableLayout> weak = self<CollectionViewFlowDraggableLayout>();
    displayLink_ = ui::DisplayLink::displayLinkWithTarget(weak, [weak](ui::DisplayLink&) {
        if (auto layout = weak.lock()) {
            layout->handleScroll();
        }
    });
    displayLink_->addToRunLoop();
}

void CollectionViewFlowDraggableLayout::invalidatesScrollTimer() {
    if (displayLink_) {
        displayLink_->invalidate();
        displayLink_ = nullptr;
    }
    scrollingDirection_ = None;
}

void CollectionViewFlowDraggableLayout::handleScroll() {
    auto collection = collectionView();
    if (!collection) {
        invalidatesScrollTimer();
        return;
    }
    // Turns points per second into points per frame: a speed of 300 at 60 frames a second would
    // give 5.
    const double step = scrollingSpeed_ / ui::DisplayLink::kFramesPerSecond;
    const fnd::Point offset = collection->contentOffset();
    const fnd::Size bounds = collection->bounds().size;
    const fnd::Size content = collection->contentSize();
    fnd::Point change{0, 0};
    switch (scrollingDirection_) {
    case Left:
        // The last step is cut short so the grid stops exactly at the start: with an offset of 3
        // and a step of 5 it moves by 3.
        change.x = -(offset.x <= step ? offset.x : step);
        break;
    case Right: {
        // Content smaller than the grid gives 0, so there is no room to scroll. With content 1000
        // wide in a grid of 320 the largest offset is 680: from 678 a step of 5 becomes 2, and
        // past the end it becomes 0.
        const double largest = std::max(content.width, bounds.width) - bounds.width;
        const double room = largest - offset.x;
        change.x = room <= step ? std::max(room, 0.0) : step;
        break;
    }
    case Up:
        change.y = -(offset.y <= step ? offset.y : step);
        break;
    case Down: {
        const double largest = std::max(content.height, bounds.height) - bounds.height;
        const double room = largest - offset.y;
        change.y = room <= step ? std::max(room, 0.0) : step;
        break;
    }
    default:
        break;
    }
    // At the end of the content the link keeps running idle until the finger leaves the edge or
    // the drag ends.
    if (change.x == 0 && change.y == 0) {
        return;
    }
    // A resting finger sends no gesture changes while the content slides beneath it, so the
    // snapshot's position and the item under it are worked out again on each scrolling frame.
    updateDragItemLocation();
    moveItemIfNeeded();
    collection->setContentOffset({offset.x + change.x, offset.y + change.y});
}

void CollectionViewFlowDraggableLayout::scrollPageInDirection(int32_t direction) {
    auto collection = collectionView();
    if (!collection) {
        return;
    }
    const double width = collection->frame().size.width;
    // The width is a divisor below, so a grid without one is left alone.
    if (width <= 0) {
        return;
    }
    const fnd::Point offset = collection->contentOffset();
    // The page is the one holding the left edge: an offset of 800 with a width of 320 gives page
    // 2, so left goes to 320 and right to 960.
    const float page = std::floor(static_cast<float>(offset.x / width));
    if (direction == Left) {
        const double x = width * (page - 1);
        if (x < 0) {
            return;
        }
        collection->setContentOffset({x, offset.y}, true);
    } else if (direction == Right) {
        const double x = width * (page + 1);
        // A turn that would run past the end of the content is dropped, not shortened: with
        // content 1000 wide and a width of 320, page 2 at 640 is the last one reached.
        if (x > collection->contentSize().width - width) {
            return;
        }
        collection->setContentOffset({x, offset.y}, true);
    }
}

}  // namespace orv
