/*
 * Drives the draggable flow layout, and its horizontal paging variant, with simulated presses,
 * moves and releases, then checks the resulting state. The grid helper supplies a window, a
 * collection, its layout and a recorder with two roles. Its settable fields are the answers that
 * allow or refuse a pick-up, move, drop or drop-out, so tests set them before the gesture that
 * depends on them. Its call list logs what the layout reported, in order, as short strings such as
 * "willMove 0>3". Several tests clear that list or the shared animation log midway, so that a
 * later check sees just the step that follows.
 */
#include "app/kit/uikit/collections/CollectionViewFlowDraggableLayout.h"

#include <gtest/gtest.h>

#include <limits>

#include "app/kit/uikit/collections/CollectionViewDraggableLayoutAttributes.h"
#include "app/kit/uikit/collections/CollectionViewHorisontalFlowDraggableLayout.h"
#include "app/kit/uikit/collections/DragContext.h"
#include "app/kit/uikit/collections/testing/DragHarness.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/AnimationLog.h"
#include "platform/ui/DisplayLink.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/Input.h"

namespace orv {
namespace {

using ui::testing::HeldFinger;
using testing::DragGrid;

class DragTest : public testing::UIKitTest {
protected:
    // Reads the mark from the attributes the layout hands out, not from a cell, so no layout pass
    // is needed first. It also answers false when the item has no attributes or they carry no
    // draggable fields.
    static bool isDropTarget(const DragGrid& grid, int64_t item) {
        auto attributes = grid.collection->layoutAttributesForItemAtIndexPath({0, item});
        auto* fields = attributes ? CollectionViewDraggableLayoutAttributes::of(*attributes) : nullptr;
        return fields && fields->isDropTarget();
    }
    // Lists the given tiles first and then the untouched rest by number. The rest starts at
    // order.size(), so `order` must be a rearrangement of the first tiles: {1, 2, 3, 0} with a
    // count of 9 gives t1 t2 t3 t0 t4 to t8, while an empty order gives the starting sequence.
    static std::vector<std::string> expectedOrder(std::initializer_list<int> order, int count) {
        std::vector<std::string> items;
        for (int i : order) {
            items.push_back("t" + std::to_string(i));
        }
        for (int i = static_cast<int>(order.size()); i < count; ++i) {
            items.push_back("t" + std::to_string(i));
        }
        return items;
    }
};

TEST_F(DragTest, APressOnEmptySpaceDoesNothing) {
    auto grid = DragGrid::make(2);
    // Held for 0.6 s, longer than the 0.5 s a press needs outside edit mode, so it is the empty
    // place and not the timing that stops the drag. Moving over a tile afterwards must not start
    // one either.
    auto finger = HeldFinger::pressAndHold(grid.window, {300, 400}, 0.6);
    finger.moveTo({100, 100}, 1);
    finger.lift();
    EXPECT_TRUE(grid.recorder->calls.empty()) << grid.recorder->joined();
    EXPECT_FALSE(grid.layout->isEditing());
}

TEST_F(DragTest, ARefusedPressShowsTheErrorAndStartsEditModeAllTheSame) {
    auto grid = DragGrid::make(6);
    // Refuses to let t1 be picked up; the other tiles stay free, which the last press on tile 2
    // relies on.
    grid.recorder->fixed = {"t1"};
    EXPECT_DOUBLE_EQ(grid.layout->longPressGestureRecognizer()->minimumPressDuration(), 0.5);
    // Shorter than the press: nothing yet.
    auto early = HeldFinger::pressAndHold(grid.window, grid.centreOf(1), 0.4);
    early.lift();
    EXPECT_TRUE(grid.recorder->calls.empty());
    auto finger = HeldFinger::pressAndHold(grid.window, grid.centreOf(1), 0.6);
    // The whole log is compared, so this also proves that no "begin" was sent and that the error
    // comes before the change of mode.
    EXPECT_EQ(grid.recorder->joined(), "error 1, editing 1");
    EXPECT_TRUE(grid.layout->isEditing());
    EXPECT_FALSE(grid.layout->isDragging());
    finger.lift();
    // In edit mode a press of 0.2 s is enough.
    EXPECT_DOUBLE_EQ(grid.layout->longPressGestureRecognizer()->minimumPressDuration(), 0.2);
    grid.recorder->calls.clear();
    // 0.25 s lies between the two thresholds: it would be too short at 0.5 s and is enough at 0.2
    // s, so a drag here proves that the shorter duration is really in force.
    auto quick = HeldFinger::pressAndHold(grid.window, grid.centreOf(2), 0.25);
    EXPECT_TRUE(grid.layout->isDragging());
    quick.lift();
}

TEST_F(DragTest, PickUpFloatsASnapshotAtTheFingerAndEmptiesThePlace) {
    auto grid = DragGrid::make(6);
    // The log is shared between tests, so it is emptied here; otherwise front() below could return
    // an animation from before this pick-up.
    ui::AnimationLog::shared().clear();
    auto finger = HeldFinger::pressAndHold(grid.window, grid.centreOf(4), 0.6);
    ASSERT_TRUE(grid.layout->isDragging());
    // forItem takes the item first and the section second, whereas the braced paths in these
    // tests, such as {0, 4}, give the section first.
    EXPECT_EQ(*grid.layout->draggingIndexPath(), ui::IndexPath::forItem(4, 0));
    EXPECT_EQ(grid.recorder->joined(), "editing 1, begin 4");
    auto snapshot = grid.layout->dragContext()->draggingView();
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->superview(), grid.collection);
    EXPECT_EQ(snapshot->layer()->zPosition(), std::numeric_limits<float>::max());
    EXPECT_EQ(snapshot->transform(), cg::AffineTransform::makeScale(0.9, 0.9));
    EXPECT_EQ(snapshot->center(), grid.centreOf(4));
    const auto& pickUp = ui::AnimationLog::shared().entries().front();
    EXPECT_DOUBLE_EQ(pickUp.duration, 0.2);
    EXPECT_TRUE(pickUp.options & ui::AnimationOption::BeginFromCurrentState);
    // The dragged tile is hidden through the alpha in its layout attributes, so a layout pass is
    // run before the cells are inspected.
    grid.window->layoutIfNeeded();
    EXPECT_EQ(grid.collection->cellForItemAtIndexPath({0, 4})->alpha(), 0);
    EXPECT_EQ(grid.collection->cellForItemAtIndexPath({0, 3})->alpha(), 1);
    // The finger is kept 32 points inside the sides and 50 inside top and bottom.
    finger.moveTo({2, 470}, 1);
    // The grid is the container here and is 480 high: x = 2 is raised to 32, and y = 470 is
    // lowered to 480 - 50 = 430.
    EXPECT_EQ(snapshot->center(), fnd::Point(32, 430));
    finger.lift();
    EXPECT_FALSE(snapshot->superview());
    grid.window->layoutIfNeeded();
    for (const auto& cell : grid.collection->visibleCells()) {
        EXPECT_EQ(cell->alpha(), 1);
    }
}

TEST_F(DragTest, TheMiddleOfATileMarksItAsTargetAndItsEdgeReorders) {
    auto grid = DragGrid::make(9);
    auto finger = HeldFinger::pressAndHold(grid.window, grid.centreOf(0), 0.6);
    // Kept from before any reordering. Frames belong to places, not tiles, so this still describes
    // place 4 after the tiles have shifted.
    const fnd::Rect target = grid.frameOf(4);
    finger.moveTo(grid.centreOf(4), 1);
    ASSERT_TRUE(grid.layout->dropTargetIndexPath());
    EXPECT_EQ(grid.layout->dropTargetIndexPath()->item(), 4);
    EXPECT_TRUE(isDropTarget(grid, 4));
    EXPECT_FALSE(isDropTarget(grid, 3));
    // Resting on the middle of a tile only marks it; the data must not have been reordered on the
    // way.
    EXPECT_EQ(grid.recorder->items, expectedOrder({}, 9));
    // Inside the zone's margin (34 % of the width each side): no target; a
    // tile of the row below entered from the left takes the place before it.
    finger.moveTo({target.origin.x + 10, cg::midY(target)}, 1);
    EXPECT_FALSE(grid.layout->dropTargetIndexPath());
    // Place 3 and not 4: lifting t0 out moves t1 to t4 down by one, so the place just before t4 is
    // 3. The order becomes t1 t2 t3 t0 t4.
    EXPECT_TRUE(grid.recorder->saw("willMove 0>3")) << grid.recorder->joined();
    EXPECT_EQ(grid.recorder->items, expectedOrder({1, 2, 3, 0}, 9));
    EXPECT_EQ(grid.layout->draggingIndexPath()->item(), 3);
    finger.lift();
    EXPECT_TRUE(grid.recorder->saw("didMove 0>3"));
    EXPECT_EQ(grid.recorder->calls.back(), "end 3");
    // Leaving the middle cleared the target, so the earlier hover over tile 4 must not turn into a
    // drop on release.
    EXPECT_FALSE(grid.recorder->saw("willDrop 0>4"));
}

TEST_F(DragTest, InTheRowAboveTheRightPartOfATileTakesThePlaceAfterIt) {
    auto grid = DragGrid::make(9);
    auto finger = HeldFinger::pressAndHold(grid.window, grid.centreOf(4), 0.6);
    // The left part of a tile that ends its row: no move.
    const fnd::Rect last = grid.frameOf(2);
    finger.moveTo({last.origin.x + 5, cg::midY(last)}, 1);
    EXPECT_EQ(grid.recorder->items, expectedOrder({}, 9));
    // The right part of the first tile: after it.
    const fnd::Rect first = grid.frameOf(0);
    finger.moveTo({cg::maxX(first) - 5, cg::midY(first)}, 1);
    // t4 goes to place 1, right after t0, and t1 to t3 each move back by one. The final "end 1"
    // reports that new place, not the 4 where the drag began.
    EXPECT_EQ(grid.recorder->items, expectedOrder({0, 4, 1, 2, 3}, 9)) << grid.recorder->joined();
    finger.lift();
    EXPECT_EQ(grid.recorder->calls.back(), "end 1");
}

TEST_F(DragTest, ADirectNeighbourSwapsOnlyOnceTheFingerPassesItsMiddle) {
    auto grid = DragGrid::make(6);
    grid.recorder->canDrop = std::nullopt;  // no answer: no drops
    auto finger = HeldFinger::pressAndHold(grid.window, grid.centreOf(0), 0.6);
    const fnd::Rect neighbour = grid.frameOf(1);
    // The dead zone of a tile that takes no drop is 49 % of its width each side.
    finger.moveTo({neighbour.origin.x + 40, cg::midY(neighbour)}, 1);
    EXPECT_EQ(grid.recorder->items, expectedOrder({}, 6));
    EXPECT_FALSE(grid.layout->dropTargetIndexPath());
    finger.moveTo({neighbour.origin.x + 50, cg::midY(neighbour)}, 1);
    EXPECT_EQ(grid.recorder->items, expectedOrder({1, 0}, 6)) << grid.recorder->joined();
    finger.lift();
}

TEST_F(DragTest, WithoutMoveAnswersTilesNeverReorderButTargetsStillWork) {
    auto grid = DragGrid::make(6);
    // No answer counts as a refusal to move. Drops are asked about separately, so tile 4 can still
    // become a target.
    grid.recorder->canMoveTo = std::nullopt;
    auto finger = HeldFinger::pressAndHold(grid.window, grid.centreOf(0), 0.6);
    // Near the left edge of tile 2, outside its drop zone, where a reorder would be considered if
    // moves were allowed.
    finger.moveTo({cg::minX(grid.frameOf(2)) + 5, cg::midY(grid.frameOf(2))}, 1);
    finger.moveTo(grid.centreOf(4), 1);
    EXPECT_EQ(grid.recorder->items, expectedOrder({}, 6));
    EXPECT_TRUE(isDropTarget(grid, 4));
    finger.lift();
    // The complete log contains no "willMove", and the drag ends with the target's place, 4, not
    // with the place it started from.
    EXPECT_EQ(grid.recorder->joined(), "editing 1, begin 0, willDrop 0>4, didDrop 0>4, end 4");
}

TEST_F(DragTest, AReleaseOverATargetFliesTheSnapshotIntoIt) {
    auto grid = DragGrid::make(6);
    auto finger = HeldFinger::pressAndHold(grid.window, grid.centreOf(0), 0.6);
    finger.moveTo(grid.centreOf(4), 1);
    // Taken while the drag is running, so that the view can still be examined after the release
    // has ended the drag.
    auto snapshot = grid.layout->dragContext()->draggingView();
    // Drops the pick-up animation from the log, so the first entry checked after the lift belongs
    // to the flight into the target.
    ui::AnimationLog::shared().clear();
    grid.recorder->calls.clear();
    finger.lift();
    EXPECT_EQ(grid.recorder->joined(), "willDrop 0>4, didDrop 0>4, end 4");
    EXPECT_EQ(snapshot->center(), grid.centreOf(4));
    EXPECT_EQ(snapshot->alpha(), 0);
    EXPECT_EQ(snapshot->transform(), cg::AffineTransform::makeScale(0.5, 0.5));
    EXPECT_DOUBLE_EQ(ui::AnimationLog::shared().entries().front().duration, 0.2);
    EXPECT_FALSE(grid.layout->isDragging());
    EXPECT_FALSE(grid.layout->dropTargetIndexPath());
    // Edit mode outlives the drag.
    EXPECT_TRUE(grid.layout->isEditing());
}

TEST_F(DragTest, ACancelledGestureIsAReleaseAndAMissedDropReturnsTheTile) {
    auto grid = DragGrid::make(6);
    auto finger = HeldFinger::pressAndHold(grid.window, grid.centreOf(0), 0.6);
    finger.moveTo(grid.centreOf(4), 1);
    grid.recorder->calls.clear();
    finger.cancel();
    EXPECT_EQ(grid.recorder->joined(), "willDrop 0>4, didDrop 0>4, end 4");

    // 0.3 s is enough only because the first drag left the grid in edit mode, where the minimum is
    // 0.2 s.
    auto back = HeldFinger::pressAndHold(grid.window, grid.centreOf(1), 0.3);
    // A point below the six tiles but still inside the grid: there is no target to drop on and
    // nowhere to drop out, so the tile goes home.
    back.moveTo({160, 400}, 1);
    auto snapshot = grid.layout->dragContext()->draggingView();
    grid.recorder->calls.clear();
    back.lift();
    EXPECT_EQ(grid.recorder->joined(), "end 1");
    EXPECT_EQ(snapshot->center(), grid.centreOf(1));
    EXPECT_EQ(snapshot->alpha(), 1);
    // The shrinking applied at pick-up has to be undone as well, so that the snapshot matches the
    // cell it gives way to.
    EXPECT_EQ(snapshot->transform(), cg::AffineTransform::identity());
}

// Runs each combination of answer and release point on a fresh grid. A drop-out needs both an
// explicit yes and a release outside the grid; a no, a missing answer or a release inside sends
// the tile back to its place.
TEST_F(DragTest, DropOutOnlyWhenAllowedAndOutsideTheGrid) {
    struct Case {
        std::optional<bool> canDropOut;
        fnd::Point release;
        std::string calls;
        double alpha;
    };
    const Case cases[] = {
        {true, {160, 20}, "willDropOut 0, didDropOut 0, end 0", 0},
        {false, {160, 20}, "end 0", 1},
        {std::nullopt, {160, 20}, "end 0", 1},
        // Inside the grid nothing drops out.
        {true, {160, 440}, "end 0", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.calls);
        auto grid = DragGrid::make(3);
        // The grid lies below a header; the snapshot moves in the window.
        grid.collection->setFrame({0, 100, 320, 380});
        // Set before the press, because the snapshot is put into its container at pick-up. With
        // the window as container it can travel above the grid, whose top edge is at y = 100.
        grid.layout->setDragContainerView(grid.window);
        grid.window->layoutIfNeeded();
        grid.recorder->canDropOut = c.canDropOut;
        auto finger = HeldFinger::pressAndHold(grid.window, grid.centreOf(0), 0.6);
        auto snapshot = grid.layout->dragContext()->draggingView();
        ASSERT_TRUE(snapshot);
        EXPECT_EQ(snapshot->superview(), grid.window);
        finger.moveTo(c.release, 1);
        // The snapshot's own centre is kept for comparison because it differs from the finger's
        // position: a release at y = 20 is held at 50, the container's top margin.
        const fnd::Point before = snapshot->center();
        grid.recorder->calls.clear();
        finger.lift();
        EXPECT_EQ(grid.recorder->joined(), c.calls);
        EXPECT_EQ(snapshot->alpha(), c.alpha);
        // A tile that dropped out fades where it was let go, while a refused one travels back to
        // its starting place.
        if (c.alpha == 0) {
            EXPECT_EQ(snapshot->center(), before);
        } else {
            EXPECT_EQ(snapshot->center(), grid.centreOf(0));
        }
    }
}

TEST_F(DragTest, EdgeScrollingStaysWithinTheContentAndStopsOnRelease) {
    auto grid = DragGrid::make(30, {320, 300});
    const double largest = grid.collection->contentSize().height - 300;
    // Leaves room for the half-second check below: its 150 points must not be cut short by the end
    // of the content.
    ASSERT_GT(largest, 500);
    auto finger = HeldFinger::pressAndHold(grid.window, grid.centreOf(0), 0.6);
    finger.moveTo({160, 290}, 1);
    EXPECT_EQ(grid.layout->scrollingDirection(), CollectionViewFlowDraggableLayout::Down);
    ASSERT_TRUE(grid.layout->displayLink());
    // 300 points a second at 60 frames: 5 a frame.
    finger.hold(0.5);
    // 0.5 s at 300 points a second is 150; the tolerance of 10 allows for two frames more or less.
    EXPECT_NEAR(grid.collection->contentOffset().y, 150, 10);
    // Ten seconds would be worth 3000 points, so the scrolling runs into the end of the content
    // and has to stop exactly there.
    finger.hold(10);
    EXPECT_EQ(grid.collection->contentOffset().y, largest);
    // Back up to the top edge: never below 0.
    finger.moveTo({160, 5}, 1);
    EXPECT_EQ(grid.layout->scrollingDirection(), CollectionViewFlowDraggableLayout::Up);
    finger.hold(10);
    EXPECT_EQ(grid.collection->contentOffset().y, 0);
    // Out of the edge zones the scrolling stops.
    finger.moveTo({160, 150}, 1);
    EXPECT_FALSE(grid.layout->displayLink());
    finger.moveTo({160, 290}, 1);
    // Holding the link separately allows checking, after the lift, that it was invalidated and not
    // merely let go by the layout.
    auto link = grid.layout->displayLink();
    ASSERT_TRUE(link);
    finger.lift();
    EXPECT_FALSE(grid.layout->displayLink());
    EXPECT_FALSE(link->isValid());
    EXPECT_EQ(grid.layout->scrollingDirection(), CollectionViewFlowDraggableLayout::None);
}

TEST_F(DragTest, TheScrollTimerDoesNotKeepItsLayoutAlive) {
    auto layout = ui::create<CollectionViewFlowDraggableLayout>();
    layout->setupScrollTimerInDirection(CollectionViewFlowDraggableLayout::Down);
    auto link = layout->displayLink();
    ASSERT_TRUE(link && link->isRunning());
    // A weak reference does not count as an owner, so once the test's own pointer is reset it
    // expires, unless the running link holds the layout strongly.
    std::weak_ptr<CollectionViewFlowDraggableLayout> weak = layout;
    layout.reset();
    EXPECT_TRUE(weak.expired());
    // Lets several frames pass with the layout already gone; the link must be invalid by then, not
    // still ticking.
    ui::testing::advance(0.1);
    EXPECT_FALSE(link->isValid());
}

TEST_F(DragTest, APagingGridTurnsOneFrameWidthACallWithinItsPages) {
    auto layout = ui::create<CollectionViewHorisontalFlowDraggableLayout>();
    auto grid = DragGrid::make(18, {300, 240}, layout);
    // Three pages of 300 points put the last page at offset 600, the limit that the moves below
    // run into.
    ASSERT_EQ(layout->numberOfPages(), 3);
    auto finger = HeldFinger::pressAndHold(grid.window, grid.centreOf(0), 0.6);
    ASSERT_TRUE(layout->isDragging());
    // Each move near the right edge turns one page, never past the last.
    finger.moveTo({290, 120}, 1);
    EXPECT_EQ(grid.collection->contentOffset().x, 300);
    // The finger shifts by one point each time just to produce another move event; each event near
    // an edge turns at most one page.
    finger.moveTo({291, 120}, 1);
    EXPECT_EQ(grid.collection->contentOffset().x, 600);
    finger.moveTo({292, 120}, 1);
    EXPECT_EQ(grid.collection->contentOffset().x, 600);
    finger.moveTo({5, 120}, 1);
    EXPECT_EQ(grid.collection->contentOffset().x, 300);
    finger.moveTo({6, 120}, 1);
    finger.moveTo({7, 120}, 1);
    EXPECT_EQ(grid.collection->contentOffset().x, 0);
    // Paging happens directly in response to the moves, so no scroll timer may be running.
    EXPECT_FALSE(layout->displayLink());
    finger.lift();
}

}  // namespace
}  // namespace orv
