/*
 * Builds a window with a laid-out grid of tiles and a recorder that serves as both its delegate
 * and its data source. The layout's questions are answered from the fields a test sets, and its
 * notifications are appended to one list as short texts, so a test can check both what happened
 * and in which order. The tile names in items are the model behind the grid, and a move reorders
 * them. Tests aim their touches with the tile centres, given in window coordinates.
 */
#include "app/kit/uikit/collections/testing/DragHarness.h"

#include <algorithm>

#include "platform/graphics/Geometry.h"

namespace orv::testing {

namespace {
// Only the item number is kept, so equal items of different sections would read the same in the
// log.
std::string pathText(const ui::IndexPath& path) {
    return std::to_string(path.item());
}
}  // namespace

// The section is ignored: each section asked about reports the whole list.
int64_t DragRecorder::collectionViewNumberOfItemsInSection(ui::CollectionView&, int64_t) {
    return static_cast<int64_t>(items.size());
}

ui::CollectionViewCellPtr DragRecorder::collectionViewCellForItemAtIndexPath(
    ui::CollectionView& collection, const ui::IndexPath& path) {
    auto cell = collection.dequeueReusableCellWithReuseIdentifier("Cell", path);
    // Set on every dequeue, since a reused cell may still carry another tile's name. The
    // identifier lets a test tell which tile a cell shows after moves.
    cell->setAccessibilityIdentifier(items[static_cast<size_t>(path.item())]);
    if (auto draggable = std::dynamic_pointer_cast<CollectionViewDraggableCell>(cell)) {
        draggable->setHasDeleteButton(true);
    }
    return cell;
}

bool DragRecorder::collectionViewCanMoveItemAtIndexPath(ui::CollectionView&,
                                                        const ui::IndexPath& path) {
    // Fixed tiles are matched by name rather than by position, so a tile stays fixed wherever
    // moves carry it.
    const auto& name = items[static_cast<size_t>(path.item())];
    return std::find(fixed.begin(), fixed.end(), name) == fixed.end();
}

std::optional<bool> DragRecorder::collectionViewCanMoveItemAtIndexPathToIndexPath(
    ui::CollectionView&, const ui::IndexPath&, const ui::IndexPath& to) {
    // An unset canMoveTo passes on "no answer", which is distinct from a refusal. When it is set,
    // the target must also not be a fixed tile, so true still yields false over one.
    if (!canMoveTo) {
        return std::nullopt;
    }
    const auto& name = items[static_cast<size_t>(to.item())];
    return *canMoveTo && std::find(fixed.begin(), fixed.end(), name) == fixed.end();
}

// The model changes here, in the "will" call, so items already has the new order when the matching
// "did" call is logged.
void DragRecorder::collectionViewWillMoveItemAtIndexPath(ui::CollectionView&,
                                                         const ui::IndexPath& from,
                                                         const ui::IndexPath& to) {
    calls.push_back("willMove " + pathText(from) + ">" + pathText(to));
    // A copy, not a reference, because the erase below would invalidate a reference into the
    // vector.
    auto moved = items[static_cast<size_t>(from.item())];
    items.erase(items.begin() + from.item());
    // The target index counts positions after the removal. Moving 0>2 in t0 t1 t2 t3 first leaves
    // t1 t2 t3 and then gives t1 t2 t0 t3, so the tile ends at index 2.
    items.insert(items.begin() + to.item(), moved);
}

void DragRecorder::collectionViewDidMoveItemAtIndexPath(ui::CollectionView&,
                                                        const ui::IndexPath& from,
                                                        const ui::IndexPath& to) {
    calls.push_back("didMove " + pathText(from) + ">" + pathText(to));
}

// Follows the same three-way rule as the move question: no answer when unset, otherwise canDrop
// and a target that is not fixed.
std::optional<bool> DragRecorder::collectionViewCanDropItemAtIndexPath(ui::CollectionView&,
                                                                       const ui::IndexPath&,
                                                                       const ui::IndexPath& to) {
    if (!canDrop) {
        return std::nullopt;
    }
    const auto& name = items[static_cast<size_t>(to.item())];
    return *canDrop && std::find(fixed.begin(), fixed.end(), name) == fixed.end();
}

// Drops are only logged. Unlike a move, they leave items as it was, so a test that expects a tile
// to disappear has to remove it itself.
void DragRecorder::collectionViewWillDropItemAtIndexPath(ui::CollectionView&,
                                                         const ui::IndexPath& from,
                                                         const ui::IndexPath& to) {
    calls.push_back("willDrop " + pathText(from) + ">" + pathText(to));
}

void DragRecorder::collectionViewDidDropItemAtIndexPath(ui::CollectionView&,
                                                        const ui::IndexPath& from,
                                                        const ui::IndexPath& to) {
    calls.push_back("didDrop " + pathText(from) + ">" + pathText(to));
}

std::optional<bool> DragRecorder::collectionViewCanDropOutItemAtIndexPath(ui::CollectionView&,
                                                                          const ui::IndexPath&) {
    return canDropOut;
}

void DragRecorder::collectionViewWillDropOutItemAtIndexPath(ui::CollectionView&,
                                                            const ui::IndexPath& path) {
    calls.push_back("willDropOut " + pathText(path));
}

void DragRecorder::collectionViewDidDropOutItemAtIndexPath(ui::CollectionView&,
                                                           const ui::IndexPath& path) {
    calls.push_back("didDropOut " + pathText(path));
}

void DragRecorder::collectionViewEditingDidChanged(ui::CollectionView& collection) {
    auto layout =
        std::dynamic_pointer_cast<CollectionViewFlowDraggableLayout>(collection.collectionViewLayout());
    // A layout of another type fails the cast and is logged as "editing 0".
    calls.push_back(std::string("editing ") + (layout && layout->isEditing() ? "1" : "0"));
}

void DragRecorder::collectionViewLayoutBeginDraggingItemAtIndexPath(ui::CollectionView&,
                                                                    ui::CollectionViewLayout&,
                                                                    const ui::IndexPath& path) {
    calls.push_back("begin " + pathText(path));
}

void DragRecorder::collectionViewLayoutEndDraggingItemAtIndexPath(ui::CollectionView&,
                                                                  ui::CollectionViewLayout&,
                                                                  const ui::IndexPath& path) {
    calls.push_back("end " + pathText(path));
}

void DragRecorder::collectionViewLayoutShowErrorDropItemAtIndexPath(ui::CollectionView&,
                                                                    ui::CollectionViewLayout&,
                                                                    const ui::IndexPath& path) {
    calls.push_back("error " + pathText(path));
}

// Compares whole entries, so "end 1" does not match a recorded "end 12".
bool DragRecorder::saw(const std::string& call) const {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

std::string DragRecorder::joined() const {
    std::string text;
    for (const auto& call : calls) {
        // The separator goes before each entry but the first, so an empty log gives an empty
        // string.
        if (!text.empty()) {
            text += ", ";
        }
        text += call;
    }
    return text;
}

// The tiles are named before the data source is set, and the layout pass comes last, once the grid
// is in its window, so the returned grid is ready for frame queries.
DragGrid DragGrid::make(int count, const fnd::Size& size,
                        std::shared_ptr<CollectionViewFlowDraggableLayout> layout) {
    DragGrid grid;
    grid.window = ui::create<ui::Window>(fnd::Rect(0, 0, size.width, size.height));
    grid.window->makeKeyAndVisible();
    grid.layout = layout ? std::move(layout) : ui::create<CollectionViewFlowDraggableLayout>();
    grid.layout->setItemSize({90, 110});
    grid.layout->setMinimumInteritemSpacing(0);
    grid.layout->setMinimumLineSpacing(0);
    grid.collection = ui::create<ui::CollectionView>(
        fnd::Rect(0, 0, size.width, size.height), grid.layout);
    grid.collection->registerCellClass<CollectionViewDraggableCell>("Cell");
    grid.recorder = std::make_shared<DragRecorder>();
    for (int i = 0; i < count; ++i) {
        grid.recorder->items.push_back("t" + std::to_string(i));
    }
    // The grid is handed only weak references, so the recorder lives through DragGrid's own
    // pointer; keep the DragGrid for as long as the collection is used.
    grid.collection->setDelegate(std::weak_ptr<ui::CollectionViewDelegate>(grid.recorder));
    // The aliasing constructor shares the recorder's ownership while pointing at its data source
    // base. The weak pointer therefore outlasts this temporary and expires only with the recorder.
    grid.collection->setDataSource(
        std::weak_ptr<ui::CollectionViewDataSource>(std::shared_ptr<ui::CollectionViewDataSource>(
            grid.recorder, static_cast<ui::CollectionViewDataSource*>(grid.recorder.get()))));
    grid.window->addSubview(grid.collection);
    grid.window->layoutIfNeeded();
    return grid;
}

fnd::Rect DragGrid::frameOf(int64_t item) const {
    auto attributes = collection->layoutAttributesForItemAtIndexPath(ui::IndexPath::forItem(item, 0));
    // An item without attributes gives an empty rect instead of failing, and centreOf then
    // converts that rect's centre.
    return attributes ? attributes->frame : fnd::Rect();
}

fnd::Point DragGrid::centreOf(int64_t item) const {
    const fnd::Rect frame = frameOf(item);
    // Item frames are in the collection's coordinates, while touches are given in the window's.
    return collection->convertPointToView(cg::center(frame), window.get());
}

}  // namespace orv::testing
