/*
 * Checks which types the grid shows in each mode, and how picks, moves and deletions change it.
 * Each test pushes a real grid onto the fixture's navigation controller and compares the
 * identifiers of its items in order. Moves and deletions are made by calling the controller's own
 * methods directly, while the pick goes through a simulated tap.
 */
#include "app/features/editor/editor/MoreCategoryCollectionViewController.h"

#include <gtest/gtest.h>

#include "app/core/model/TransactionType.h"
#include "app/kit/uikit/collections/CollectionViewDraggableCell.h"
#include "app/features/editor/editor/testing/EditorTestFixture.h"

namespace orv::testing {
namespace {

class TypeGridTest : public EditorTest {
protected:
    std::shared_ptr<MoreCategoryCollectionViewController> show(bool all) {
        auto grid = ui::create<MoreCategoryCollectionViewController>();
        // The mode has to be set before the push, since the grid reads its types when its view
        // loads.
        grid->setShowAll(all);
        navigation->pushViewController(grid, false);
        ui::testing::runUntilIdle();
        window->layoutIfNeeded();
        return grid;
    }
    // Lists the identifiers in tile order, so one comparison covers both content and order.
    static std::vector<int32_t> identifiers(const MoreCategoryCollectionViewController& grid) {
        std::vector<int32_t> out;
        for (const auto& item : grid.items()) {
            out.push_back(std::dynamic_pointer_cast<TransactionType>(item)->identifier());
        }
        return out;
    }
};

TEST_F(TypeGridTest, TilesByMode) {
    EXPECT_EQ(identifiers(*show(false)), (std::vector<int32_t>{3, 4, 5, 6}));
    navigation->popToRootViewControllerAnimated(false);
    auto all = show(true);
    EXPECT_EQ(identifiers(*all), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(all->collectionView()->numberOfItemsInSection(0), 7);
    EXPECT_EQ(all->title(), "More");
}

// A tap picks the type; moves and deletions change the tiles in memory only.
TEST_F(TypeGridTest, PicksMovesAndDeletions) {
    auto grid = show(false);
    std::vector<int32_t> picked;
    grid->setPickerAction([&](const fnd::ObjectPtr& object) {
        picked.push_back(std::dynamic_pointer_cast<TransactionType>(object)->identifier());
    });
    ASSERT_TRUE(ui::testing::tap("type.5"));
    EXPECT_EQ(picked, (std::vector<int32_t>{5}));
    auto tile =
        std::dynamic_pointer_cast<CollectionViewDraggableCell>(ui::testing::findView("type.5"));
    ASSERT_TRUE(tile);
    EXPECT_FALSE(tile->hasDeleteButton());

    auto& collection = *grid->collectionView();
    grid->collectionViewWillMoveItemAtIndexPath(collection, {0, 0}, {0, 3});
    EXPECT_EQ(identifiers(*grid), (std::vector<int32_t>{4, 5, 6, 3}));
    // Index 9 lies outside the four tiles, so the move is ignored and the order stays as it was.
    grid->collectionViewWillMoveItemAtIndexPath(collection, {0, 3}, {0, 9});
    EXPECT_EQ(identifiers(*grid), (std::vector<int32_t>{4, 5, 6, 3}));

    for (int left = 4; left > 0; --left) {
        // Reloading and laying out again each round gives a current first tile to put the sender
        // into.
        collection.reloadData();
        window->layoutIfNeeded();
        auto first = collection.cellForItemAtIndexPath({0, 0});
        ASSERT_TRUE(first);
        // Its centre is (20, 20) in the tile's content view, which falls inside the first tile, so
        // item 0 goes each time and the count runs 3, 2, 1, 0.
        auto inside = ui::create<ui::View>(fnd::Rect(10, 10, 20, 20));
        first->contentView()->addSubview(inside);
        grid->deleteButtonClick(inside);
        EXPECT_EQ(grid->items().size(), static_cast<size_t>(left - 1));
    }
    EXPECT_EQ(collection.numberOfItemsInSection(0), 0);
    // Nothing reached the ledger: a new grid shows all four again.
    navigation->popToRootViewControllerAnimated(false);
    EXPECT_EQ(identifiers(*show(false)), (std::vector<int32_t>{3, 4, 5, 6}));
}

}  // namespace
}  // namespace orv::testing
